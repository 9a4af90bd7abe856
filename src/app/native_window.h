#pragma once
// What is written on a window's native window for the window manager: its owner, an empty title and the
// request to stay above other programs. Qt writes all three, but not always in time or not at all (see
// each below), so they are written here again: on X11 with libxcb (native_window_x11.cpp), on Windows on
// the HWND (native_window_win.cpp). Elsewhere (offscreen, Wayland) Qt's own handling is used and the
// writes do nothing. What both share is native_window.cpp.
class QWidget;

// Tells the platform that a window is owned by another, so that the window manager keeps it in front of
// its owner. Qt passes the owner on to X11 only for dialog-like window types, and those may cost a
// window its minimise button under some window managers; so the owner is also written on the native X
// window (WM_TRANSIENT_FOR), again whenever Qt shows the window or creates a new native window for it,
// and a shown window is raised once the window manager has mapped it, so that one that took it on before
// its owner was written still puts it in front of the owner.
void setWindowOwner(QWidget *window, QWidget *owner);

// The window manager keeps a window in front of the one it belongs to, but some (metacity) only within one
// layer: a window over one that stays above other programs stays above them as well, or it would fall
// behind. Gives `window` the stay-on-top flag when the window of `owner` (any widget of it, or null) has
// it; call it before `window` is shown.
void stayAboveLikeOwner(QWidget *window, const QWidget *owner);

// Qt's X11 layer puts the program's name in place of an empty title (_NET_WM_NAME, WM_NAME), so the
// window list and the window switcher would show "korvane". From now on, whenever the window is shown or
// its title changes while empty, the title on its native window is written empty again.
void keepEmptyTitleEmpty(QWidget *window);

// Writes the empty title on the native window now (what keepEmptyTitleEmpty does on each show).
void writeEmptyTitle(QWidget *window);

// Asks the window manager to keep a shown window above other programs (_NET_WM_STATE_ABOVE). Qt says
// so only on a window that is not mapped yet: shown again while Qt still counts it as minimised, it is
// mapped first and its state written after, too late for a window manager that manages it at once.
void askToStayAbove(QWidget *window);
