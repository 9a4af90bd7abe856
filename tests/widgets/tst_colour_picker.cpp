// The colour picker driven as a user drives it: mouse and keys on the picker and its drop-down,
// and the real colour chooser answered once it has opened.
#include "../support/modal.h"
#include "widgets/colour_picker.h"
#include "widgets/picker_palette.h"

#include <QApplication>
#include <QColorDialog>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <memory>

// Lets Colour be a column type in the data tables and be read back with QFETCH; without it
// addColumn<Colour> would not compile.
Q_DECLARE_METATYPE(Colour)

namespace {
const Colour white = colours::white;
const Colour transparent = Colour::defaultColour();
// Used both as a colour set on the picker and as the colour the chooser tests answer with, so a
// result of custom can only have come from the chooser.
const Colour custom = Colour::rgb(12, 34, 56); // in no palette cell
}

// Each test gets a fresh window and picker from init() and loses them in cleanup(); m_chosen
// counts every colourChosen the picker sends during one test.
class TestColourPicker : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsWhiteWithTransparentOffered();
    void onlyAMouseReleaseOverThePickerOpensIt();
    void marksTheEntryOfItsColour_data();
    void marksTheEntryOfItsColour();
    void keysMoveTheHighlight_data();
    void keysMoveTheHighlight();
    void hoverMovesTheHighlightWithoutFiring();
    void confirmGivesTheEntrysColour_data();
    void confirmGivesTheEntrysColour();
    void handlerSeesTheNewColourBeforeTheDropDownCloses();
    void theSameColourTwiceFiresTwice();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void chooserColourIsAppliedAndMarksOtherColours();
    void chooserPreselectsThePickersColour_data();
    void chooserPreselectsThePickersColour();
    void chooserCancelIsACancel();
    void cellsNameTheirColourInATooltip_data();
    void cellsNameTheirColourInATooltip();
    void dropDownStaysOnTheScreen_data();
    void dropDownStaysOnTheScreen();
    void swatchShowsTheColour_data();
    void swatchShowsTheColour();

private:
    // The mouse helpers send events to the picker's window or to the drop-down's window, never to
    // a widget directly.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    void clickPicker();
    void pointAt(QPoint inPopup);
    void clickAt(QPoint inPopup);
    QWidget *open();
    // Moves onto the entry before clicking it, so the entry is already highlighted when the press
    // and release arrive, as with a real pointer. A failed check inside returns only from this
    // helper; the failure is still recorded for the test.
    void clickEntry(int entry);

    std::unique_ptr<QWidget> m_window;
    ColourPicker *m_picker = nullptr;
    // Made before the window is shown, so no emission is missed; released before the window in
    // cleanup(), while the picker it watches still exists.
    std::unique_ptr<QSignalSpy> m_chosen;
};

void TestColourPicker::initTestCase()
{
    // Set once for the whole run, before any picker is made, so every picker and drop-down is laid
    // out in the same font at the same size.
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
}

// A small window with the picker where the table window has it.
void TestColourPicker::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(220, 260);
    m_window->move(100, 100);
    m_picker = new ColourPicker(m_window.get());
    // Near the window's lower right: with the window 220 by 260, the picker's bottom is 234,
    // leaving 26 pixels below it inside the window.
    m_picker->setGeometry(160, 216, 40, 18);
    m_chosen = std::make_unique<QSignalSpy>(m_picker, &ColourPicker::colourChosen);
    m_window->show();
    // Synthetic mouse and key events need a window that is mapped and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestColourPicker::cleanup()
{
    // A drop-down left open, for instance by a test that failed midway, would otherwise still take
    // the mouse and keys meant for the next test.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    m_chosen.reset();
    m_window.reset();
}

// Mouse events go through the windows, as the window system sends them, so that Qt routes them
// to the open drop-down wherever they land.
void TestColourPicker::clickPicker()
{
    // The point (10, 9) lies in the swatch part of a 40 by 18 picker, left of the arrow at the
    // right end, and is mapped into the window's coordinates because the event goes to the window.
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, m_picker->mapTo(m_window.get(), QPoint(10, 9)));
}

