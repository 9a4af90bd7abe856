#include "app/window_owner.h"

#include <QWidget>
#include <QWindow>

// On Windows the owner is the native window's owner (GWLP_HWNDPARENT): Windows keeps an owned window in
// front of its owner and minimises it with it, whatever its type. Qt's windows platform creates a
// top-level window with its transient parent as owner and writes the owner again before every show, so
// the transient parent is all there is to set. Wine passes the owner on to its X windows as
// WM_TRANSIENT_FOR.
void setWindowOwner(QWidget *window, QWidget *owner)
{
    window->winId();
    owner->winId();
    window->windowHandle()->setTransientParent(owner->windowHandle());
}
