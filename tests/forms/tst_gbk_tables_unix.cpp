// The Windows build converts GBK text from tables (gbk_tables.h), the Linux build with iconv (gbk.h): both
// must read every byte sequence, valid or not, into the same text, and write every text as the same bytes.
#include "notepad/gbk.h"
#include "notepad/gbk_tables.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Where two decodings first differ, for the failure message.
QByteArray firstDifference(const QByteArray &bytes, const QString &iconv, const QString &tables)
{
    qsizetype i = 0;
    while (i < iconv.size() && i < tables.size() && iconv[i] == tables[i])
        ++i;
    return QStringLiteral("text differs at unit %1 of %2 (iconv U+%3, tables U+%4) decoding %5 bytes")
        .arg(i)
        .arg(iconv.size())
        .arg(i < iconv.size() ? iconv[i].unicode() : 0, 4, 16, QLatin1Char('0'))
        .arg(i < tables.size() ? tables[i].unicode() : 0, 4, 16, QLatin1Char('0'))
        .arg(bytes.size())
        .toUtf8();
}

void compareDecoding(const QByteArray &bytes)
{
    const QString iconv = gbk::decode(bytes);
    const QString tables = gbk::tables::decode(bytes);
    QVERIFY2(iconv == tables, firstDifference(bytes, iconv, tables).constData());
}

}

class TestGbkTables : public QObject {
    Q_OBJECT
private slots:
    // Every single byte, and every lead byte with every second byte, each pair alone: valid pairs, pairs
    // with no character, pairs whose second byte starts over.
    void decodesEveryOneAndTwoByteSequenceAlike()
    {
        for (int first = 0; first < 0x100; ++first) {
            compareDecoding(QByteArray(1, char(first)));
            QByteArray pairs;
            for (int second = 0; second < 0x100; ++second)
                pairs.append(char(first)).append(char(second)).append('|');
            compareDecoding(pairs);
        }
    }

    // Every four-byte sequence (lead, digit, lead, digit) and their cut-off ends.
    void decodesEveryFourByteSequenceAlike()
    {
        for (int first = 0x81; first <= 0xFE; ++first) {
            QByteArray all;
            for (int second = 0x30; second <= 0x39; ++second)
                for (int third = 0x81; third <= 0xFE; ++third)
                    for (int fourth = 0x30; fourth <= 0x39; ++fourth)
                        all.append(char(first)).append(char(second)).append(char(third)).append(char(fourth));
            compareDecoding(all);
            // Sequences that end too soon, also at the very end of the bytes.
            for (const char *tail : {"\x30", "\x30\x81", "\x39\xFE"}) {
                const QByteArray cut = QByteArray(1, char(first)) + tail;
                compareDecoding(cut);
                compareDecoding(cut + "A");
            }
        }
    }

    // Random bytes drawn mostly from the GB18030 ranges, so that sequences and broken sequences meet.
    void decodesRandomBytesAlike()
    {
        QRandomGenerator random(18030);
        static const char pool[] = "\x80\x81\x84\x90\xA1\xA6\xA8\xFE\xFF\x30\x39\x40\x7F\x20";
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes;
            const int size = int(random.bounded(1, 40));
            for (int i = 0; i < size; ++i)
                bytes.append(random.bounded(2) ? pool[random.bounded(int(sizeof pool - 1))]
                                               : char(random.bounded(0x100)));
            compareDecoding(bytes);
        }
    }

    // Every character, in BMP order and beyond it, with € as 0x80 and the ones GB18030 has no form for.
    void encodesEveryCharacterAlike()
    {
        QString all;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            if (c > 0xFFFF) {
                all.append(QChar::highSurrogate(c));
                all.append(QChar::lowSurrogate(c));
            } else {
                all.append(QChar(char16_t(c)));
            }
        }
        QCOMPARE(gbk::tables::encode(all), gbk::encode(all));
    }

    void encodesEdgesAlike_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("euro") << QStringLiteral("价格€5");
        QTest::newRow("lone high surrogate") << QString::fromUtf16(u"a\xD800" "b");
        QTest::newRow("lone low surrogate") << QString::fromUtf16(u"a\xDC00" "b");
        QTest::newRow("high surrogate at the end") << QString::fromUtf16(u"甲\xDBFF");
        QTest::newRow("surrogates swapped") << QString::fromUtf16(u"\xDC00\xD800");
        QTest::newRow("private use without a form") << QString::fromUtf16(u"\xE78D\xE5E5");
        QTest::newRow("vertical forms") << QString::fromUtf16(u"\xFE10\xFE19");
        QTest::newRow("empty") << QString();
    }
    void encodesEdgesAlike()
    {
        QFETCH(QString, text);
        QCOMPARE(gbk::tables::encode(text), gbk::encode(text));
        compareDecoding(gbk::encode(text));
    }
};

QTEST_GUILESS_MAIN(TestGbkTables)
#include "tst_gbk_tables_unix.moc"