void TestColourPicker::pointAt(QPoint inPopup)
{
    // Only while the drop-down is open; inPopup is in the drop-down's own coordinates, the same
    // ones entryRect() gives.
    QTest::mouseMove(m_picker->popup()->windowHandle(), inPopup);
}

void TestColourPicker::clickAt(QPoint inPopup)
{
    QTest::mouseClick(m_picker->popup()->windowHandle(), Qt::LeftButton, {}, inPopup);
}

// Keys go to the window that has the focus; Qt hands them to the open drop-down.
void TestColourPicker::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_window->windowHandle(), key, modifiers);
}

QWidget *TestColourPicker::open()
{
    clickPicker();
    // Null unless the click opened the drop-down; every caller checks the result.
    return m_picker->popup();
}

void TestColourPicker::clickEntry(int entry)
{
    QVERIFY(m_picker->popup());
    const QRect r = m_picker->entryRect(entry);
    QVERIFY(!r.isEmpty());
    pointAt(r.center());
    clickAt(r.center());
}

void TestColourPicker::startsWhiteWithTransparentOffered()
{
    // A picker with no parent and never shown, so only its defaults are seen.
    ColourPicker picker;
    QCOMPARE(picker.colour(), white);
    QVERIFY(picker.allowTransparent());
    // The bit test accepts any policy that includes tab focus, such as StrongFocus.
    QVERIFY(picker.focusPolicy() & Qt::TabFocus);
    QVERIFY(!picker.popup());
}

void TestColourPicker::onlyAMouseReleaseOverThePickerOpensIt()
{
    m_picker->setFocus();
    // With the picker focused, none of these keys, nor Alt+Down below, opens the drop-down.
    for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Down, Qt::Key_F4})
        press(Qt::Key(key));
    press(Qt::Key_Down, Qt::AltModifier);
    QVERIFY(!m_picker->popup());

    const QPoint onPicker = m_picker->mapTo(m_window.get(), QPoint(10, 9));
    // The press alone must not open it; only the release over the picker does.
    QTest::mousePress(m_window->windowHandle(), Qt::LeftButton, {}, onPicker);
    QVERIFY(!m_picker->popup());
    QTest::mouseRelease(m_window->windowHandle(), Qt::LeftButton, {}, onPicker);
    QWidget *popup = m_picker->popup();
    QVERIFY(popup);
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->objectName(), QStringLiteral("colourPickerPopup"));
    QCOMPARE(QApplication::activePopupWidget(), popup);
    // The drop-down's top-left corner sits on the picker's bottom-left corner, in global
    // coordinates.
    QCOMPARE(popup->pos(), m_picker->mapToGlobal(QPoint(0, m_picker->height())));
    QCOMPARE(m_chosen->count(), 0); // the opening release confirms nothing
    QCOMPARE(m_picker->colour(), white);
}

void TestColourPicker::marksTheEntryOfItsColour_data()
{
    QTest::addColumn<Colour>("colour");
    QTest::addColumn<bool>("allowTransparent");
    QTest::addColumn<int>("marked");

    // Palette cells are numbered 0 to 31; white is cell 15.
    QTest::newRow("white at creation") << white << true << 15;
    QTest::newRow("first palette colour") << Colour::rgb(0, 0, 0) << true << 0;
    QTest::newRow("last palette colour") << Colour::rgb(96, 96, 96) << true << 31;
    QTest::newRow("transparent") << transparent << true << ColourPicker::transparentEntry;
    QTest::newRow("not in the palette") << custom << true << ColourPicker::otherColoursEntry;
    // One away in blue from the palette's (255, 80, 128), so only an exact match marks a cell.
    QTest::newRow("near a palette colour") << Colour::rgb(255, 80, 129) << true << ColourPicker::otherColoursEntry;
    // With 透明 not offered, the transparent colour matches no entry and falls to the other-colours
    // entry.
    QTest::newRow("transparent not offered") << transparent << false << ColourPicker::otherColoursEntry;
}

