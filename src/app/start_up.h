#pragma once
// What start-up prepares before the first window: the program's folder as working directory, the
// interface font, the Song face behind 宋体, the program icon and Chinese texts in Qt's own dialogs.
class QApplication;

// Called before the application object exists. Qt's standard dialogs show sizes and dates in the system
// locale, which Qt settles once, at start-up: the program speaks Chinese whatever the user's locale, so
// Qt's system locale is Chinese from here on (chinese_locale.cpp: the environment Qt reads on Linux;
// chinese_locale_windows.cpp: a system locale of the program's own on Windows). The C library keeps the
// user's own locale and character set.
void chooseChineseLocale();

void enterProgramFolder();
void prepareApplication(QApplication &app);
