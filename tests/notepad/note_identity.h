#pragma once
// The identity that the names of a note's copies carry, as a test writes such a copy itself:
// "<device>-<inode>" in hexadecimal, on Windows "<volume serial number>-<file index>".
#include <QDir>
#include <QFile>
#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

inline QString noteIdentity(const QString &path)
{
#ifdef Q_OS_WIN
    const HANDLE file = ::CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION info {};
    const bool known = file != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file, &info);
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    if (!known)
        return {};
    return QStringLiteral("%1-%2").arg(quint64(info.dwVolumeSerialNumber), 0, 16)
            .arg((quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow, 0, 16);
#else
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QStringLiteral("%1-%2").arg(quint64(st.st_dev), 0, 16).arg(quint64(st.st_ino), 0, 16);
#endif
}
