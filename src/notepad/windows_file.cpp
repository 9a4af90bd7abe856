#include "notepad/windows_file.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace notepad {
namespace {

using Reason = NoteError::Reason;
using Action = NoteError::Action;

const QLatin1String LongPrefix("\\\\?\\");
const QLatin1String LongUncPrefix("\\\\?\\UNC\\");

DWORD attributesOf(const QString &path)
{
    return ::GetFileAttributesW(nativePath(path).c_str());
}

bool folderExists(const QString &path)
{
    const DWORD attributes = attributesOf(QFileInfo(path).absolutePath());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The system's own words for an error code, without the full stop that the message adds.
QString systemText(DWORD code)
{
    wchar_t *buffer = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                                  | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed() : QString();
    ::LocalFree(buffer);
    while (text.endsWith(u'.') || text.endsWith(u'。'))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("错误 %1").arg(code) : text;
}

}

std::wstring nativePath(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (native.startsWith(LongPrefix) || native.startsWith(u"\\\\.\\") || !QDir::isAbsolutePath(path))
        return native.toStdWString();
    const QString clean = QDir::toNativeSeparators(QDir::cleanPath(path));
    if (clean.startsWith(u"\\\\")) // \\server\share\...
        return (LongUncPrefix + clean.mid(2)).toStdWString();
    return (LongPrefix + clean).toStdWString();
}

QString playerPath(const std::wstring &native)
{
    QString path = QString::fromStdWString(native);
    if (path.startsWith(LongUncPrefix))
        path = QLatin1String("\\\\") + path.mid(LongUncPrefix.size());
    else if (path.startsWith(LongPrefix))
        path = path.mid(LongPrefix.size());
    return QDir::fromNativeSeparators(path);
}

Handle openForQuery(const QString &path)
{
    return Handle(::CreateFileW(nativePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool folderOf(HANDLE file, const FileId &id, QString *folder, QString *name)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length;
    for (;;) {
        length = ::GetFinalPathNameByHandleW(file, buffer.data(), DWORD(buffer.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return false;
        if (length < buffer.size())
            break;
        buffer.resize(length + 1);
    }
    const QString path = playerPath(std::wstring(buffer.data(), length));
    const Handle named = openForQuery(path);
    BY_HANDLE_FILE_INFORMATION info;
    if (!named.valid() || !::GetFileInformationByHandle(named.get(), &info) || !(fileIdOf(info) == id))
        return false;
    const QFileInfo found(path);
    *folder = found.absolutePath();
    *name = found.fileName();
    return true;
}

FileId fileIdOf(const BY_HANDLE_FILE_INFORMATION &info)
{
    return FileId{quint64(info.dwVolumeSerialNumber), (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

NoteError win32Error(Action action, DWORD code, const QString &path)
{
    const auto error = [&](Reason reason) { return NoteError(action, reason, path); };
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        // A save creates its file, so only a missing folder stops it.
        return error(action != Action::Save && folderExists(path) ? Reason::Missing : Reason::FolderGone);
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
        return NoteError(action, Reason::Other, path, systemText(code));
    }
}

DWORD writeAll(HANDLE file, const char *data, qsizetype size)
{
    while (size > 0) {
        DWORD done = 0;
        const DWORD chunk = DWORD(std::min<qsizetype>(size, qsizetype(1) << 30));
        if (!::WriteFile(file, data, chunk, &done, nullptr))
            return ::GetLastError();
        data += done;
        size -= done;
    }
    return 0;
}

DWORD setLength(HANDLE file, qint64 length)
{
    LARGE_INTEGER at;
    at.QuadPart = length;
    return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(file) ? 0 : ::GetLastError();
}

}
