// A note of megabytes on one line, shown in the notepad: the box still wraps it, scrolls through it and
// blinks its caret, and while nothing else happens it does no work. Rebuilding the whole line's layout
// on every caret blink would touch tens of megabytes of fresh memory each time, which shows as minor page
// faults; the counts here do not depend on how fast the machine is.
#include "../support/program.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextLayout>
#include <sys/resource.h>

namespace {

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Counts the paints of a widget: each caret blink repaints the box's viewport.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

}

class TestLongLines : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        prepareTestApplication();
        QGuiApplication::styleHints()->setCursorFlashTime(100); // blinks every 50 ms
    }
    void cleanup() { Program::settle(); }

    void singleLineNoteIsIdleWhileTheCaretBlinks()
    {
        Program p;
        QVERIFY(p->load(WindowId::Notepad));
        auto *box = p.control<QPlainTextEdit>(WindowId::Notepad, u"编辑框1");
        QString line;
        const QString words = QStringLiteral("风力三级，角度四十五度 power 2.35 ");
        while (line.size() < 2'000'000)
            line += words;
        p->set(WindowId::Notepad, u"编辑框1", Property::text, line);
        box->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(p.window(WindowId::Notepad)));

        // What the player sees: the line wraps at the box's width, the scroll bar spans it, and the caret
        // is drawn.
        const QTextBlock block = box->document()->firstBlock();
        QCOMPARE(box->document()->blockCount(), 1);
        QVERIFY(block.layout()->lineCount() > 10'000);
        QVERIFY(block.layout()->lineAt(0).naturalTextWidth() <= box->viewport()->width());
        QVERIFY(box->verticalScrollBar()->maximum() > 10'000);
        QVERIFY(!box->cursorRect().isEmpty());

        PaintCounter counter;
        box->viewport()->installEventFilter(&counter);
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints >= 2, 60'000); // the first blinks may build the layout
        const long before = minorFaults();
        const int paintsBefore = counter.paints;
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints >= paintsBefore + 6, 60'000);
        const long faults = minorFaults() - before;
        // A rebuilt layout of this line would fault in some 20,000 pages per blink.
        QVERIFY2(faults < 2'000, qPrintable(QStringLiteral("%1 minor page faults over %2 blinks")
                                                .arg(faults)
                                                .arg(counter.paints - paintsBefore)));

        // The line's extent, which the box keeps between blinks, follows the line when it wraps anew at
        // another width and when the text changes.
        const auto extentIsTheLines = [box] {
            const QTextBlock line = box->document()->firstBlock();
            const qreal extent = box->document()->documentLayout()->blockBoundingRect(line).height();
            return extent == line.layout()->boundingRect().bottom() + box->document()->documentMargin();
        };
        QVERIFY(extentIsTheLines());
        const int rows = block.layout()->lineCount();
        box->resize(box->width() - 100, box->height());
        QTRY_VERIFY(box->document()->firstBlock().layout()->lineCount() > rows);
        QVERIFY(extentIsTheLines());

        // Typing at the end of the line lands there and the line still wraps.
        box->moveCursor(QTextCursor::End);
        QTest::keyClicks(box, QStringLiteral("xy"));
        QVERIFY(p->get<QString>(WindowId::Notepad, u"编辑框1", Property::text).endsWith(words + QStringLiteral("xy")));
        QVERIFY(box->document()->firstBlock().layout()->lineCount() > 10'000);
        QVERIFY(extentIsTheLines());
        box->viewport()->removeEventFilter(&counter);
    }
};

QTEST_MAIN(TestLongLines)
#include "tst_long_lines_unix.moc"