void TestColourPicker::marksTheEntryOfItsColour()
{
    QFETCH(Colour, colour);
    QFETCH(bool, allowTransparent);
    QFETCH(int, marked);

    m_picker->setColour(colour);
    m_picker->setAllowTransparent(allowTransparent);
    QVERIFY(open());
    QCOMPARE(m_picker->highlightedEntry(), marked);
    // The transparent entry has an empty rect exactly when it is not offered.
    QCOMPARE(m_picker->entryRect(ColourPicker::transparentEntry).isEmpty(), !allowTransparent);
}

void TestColourPicker::keysMoveTheHighlight_data()
{
    QTest::addColumn<Colour>("colour");
    QTest::addColumn<bool>("allowTransparent");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("highlighted");

    const int other = ColourPicker::otherColoursEntry;
    const int none = ColourPicker::transparentEntry;
    const Colour black = Colour::rgb(0, 0, 0);
    const Colour darkGrey = Colour::rgb(96, 96, 96);
    // within the grid
    QTest::newRow("right") << white << true << QList<int>{Qt::Key_Right} << 16;
    QTest::newRow("left") << white << true << QList<int>{Qt::Key_Left} << 14;
    QTest::newRow("down a row") << white << true << QList<int>{Qt::Key_Down} << 22;
    QTest::newRow("up a row") << white << true << QList<int>{Qt::Key_Up} << 8;
    // This colour is cell 6, the last of the first row; Right goes on to 7, the first cell of the
    // next row.
    QTest::newRow("right wraps to the next row") << Colour::rgb(128, 128, 0) << true << QList<int>{Qt::Key_Right} << 7;
    // to and from the rows of text
    QTest::newRow("up from the top row") << black << true << QList<int>{Qt::Key_Up} << none;
    QTest::newRow("left from the first cell") << black << true << QList<int>{Qt::Key_Left} << none;
    QTest::newRow("down from 透明") << transparent << true << QList<int>{Qt::Key_Down} << 0;
    // Cell 4: Up leaves the grid for 透明, and Down comes back to column 4 rather than to cell 0, as
    // a plain Down from 透明 gives.
    QTest::newRow("down keeps the column")
        << Colour::rgb(128, 0, 0) << true << QList<int>{Qt::Key_Up, Qt::Key_Down} << 4;
    // The last row holds only cells 28 to 31, so Down from a cell of the row above whose column
    // has no cell below goes to the other-colours entry.
    QTest::newRow("down below a short row") << Colour::rgb(0, 136, 255) << true << QList<int>{Qt::Key_Down} << other;
    QTest::newRow("right from the last cell") << darkGrey << true << QList<int>{Qt::Key_Right} << other;
    // Up from the other-colours entry lands on 28, the first cell of the short last row.
    QTest::newRow("up from other colours") << custom << true << QList<int>{Qt::Key_Up} << 28;
    QTest::newRow("home and end") << white << true << QList<int>{Qt::Key_End} << other;
    QTest::newRow("home") << white << true << QList<int>{Qt::Key_Home} << none;
    // at the ends
    QTest::newRow("up from 透明 stays") << transparent << true << QList<int>{Qt::Key_Up} << none;
    QTest::newRow("down from other colours stays") << custom << true << QList<int>{Qt::Key_Down} << other;
    // With 透明 hidden, Up from the top row has nowhere to go and stays on 0.
    QTest::newRow("up without 透明 stays") << black << false << QList<int>{Qt::Key_Up} << 0;
}

void TestColourPicker::keysMoveTheHighlight()
{
    QFETCH(Colour, colour);
    QFETCH(bool, allowTransparent);
    QFETCH(QList<int>, keys);
    QFETCH(int, highlighted);

    m_picker->setColour(colour);
    m_picker->setAllowTransparent(allowTransparent);
    QWidget *popup = open();
    QVERIFY(popup);
    for (int key : keys)
        press(Qt::Key(key));
    QCOMPARE(m_picker->highlightedEntry(), highlighted);
    // Moving the highlight sends nothing and keeps the drop-down open.
    QCOMPARE(m_chosen->count(), 0);
    QVERIFY(popup->isVisible());
}

