// The edit boxes as the player uses them: a selection shows only while its box has the focus, and a
// single-line box takes text of any length.
#include "../support/program.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace {

QString selectedText(QWidget *box)
{
    if (auto *line = qobject_cast<QLineEdit *>(box))
        return line->selectedText();
    return static_cast<QPlainTextEdit *>(box)->textCursor().selectedText();
}

// The box's pixels in the colour of a selection shown.
int highlightedPixels(QWidget *box)
{
    const QRgb highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight).rgb();
    const QImage image = box->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == highlight;
    return count;
}

// How the box looks beside how it looked without the focus and without a selection (plain): empty when
// they are the same, else how many pixels differ and where the first one is. Qt draws a text block that
// holds a selection, shown or hidden, clipped to its lines, and where a face's strokes reach past its lines
// (the fully hinted FreeType outlines of the offscreen platform on Windows: a row below) those pixels are
// cut off. So in the rows between a line and the ends of its strokes that the font reports, a pixel may
// have lost ink, shading from what it was towards the box's background; every other pixel is the same.
QString differenceFromPlain(QWidget *box, const QImage &plain)
{
    QSet<int> pastLines;
    if (auto *text = qobject_cast<QPlainTextEdit *>(box)) {
        const QFontMetrics metrics(text->font());
        const QPoint viewport = text->viewport()->mapTo(text, QPoint());
        for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next())
            for (int i = 0; i < block.layout()->lineCount(); ++i) {
                const QTextLine line = block.layout()->lineAt(i);
                QTextCursor start(block);
                start.setPosition(block.position() + line.textStart());
                const QRect rect = text->cursorRect(start).translated(viewport);
                const QRect ink = metrics.boundingRect(block.text().mid(line.textStart(), line.textLength()))
                                      .translated(0, rect.top() + metrics.ascent());
                for (int y = ink.top(); y <= ink.bottom(); ++y)
                    if (y < rect.top() || y > rect.bottom())
                        pastLines.insert(y);
            }
    }
    const QImage image = box->grab().toImage();
    if (image.size() != plain.size())
        return QStringLiteral("size %1x%2, plain %3x%4")
            .arg(image.width()).arg(image.height()).arg(plain.width()).arg(plain.height());
    const QColor background = box->palette().color(QPalette::Base);
    auto between = [](int value, int a, int b) { return std::min(a, b) <= value && value <= std::max(a, b); };
    int changed = 0;
    QPoint first;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor now = image.pixelColor(x, y), was = plain.pixelColor(x, y);
            const bool same = now == was
                || (pastLines.contains(y) && between(now.red(), was.red(), background.red())
                    && between(now.green(), was.green(), background.green())
                    && between(now.blue(), was.blue(), background.blue()));
            if (!same && changed++ == 0)
                first = QPoint(x, y);
        }
    if (changed == 0)
        return {};
    return QStringLiteral("%1 pixels differ, the first at (%2, %3)").arg(changed).arg(first.x()).arg(first.y());
}

}

class TestEditBoxes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { prepareTestApplication(); }
    void cleanup() { Program::settle(); }

    void selectionShowsOnlyWithTheFocus_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("other"); // a window that the player activates instead
        QTest::addColumn<bool>("tabAway");
        QTest::newRow("single-line: a power box") << int(WindowId::ShotTable) << "编辑框1" << int(WindowId::AngleGuide) << true;
        QTest::newRow("multi-line: the help box") << int(WindowId::NotepadHelp) << "编辑框1" << int(WindowId::ShotTable) << true;
        // The notepad's box is its only control: Tab keeps the focus there.
        QTest::newRow("multi-line: the notepad's box") << int(WindowId::Notepad) << "编辑框1" << int(WindowId::ShotTable) << false;
    }
    void selectionShowsOnlyWithTheFocus()
    {
        QFETCH(int, window);
        QFETCH(QString, box);
        QFETCH(int, other);
        QFETCH(bool, tabAway);
        Program p;
        p->load(WindowId::ShotTable);
        for (int id : {window, other})
            if (!p->isLive(WindowId(id)))
                p->load(WindowId(id), WindowId::ShotTable);
        Program::settle(); // the activations the loads asked for, before the player's own
        QWidget *w = p.control(WindowId(window), box);
        auto *line = qobject_cast<QLineEdit *>(w);
        auto *text = qobject_cast<QPlainTextEdit *>(w);
        if (line)
            line->setText(QStringLiteral("91 92"));
        else
            text->setPlainText(QStringLiteral("第一行\n第二行"));

        // How the box looks without the focus and without a selection.
        QApplication::setActiveWindow(p.window(WindowId(other)));
        const QImage plain = w->grab().toImage();
        QCOMPARE(highlightedPixels(w), 0);

        QApplication::setActiveWindow(p.window(WindowId(window)));
        w->setFocus(Qt::MouseFocusReason);
        if (line) {
            line->setSelection(1, 3);
        } else {
            QTextCursor cursor = text->textCursor();
            cursor.setPosition(1);
            cursor.setPosition(6, QTextCursor::KeepAnchor);
            text->setTextCursor(cursor);
        }
        const QString selected = selectedText(w);
        QVERIFY(!selected.isEmpty());
        QVERIFY(highlightedPixels(w) > 0);

        if (tabAway) {
            QTest::keyClick(w, Qt::Key_Tab);
            QVERIFY(!w->hasFocus());
            QCOMPARE(differenceFromPlain(w, plain), QString());
            QCOMPARE(selectedText(w), selected);
            // Another window activated and this one again: a line edit without the focus would drop
            // its selection in the event loop's next round.
            for (int id : {other, window}) {
                p.window(WindowId(id))->activateWindow();
                QTRY_COMPARE(QApplication::activeWindow(), p.window(WindowId(id)));
            }
            Program::settle();
            QCOMPARE(selectedText(w), selected);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QVERIFY(w->hasFocus());
            QVERIFY(highlightedPixels(w) > 0);
            QCOMPARE(selectedText(w), selected);
        }

        QApplication::setActiveWindow(p.window(WindowId(other)));
        QVERIFY(!w->hasFocus());
        QCOMPARE(differenceFromPlain(w, plain), QString());
        QApplication::setActiveWindow(p.window(WindowId(window)));
        QVERIFY(w->hasFocus());
        QVERIFY(highlightedPixels(w) > 0);
        QCOMPARE(selectedText(w), selected); // kept all along
    }

    // No limit on the length: 40,000 characters in a power box stay whole, set or typed.
    void aSingleLineBoxTakesAnyLength()
    {
        Program p;
        p->load(WindowId::ShotTable);
        const QString line = QString(40000, u'7');
        p->set(WindowId::ShotTable, u"编辑框2", Property::text, line);
        QCOMPARE(p->get<QString>(WindowId::ShotTable, u"编辑框2", Property::text), line);
        auto *box = p.control<QLineEdit>(WindowId::ShotTable, u"编辑框2");
        box->setFocus();
        box->end(false);
        QTest::keyClicks(box, QStringLiteral("95"));
        QCOMPARE(p->get<QString>(WindowId::ShotTable, u"编辑框2", Property::text), line + QStringLiteral("95"));
    }
};

QTEST_MAIN(TestEditBoxes)
#include "tst_edit_boxes.moc"
