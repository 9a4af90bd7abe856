#include "app/message_box.h"

#include "app/native_window.h"

#include <QWindow>

void showMessageInFront(QMessageBox::Icon icon, QWidget *concerned, const QString &title, const QString &text)
{
    QWidget *window = concerned ? concerned->window() : nullptr;
    // A box that is a Qt child of a disabled window (the table window behind the modal notepad) would
    // take no input: such a box stays parentless and is only stacked over the window.
    const bool child = window && window->isVisible() && window->isEnabled();
    QMessageBox box(icon, title, text, QMessageBox::Ok, child ? window : nullptr);
    stayAboveLikeOwner(&box, window);
    if (window && !child && window->isVisible()) {
        box.winId();
        box.windowHandle()->setTransientParent(window->windowHandle());
    }
    box.exec();
}