void TestColourPicker::hoverMovesTheHighlightWithoutFiring()
{
    QWidget *popup = open();
    QVERIFY(popup);
    // Each entry is highlighted as soon as the pointer is over its centre, the text rows as well
    // as the cells.
    for (int entry : {3, 20, ColourPicker::transparentEntry, ColourPicker::otherColoursEntry}) {
        pointAt(m_picker->entryRect(entry).center());
        QCOMPARE(m_picker->highlightedEntry(), entry);
    }
    // A point between entries clears the highlight.
    pointAt(QPoint(1, 1)); // the edge, between no entries
    QCOMPARE(m_picker->highlightedEntry(), ColourPicker::noEntry);
    QCOMPARE(m_chosen->count(), 0);
    QCOMPARE(m_picker->colour(), white);
}

void TestColourPicker::confirmGivesTheEntrysColour_data()
{
    QTest::addColumn<Colour>("before");
    QTest::addColumn<int>("entry");   // released on, or noEntry
    QTest::addColumn<QList<int>>("keys"); // pressed when nothing is released on
    QTest::addColumn<Colour>("after");

    const QList<int> noKeys;
    const int none = ColourPicker::noEntry;
    QTest::newRow("release on 黑色") << white << 0 << noKeys << Colour::rgb(0, 0, 0);
    QTest::newRow("release on 藏蓝") << white << 17 << noKeys << Colour::rgb(88, 48, 224);
    QTest::newRow("release on 深灰") << white << 31 << noKeys << Colour::rgb(96, 96, 96);
    QTest::newRow("release on 透明") << white << int(ColourPicker::transparentEntry) << noKeys << transparent;
    QTest::newRow("release on 白色 from 透明") << transparent << 15 << noKeys << white;
    QTest::newRow("Enter on the marked cell") << Colour::rgb(255, 80, 128) << none << QList<int>{Qt::Key_Return} << Colour::rgb(255, 80, 128);
    // Right from white moves to cell 16, whose colour is confirmed by the keypad Enter.
    QTest::newRow("keypad Enter after a move") << white << none << QList<int>{Qt::Key_Right, Qt::Key_Enter} << Colour::rgb(128, 128, 255);
    // From 15, Down gives 22 and Left gives 21, the cell confirmed by Space.
    QTest::newRow("Space after moves") << white << none << QList<int>{Qt::Key_Down, Qt::Key_Left, Qt::Key_Space} << Colour::rgb(255, 168, 255);
    // Starting on black, cell 0, Up moves to 透明, so Return confirms the transparent colour.
    QTest::newRow("Enter on 透明") << Colour::rgb(0, 0, 0) << none << QList<int>{Qt::Key_Up, Qt::Key_Return} << transparent;
}

void TestColourPicker::confirmGivesTheEntrysColour()
{
    QFETCH(Colour, before);
    QFETCH(int, entry);
    QFETCH(QList<int>, keys);
    QFETCH(Colour, after);

    m_picker->setColour(before);
    QWidget *popup = open();
    QVERIFY(popup);
    if (entry != ColourPicker::noEntry)
        clickEntry(entry);
    for (int key : keys)
        press(Qt::Key(key));
    // Exactly one emission per confirmed choice, even when the colour does not change.
    QCOMPARE(m_chosen->count(), 1);
    QCOMPARE(m_picker->colour(), after);
    // The drop-down stops being the active popup at once, while popup() is only required to become
    // null eventually; QTRY_VERIFY polls until its timeout.
    QVERIFY(!QApplication::activePopupWidget());
    QTRY_VERIFY(!m_picker->popup());
}

