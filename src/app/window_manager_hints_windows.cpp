#include "app/window_manager_hints.h"

#include <QGuiApplication>
#include <QWidget>

#include <windows.h>

// The hints written on the native window. The title bar, the taskbar and Alt+Tab read its text, which
// Qt's windows platform fills with the program's name when the title is empty, as its X11 layer does.

namespace {

// The native window; null on the offscreen and minimal platforms, whose window ids are no HWNDs.
HWND nativeWindow(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("windows"))
        return nullptr;
    return reinterpret_cast<HWND>(window->winId());
}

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
