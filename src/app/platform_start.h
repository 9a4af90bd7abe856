#pragma once
// Qt aborts the process (exit status 134) when it cannot reach a display or its platform plugin cannot
// start. The program ends such a failed start-up itself instead: one line on standard error, in Chinese
// and English, and exit status 255 (-1), the status of a failed start-up. Qt's own messages while the
// platform starts are held back meanwhile, and passed on as usual once it stands.

// Before the QApplication is made. The windows' promises (above other programs, owned windows in front,
// centred, no maximise) need the window manager's help, which Qt gets only on X11: Qt 6.4 on Wayland
// cannot ask to stay above, and the compositor places windows itself. So unless the player chose a
// platform in QT_QPA_PLATFORM, Qt tries X11 first (Xwayland on a Wayland session) and Wayland only
// where no X server is reachable and WAYLAND_DISPLAY names a Wayland display. A GDK_BACKEND in the
// environment then names the same platforms in the same order, for the GTK that Qt's GTK theme starts.
void choosePlatform();
void watchPlatformStart();
// Once the QApplication stands: back to Qt's message handling, held messages passed on.
void platformStarted();