// A release inside the drop-down with nothing highlighted is still a confirmed choice: the picker's colour.
void TestColourPicker::handlerSeesTheNewColourBeforeTheDropDownCloses()
{
    // Starts away from red, so the colour the handler reads can only be the one just chosen.
    m_picker->setColour(Colour::rgb(0, 0, 128));
    QList<Colour> seen;
    bool openDuringHandler = false;
    // Records the picker's colour and whether the drop-down is still visible at the moment the
    // signal arrives.
    connect(m_picker, &ColourPicker::colourChosen, this, [&] {
        seen.append(m_picker->colour());
        openDuringHandler = m_picker->popup() && m_picker->popup()->isVisible();
    });

    QVERIFY(open());
    // Cell 12 is red, (255, 0, 0).
    clickEntry(12);
    QCOMPARE(seen, QList<Colour>{Colour::rgb(255, 0, 0)});
    QVERIFY(openDuringHandler);
    QVERIFY(!QApplication::activePopupWidget());

    QWidget *popup = open();
    QVERIFY(popup);
    // (1, 1) is the drop-down's edge, where nothing is highlighted, as the hover test shows.
    pointAt(QPoint(1, 1));
    clickAt(QPoint(1, 1));
    // The second choice gives red again, the colour the picker already held.
    QCOMPARE(seen, (QList<Colour>{Colour::rgb(255, 0, 0), Colour::rgb(255, 0, 0)}));
}

void TestColourPicker::theSameColourTwiceFiresTwice()
{
    // Confirming white while the picker already holds white still fires each time.
    for (int round = 1; round <= 2; ++round) {
        QVERIFY(open());
        clickEntry(15);
        QCOMPARE(m_chosen->count(), round);
        QCOMPARE(m_picker->colour(), white);
    }
    QVERIFY(open());
    // The same holds for 透明: two more emissions, four in all.
    clickEntry(ColourPicker::transparentEntry);
    QVERIFY(open());
    clickEntry(ColourPicker::transparentEntry);
    QCOMPARE(m_chosen->count(), 4);
    QCOMPARE(m_picker->colour(), transparent);
}

void TestColourPicker::cancelChangesNothing_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("Esc") << "esc";
    QTest::newRow("release outside") << "outside";
    QTest::newRow("click on the picker again") << "picker";
    QTest::newRow("another application activated") << "inactive";
}

