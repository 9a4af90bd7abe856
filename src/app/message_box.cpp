#include "app/message_box.h"

#include <QWindow>

void showMessageInFront(QMessageBox::Icon icon, QWidget *concerned, const QString &title, const QString &text)
{
    QWidget *window = concerned ? concerned->window() : nullptr;
    // A box that is a Qt child of a disabled window (the table window behind the modal notepad) would
    // take no input: such a box stays parentless and is only stacked over the window.
    const bool child = window && window->isVisible() && window->isEnabled();
    QMessageBox box(icon, title, text, QMessageBox::Ok, child ? window : nullptr);
    // The window manager keeps a box in front of the window it belongs to; over a window that stays
    // above other programs the box must stay above them as well.
    if (window && (window->windowFlags() & Qt::WindowStaysOnTopHint))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (window && !child && window->isVisible()) {
        box.winId();
        box.windowHandle()->setTransientParent(window->windowHandle());
    }
    box.exec();
}
