#pragma once
// Tells the platform that a window is owned by another, so that the window manager keeps it in front of
// its owner. Qt passes the owner on to X11 only for dialog-like window types, and those may cost a
// window its minimise button under some window managers; so the owner is also written on the native X
// window here (WM_TRANSIENT_FOR), again whenever Qt shows the window or creates a new native window for
// it, and a shown window is raised once the window manager has mapped it, so that one that took it on
// before its owner was written still puts it in front of the owner. Elsewhere (offscreen, Wayland) Qt's
// transient parent alone is used.
class QWidget;

void setWindowOwner(QWidget *window, QWidget *owner);
