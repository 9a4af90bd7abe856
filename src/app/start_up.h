#pragma once
// What start-up prepares before the first window: the program's folder as working directory, the
// interface font, the Song face behind 宋体, the program icon and Chinese texts in Qt's own dialogs.
class QApplication;

// Called before the application object exists. Qt's standard dialogs show sizes and dates in the system
// locale, which Qt reads from the environment once, at start-up: the program speaks Chinese whatever the
// user's locale, so the environment names Chinese for Qt from here on. The C library keeps the user's own
// locale and character set.
void chooseChineseLocale();

void enterProgramFolder();
void prepareApplication(QApplication &app);
