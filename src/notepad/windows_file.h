#pragma once
// The handles, paths and error codes under the Windows note files. Only the *_windows.cpp files of the
// notepad include this.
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

// The name the system is given for a path as Qt writes it ('/' or '\'): native separators and, for an
// absolute path, the "\\?\" form, which lifts the limit of MAX_PATH characters (and with it the
// system's rewriting of names, so "." and ".." are resolved here first). A relative path stays relative
// to the current folder.
std::wstring nativePath(const QString &path);

// A path as the player sees it: without "\\?\" (or with "\\?\UNC\" as "\\"), with '/' as Qt keeps it.
QString playerPath(const std::wstring &native);

// Opens the file or folder at the path for its attributes alone, which conflicts with no holder's
// sharing; links are followed. An invalid handle and GetLastError() when it cannot be reached.
Handle openForQuery(const QString &path);

// The folder that names the open file and its name there, links and junctions followed, checked to
// lead to that very file (id); false, with both left alone, when it has no name that can be found.
bool folderOf(HANDLE file, const FileId &id, QString *folder, QString *name);

// Which file the handle is: its volume's serial number and its 64-bit index there.
FileId fileIdOf(const BY_HANDLE_FILE_INFORMATION &info);

inline bool isSharingConflict(DWORD code)
{
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_USER_MAPPED_FILE;
}

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
constexpr DWORD DiskQuotaExceeded = 1295;

inline bool isDiskFull(DWORD code)
{
    return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL || code == DiskQuotaExceeded;
}

// The failure of a system call that left the error code given, for the file at the path: the same
// reasons, hence the same messages, as on any other system. The path is examined to tell a missing
// folder from a missing file, a folder from a file denied, and a read-only file from one the user may
// not write.
NoteError win32Error(NoteError::Action action, DWORD code, const QString &path);

// Writes all the bytes at the handle's position; 0 or the error code.
DWORD writeAll(HANDLE file, const char *data, qsizetype size);

// Sets the file's length; 0 or the error code.
DWORD setLength(HANDLE file, qint64 length);

}