void TestColourPicker::cancelChangesNothing()
{
    QFETCH(QString, route);

    m_picker->setColour(Colour::rgb(0, 128, 0));
    QWidget *popup = open();
    QVERIFY(popup);
    // A highlighted cell that a cancel must not apply.
    pointAt(m_picker->entryRect(12).center());
    if (route == "esc") {
        press(Qt::Key_Escape);
    } else if (route == "outside") {
        const QPoint elsewhere(5, 5); // in the picker's window, away from the drop-down
        QTest::mousePress(m_window->windowHandle(), Qt::LeftButton, {}, elsewhere);
        QVERIFY(popup->isVisible()); // the release decides, not the press
        QTest::mouseRelease(m_window->windowHandle(), Qt::LeftButton, {}, elsewhere);
    } else if (route == "picker") {
        // Clicking the picker while its drop-down is open closes the drop-down without a choice.
        clickPicker();
    } else {
        // Sends the signal directly rather than switching to another application; the picker is
        // expected to treat it as a cancel.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    }
    QVERIFY(!QApplication::activePopupWidget());
    QTRY_VERIFY(!m_picker->popup());
    QCOMPARE(m_chosen->count(), 0);
    QCOMPARE(m_picker->colour(), Colour::rgb(0, 128, 0));
}

void TestColourPicker::chooserColourIsAppliedAndMarksOtherColours()
{
    bool dropDownHidden = false;
    bool nonNative = false;
    // Set up before the click, because the dialog's nested loop runs inside clickEntry(); the
    // answer records what it finds while the dialog is open, then accepts with custom.
    answerNextModal<QColorDialog>([&](QColorDialog *dialog) {
        dropDownHidden = !QApplication::activePopupWidget();
        nonNative = dialog->testOption(QColorDialog::DontUseNativeDialog);
        dialog->setCurrentColor(QColor(12, 34, 56));
        dialog->accept();
    });
    QVERIFY(open());
    clickEntry(ColourPicker::otherColoursEntry);
    // The drop-down was no longer the active popup while the dialog was open.
    QVERIFY(dropDownHidden);
    // The picker asks for Qt's own colour dialog, not the platform's, which the answer can drive
    // directly.
    QVERIFY(nonNative);
    QCOMPARE(m_chosen->count(), 1);
    QCOMPARE(m_picker->colour(), custom);
    QTRY_VERIFY(!m_picker->popup());

    QWidget *popup = open();
    QVERIFY(popup);
    // custom matches no palette cell, so reopening highlights the other-colours entry.
    QCOMPARE(m_picker->highlightedEntry(), ColourPicker::otherColoursEntry);
    // Closes the drop-down without a choice before the test ends.
    press(Qt::Key_Escape);
}

void TestColourPicker::chooserPreselectsThePickersColour_data()
{
    QTest::addColumn<Colour>("colour");
    QTest::addColumn<QColor>("preselected");
    QTest::newRow("palette colour") << Colour::rgb(0, 128, 128) << QColor(0, 128, 128);
    QTest::newRow("own colour") << custom << QColor(12, 34, 56);
    // Transparent has no colour of its own, so the chooser starts on white, and accepting gives
    // white.
    QTest::newRow("transparent") << transparent << QColor(Qt::white);
}

// Reached by Enter, and answered with OK unchanged: the preselected colour is the result.
void TestColourPicker::chooserPreselectsThePickersColour()
{
    QFETCH(Colour, colour);
    QFETCH(QColor, preselected);

    m_picker->setColour(colour);
    QColor shown;
    answerNextModal<QColorDialog>([&](QColorDialog *dialog) {
        shown = dialog->currentColor();
        dialog->accept();
    });
    QWidget *popup = open();
    QVERIFY(popup);
    // End reaches the other-colours entry and Return opens the chooser from there.
    press(Qt::Key_End);
    press(Qt::Key_Return);
    QCOMPARE(shown, preselected);
    QCOMPARE(m_chosen->count(), 1);
    // Compared channel by channel, since the result is a Colour and the dialog's colour a QColor.
    QCOMPARE(m_picker->colour(), Colour::rgb(preselected.red(), preselected.green(), preselected.blue()));
}

void TestColourPicker::chooserCancelIsACancel()
{
    answerNextModal<QColorDialog>([](QColorDialog *dialog) {
        // The colour set before Cancel must not reach the picker.
        dialog->setCurrentColor(QColor(12, 34, 56));
        dialog->reject();
    });
    QVERIFY(open());
    clickEntry(ColourPicker::otherColoursEntry);
    QCOMPARE(m_chosen->count(), 0);
    QCOMPARE(m_picker->colour(), white);
    QVERIFY(!QApplication::activePopupWidget());
    QTRY_VERIFY(!m_picker->popup());
}

void TestColourPicker::cellsNameTheirColourInATooltip_data()
{
    QTest::addColumn<int>("entry");
    QTest::newRow("first") << 0;
    QTest::newRow("middle") << 17;
    QTest::newRow("last") << 31;
}

void TestColourPicker::cellsNameTheirColourInATooltip()
{
    QFETCH(int, entry);

    QWidget *popup = open();
    QVERIFY(popup);
    const QPoint at = m_picker->entryRect(entry).center();
    // Moving one pixel off and back gives the pointer a fresh move onto the cell, where it then
    // rests.
    pointAt(at + QPoint(1, 0));
    pointAt(at); // resting the pointer on the cell brings the tooltip up
    // The tooltip appears after a delay, so the text is polled; each cell shows its palette name.
    QTRY_COMPARE(QToolTip::text(), QString::fromUtf16(PickerPalette[entry].name));
    // Hidden so the tooltip does not linger into the next test.
    QToolTip::hideText();
}

void TestColourPicker::dropDownStaysOnTheScreen_data()
{
    QTest::addColumn<bool>("atBottom");
    QTest::addColumn<bool>("atRight");
    QTest::newRow("room below") << false << false;
    QTest::newRow("at the bottom edge") << true << false;
    QTest::newRow("at the right edge") << false << true;
    QTest::newRow("in the bottom right corner") << true << true;
}

// The picker lies 2 pixels from the screen's edge; the drop-down moves just far enough to fit.
void TestColourPicker::dropDownStaysOnTheScreen()
{
    QFETCH(bool, atBottom);
    QFETCH(bool, atRight);

    const QRect screen = m_window->screen()->geometry();
    const QRect picker = m_picker->geometry();
    // Moves the window so the picker comes close to the right or bottom edge of the screen, or
    // leaves it 100 pixels in from the top left.
    m_window->move(atRight ? screen.right() - picker.right() - 2 : screen.left() + 100,
                   atBottom ? screen.bottom() - picker.bottom() - 2 : screen.top() + 100);
    // The picker itself is wholly on the screen, so any overflow would be the drop-down's.
    QVERIFY(screen.contains(QRect(m_picker->mapToGlobal(QPoint(0, 0)), m_picker->size())));

    QWidget *popup = open();
    QVERIFY(popup);
    const QPoint anchor = m_picker->mapToGlobal(QPoint(0, m_picker->height()));
    const QRect placed = popup->geometry();
    QVERIFY(screen.contains(placed));
    // QRect::right() is inclusive: on a screen from x 0 with right() 1919, a drop-down 200 wide
    // must start at 1720 to end on 1919.
    QCOMPARE(placed.left(), atRight ? screen.right() + 1 - placed.width() : anchor.x());
    QCOMPARE(placed.top(), atBottom ? screen.bottom() + 1 - placed.height() : anchor.y());
    // At the bottom, the drop-down goes above the picker's top rather than covering the picker.
    if (atBottom)
        QVERIFY(placed.top() < m_picker->mapToGlobal(QPoint(0, 0)).y()); // opens upwards
}

void TestColourPicker::swatchShowsTheColour_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Colour>("colour");
    for (QSize size : {QSize(40, 18), QSize(40, 20)}) {
        const QByteArray at = QByteArray::number(size.height());
        // Row tags name the colour and the height, such as "white 18".
        QTest::newRow(("white " + at).constData()) << size << white;
        QTest::newRow(("桃红 " + at).constData()) << size << Colour::rgb(255, 80, 128);
        QTest::newRow(("透明 " + at).constData()) << size << transparent;
    }
}

