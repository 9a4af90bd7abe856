#pragma once
// A table of situations in which an open or a save ends either in success or in one told reason, and
// the message that a failure tells.
#include "notepad/note_file.h"

#include <QByteArray>
#include <QDir>
#include <QTest>

Q_DECLARE_METATYPE(notepad::NoteError::Reason)
Q_DECLARE_METATYPE(notepad::NoteError::Action)

template <typename Situation>
void addFailureColumns()
{
    QTest::addColumn<Situation>("situation");
    QTest::addColumn<notepad::NoteError::Action>("action");
    QTest::addColumn<notepad::NoteError::Reason>("reason");
    QTest::addColumn<QString>("told");
}

template <typename Situation>
void failureRow(const char *name, Situation situation, notepad::NoteError::Action action,
                notepad::NoteError::Reason reason, const QString &told = {})
{
    QTest::newRow(name) << situation << action << reason << told;
}

// The path as the system writes it; a failed save that found the note says that it is as it was.
inline QString failureMessage(notepad::NoteError::Action action, const QString &path, QString told, bool keptOld)
{
    const QString verb = action == notepad::NoteError::Action::Open ? QStringLiteral("打开") : QStringLiteral("保存");
    if (keptOld)
        told += QStringLiteral("文件原来的内容没有改变。");
    return path.isEmpty() ? QStringLiteral("无法%1文件：%2").arg(verb, told)
                          : QStringLiteral("无法%1文件“%2”：%3").arg(verb, QDir::toNativeSeparators(path), told);
}

// The notes of the table hold "old 你" and a line break before any save.
inline const QByteArray oldNoteBytes("old \xC4\xE3\r\n");

// Opens the note, which opens or not as the row says, reads it when it does, and closes it.
inline void openAndReadOldNote(const QString &path, bool opens, notepad::NoteError *error)
{
    const int number = notepad::OpenNoteFile(path, error);
    const QString text = notepad::ReadNoteText(number);
    notepad::CloseNoteFile(number);
    QCOMPARE(number != 0, opens);
    if (opens)
        QCOMPARE(text, QStringLiteral("old 你\n"));
}
