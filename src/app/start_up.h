#pragma once
// What start-up prepares before the first window: the working folder, the
// interface font, the Song face behind 宋体, the program icon and Chinese texts in Qt's own dialogs.
class QApplication;
class QString;

// Called before the application object exists. Qt's standard dialogs show sizes and dates in the system
// locale, which Qt settles once, at start-up: the program speaks Chinese whatever the user's locale, so
// Qt's system locale is Chinese from here on (chinese_locale_unix.cpp: the environment Qt reads on Linux;
// chinese_locale_win.cpp: a system locale of the program's own on Windows). The C library keeps the
// user's own locale and character set.
void chooseChineseLocale();

// The working folder, where the file dialogs start and relative names resolve: the program's folder where
// the player may write in it (a portable copy, a per-user install, a build), otherwise the player's
// documents folder (the home folder where there is none), so that a program installed for the whole
// machine (/usr/games, C:\Program Files) never asks a player to save notes into its own folder.
QString startFolder(const QString &programFolder);
void enterProgramFolder();
void prepareApplication(QApplication &app);
