// NoteSave's steps on Windows: the note checked, claimed and locked by the player's path, a new note
// moved into place, and the first way of a save, replacing the note by ReplaceFileW. See save_core.h
// for the two ways and the program's files.
#include "notepad/save_core.h"

#include <QFileInfo>

namespace notepad {
namespace {

// FILE_ATTRIBUTE_PINNED and _UNPINNED, a sync client's "always keep on this device" and "free up
// space", which mingw-w64's headers lack.
constexpr DWORD Pinned = 0x00080000;
constexpr DWORD Unpinned = 0x00100000;

// The attributes a player, an administrator or a sync client gives a note, which the new file takes
// over. Not OFFLINE, which says that the bytes are elsewhere: the new ones are here. ARCHIVE is set
// whatever the note had: the note has changed since its last backup.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED
        | FILE_ATTRIBUTE_TEMPORARY | Pinned | Unpinned;

bool sameContentState(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b)
{
    return a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow
            && a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime
            && a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime;
}

// The attributes and creation time for the new file, which also ends its marks as a program's file
// (hidden, temporary, not indexed); ReplaceFileW carries the note's over too, but not everywhere
// (Wine's does not), and a new note gets the system's defaults.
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

}

// Checked without taking part in anyone's sharing, so that the notepad's own hold is told apart from
// another program's, then claimed (see save_core.h).
bool NoteSave::openNote(const HeldByNotepad &heldByNotepad, bool putBack)
{
    if (putBack && isReservedName(QFileInfo(m_target.path).fileName()))
        return fail(Reason::ReservedName);
    const Handle probe = openForQuery(m_target.path);
    if (!probe.valid()) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_FILE_NOT_FOUND)
            return failWith(code);
        if (!openNewNoteFolder())
            return false;
        NoteError unplaced = m_target.error(Reason::InUse);
        if (!putBackUnplaced(m_target.folder.path, m_target.name, &unplaced)) {
            if (!unplaced.keptOld().isEmpty())
                return report(unplaced);
            m_target.unplaced = unplaced.keptCopy(); // a new note's, written by a killed save
        }
        if (putBack && openForQuery(m_target.path).valid())
            return openNote(heldByNotepad, false);
        return true;
    }
    // A device (CON, NUL, a pipe) opens as well as a file does.
    if (::GetFileType(probe.get()) != FILE_TYPE_DISK)
        return fail(Reason::NotAFile);
    BY_HANDLE_FILE_INFORMATION info;
    FileId id;
    if (!fileStateOf(probe.get(), &info))
        return failWith(::GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return fail(Reason::IsFolder);
    m_target.existed = true;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        return fail(Reason::ReadOnly);
    if (!fileIdOf(probe.get(), &id))
        return failWith(::GetLastError());
    if (heldByNotepad(id))
        return fail(Reason::HeldByNotepad);
    if (!claim(id))
        return false;
    // The folder that names the note, links followed, as ReplaceFileW would otherwise put the new
    // content in place of the link.
    folderOf(m_target.note.get(), m_target.id, &m_target.folder.path, &m_target.name, m_target.path);
    const QString folder = !m_target.folder.valid() ? QFileInfo(m_target.path).absolutePath() : m_target.folder.path;
    return !isPlanted(m_target.note.get(), folder) || fail(Reason::Planted);
}

