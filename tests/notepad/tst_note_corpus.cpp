// Real notes and the note-reading fuzzer's seeds (GBK, GB2312 and GB18030 texts, and broken ones), read and
// saved as the notepad reads and saves them: the text each file gives and the bytes that text is saved
// as must be the same on every platform, where Linux converts with iconv and Windows with the program's
// own tables. note_corpus_expected.txt records them, as fingerprints, from the Linux build.
#include "file_bytes.h"
#include "notepad/gbk.h"
#include "notepad/note_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

QByteArray fingerprint(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16);
}

QByteArray fingerprint(const QString &text)
{
    return fingerprint(QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
}

// One line a file: its name, the fingerprints of its note text (UTF-16), of the bytes that text is saved
// as, and of the whole file decoded past the note's end, and whether a save gives the note's own bytes.
QByteArray describe(const QString &name, const QByteArray &bytes)
{
    const QString text = notepad::textFromNoteBytes(bytes);
    const QByteArray saved = notepad::noteBytesFromText(text);
    const bool same = saved == bytes.left(notepad::noteTextLength(bytes));
    return name.toUtf8() + ' ' + fingerprint(text) + ' ' + fingerprint(saved) + ' ' + fingerprint(gbk::decode(bytes))
        + (same ? " same" : " changed");
}

}

class TestNoteCorpus : public QObject {
    Q_OBJECT
private slots:
    void sameTextAndBytesEverywhere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("expected");
        QMap<QString, QByteArray> expected;
        for (const QByteArray &line : bytesOf(QStringLiteral(":/note_corpus_expected.txt")).split('\n')) {
            if (!line.isEmpty() && !line.startsWith('#'))
                expected.insert(QString::fromUtf8(line.left(line.indexOf(' '))), line);
        }
        const QStringList names = QDir(QStringLiteral(":/corpus")).entryList(QDir::Files, QDir::Name);
        QVERIFY(names.size() >= 10);
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << name << expected.value(name);
        for (const QString &name : expected.keys())
            QVERIFY2(names.contains(name), qPrintable(name + QStringLiteral(" is expected but not in the corpus")));
    }

    void sameTextAndBytesEverywhere()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, expected);
        const QByteArray bytes = bytesOf(QStringLiteral(":/corpus/") + name);
        const QByteArray actual = describe(name, bytes);
        QVERIFY2(actual == expected, qPrintable(QStringLiteral("read and saved as\n%1\nnot as recorded\n%2")
                                                    .arg(QString::fromUtf8(actual), QString::fromUtf8(expected))));
        // Saved and read again, the text stays as it is.
        const QString text = notepad::textFromNoteBytes(bytes);
        QCOMPARE(notepad::textFromNoteBytes(notepad::noteBytesFromText(text)), text);
    }
};

QTEST_GUILESS_MAIN(TestNoteCorpus)
#include "tst_note_corpus.moc"