// The box is white inside a sunken edge; the swatch shows the colour, or "透明" on white.
void TestColourPicker::swatchShowsTheColour()
{
    QFETCH(QSize, size);
    QFETCH(Colour, colour);

    m_picker->resize(size);
    m_picker->setColour(colour);
    // Without focus, no focus indicator changes the pixels being checked.
    m_picker->clearFocus();
    const QImage image = m_picker->grab().toImage();
    QCOMPARE(image.size(), size);
    // The corner pixel belongs to the sunken edge, so it is not white; two pixels in, at
    // mid-height, the box is white.
    QVERIFY(image.pixelColor(0, 0) != QColor(Qt::white));
    QCOMPARE(image.pixelColor(2, size.height() / 2), QColor(Qt::white));

    // For a height of 18 this covers x 4 to 23 and y 4 to 13.
    const QRect swatch(4, 4, 20, size.height() - 8); // well inside the swatch
    int dark = 0;
    int other = 0;
    // The transparent swatch is drawn on white, so white is the fill it is compared with.
    const QColor fill = colour.isDefault() ? QColor(Qt::white) : QColor(colour.red(), colour.green(), colour.blue());
    for (int y = swatch.top(); y <= swatch.bottom(); ++y)
        for (int x = swatch.left(); x <= swatch.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == fill)
                continue;
            ++other;
            if (c.lightness() < 128)
                ++dark;
        }
    // For 透明, more than ten dark pixels count as the drawn word; for a colour, every pixel must be
    // the fill.
    if (colour.isDefault())
        QVERIFY2(dark > 10, "the word 透明 is drawn in the swatch");
    else
        QCOMPARE(other, 0);

    int arrow = 0;
    // For a width of 40, columns 29 to 37, all rows; at least six pure black pixels count as the
    // arrow.
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() - 11; x < size.width() - 2; ++x)
            arrow += image.pixelColor(x, y) == QColor(Qt::black);
    QVERIFY2(arrow >= 6, "the drop-down arrow is drawn at the right end");
}

// Makes a QApplication, which the widgets need.
QTEST_MAIN(TestColourPicker)
#include "tst_colour_picker.moc"
