#include "app/window_owner.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <windows.h>

// On Windows the owner is the native window's owner (GWLP_HWNDPARENT): Windows keeps an owned window in
// front of its owner and minimises it with it, whatever its type. Qt's windows platform creates a
// top-level window with its transient parent as owner and writes the owner again before every show, so
// the transient parent is all there is to set. Wine passes the owner on to its X windows as
// WM_TRANSIENT_FOR.
// Windows gives an owned window no taskbar button of its own unless it asks for one (WS_EX_APPWINDOW):
// every window of the program has its own, as on Linux.
void setWindowOwner(QWidget *window, QWidget *owner)
{
    window->winId();
    owner->winId();
    window->windowHandle()->setTransientParent(owner->windowHandle());
    // Only Qt's windows platform has HWNDs for window ids (not the offscreen one of the tests).
    if (QGuiApplication::platformName() == QLatin1String("windows")) {
        const auto native = reinterpret_cast<HWND>(window->winId());
        SetWindowLongPtrW(native, GWL_EXSTYLE, GetWindowLongPtrW(native, GWL_EXSTYLE) | WS_EX_APPWINDOW);
    }
}
