#pragma once
// A test's own reads and writes of note files, as another program makes them: the bytes, whole.
#include <QByteArray>
#include <QFile>
#include <QTest>

// A file that cannot be read gives bytes no note holds, so that a comparison shows it.
inline QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}
