// Where the HTML view puts its text, measured with a fixed-pitch stand-in for a font: every character is
// 1 px wide, lines are 12 px high with a 10 px ascent.
#include "widgets/fonts.h"
#include "widgets/html_layout.h"

#include <QFontMetrics>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Measures text in whole characters so that expected positions can be counted by hand: a run's
// width is its length, and each line box is 12 px tall with its baseline 10 px below its top.
class FixedPitch : public FontMeasure {
public:
    int ascent(const QFont &) const override { return 10; }
    int height(const QFont &) const override { return 12; }
    int advance(const QFont &, const QString &text) const override { return int(text.size()); }
};

// Lays content out in a default QFont with black text and the fixed-pitch measure; the default
// limits apply unless a test passes its own.
HtmlLayout layOut(const QString &content, const LayoutLimits &limits = {})
{
    return layoutHtml(content, QFont(), Qt::black, FixedPitch(), limits);
}

// One entry per line: "x:text" for each stretch of adjoining runs, separated by "|".
QStringList describe(const HtmlLayout &layout)
{
    // Sizing the list to the number of line boxes keeps lines that have no runs as empty strings,
    // so blank lines stay visible in the expected lists.
    QStringList lines(layout.lines.size());
    // The -1 starting values cannot match any run, so the first run always opens a new "x:" entry.
    int previousEnd = -1;
    int previousLine = -1;
    for (const TextRun &run : layout.runs) {
        int line = 0;
        // Finds the run's line from its top (baseline minus the 10 px ascent) by picking the last
        // line box whose top is not below it; a run with baseline 35 has top 25 and lands on the
        // line whose top is 25.
        while (line + 1 < layout.lines.size() && layout.lines[line + 1].top <= run.baseline - 10)
            ++line;
        // A run that starts exactly where the previous run ended on the same line is joined to it
        // without a new x, so splits caused by tags or entities do not show in the result.
        if (line == previousLine && run.x == previousEnd)
            lines[line] += run.text;
        else
            lines[line] += (lines[line].isEmpty() ? u""_s : u"|"_s) + QString::number(run.x) + u':' + run.text;
        // Runs are expected in layout order, since adjoining is judged only against the run just
        // before.
        previousEnd = run.x + run.width;
        previousLine = line;
    }
    return lines;
}

}

class HtmlLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { installFontSubstitutions(); }

    void characters_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("lines");

        // a31 and a32 end just before and exactly on the first 32 px tab stop; wide is far longer
        // than any view, to show that lines do not wrap.
        const QString a31(31, u'a'), a32(32, u'a'), wide(1000, u'm');
        // line breaks
        QTest::newRow("CR dropped") << u"ab\r\ncd"_s << QStringList{u"1:ab"_s, u"1:cd"_s};
        // A CR on its own is dropped and does not break the line.
        QTest::newRow("lone CR shows nothing") << u"a\rb"_s << QStringList{u"1:ab"_s};
        QTest::newRow("LF, empty line") << u"a\n\nb"_s << QStringList{u"1:a"_s, u""_s, u"1:b"_s};
        // A trailing line break still opens a last line, which is empty.
        QTest::newRow("final CR LF opens an empty line") << u"a\r\n"_s << QStringList{u"1:a"_s, u""_s};
        // Empty content still yields one empty line box, never zero.
        QTest::newRow("empty content") << u""_s << QStringList{u""_s};
        // tabs, from the text's left edge, which is 1 px into the view
        QTest::newRow("tab at 0 px") << u"\tx"_s << QStringList{u"33:x"_s};
        // Text starts at x 1, so a tab at 31 px jumps to the stop at 32 px from the text edge,
        // which is x 33; a tab at 32 px is already on a stop and jumps to 64, which is x 65.
        QTest::newRow("tab at 31 px") << a31 + u"\tx"_s << QStringList{u"1:"_s + a31 + u"|33:x"_s};
        QTest::newRow("tab at 32 px") << a32 + u"\tx"_s << QStringList{u"1:"_s + a32 + u"|65:x"_s};
        QTest::newRow("two tabs") << u"\t\tx"_s << QStringList{u"65:x"_s};
        QTest::newRow("tab on a new line") << u"abc\n\tx"_s << QStringList{u"1:abc"_s, u"33:x"_s};
        // markup
        QTest::newRow("tags skipped") << u"a<b>c</b>d"_s << QStringList{u"1:acd"_s};
        // A line feed inside a tag belongs to the tag, so it breaks no line.
        QTest::newRow("tag across a line break") << u"a<br\n>b"_s << QStringList{u"1:ab"_s};
        // An unclosed tag swallows the rest of the content, including the line feed, leaving one
        // line.
        QTest::newRow("unterminated tag") << u"a<b c\nd"_s << QStringList{u"1:a"_s};
        QTest::newRow("<< is <") << u"a<<b"_s << QStringList{u"1:a<b"_s};
        // The first two characters give a literal "<", and then "<i>" is read as a tag.
        QTest::newRow("<< then a tag") << u"<<<i>x"_s << QStringList{u"1:<x"_s};
        QTest::newRow("> alone is text") << u"a>b"_s << QStringList{u"1:a>b"_s};
        QTest::newRow("named entities") << u"&lt;&gt;&amp;&quot;&apos;&nbsp;."_s
                                        << QStringList{u"1:<>&\"'\u00a0."_s};
        QTest::newRow("numeric entities") << u"&#65;&#x42;&#X43;&#x4e2d;&#x1F600;"_s
                                          << QStringList{u"1:ABC中\U0001F600"_s};
        QTest::newRow("entity for <") << u"&lt;b&gt;"_s << QStringList{u"1:<b>"_s};
        // Each of these is kept as text: an entity needs a known name or at least one digit, and
        // it must end in a semicolon.
        QTest::newRow("not entities") << u"& &; &foo; &lt &#; &#x; &#12a;"_s
                                      << QStringList{u"1:& &; &foo; &lt &#; &#x; &#12a;"_s};
        // Code point 0, a lone surrogate and anything above U+10FFFF each become U+FFFD.
        QTest::newRow("invalid code points") << u"&#0;&#xD800;&#1114112;"_s << QStringList{u"1:\uFFFD\uFFFD\uFFFD"_s};
        // spacing
        QTest::newRow("run of spaces kept") << u"a   b "_s << QStringList{u"1:a   b "_s};
        // The 1000-character line stays whole on its line, and the line feed still starts the next
        // one at x 1.
        QTest::newRow("over-long line not wrapped") << wide + u"\nx"_s << QStringList{u"1:"_s + wide, u"1:x"_s};
    }

    void characters()
    {
        QFETCH(QString, content);
        QFETCH(QStringList, lines);
        QCOMPARE(describe(layOut(content)), lines);
    }

    void lineBoxes()
    {
        // The expected line count is 4, because the trailing CR LF opens an empty fourth line.
        const HtmlLayout layout = layOut(u"ab\r\n\r\n\tc\r\n"_s);
        QCOMPARE(layout.lines.size(), 4);
        // Each top is 1 px of margin plus 12 px per line above it: 1, 13, 25, 37.
        const int tops[] = {1, 13, 25, 37};
        // The third line is the tab to the 32 px stop plus 1 px for "c", giving 33; lines with no
        // text have width 0.
        const int widths[] = {2, 0, 33, 0};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(layout.lines[i].top, tops[i]);
            QCOMPARE(layout.lines[i].height, 12);
            QCOMPARE(layout.lines[i].baseline, tops[i] + 10);
            QCOMPARE(layout.lines[i].width, widths[i]);
        }
        // Only "ab" and "c" make runs: the tab adds width but no run, and line breaks add none
        // either.
        QCOMPARE(layout.runs.size(), 2);
        QCOMPARE(layout.runs[1].baseline, 35);
    }

    // Whatever the content, the layout stays within its limits, and so does the work done for it.
    void hostileContentStaysBounded_data()
    {
        QTest::addColumn<QString>("content");
        // 200000 characters is far past every limit below, so each case has to be cut off rather
        // than merely happen to fit.
        const int n = 200000;
        QTest::newRow("one huge line") << QString(n, u'a');
        QTest::newRow("only line feeds") << QString(n, u'\n');
        QTest::newRow("only tabs") << QString(n, u'\t');
        QTest::newRow("only <<") << QString(n, u'<');
        QTest::newRow("open tags") << QString(u"<a "_s).repeated(n / 3);
        QTest::newRow("ampersands") << QString(n, u'&');
        QTest::newRow("entities") << u"&nbsp;"_s.repeated(n / 6);
        // Each repetition is 27 characters long; the numbers are too large for any code point.
        QTest::newRow("huge numbers") << u"&#99999999999;&#xFFFFFFFFF;"_s.repeated(n / 27);
        QTest::newRow("short lines") << u"ab\r\n"_s.repeated(n / 4);
        QTest::newRow("lone surrogates") << QString(n, QChar(0xd800));
    }

    void hostileContentStaysBounded()
    {
        QFETCH(QString, content);
        LayoutLimits limits;
        limits.maxExtent = 600;
        limits.maxLineChars = 300;
        limits.maxTotalChars = 2000;
        const HtmlLayout layout = layOut(content, limits);

        QVERIFY(!layout.lines.isEmpty());
        // 600 px of 12 px lines allows 50 line boxes, plus one whose top is still inside the
        // extent, giving 51 at most.
        QVERIFY(layout.lines.size() <= limits.maxExtent / 12 + 1);
        QVERIFY(layout.lines.last().top < limits.maxExtent);
        qsizetype total = 0;
        for (const TextRun &run : layout.runs) {
            // Run positions include the text's left margin, so the bound is the extent plus
            // textLeftMargin.
            QVERIFY(run.x < limits.maxExtent + textLeftMargin);
            total += run.text.size();
        }
        // Characters are counted across all runs, so with a 2000 limit the content cannot add up
        // past 2000 in total.
        QVERIFY(total <= limits.maxTotalChars);
    }

    // The limits cut late, never early: everything up to them is laid out as usual.
    void limitsKeepWhatComesBefore()
    {
        const QString line(1000, u'a');
        LayoutLimits limits;
        limits.maxLineChars = 300;
        // The line limit keeps the first 300 characters of the long line and then moves on, so the
        // next line still shows "b".
        QCOMPARE(describe(layOut(line + u"\nb"_s, limits)), (QStringList{u"1:"_s + line.left(300), u"1:b"_s}));

        limits = {};
        limits.maxExtent = 600;
        const QStringList lines = describe(layOut(line, limits));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].size() >= 2 + 600);
        QVERIFY(line.startsWith(lines[0].mid(2)));

        limits = {};
        limits.maxTotalChars = 7;
        // Line breaks do not count toward the total: 3 + 3 + 1 = 7 characters, so the third line
        // stops after "g".
        QCOMPARE(describe(layOut(u"abc\ndef\nghi\n"_s, limits)), (QStringList{u"1:abc"_s, u"1:def"_s, u"1:g"_s}));
    }

    void bodyRule_data()
    {
        QTest::addColumn<QString>("css");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<QColor>("colour");

        // 9 pt converts at dpi/72 px per point: 9 × 96 / 72 = 12, 9 × 120 / 72 = 15 and 9 × 144 /
        // 72 = 18, as the next rows expect.
        const QString guideBody = uR"(body {font-size: 9pt; color:black; font-family:"宋体",Verdana})"_s;
        const QString pRule = uR"(p  {font-size: 20pt; color:red; font-family:"Other"})"_s;
        // valid
        QTest::newRow("guide body at 96 dpi") << guideBody << 96 << u"宋体"_s << 12 << QColor(Qt::black);
        QTest::newRow("guide body at 120 dpi") << guideBody << 120 << u"宋体"_s << 15 << QColor(Qt::black);
        QTest::newRow("guide body at 144 dpi") << guideBody << 144 << u"宋体"_s << 18 << QColor(Qt::black);
        // 10.5 × 96 / 72 = 14.
        QTest::newRow("pt rounded down") << u"body{font-size:10.5pt}"_s << 96 << u""_s << 14 << QColor();
        QTest::newRow("px") << u"body{font-size:16px}"_s << 96 << u""_s << 16 << QColor();
        // A pixel size of 0 together with an empty family or an invalid QColor means the rule
        // leaves that value unset.
        QTest::newRow("single quotes") << u"body{font-family:'Noto Sans', serif}"_s << 96 << u"Noto Sans"_s << 0
                                       << QColor();
        QTest::newRow("unquoted list") << u"body{font-family: Verdana , Arial}"_s << 96 << u"Verdana"_s << 0
                                       << QColor();
        QTest::newRow("#rgb") << u"BODY { color : #f90 }"_s << 96 << u""_s << 0 << QColor(0xff, 0x99, 0x00);
        QTest::newRow("#rrggbb") << u"body{color:#626262}"_s << 96 << u""_s << 0 << QColor(0x62, 0x62, 0x62);
        QTest::newRow("named colour") << u"body{color:green}"_s << 96 << u""_s << 0 << QColor(0, 128, 0);
        // which rule counts
        QTest::newRow("other rules ignored") << pRule + u"\r\n"_s + guideBody << 96 << u"宋体"_s << 12
                                             << QColor(Qt::black);
        QTest::newRow("no body rule") << pRule << 96 << u""_s << 0 << QColor();
        QTest::newRow("selector list") << u"h1, body {color:red}"_s << 96 << u""_s << 0 << QColor(Qt::red);
        QTest::newRow("later rule wins") << u"body{color:red} body{color:blue}"_s << 96 << u""_s << 0
                                         << QColor(Qt::blue);
        QTest::newRow("commented out") << u"/* body{color:red} */ body{color:blue}"_s << 96 << u""_s << 0
                                       << QColor(Qt::blue);
        QTest::newRow("not a body selector") << u"tbody{color:red} body.x{color:red}"_s << 96 << u""_s << 0
                                             << QColor();
        // invalid
        QTest::newRow("relative size") << u"body{font-size:65%; color:nocolour; font-family:}"_s << 96 << u""_s
                                       << 0 << QColor();
        // The size is capped at 512 px instead of being taken as given.
        QTest::newRow("huge size capped") << u"body{font-size:99999999pt}"_s << 96 << u""_s << 512 << QColor();
        QTest::newRow("unterminated rule") << u"body{color:red"_s << 96 << u""_s << 0 << QColor(Qt::red);
        QTest::newRow("unterminated comment") << u"body{color:red}/* body{color:blue}"_s << 96 << u""_s << 0
                                              << QColor(Qt::red);
        // A dpi of 0 gives the same 12 px as 96 dpi.
        QTest::newRow("no dpi") << guideBody << 0 << u"宋体"_s << 12 << QColor(Qt::black);
    }

    void bodyRule()
    {
        QFETCH(QString, css);
        QFETCH(int, dpi);
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(QColor, colour);

        const BodyStyle style = parseBodyStyle(css, dpi);
        QCOMPARE(style.family, family);
        QCOMPARE(style.pixelSize, pixelSize);
        QCOMPARE(style.colour, colour);
    }

    // What the body rule leaves out comes from the view's font and black; weight and slant are always plain.
    void bodyStyleCompletion()
    {
        // The base font is bold and italic so that the checks below can show the body font
        // dropping both.
        QFont base(u"DejaVu Sans"_s);
        base.setPixelSize(17);
        base.setBold(true);
        base.setItalic(true);

        // An empty style takes the family and size from the base font.
        const QFont plain = bodyFont(BodyStyle{}, base, QtFontMeasure());
        QCOMPARE(plain.family(), u"DejaVu Sans"_s);
        QCOMPARE(plain.pixelSize(), 17);
        QCOMPARE(plain.weight(), QFont::Normal);
        QVERIFY(!plain.italic());
        QCOMPARE(bodyColour(BodyStyle{}), QColor(Qt::black));

        // Each value the style sets replaces the base font's value, and the style's colour is used
        // instead of black.
        const BodyStyle guide{u"宋体"_s, 12, QColor(Qt::blue)};
        const QFont song = bodyFont(guide, base, QtFontMeasure());
        QCOMPARE(song.family(), u"宋体"_s);
        QCOMPARE(song.pixelSize(), 12);
        QCOMPARE(bodyColour(guide), QColor(Qt::blue));
    }

    // Whatever face stands in, a line is no taller than the size the style names, so the guide's last
    // line stays above the buttons under it; a face whose cell already fits keeps the named size.
    void cellFitsTheNamedSize_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        for (const char *family : {"宋体", "DejaVu Sans", "WenQuanYi Micro Hei"})
            for (int pixelSize : {12, 15, 18})
                QTest::addRow("%s %d px", family, pixelSize) << QString::fromUtf8(family) << pixelSize;
    }

    void cellFitsTheNamedSize()
    {
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        const QFont font = bodyFont(BodyStyle{family, pixelSize, QColor(Qt::black)}, QFont(), QtFontMeasure());
        // The font's cell may shrink below the named size but must never grow past it.
        QVERIFY2(QFontMetrics(font).height() <= pixelSize,
                 qPrintable(u"cell %1 px at size %2"_s.arg(QFontMetrics(font).height()).arg(font.pixelSize())));
        // If the size was reduced, one pixel more must overflow, which shows the chosen size is
        // the largest that fits.
        if (font.pixelSize() < pixelSize) {
            QFont larger = font;
            larger.setPixelSize(font.pixelSize() + 1);
            QVERIFY2(QFontMetrics(larger).height() > pixelSize, "a larger size would have fitted");
        }
    }

    // The guide's own face keeps its size, so the guides look exactly as before.
    void guideFaceKeepsItsSize()
    {
        const QFont song = bodyFont(BodyStyle{u"宋体"_s, 12, QColor(Qt::black)}, QFont(), QtFontMeasure());
        QCOMPARE(song.pixelSize(), 12);
        // The guide face at 12 px already has a 12 px cell, so it needs no reduction.
        QCOMPARE(QFontMetrics(song).height(), 12);
    }
};

QTEST_MAIN(HtmlLayoutTest)
#include "tst_html_layout.moc"
