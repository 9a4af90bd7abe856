// The steps of a save on Windows (save_primitives.h), each retried while another program holds a file
// for a moment; and what only Windows saves need: the backup name of ReplaceFileW and putting back
// what a cut-short replace left.
#include "notepad/note_save.h"
#include "notepad/save_core.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <vector>

namespace notepad {
namespace {

constexpr char BackupInfix[] = ".korvane-bak-";

QString backupPrefix(const QString &noteName)
{
    return programFilePrefix(noteName, BackupInfix);
}

bool seekToStart(HANDLE file)
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    return ::SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
}

}

QList<Name> listFolder(const Folder &folder)
{
    // The plain files alone (no folders, no links).
    QList<Name> names;
    WIN32_FIND_DATAW entry;
    const HANDLE search = ::FindFirstFileExW(nativePath(pathIn(folder.path, QStringLiteral("*"))).c_str(),
                                             FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            names << QString::fromWCharArray(entry.cFileName);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return names;
}

bool isLeftover(const Folder &folder, const Name &name, FileId *id)
{
    // A live save holds its files open without sharing.
    const Handle file(::CreateFileW(nativePath(pathIn(folder, name)).c_str(), FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    return file.valid() && fileStateOf(file.get(), &info)
            && !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            && fileIdOf(file.get(), id);
}

QList<Name> leftoverPrefixes(const Name &noteName)
{
    return {unfinishedPrefix(noteName), backupPrefix(noteName)};
}

QString stateFolder()
{
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty() || QDir::isRelativePath(QDir::fromNativeSeparators(base)))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::fromNativeSeparators(base) + QStringLiteral("/korvane");
}

Folder openStateFolder(bool create)
{
    const QString path = stateFolder();
    if (create && QDir().mkpath(QFileInfo(path).path()))
        ::CreateDirectoryW(nativePath(path).c_str(), saverOnly());
    const DWORD attributes = ::GetFileAttributesW(nativePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)
        || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !isOwnAndClosed(path))
        return {};
    return Folder{path};
}

QString backupName(const QString &noteName, const QString &newName)
{
    return backupPrefix(noteName) + newName.right(TagLength);
}

Handle createProgramFile(const QString &folder, const QString &prefix, DWORD attributes, QString *name,
                         bool folderAccess)
{
    // A new file's creator may always change its access; its owner only where the access lets it.
    const DWORD access = GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC
            | (folderAccess ? 0 : WRITE_OWNER);
    SECURITY_ATTRIBUTES *security = folderAccess ? nullptr : saverOnly();
    attributes |= FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = prefix + randomTag();
        // Without sharing, so that no other save takes it for a leftover and no scanner holds it
        // while it is written.
        Handle file(::CreateFileW(nativePath(pathIn(folder, *name)).c_str(), access, 0, security, CREATE_NEW,
                                  attributes, nullptr));
        if (file.valid() || (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS))
            return file;
    }
    return Handle();
}

SystemError copyContent(const File &from, const File &to, qint64 *copied)
{
    *copied = 0;
    if (!seekToStart(from.get()) || !seekToStart(to.get()))
        return ::GetLastError();
    std::vector<char> buffer(size_t(1) << 20);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(from.get(), buffer.data(), DWORD(buffer.size()), &got, nullptr))
            return ::GetLastError();
        if (got == 0)
            return 0;
        if (const DWORD code = writeAll(to.get(), buffer.data(), got))
            return code;
        *copied += got;
    }
}

bool findNote(const QString &path, FileId *id, Folder *folder)
{
    const Handle note = openForQuery(path);
    BY_HANDLE_FILE_INFORMATION info;
    if (!note.valid() || ::GetFileType(note.get()) != FILE_TYPE_DISK || !fileStateOf(note.get(), &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !fileIdOf(note.get(), id))
        return false;
    QString name;
    folderOf(note.get(), *id, &folder->path, &name, path);
    return true;
}

SystemError reserveRoom(const File &file, qint64 length)
{
    FILE_ALLOCATION_INFO room;
    room.AllocationSize.QuadPart = length;
    return ::SetFileInformationByHandle(file.get(), FileAllocationInfo, &room, sizeof room) ? 0 : ::GetLastError();
}

SystemError writeFromStart(const File &file, QByteArrayView bytes)
{
    if (!seekToStart(file.get()))
        return ::GetLastError();
    return writeAll(file.get(), bytes.data(), bytes.size());
}

bool nameIsTaken(const QString &path)
{
    return ::GetFileAttributesW(nativePath(path).c_str()) != INVALID_FILE_ATTRIBUTES
            || ::GetLastError() != ERROR_FILE_NOT_FOUND;
}

bool putBackUnplaced(const QString &folder, const QString &noteName, NoteError *error)
{
    const QString note = pathIn(folder, noteName);
    if (nameIsTaken(note))
        return true;
    const QString newPrefix = unfinishedPrefix(noteName);
    QStringList unfinished, backups;
    for (const QString &name : taggedNames(Folder{folder}, {newPrefix, backupPrefix(noteName)}))
        (name.startsWith(newPrefix) ? unfinished : backups) << name;
    // A backup exists only once its new note was complete and flushed: that one goes in place.
    for (const QString &name : unfinished) {
        const QString backup = backupName(noteName, name);
        if (!backups.contains(backup))
            continue;
        if (moveRetried(pathIn(folder, name), note)) {
            deleteRetried(pathIn(folder, backup));
            return true;
        }
        error->setKept(NoteError::Kept::Unplaced, pathIn(folder, name), pathIn(folder, backup));
        return false;
    }
    // A backup alone: its new note went in place and was removed since; the old note goes back.
    for (const QString &backup : backups) {
        if (moveRetried(pathIn(folder, backup), note))
            return true;
    }
    // A new note that a killed save was writing, complete or not.
    if (!unfinished.isEmpty()) {
        error->setKept(NoteError::Kept::Unplaced, pathIn(folder, unfinished.first()));
        return false;
    }
    return true;
}

}