// Holds the note for the save as save_core.h tells, where its name still leads to the file it did
// (else another file was given the name meanwhile).
bool NoteSave::claim(FileId expected)
{
    m_target.note = openRetried(nativePath(m_target.path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    if (!m_target.note.valid() || !fileStateOf(m_target.note.get(), &m_target.info)
        || !fileIdOf(m_target.note.get(), &m_target.id))
        return failWith(::GetLastError());
    if (!(m_target.id == expected))
        return fail(Reason::Changed);
    OVERLAPPED whole {};
    const bool locked = retried([&] {
        return ::LockFileEx(m_target.note.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                            MAXDWORD, &whole);
    });
    // A file system without locks has nobody to conflict with.
    const DWORD code = locked ? 0 : ::GetLastError();
    return locked || code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION || failWith(code);
}

bool NoteSave::openNewNoteFolder()
{
    const QFileInfo info(m_target.path);
    m_target.folder.path = info.absolutePath();
    m_target.name = info.fileName();
    const DWORD attributes = ::GetFileAttributesW(nativePath(m_target.folder.path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return fail(Reason::FolderGone);
    return true;
}

// The new content in a new file beside the note, written and flushed. For an existing note it is
// the saver's alone until it has the note's access, owner and attributes; *mustRewrite, with
// nothing written, where it cannot take the note's owner (or access). A new note's file has the
// folder's access from the start, as the note will.
File NoteSave::writeNewFile(QString *newPath, DWORD *code, bool *mustRewrite)
{
    const bool existed = m_target.existed;
    const DWORD encrypted = existed ? m_target.info.dwFileAttributes & FILE_ATTRIBUTE_ENCRYPTED : 0;
    QString name;
    Handle file = createProgramFile(m_target.folder.path, unfinishedPrefix(m_target.name),
                                    FILE_ATTRIBUTE_HIDDEN | encrypted, &name, !existed);
    if (!file.valid()) {
        *code = ::GetLastError();
        return file;
    }
    *newPath = pathIn(m_target.folder, name);
    if (existed && (!giveNoteAccess(file.get(), m_target.note.get(), false)
                    || !giveNoteOwner(file.get(), m_target.note.get()))) {
        *mustRewrite = true;
        deleteHeld(&file, *newPath);
        return file;
    }
    *code = writeAll(file.get(), m_content.data(), m_content.size());
    if (*code == 0)
        *code = flush(file);
    if (*code == 0 && !giveAttributes(file.get(), existed ? &m_target.info : nullptr))
        *code = ::GetLastError();
    if (*code != 0)
        deleteHeld(&file, *newPath);
    return file;
}

bool NoteSave::createNote()
{
    QString newPath;
    DWORD code = 0;
    bool mustRewrite = false;
    Handle file = writeNewFile(&newPath, &code, &mustRewrite);
    if (!file.valid())
        return failWith(code);
    file.reset();
    if (!moveRetried(newPath, m_target.notePath())) {
        code = ::GetLastError();
        deleteRetried(newPath);
        return failWith(code);
    }
    // What a killed save of this new note wrote stays, as a copy the player is told of.
    const Handle note = openForQuery(m_target.notePath());
    FileId id;
    if (m_target.unplaced.isEmpty() || !note.valid() || !fileIdOf(note.get(), &id))
        return true;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (moveRetried(m_target.unplaced, pathIn(m_target.folder, oldCopyName(m_target.name, id)))
            || !isNameTaken(::GetLastError()))
            break;
    }
    return true;
}

bool NoteSave::replace(bool *mustRewrite)
{
    QString newPath;
    DWORD code = 0;
    Handle file = writeNewFile(&newPath, &code, mustRewrite);
    if (*mustRewrite)
        return false;
    if (!file.valid()) {
        *mustRewrite = isRefusal(code);
        return !*mustRewrite && failWith(code);
    }
    BY_HANDLE_FILE_INFORMATION now;
    FileId named;
    const Handle byName = openForQuery(m_target.notePath());
    if (!byName.valid() || !fileIdOf(byName.get(), &named) || !(named == m_target.id)
        || !fileStateOf(m_target.note.get(), &now) || !sameContentState(now, m_target.info)) {
        deleteHeld(&file, newPath);
        return fail(Reason::Changed);
    }
    const QString note = m_target.notePath();
    const QString backup = pathIn(m_target.folder, backupName(m_target.name, QFileInfo(newPath).fileName()));
    const std::wstring nativeNote = nativePath(note), nativeNew = nativePath(newPath),
                       nativeBackup = nativePath(backup);
    // ReplaceFileW opens both files itself, the new one without sharing: both are let go at the last
    // moment. The old note goes to the backup name, so that no failure leaves the text only in the
    // program's file. No flag lets it drop what it cannot carry over (REPLACEFILE_IGNORE_MERGE_ERRORS,
    // REPLACEFILE_IGNORE_ACL_ERRORS): a note whose ACL cannot be kept is rewritten in place instead.
    file.reset();
    m_target.note.reset();
    // It gives up for a moment on a holder of either file, and, with a backup name, on a new file that
    // it could not move, both files keeping their names.
    const bool replaced = retried(
            [&] { return ::ReplaceFileW(nativeNote.c_str(), nativeNew.c_str(), nativeBackup.c_str(), 0, nullptr, nullptr); },
            [](DWORD code) { return isBriefHold(code) || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT; });
    if (replaced)
        return flushed(backup);
    code = ::GetLastError();
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: the old note is under the backup name, the new one under
    // its own, the note's name empty.
    if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 || !nameIsTaken(note))
        return putInPlace(newPath, backup, code);
    deleteRetried(newPath);
    if (code == ERROR_FILE_NOT_FOUND)
        return fail(Reason::Changed); // the note went meanwhile
    if (code != ERROR_ACCESS_DENIED)
        return failWith(code);
    // Claimed again for the rewrite, which must find the note as it was.
    if (!claim(m_target.id))
        return false;
    *mustRewrite = true;
    return false;
}

// A replace that ended part-way, the note's name empty: the new note takes it; where it cannot, the
// old one goes back; where neither can, the player is told where both are.
bool NoteSave::putInPlace(const QString &newPath, const QString &backup, DWORD code)
{
    const QString note = m_target.notePath();
    if (moveRetried(newPath, note))
        return flushed(backup);
    if (isBriefHold(::GetLastError()))
        code = ::GetLastError(); // says more than the replace's code: another program holds the file
    if (moveRetried(backup, note)) {
        deleteRetried(newPath);
        return failWith(code);
    }
    NoteError error = m_target.error(code);
    error.setKept(NoteError::Kept::Unplaced, newPath, nameIsTaken(backup) ? backup : QString());
    return report(error);
}

// The new note is in place: flushed before the save says so, as ReplaceFileW cannot write through;
// then the old one goes.
bool NoteSave::flushed(const QString &backup)
{
    const Handle note = openRetried(nativePath(m_target.notePath()), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    const DWORD code = note.valid() && ::FlushFileBuffers(note.get()) ? 0 : ::GetLastError();
    deleteRetried(backup);
    return durable(code);
}

// A save never creates the note before its content is complete.
void NoteSave::dropCreatedNote() {}

}
