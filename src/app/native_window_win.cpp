#include "app/native_window.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <windows.h>

// The owner, the empty title and the stay-above request written on the native window (HWND). The title
// bar, the taskbar and Alt+Tab read its text, which Qt's windows platform fills with the program's name
// when the title is empty, as its X11 layer does.

namespace {

// The native window; null on the offscreen and minimal platforms, whose window ids are no HWNDs.
HWND nativeWindow(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("windows"))
        return nullptr;
    return reinterpret_cast<HWND>(window->winId());
}

}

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
    if (HWND hwnd = nativeWindow(window))
        SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_APPWINDOW);
}

void writeEmptyTitle(QWidget *window)
{
    if (HWND hwnd = nativeWindow(window))
        SetWindowTextW(hwnd, L"");
}

// Windows keeps a topmost window's state across minimise and restore; saying it again after a restore
// costs nothing and covers a window shown again before Qt set it.
void askToStayAbove(QWidget *window)
{
    HWND hwnd = window->isVisible() && (window->windowFlags() & Qt::WindowStaysOnTopHint) ? nativeWindow(window) : nullptr;
    if (hwnd)
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
