/*
 * Windows side of the note files. It turns Qt paths into "\\?\" system names, identifies an open
 * file by its volume and id, finds the folder and name that lead to it, and reads its state. It
 * maps system error codes to note errors and wraps CreateFileW, DeleteFileW and MoveFileExW in
 * retried, so that a brief hold by another program is waited out. It also writes whole buffers and
 * sets lengths. Paths pass through nativePath before most system calls; folderOf relies on
 * fileIdOf to check that a path still names the handle's file.
 */
#include "notepad/save_primitives.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <vector>

namespace notepad {
namespace {

const QLatin1String LongPrefix("\\\\?\\");
const QLatin1String LongUncPrefix("\\\\?\\UNC\\");

// INVALID_FILE_ATTRIBUTES comes back when the path cannot be reached; systemError checks for it
// before testing any bit.
DWORD attributesOf(const QString &path)
{
    return ::GetFileAttributesW(nativePath(path).c_str());
}

// The system's own words for an error code, without the full stop that the message adds.
QString systemText(DWORD code)
{
    wchar_t *buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its pointer
    // through the address passed, hence the cast; LocalFree releases it.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                                  | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed() : QString();
    ::LocalFree(buffer);
    // Both the ASCII and the ideographic full stop are chopped, e.g. "The system cannot find the
    // file specified." loses its last character.
    while (text.endsWith(u'.') || text.endsWith(u'。'))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("错误 %1").arg(code) : text;
}

// A path as the player sees it: without "\\?\" (or with "\\?\UNC\" as "\\"), with '/' as Qt keeps it.
QString playerPath(const std::wstring &native)
{
    QString path = QString::fromStdWString(native);
    // "\\?\UNC\srv\share\a.txt" becomes "\\srv\share\a.txt", then "//srv/share/a.txt".
    if (path.startsWith(LongUncPrefix))
        path = QLatin1String("\\\\") + path.mid(LongUncPrefix.size());
    else if (path.startsWith(LongPrefix))
        path = path.mid(LongPrefix.size());
    return QDir::fromNativeSeparators(path);
}

}

std::wstring nativePath(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    // Paths already in long or device form must not be resolved again, or the prefix would be
    // treated as part of a relative name.
    if (native.startsWith(LongPrefix) || native.startsWith(u"\\\\.\\"))
        return native.toStdWString();
    const std::wstring given = native.toStdWString();
    std::vector<wchar_t> full(MAX_PATH);
    for (;;) {
        // A length of at least the buffer size is the size needed, terminator included; anything
        // smaller is the written length without it. The call is repeated, as the current folder
        // may change between calls.
        const DWORD length = ::GetFullPathNameW(given.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (length == 0)
            return given; // the system refuses the name as it is, and will say why
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        // E.g. a 300-character result with a 260-slot buffer returns 301; the buffer grows to 302
        // and the next call returns 300.
        full.resize(length + 1);
    }
    // full was resized to the length, so no terminator is copied.
    const QString absolute = QString::fromWCharArray(full.data(), qsizetype(full.size()));
    if (absolute.startsWith(u"\\\\.\\") || absolute.startsWith(LongPrefix))
        return absolute.toStdWString(); // a device
    // "\\srv\share\a.txt" becomes "\\?\UNC\srv\share\a.txt".
    if (absolute.startsWith(u"\\\\")) // \\server\share\...
        return (LongUncPrefix + absolute.mid(2)).toStdWString();
    // "C:\notes\a.txt" becomes "\\?\C:\notes\a.txt".
    return (LongPrefix + absolute).toStdWString();
}

bool isReservedName(const QString &fileName)
{
    // The part before the first dot, less trailing spaces, decides, as the system's own name rules do.
    QString base = fileName.section(u'.', 0, 0);
    // E.g. "nul .tar.gz" gives "nul " and then "NUL", which is reserved.
    while (base.endsWith(u' '))
        base.chop(1);
    base = base.toUpper();
    static const QStringList devices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (devices.contains(base))
        return true;
    // COM1..COM9, LPT1..LPT9, also with the superscript digits ¹ ² ³ that the system counts as digits.
    if (base.size() == 4 && (base.startsWith(u"COM") || base.startsWith(u"LPT"))) {
        const QChar digit = base.back();
        return (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
    }
    return false;
}

Handle openForQuery(const QString &path)
{
    return Handle(::CreateFileW(nativePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool folderOf(HANDLE file, const FileId &id, QString *folder, QString *name, const QString &openedBy)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length;
    for (;;) {
        // Same size protocol as GetFullPathNameW: the buffer grows until the normalized DOS path
        // fits.
        length = ::GetFinalPathNameByHandleW(file, buffer.data(), DWORD(buffer.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return false;
        if (length < buffer.size())
            break;
        buffer.resize(length + 1);
    }
    const std::wstring finalName(buffer.data(), length);
    const QString path = playerPath(finalName);
    // A name that differs from the one the file was opened by may now lead elsewhere (a rename or
    // replace meanwhile), so it is reopened and its id compared.
    if (openedBy.isEmpty() || nativePath(openedBy) != finalName) {
        const Handle named = openForQuery(path);
        FileId found;
        if (!named.valid() || !fileIdOf(named.get(), &found) || !(found == id))
            return false;
    }
    // Outputs are written only here, after every check passed.
    const QFileInfo found(path);
    *folder = found.absolutePath();
    *name = found.fileName();
    return true;
}

bool fileIdOf(HANDLE file, FileId *id)
{
    FILE_ID_INFO idInfo;
    if (::GetFileInformationByHandleEx(file, FileIdInfo, &idInfo, sizeof idInfo)) {
        quint64 low, high;
        static_assert(sizeof idInfo.FileId.Identifier == sizeof low + sizeof high);
        // memcpy splits the 16-byte identifier into two 64-bit halves without assuming its
        // alignment.
        std::memcpy(&low, idInfo.FileId.Identifier, sizeof low);
        std::memcpy(&high, idInfo.FileId.Identifier + sizeof low, sizeof high);
        *id = FileId{idInfo.VolumeSerialNumber, low, high};
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    // The older query gives a 64-bit index as two 32-bit halves, joined high first.
    if (!::GetFileInformationByHandle(file, &info))
        return false;
    *id = FileId{quint64(info.dwVolumeSerialNumber), (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

bool fileStateOf(HANDLE file, BY_HANDLE_FILE_INFORMATION *info)
{
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    // If either query fails, the full query fills info instead, volume and index included.
    if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)
        || !::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
        return ::GetFileInformationByHandle(file, info);
    // LARGE_INTEGER and FILETIME both hold the same 100-nanosecond count as two 32-bit halves.
    const auto fileTime = [](const LARGE_INTEGER &time) {
        return FILETIME{DWORD(time.LowPart), DWORD(time.HighPart)};
    };
    *info = {};
    info->dwFileAttributes = basic.FileAttributes;
    info->ftCreationTime = fileTime(basic.CreationTime);
    info->ftLastAccessTime = fileTime(basic.LastAccessTime);
    info->ftLastWriteTime = fileTime(basic.LastWriteTime);
    // The 64-bit end of file is split into the high and low halves that sizeOf joins again.
    info->nFileSizeHigh = DWORD(quint64(standard.EndOfFile.QuadPart) >> 32);
    info->nFileSizeLow = DWORD(standard.EndOfFile.QuadPart);
    info->nNumberOfLinks = standard.NumberOfLinks;
    return true;
}

bool isBriefHold(DWORD code)
{
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_USER_MAPPED_FILE
        || code == ERROR_UNABLE_TO_REMOVE_REPLACED)
        return true;
    if (code != ERROR_ACCESS_DENIED)
        return false;
    // The system's own status says whether the file is only waiting for its last holder to go.
    using LastStatus = LONG(WINAPI *)();
    // Looked up once; where ntdll does not export the function, the pointer is null and access
    // denied never counts as brief.
    static const auto lastStatus = reinterpret_cast<LastStatus>(
            reinterpret_cast<void *>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));
    constexpr LONG DeletePending = LONG(0xC0000056);
    return lastStatus && lastStatus() == DeletePending;
}

Handle openRetried(const std::wstring &path, DWORD access, DWORD share, DWORD disposition, DWORD attributes,
                   SECURITY_ATTRIBUTES *security)
{
    Handle file;
    retried([&] {
        // Each try replaces the handle; a failed try leaves it invalid, so nothing is closed
        // twice.
        file.reset(::CreateFileW(path.c_str(), access, share, security, disposition, attributes, nullptr));
        return file.valid();
    });
    return file;
}

bool deleteRetried(const QString &path)
{
    const std::wstring native = nativePath(path);
    // A file already gone counts as removed, so a try that deleted it before a later failure still
    // ends true.
    return retried([&] { return ::DeleteFileW(native.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND; });
}

bool moveRetried(const QString &from, const QString &to)
{
    const std::wstring source = nativePath(from), target = nativePath(to);
    // Without MOVEFILE_REPLACE_EXISTING the move fails where the target exists.
    return retried([&] { return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH); });
}

void deleteHeld(Handle *file, const QString &path)
{
    FILE_DISPOSITION_INFO dispose {TRUE};
    // Marked for delete on close through the handle, the file goes without being reached by name
    // again.
    const bool marked = ::SetFileInformationByHandle(file->get(), FileDispositionInfo, &dispose, sizeof dispose);
    // Closed before any delete by path, so that this handle's sharing does not itself make
    // DeleteFileW fail.
    file->reset();
    if (!marked)
        deleteRetried(path);
}

NoteError systemError(Action action, DWORD code, const QString &path)
{
    const auto error = [&](Reason reason) { return NoteError(action, reason, path); };
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        // A save creates its file, so only a missing folder stops it.
        return error(action != Action::Save && QFileInfo(QFileInfo(path).absolutePath()).isDir() ? Reason::Missing
                                                                                               : Reason::FolderGone);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
        return error(Reason::FolderGone);
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: {
        // The system denies a folder, a read-only file and a file the user may not write alike.
        const DWORD attributes = attributesOf(path);
        // A folder is reported as such for every action; the read-only attribute is considered
        // only for actions that write.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return error(Reason::IsFolder);
        const bool readOnly = action != Action::Read && attributes != INVALID_FILE_ATTRIBUTES
                && (attributes & FILE_ATTRIBUTE_READONLY);
        return error(readOnly ? Reason::ReadOnly : Reason::NoPermission);
    }
    case ERROR_WRITE_PROTECT:
        return error(Reason::ReadOnly);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
    case ERROR_ALREADY_EXISTS: // another program took the note's name meanwhile
    case ERROR_FILE_EXISTS:
        return error(Reason::InUse);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case DiskQuotaExceeded:
        return error(Reason::DiskFull);
    case ERROR_FILE_TOO_LARGE:
    case ERROR_ARITHMETIC_OVERFLOW:
        return error(Reason::TooLarge);
    default:
        // Unmapped codes keep the system's own text for the message.
        return NoteError(action, Reason::Other, path, systemText(code));
    }
}

DWORD writeAll(HANDLE file, const char *data, qsizetype size)
{
    while (size > 0) {
        DWORD done = 0;
        // WriteFile takes a DWORD count, so writes go in 1 GiB chunks; 3 GiB takes three calls,
        // and partial writes continue from where they stopped.
        const DWORD chunk = DWORD(std::min<qsizetype>(size, qsizetype(1) << 30));
        if (!::WriteFile(file, data, chunk, &done, nullptr))
            return ::GetLastError();
        data += done;
        size -= done;
    }
    return 0;
}

DWORD setLength(const Handle &file, qint64 length)
{
    LARGE_INTEGER at;
    at.QuadPart = length;
    // SetEndOfFile cuts or extends at the file pointer, so the pointer is moved to the length
    // first and is left there.
    return ::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) && ::SetEndOfFile(file.get()) ? 0 : ::GetLastError();
}

}
