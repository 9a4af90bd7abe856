#pragma once
// Qt aborts the process (exit status 134) when it cannot reach a display or its platform plugin cannot
// start. The program ends such a failed start-up itself instead: one line on standard error, in Chinese
// and English, and exit status 255 (-1), the status of a failed start-up. Qt's own messages while the
// platform starts are held back meanwhile, and passed on as usual once it stands.

// Before the QApplication is made.
void watchPlatformStart();
// Once the QApplication stands: back to Qt's message handling, held messages passed on.
void platformStarted();
