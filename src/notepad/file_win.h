#pragma once
// The handles, paths and error codes under the Windows note files, and the Windows side of the types of
// save_primitives.h. Only save_primitives.h and the *_win.cpp files of the notepad include this.
#include "notepad/note_file.h"

#include <QString>

#include <string>
#include <utility>
#include <windows.h>

namespace notepad {

// Closes a file handle when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~Handle() { reset(); }
    Handle(Handle &&other) noexcept : m_handle(other.release()) {}
    Handle &operator=(Handle &&other) noexcept
    {
        reset(other.release());
        return *this;
    }
    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE release() { return std::exchange(m_handle, INVALID_HANDLE_VALUE); }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE)
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

// The name the system is given for a path as Qt writes it ('/' or '\'): made absolute by the system's
// own rules (GetFullPathNameW: relative to the current folder, "C:a.txt" to drive C's current folder,
// "\notes\a.txt" to the current drive's root, "." and ".." resolved, a UNC share's root never left),
// then in the "\\?\" form, which lifts the limit of MAX_PATH characters and with it the system's
// rewriting of names. A path already in "\\?\" or "\\.\" form is passed as it is; one that the system
// takes for a device ("NUL", "C:\x\CON") comes out as the device ("\\.\NUL").
std::wstring nativePath(const QString &path);

// Whether the file name is one of the devices that every folder has (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, also with an extension or trailing spaces, in any case): a file of that name made through
// "\\?\" is reached as the device by every other program, which cannot delete it either.
bool isReservedName(const QString &fileName);

// Opens the file or folder at the path for its attributes alone, which conflicts with no holder's
// sharing; links are followed. An invalid handle and GetLastError() when it cannot be reached.
Handle openForQuery(const QString &path);

// The folder that names the open file and its name there, links and junctions followed, checked to
// lead to that very file (id); false, with both left alone, when it has no name that can be found. A
// file just opened by that very name (openedBy, the same letters) needs no second look.
bool folderOf(HANDLE file, const FileId &id, QString *folder, QString *name, const QString &openedBy = {});

// Which file the handle is: its volume's serial number and its 128-bit id there (FILE_ID_INFO; the
// 64-bit index is not unique on ReFS and is reused on FAT), or, where the system gives no FILE_ID_INFO,
// the volume and index of GetFileInformationByHandle. False, with GetLastError(), where it gives neither.
bool fileIdOf(HANDLE file, FileId *id);

// What GetFileInformationByHandle gives of a file, its attributes, times, size and links, but not its
// volume and index (left 0; fileIdOf gives those): two queries of the file alone, where
// GetFileInformationByHandle also asks for the volume's serial number, which Wine looks up anew each
// time (well over a millisecond a query). False, with GetLastError(), where the system gives neither.
bool fileStateOf(HANDLE file, BY_HANDLE_FILE_INFORMATION *info);

// Whether a call failed only because another program holds the file for a moment, as virus scanners,
// the search indexer, backup agents and sync clients do with a file just written: a sharing or lock
// violation, a replaced file that could not be moved aside, or access denied to a file whose delete is
// pending (it goes once its last holder closes it).
bool isBriefHold(DWORD code);

// Calls the system call until it succeeds or fails for another reason than a brief hold, waiting
// growing steps between the tries, about a second in all, as Git for Windows and PostgreSQL do. Gives
// the last call's result, with its GetLastError().
template <typename Call>
bool retried(Call call, bool (*again)(DWORD) = isBriefHold)
{
    static constexpr DWORD waits[] = {1, 2, 5, 10, 20, 40, 80, 160, 320, 360};
    for (const DWORD wait : waits) {
        if (call())
            return true;
        if (!again(::GetLastError()))
            return false;
        ::Sleep(wait);
    }
    return call();
}

// Opens a file as CreateFileW does, retried while another program holds it for a moment.
Handle openRetried(const std::wstring &path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING,
                   DWORD attributes = FILE_ATTRIBUTE_NORMAL, SECURITY_ATTRIBUTES *security = nullptr);

// Removes a file of the program's, retried while another program holds it for a moment; true when it
// is gone.
bool deleteRetried(const QString &path);

// Moves a file to a free name, durably, retried while another program holds it for a moment.
bool moveRetried(const QString &from, const QString &to);

// Removes a file that the handle holds with DELETE access: it goes when the handle is closed, or, where
// another program opened it meanwhile, when that program closes it. The handle is closed.
void deleteHeld(Handle *file, const QString &path);

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
constexpr DWORD DiskQuotaExceeded = 1295;

// Writes all the bytes at the handle's position; 0 or the error code.
DWORD writeAll(HANDLE file, const char *data, qsizetype size);

// The file of the name in the folder.
inline QString pathIn(const QString &folder, const QString &name)
{
    return (folder.endsWith(u'/') ? folder : folder + u'/') + name;
}

// The name the note is moved aside under while the new file of the name given takes its place.
QString backupName(const QString &noteName, const QString &newName);

