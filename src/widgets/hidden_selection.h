#pragma once
// Edit boxes that hide their selection while they lack the focus and keep it for when the focus comes back.
#include <QLineEdit>

// From now on the box (a line edit or a text edit) shows its selection only while it has the focus: Tab
// to another control or another window activated hides it, the focus coming back shows it again. A menu
// or other pop-up opened over the box leaves it shown, as the box gets the keys again once it closes.
void hideSelectionWithoutFocus(QWidget *box);

// The single-line box: a line edit that hides its selection without the focus and keeps it when the focus
// moves on within the window or its window is activated again (a plain line edit drops it then), so Tab
// back shows the same selection.
class SingleLineBox : public QLineEdit {
public:
    explicit SingleLineBox(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
