#include "widgets/hidden_selection.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPalette>
#include <QWidget>

namespace {

// Qt draws the selection of a box without the focus all the same (a line edit in its window's current
// colours, a text edit in the inactive ones), so while the box lacks the focus its highlight takes the
// colours of unselected text, and its own highlight colours come back with the focus.
class SelectionHider : public QObject {
public:
    explicit SelectionHider(QWidget *box) : QObject(box), m_box(box)
    {
        box->installEventFilter(this);
        if (!box->hasFocus())
            hide();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            show();
        else if (event->type() == QEvent::FocusOut
                 && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            hide();
        return false;
    }

private:
    static constexpr QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

    void hide()
    {
        if (m_hidden)
            return;
        QPalette palette = m_box->palette();
        for (int i = 0; i < 3; ++i) {
            m_highlight[i] = palette.brush(groups[i], QPalette::Highlight);
            m_highlightedText[i] = palette.brush(groups[i], QPalette::HighlightedText);
            palette.setBrush(groups[i], QPalette::Highlight, palette.brush(groups[i], QPalette::Base));
            palette.setBrush(groups[i], QPalette::HighlightedText, palette.brush(groups[i], QPalette::Text));
        }
        m_hidden = true;
        m_box->setPalette(palette);
    }

    // Only the two highlight colours go back: whatever else changed meanwhile stays.
    void show()
    {
        if (!m_hidden)
            return;
        QPalette palette = m_box->palette();
        for (int i = 0; i < 3; ++i) {
            palette.setBrush(groups[i], QPalette::Highlight, m_highlight[i]);
            palette.setBrush(groups[i], QPalette::HighlightedText, m_highlightedText[i]);
        }
        m_hidden = false;
        m_box->setPalette(palette);
    }

    QWidget *m_box;
    QBrush m_highlight[3];
    QBrush m_highlightedText[3];
    bool m_hidden = false;
};

}

void hideSelectionWithoutFocus(QWidget *box)
{
    new SelectionHider(box);
}

SingleLineBox::SingleLineBox(QWidget *parent) : QLineEdit(parent)
{
    hideSelectionWithoutFocus(this);
}

bool SingleLineBox::event(QEvent *event)
{
    // A line edit without the focus drops its selection soon after its window is activated; the
    // window's own handling of the activation (repainting, passing it to child widgets) stays.
    if (event->type() == QEvent::WindowActivate)
        return QWidget::event(event);
    return QLineEdit::event(event);
}

void SingleLineBox::focusOutEvent(QFocusEvent *event)
{
    // A line edit drops its selection when the focus moves on within the window and keeps it when
    // another window is activated or a pop-up opens; the box keeps it in every case.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    QFocusEvent keepingSelection(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QLineEdit::focusOutEvent(&keepingSelection);
}
