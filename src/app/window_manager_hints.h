#pragma once
// What the window manager reads from a window besides its owner (window_owner.h), kept right on X11:
// an empty title stays empty, and a window that stays above other programs says so again once it is
// shown. The keeping is window_manager_hints.cpp; the writing is window_manager_hints_x11.cpp on X11
// and window_manager_hints_windows.cpp on Windows. Elsewhere (offscreen, Wayland) Qt's own handling is
// used and these do nothing.
class QWidget;

// Qt's X11 layer puts the program's name in place of an empty title (_NET_WM_NAME, WM_NAME), so the
// window list and the window switcher would show "korvane". From now on, whenever the window is shown or
// its title changes while empty, the title on its X window is written empty again.
void keepEmptyTitleEmpty(QWidget *window);

// Writes the empty title on the native window now (what keepEmptyTitleEmpty does on each show).
void writeEmptyTitle(QWidget *window);

// Asks the window manager to keep a shown window above other programs (_NET_WM_STATE_ABOVE). Qt says
// so only on a window that is not mapped yet: shown again while Qt still counts it as minimised, it is
// mapped first and its state written after, too late for a window manager that manages it at once.
void askToStayAbove(QWidget *window);
