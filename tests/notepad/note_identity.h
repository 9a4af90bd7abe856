#pragma once
// The identity that the names of a note's copies carry, as a test writes such a copy itself:
// "<device>-<inode>" in hexadecimal, on Windows "<volume serial number>-<file id>" (FILE_ID_INFO, its upper
// half only where it has one).
#include <QDir>
#include <QFile>
#include <QString>

#ifdef Q_OS_WIN
#include <cstring>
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
    FILE_ID_INFO info {};
    const bool known = file != INVALID_HANDLE_VALUE && ::GetFileInformationByHandleEx(file, FileIdInfo, &info, sizeof info);
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    if (!known)
        return {};
    quint64 low, high;
    std::memcpy(&low, info.FileId.Identifier, sizeof low);
    std::memcpy(&high, info.FileId.Identifier + sizeof low, sizeof high);
    const QString id = high ? QString::number(high, 16) + QStringLiteral("%1").arg(low, 16, 16, QLatin1Char('0'))
                            : QString::number(low, 16);
    return QString::number(info.VolumeSerialNumber, 16) + u'-' + id;
#else
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QStringLiteral("%1-%2").arg(quint64(st.st_dev), 0, 16).arg(quint64(st.st_ino), 0, 16);
#endif
}
