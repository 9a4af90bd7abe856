// One process of bench/interaction_latency, on one side: the real program, or the plain Qt baseline of
// plain_program.cpp. It prints one "SAMPLE <figure> <round> <value>" line per measurement and exits; the
// parent takes the peak memory from its end.
//   interaction_probe program|baseline <rounds>    every click of the table, guide, notepad and help
//   interaction_probe type program|baseline <MiB> <keys>
//                                                   one character typed into a box holding a note
//   interaction_probe open program|baseline <MiB> single|lines [idle]
//                                                   a note opened into the notepad's box, then, with
//                                                   "idle", 6 × 2 s of idleness measured
#include "interaction_script.h"
#include "plain_program.h"

#include "app/shell.h"
#include "app/start_up.h"
#include "notepad/gbk.h"
#include "guide/guide_commands.h"
#include "notepad/note_file.h"
#include "notepad/notepad_commands.h"
#include "shot_table/shot_table_commands.h"
#include "widgets/colour_picker.h"

#include <QAction>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QWidget *controlIn(const QString &window, const QString &name)
{
    QWidget *w = topLevel(window);
    return w ? w->findChild<QWidget *>(name) : nullptr;
}

// A left click in the middle of a control, as the player makes it.
void click(const QString &window, const QString &name)
{
    if (QWidget *w = controlIn(window, name))
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    else
        std::fprintf(stderr, "interaction_probe: no %s in %s\n", qPrintable(name), qPrintable(window));
}

const QString table = QStringLiteral("ShotTableWindow"), guide = QStringLiteral("AngleGuideWindow"),
              trad = QStringLiteral("AngleGuideTradWindow"), notepadName = QStringLiteral("NotepadWindow"),
              help = QStringLiteral("NotepadHelpWindow");

// The program's colour choice: the drop-down opened as a click does, then a click on a palette colour,
// another one each round so that every choice repaints.
void openPickerColours()
{
    static_cast<ColourPicker *>(controlIn(table, QStringLiteral("颜色选择器1")))->openPopup();
}

void choosePickerColour()
{
    static int choices = 0;
    auto *picker = static_cast<ColourPicker *>(controlIn(table, QStringLiteral("颜色选择器1")));
    const QPoint at = picker->entryRect(++choices % 2 ? 1 : 2).center();
    QTest::mouseMove(picker->popup()->windowHandle(), at);
    QTest::mouseClick(picker->popup()->windowHandle(), Qt::LeftButton, {}, at);
}

std::vector<Script::Step> interactions(bool program)
{
    using U = Script::Until;
    static int row = 0;
    return {
        {"guide_open", U::Painted, guide, [] { click(table, QStringLiteral("按钮21")); }},
        {"guide_to_traditional", U::Painted, trad, [] { click(guide, QStringLiteral("按钮2")); }},
        {"guide_to_simplified", U::Painted, guide, [] { click(trad, QStringLiteral("按钮2")); }},
        {"guide_ok", U::Gone, guide, [] { click(guide, QStringLiteral("按钮1")); }},
        {nullptr, U::Gone, {}, program ? openPickerColours : plain::openColours},
        {"table_colour", U::Painted, table, program ? choosePickerColour : plain::chooseColour},
        {"table_distance", U::Painted, table, [] {
             QElapsedTimer handler;
             handler.start();
             click(table, QStringLiteral("按钮%1").arg(row++ % 20 + 1));
             printSample("table_distance_handler", 0, double(handler.nsecsElapsed()) / 1e6);
         }},
        {"notepad_open", U::Painted, notepadName, [] { click(table, QStringLiteral("按钮22")); }},
        {"notepad_help", U::Painted, help, [] {
             for (QAction *a : topLevel(notepadName)->findChildren<QAction *>())
                 if (a->text() == QStringLiteral("查看帮助"))
                     a->trigger();
         }},
        {"help_ok", U::Painted, notepadName, [] { click(help, QStringLiteral("按钮1")); }},
        {nullptr, U::Gone, notepadName, [] { topLevel(notepadName)->close(); }},
    };
}

// A note of about the given size: Chinese and ASCII mixed, lines of some 60 bytes, CR LF breaks.
QByteArray makeNote(qsizetype bytes, bool singleLine)
{
    QString text;
    for (int line = 1; gbk::encode(text).size() < 1024; ++line)
        text += QStringLiteral("第%1行：风力三级，角度四十五度，力度 2.35 屏。notes %2\n").arg(line).arg(line * 7);
    QByteArray block = gbk::encode(text);
    block.replace("\n", singleLine ? "  " : "\r\n"); // the same bytes but for the line breaks
    QByteArray note;
    note.reserve(bytes + block.size());
    while (note.size() < bytes)
        note += block;
    return note;
}

void startProgram(Shell &shell)
{
    enterProgramFolder();
    prepareApplication(*qApp);
    shot_table::bindCommands(shell);
    guide::bindCommands(shell);
    notepad::bindCommands(shell);
    shell.load(WindowId::ShotTable);
}

// The notepad (or the plain box) shown and holding the note, its box focused as after a click into it.
QPlainTextEdit *focusNoteBox()
{
    QWidget *window = topLevel(notepadName);
    auto *box = window->findChild<QPlainTextEdit *>();
    window->activateWindow();
    box->setFocus();
    return box;
}

