// A save on Windows: the note checked and claimed by the player's path, then the first way of a save,
// replacing the note by ReplaceFileW, or a new note moved into place. See save_windows.h for the two
// ways and the program's files.
#include "notepad/note_save.h"
#include "notepad/save_windows.h"

#include <QFileInfo>

namespace notepad {
namespace {

using Reason = NoteError::Reason;
using Action = NoteError::Action;

// The attributes a player or administrator gives a note, which the new file takes over. ARCHIVE is
// set whatever the note had: the note has changed since its last backup.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED
        | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;

bool sameContentState(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b)
{
    return a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow
            && a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime
            && a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime;
}

// The attributes and creation time for the new file; ReplaceFileW carries the note's over too, but not
// everywhere (Wine's does not), and a new note gets the system's defaults.
bool giveAttributes(HANDLE file, const BY_HANDLE_FILE_INFORMATION *note)
{
    FILE_BASIC_INFO basic {};
    basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    if (note) {
        basic.FileAttributes |= note->dwFileAttributes & KeptAttributes;
        basic.CreationTime.LowPart = note->ftCreationTime.dwLowDateTime;
        basic.CreationTime.HighPart = LONG(note->ftCreationTime.dwHighDateTime);
    }
    return ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

// One save of one note, step by step.
class NoteSave {
public:
    NoteSave(const QString &path, QByteArrayView content, NoteError *error) : m_content(content), m_error(error)
    {
        m_target.path = path;
    }

    bool run(const std::function<bool(const FileId &)> &heldByNotepad)
    {
        if (m_target.path.isEmpty())
            return fail(Reason::EmptyPath);
        if (!openNote(heldByNotepad))
            return false;
        if (!m_target.folder.isEmpty())
            removeUnfinishedFiles(m_target.folder, m_target.name);
        if (const QString state = usableStateFolder(false); !state.isEmpty())
            removeUnfinishedFiles(state, m_target.name);

        if (!m_target.note.valid())
            return createNote();
        // ReplaceFileW needs a name to replace, a single one; a note with copies of a killed save keeps
        // its identity, by which they are found, until they are gone.
        bool mustRewrite = m_target.info.nNumberOfLinks > 1 || m_target.folder.isEmpty()
                || !oldCopiesOf(m_target.id(), m_target.folder).isEmpty();
        if (!mustRewrite && replace(&mustRewrite))
            return true;
        return mustRewrite && rewriteInPlace(m_target, m_content, m_error);
    }

private:
    // The note as the system finds it by the player's path, links followed: checked without taking
    // part in anyone's sharing, so that the notepad's own hold is told apart from another program's,
    // then claimed. A missing note is left to be created.
    bool openNote(const std::function<bool(const FileId &)> &heldByNotepad)
    {
        const Handle probe = openForQuery(m_target.path);
        if (!probe.valid()) {
            const DWORD code = ::GetLastError();
            return code == ERROR_FILE_NOT_FOUND ? openNewNoteFolder() : failWith(code);
        }
        // A device (CON, NUL, a pipe) opens as well as a file does.
        if (::GetFileType(probe.get()) != FILE_TYPE_DISK)
            return fail(Reason::NotAFile);
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(probe.get(), &info))
            return failWith(::GetLastError());
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return fail(Reason::IsFolder);
        m_target.existed = true;
        if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
            return fail(Reason::ReadOnly);
        if (heldByNotepad(fileIdOf(info)))
            return fail(Reason::HeldByNotepad);
        if (!claim())
            return false;
        if (!(fileIdOf(m_target.info) == fileIdOf(info)))
            return fail(Reason::Changed); // the name was given to another file meanwhile
        // The folder that names the note, links followed, as ReplaceFileW would otherwise put the new
        // content in place of the link.
        folderOf(m_target.note.get(), m_target.id(), &m_target.folder, &m_target.name);
        return true;
    }

    // The note open for reading and writing, others allowed to read it alone.
    bool claim()
    {
        m_target.note.reset(::CreateFileW(nativePath(m_target.path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!m_target.note.valid()) {
            const DWORD code = ::GetLastError();
            return isSharingConflict(code) ? fail(Reason::InUse) : failWith(code);
        }
        return ::GetFileInformationByHandle(m_target.note.get(), &m_target.info) || failWith(::GetLastError());
    }

    // The folder that a new note is to be created in.
    bool openNewNoteFolder()
    {
        const QFileInfo info(m_target.path);
        m_target.folder = info.absolutePath();
        m_target.name = info.fileName();
        const DWORD attributes = ::GetFileAttributesW(nativePath(m_target.folder).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return fail(Reason::FolderGone);
        return true;
    }

    // The new content in a new file beside the note, given the note's attributes, written and flushed.
    // Hidden until it takes its place.
    Handle writeNewFile(QString *newPath, DWORD *code)
    {
        QString name;
        Handle file = createProgramFile(m_target.folder, unfinishedPrefix(m_target.name), FILE_ATTRIBUTE_HIDDEN, &name);
        if (!file.valid()) {
            *code = ::GetLastError();
            return file;
        }
        *newPath = pathIn(m_target.folder, name);
        *code = writeAll(file.get(), m_content.data(), m_content.size());
        if (*code == 0 && !::FlushFileBuffers(file.get()))
            *code = ::GetLastError();
        if (*code == 0 && !giveAttributes(file.get(), m_target.existed ? &m_target.info : nullptr))
            *code = ::GetLastError();
        if (*code != 0) {
            file.reset();
            ::DeleteFileW(nativePath(*newPath).c_str());
        }
        return file;
    }

    // A new note: written and flushed under a program's name, then moved to its own name where nothing
    // has appeared meanwhile (a file planted there is never replaced).
    bool createNote()
    {
        QString newPath;
        DWORD code = 0;
        Handle file = writeNewFile(&newPath, &code);
        if (!file.valid())
            return failWith(code);
        file.reset();
        if (!::MoveFileExW(nativePath(newPath).c_str(), nativePath(m_target.notePath()).c_str(),
                           MOVEFILE_WRITE_THROUGH)) {
            code = ::GetLastError();
            ::DeleteFileW(nativePath(newPath).c_str());
            return failWith(code);
        }
        return true;
    }

    // The new content in a new file beside the note, which takes the note's place by ReplaceFileW. Sets
    // *mustRewrite, without writing anything, where the folder takes no new file or the system refuses
    // to carry what the note is over to it.
    bool replace(bool *mustRewrite)
    {
        QString newPath;
        DWORD code = 0;
        Handle file = writeNewFile(&newPath, &code);
        if (!file.valid()) {
            *mustRewrite = code == ERROR_ACCESS_DENIED || code == ERROR_FILENAME_EXCED_RANGE;
            return !*mustRewrite && failWith(code);
        }
        const std::wstring nativeNew = nativePath(newPath);
        // The name must still be the note's, and the note as it was: what another program wrote into
        // it meanwhile would be lost.
        BY_HANDLE_FILE_INFORMATION now, named;
        const Handle byName = openForQuery(m_target.notePath());
        if (!byName.valid() || !::GetFileInformationByHandle(byName.get(), &named) || !(fileIdOf(named) == m_target.id())
            || !::GetFileInformationByHandle(m_target.note.get(), &now) || !sameContentState(now, m_target.info)) {
            file.reset();
            ::DeleteFileW(nativeNew.c_str());
            return fail(Reason::Changed);
        }
        // ReplaceFileW opens both files itself, the new one without sharing.
        file.reset();
        m_target.note.reset();
        // No flag lets it drop what it cannot carry over (REPLACEFILE_IGNORE_MERGE_ERRORS,
        // REPLACEFILE_IGNORE_ACL_ERRORS): a note whose ACL cannot be kept is rewritten in place instead.
        if (::ReplaceFileW(nativePath(m_target.notePath()).c_str(), nativeNew.c_str(), nullptr, 0, nullptr, nullptr))
            return true;
        code = ::GetLastError();
        if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            // The note's name is free (the old note gone, or moved aside under a name of the system's)
            // and the new content still under its program's name: it moves on.
            m_target.existed = false;
            return ::MoveFileExW(nativeNew.c_str(), nativePath(m_target.notePath()).c_str(), MOVEFILE_WRITE_THROUGH)
                    || failWith(::GetLastError());
        }
        ::DeleteFileW(nativeNew.c_str());
        if (code != ERROR_ACCESS_DENIED)
            return failWith(code);
        // Claimed again for the rewrite, which must find the note as it was.
        const FileId id = m_target.id();
        if (!claim())
            return false;
        if (!(m_target.id() == id))
            return fail(Reason::Changed);
        *mustRewrite = true;
        return false;
    }

    bool fail(Reason reason) { return report(m_target.error(reason)); }
    bool failWith(DWORD code) { return report(m_target.error(code)); }
    bool report(NoteError error)
    {
        if (m_error)
            *m_error = error;
        return false;
    }

    QByteArrayView m_content;
    NoteError *m_error;
    SaveTarget m_target;
};

}

QString SaveTarget::notePath() const
{
    return pathIn(folder, name);
}

NoteError SaveTarget::error(DWORD code) const
{
    NoteError error = win32Error(NoteError::Action::Save, code, path);
    if (existed)
        error.setKept(NoteError::Kept::OldContent);
    return error;
}

NoteError SaveTarget::error(NoteError::Reason reason) const
{
    NoteError error(NoteError::Action::Save, reason, path);
    if (existed)
        error.setKept(NoteError::Kept::OldContent);
    return error;
}

QString pathIn(const QString &folder, const QString &name)
{
    return (folder.endsWith(u'/') ? folder : folder + u'/') + name;
}

bool saveNote(const QString &path, QByteArrayView content, NoteError *error,
              const std::function<bool(const FileId &)> &heldByNotepad)
{
    NoteError ignored;
    if (!error)
        error = &ignored;
    *error = {};
    return NoteSave(path, content, error).run(heldByNotepad);
}

}
