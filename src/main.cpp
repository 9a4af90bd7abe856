// Start-up: the program's folder becomes the working directory, the program-wide data is set up, the
// commands are bound, and the shell runs the windows until the last one is gone. Without a display the
// program says so and ends with exit status 255.
#include "app/platform_start.h"
#include "app/shell.h"
#include "app/start_up.h"
#include "guide/guide_commands.h"
#include "notepad/note_file.h"
#include "notepad/notepad_commands.h"
#include "shot_table/shot_table_commands.h"

#include <QApplication>

int main(int argc, char **argv)
{
    chooseChineseLocale();
    choosePlatform();
    watchPlatformStart();
    QApplication app(argc, argv);
    platformStarted();
    enterProgramFolder();
    prepareApplication(app);
    notepad::NoteFileNumber = 0;

    Shell shell;
    shot_table::bindCommands(shell);
    guide::bindCommands(shell);
    notepad::bindCommands(shell);
    return shell.run();
}