// The resident memory from /proc/self/statm (its second field, in pages), cheap enough to read four
// times a second without adding to the idle CPU time measured alongside.
long residentKiB()
{
    char text[128] = {};
    FILE *statm = std::fopen("/proc/self/statm", "r");
    const size_t got = statm ? std::fread(text, 1, sizeof text - 1, statm) : 0;
    if (statm)
        std::fclose(statm);
    long size = 0, resident = 0;
    if (got == 0 || std::sscanf(text, "%ld %ld", &size, &resident) != 2)
        return 0;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// CPU time of the whole process so far, in seconds.
double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// 2 s after the note is shown, the CPU time of each of the next six 2-s windows and the swing of
// resident memory over all of them, while the box's caret blinks. Several windows per process let a
// window that caught some late work of the opening (or a busy machine) show as one sample among many.
void measureIdleness()
{
    constexpr int windows = 6;
    constexpr qint64 windowMs = 2'000;
    QTimer::singleShot(2000, qApp, [] {
        auto windowStart = std::make_shared<double>(processSeconds());
        auto windowNo = std::make_shared<int>(0);
        auto wall = std::make_shared<QElapsedTimer>();
        wall->start();
        auto *sampler = new QTimer(qApp);
        auto low = std::make_shared<long>(residentKiB()), high = std::make_shared<long>(*low);
        QObject::connect(sampler, &QTimer::timeout, qApp, [=] {
            const long now = residentKiB();
            *low = std::min(*low, now);
            *high = std::max(*high, now);
            if (wall->elapsed() < windowMs)
                return;
            const double seconds = double(wall->nsecsElapsed()) / 1e9;
            const double cpu = processSeconds();
            printSample("idle_cpu", *windowNo, 100.0 * (cpu - *windowStart) / seconds);
            *windowStart = cpu;
            wall->restart();
            if (++*windowNo < windows)
                return;
            sampler->stop();
            printSample("idle_rss_swing", 0, 100.0 * double(*high - *low) / double(*low));
            printSample("idle_rss", 0, double(*high));
            QCoreApplication::exit(0);
        });
        sampler->start(250);
    });
}

// Opens a note into the notepad's box, timed to the notepad's first painted frame: in the program as
// 文件 → 打开 does once the dialog has given its path; in the plain program by reading the whole file,
// decoding it and giving it to a plain QPlainTextEdit of the same size. Then, if asked, the idleness.
int open(Shell &shell, bool program, double mib, bool singleLine, bool idle)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(makeNote(qsizetype(mib * 1024 * 1024), singleLine)) < 0)
        return 1;
    file.close();
    if (program) {
        startProgram(shell);
        shell.load(WindowId::Notepad);
    } else {
        plain::prepareApplication();
        plain::showNoteBox(QString());
    }
    QPlainTextEdit *box = focusNoteBox();
    QApplication::processEvents();

    const auto programOpens = [&shell, path] {
        notepad::NoteError error;
        const int number = notepad::OpenNoteFile(path, &error);
        shell.set(WindowId::Notepad, u"编辑框1", Property::text, notepad::ReadNoteText(number, &error));
        notepad::CloseNoteFile(number);
    };
    const auto plainOpens = [box, path] {
        QFile note(path);
        note.open(QIODevice::ReadOnly);
        box->setPlainText(gbk::decode(note.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    };
    Script opening({{"open_note", Script::Until::Painted, notepadName, program ? std::function<void()>(programOpens) : plainOpens}},
                   1, [idle] { idle ? measureIdleness() : QCoreApplication::exit(0); },
                   // The plain program takes some 90 s to show 50 MB on one line when the machine is busy.
                   1'800'000);
    opening.start();
    return QApplication::exec();
}

int type(Shell &shell, bool program, double mib, int keys)
{
    const QString held = gbk::decode(makeNote(qsizetype(mib * 1024 * 1024), false)); // CR LF line breaks
    if (program) {
        startProgram(shell);
        shell.load(WindowId::Notepad);
        shell.set(WindowId::Notepad, u"编辑框1", Property::text, held);
    } else {
        plain::prepareApplication();
        plain::showNoteBox(QString(held).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
    QPlainTextEdit *box = focusNoteBox();
    Script typing({{"type_character", Script::Until::Painted, notepadName, [box] { QTest::keyClick(box, Qt::Key_A); }}},
                  keys, [] { QCoreApplication::exit(0); });
    QTimer::singleShot(500, qApp, [&typing] { typing.start(); });
    return QApplication::exec();
}

}

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Shell shell;
    const auto arg = [&](int i) { return i < argc ? argv[i] : ""; };
    if (std::strcmp(arg(1), "open") == 0)
        return open(shell, std::strcmp(arg(2), "program") == 0, std::atof(arg(3)), std::strcmp(arg(4), "single") == 0,
                    std::strcmp(arg(5), "idle") == 0);
    if (std::strcmp(arg(1), "type") == 0)
        return type(shell, std::strcmp(arg(2), "program") == 0, std::atof(arg(3)), std::max(1, std::atoi(arg(4))));

    const bool program = std::strcmp(arg(1), "program") == 0;
    if (program) {
        startProgram(shell);
    } else {
        plain::prepareApplication();
        plain::showTable();
    }
    Script script(interactions(program), std::max(1, std::atoi(arg(2))), [] { QCoreApplication::exit(0); });
    QTimer::singleShot(200, qApp, [&script] { script.start(); }); // after the table's first frame
    return QApplication::exec();
}