// Creates a new file under the prefix with a fresh tag in the folder, open for reading, writing,
// deleting and changing its access and owner without sharing, marked temporary and not to be indexed
// besides the attributes given; its handle and *name, or an invalid one and GetLastError(). Only the
// saver may reach it (saverOnly()) unless it is to take the folder's access.
Handle createProgramFile(const QString &folder, const QString &prefix, DWORD attributes, QString *name,
                         bool folderAccess = false);

// Whether the path leads to a file, or may: only a name the system reports missing leads nowhere.
bool nameIsTaken(const QString &path);

// Where the note's name leads to no file because a save was cut short after moving the old note aside
// (a replace that ended part-way, a power cut), the new note, complete and flushed, goes in place and
// the old one goes. True when the name leads to a file again, or was not left empty by a save; else
// false and *error, its reason given, tells where the text is (a save's new note killed before it had
// its name, which may be incomplete, or the new and the old note that could not be moved).
bool putBackUnplaced(const QString &folder, const QString &noteName, NoteError *error);

// For CreateFileW and CreateDirectoryW: a protected DACL that lets the saver alone in, so that nobody
// whom the folder lets read sees a byte before the file has the note's access; null where the saver
// cannot be known.
SECURITY_ATTRIBUTES *saverOnly();

// Gives a program's file the note's DACL: for the new note its own entries and, where the note
// inherits, the folder's inherited again, as the note has them; for a copy, which may lie in another
// folder, every entry of the note's as its own, protected. Where the note reports no DACL (a file
// system without them) the file keeps the saver alone, never a NULL DACL. False where the system
// refuses.
bool giveNoteAccess(HANDLE file, HANDLE note, bool asCopy);

// Gives the new note the note's owner where it is not the saver; false where the saver may not.
bool giveNoteOwner(HANDLE file, HANDLE note);

// Whether the note belongs to someone other than the saver, the Administrators group or SYSTEM, in a
// folder where others may create files: a file planted there for the saver to write.
bool isPlanted(HANDLE note, const QString &folder);

// Whether the folder belongs to the saver (or the Administrators or SYSTEM) and is closed to others.
bool isOwnAndClosed(const QString &folder);

// The types a save works with (see save_primitives.h): a folder is its path, as Windows has no calls
// relative to an open folder.
using File = Handle;
using SystemError = DWORD;
using Name = QString;
using NameView = QStringView;
using NoteInfo = BY_HANDLE_FILE_INFORMATION;

struct Folder {
    QString path;
    bool valid() const { return !path.isEmpty(); }
};

// The steps of save_primitives.h that are one call on Windows.
inline SystemError lastError() { return ::GetLastError(); }
inline bool isRefusal(SystemError code) { return code == ERROR_ACCESS_DENIED || code == ERROR_FILENAME_EXCED_RANGE; }
inline bool isNameTaken(SystemError code) { return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS; }
inline QString nameText(const Name &name) { return name; }
inline Name nameFromText(const QString &text) { return text; }
inline Name asciiName(QByteArrayView ascii) { return QString::fromLatin1(ascii); }
inline qint64 sizeOf(const NoteInfo &info) { return (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow; }
inline quint64 linkCount(const NoteInfo &info) { return info.nNumberOfLinks; }
inline bool replaceMayEmptyName() { return true; } // ReplaceFileW moves the old note aside first
inline QString pathIn(const Folder &folder, const Name &name) { return pathIn(folder.path, name); }
inline void removeFile(const Folder &folder, const Name &name) { deleteRetried(pathIn(folder, name)); }
// A file that its save still writes is open without sharing: the system refuses to delete it.
inline bool removeLeftover(const Folder &folder, const Name &name) { return deleteRetried(pathIn(folder, name)); }
inline SystemError moveToFreeName(const Folder &folder, const Name &from, const Name &to)
{
    return moveRetried(pathIn(folder, from), pathIn(folder, to)) ? 0 : ::GetLastError();
}
inline SystemError syncFolder(const Folder &) { return 0; } // moves are written through (MOVEFILE_WRITE_THROUGH)
inline bool letsNamesGo(const Folder &) { return true; }
inline Folder sameFolder(const Folder &folder) { return folder; }
inline File createCopyFile(const Folder &folder, const Name &prefix, const NoteInfo &note, Name *name)
{
    return createProgramFile(folder.path, prefix, note.dwFileAttributes & FILE_ATTRIBUTE_ENCRYPTED, name);
}
inline void giveCopyAccess(const File &copy, const File &note, const NoteInfo &)
{
    giveNoteAccess(copy.get(), note.get(), true);
}
inline SystemError flush(const File &file) { return ::FlushFileBuffers(file.get()) ? 0 : ::GetLastError(); }
inline void releaseForMove(File *file) { file->reset(); } // open without sharing, it keeps its own move out
inline SystemError holdCopy(const Folder &folder, const Name &name, File *file)
{
    *file = openRetried(nativePath(pathIn(folder, name)), GENERIC_READ | DELETE, 0);
    return file->valid() ? 0 : ::GetLastError();
}
inline void removeHeld(File *file, const Folder &folder, const Name &name) { deleteHeld(file, pathIn(folder, name)); }
inline bool canReadNote(const File &) { return true; } // claimed for reading and writing

}
