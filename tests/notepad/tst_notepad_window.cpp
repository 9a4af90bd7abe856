// The notepad as the player uses it: its menu, the real file dialogs, the note files on disk, the
// error messages, and its turns with the help window.
#include "../support/modal.h"
#include "../support/program.h"
#include "file_bytes.h"
#include "notepad/gbk.h"
#include "notepad/note_file.h"
#include "note_identity.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>


using namespace notepad;

namespace {

// The player clicks into the dialog's name field before typing. A field without the focus takes the name
// that the folder's listing selects whenever that listing arrives, over what was typed.
QLineEdit *focusNameField(QFileDialog *dialog)
{
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name)
        return nullptr;
    // A busy machine may take long to activate the dialog; the wait ends as soon as it has.
    (void)QTest::qWaitFor([&] {
        dialog->activateWindow();
        name->setFocus();
        return name->hasFocus();
    }, 30000);
    return name->hasFocus() ? name : nullptr;
}

// The file dialog's accept button ("打开" or "保存").
QAbstractButton *acceptButton(QFileDialog *dialog)
{
    for (QAbstractButton *b : dialog->findChild<QDialogButtonBox *>()->buttons())
        if (dialog->findChild<QDialogButtonBox *>()->buttonRole(b) == QDialogButtonBox::AcceptRole)
            return b;
    return nullptr;
}

// Chooses a name in the file dialog as the player does: types it into the name field and clicks the
// accept button.
void typeIntoFileDialog(const QString &path)
{
    answerNextModal<QFileDialog>([path](QFileDialog *dialog) {
        dialog->setDirectory(QFileInfo(path).absolutePath()); // the player goes to the note's folder
        QLineEdit *name = focusNameField(dialog);
        QVERIFY(name);
        name->clear();
        const QString fileName = QFileInfo(path).fileName();
        bool ascii = true;
        for (QChar c : fileName)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(name, fileName);
        else
            name->setText(fileName); // what an input method hands to the field
        // The name is typed at once, before the folder's listing may have arrived. The name field may offer
        // completions in a pop-up whenever the listing comes; the player ignores it and presses the accept
        // button, which a pop-up open at that moment would otherwise take as the click that closes it.
        acceptButton(dialog)->click();
    });
}

void cancelFileDialog()
{
    answerNextModal<QFileDialog>([](QFileDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
}

// Closes the next error message box and keeps its text.
void acceptMessage(QString *text)
{
    answerNextModal<QMessageBox>([text](QMessageBox *box) {
        *text = box->text();
        box->accept();
    });
}

}

class TestNotepadWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<Program> p;
    QTemporaryDir dir;
    QString at(const QString &name) const { return dir.filePath(name); }

    void menu(QStringView item)
    {
        auto *window = static_cast<LiveWindow *>(p->window(WindowId::Notepad));
        QVERIFY(window);
        for (QAction *entry : window->menuBar()->actions())
            for (QAction *action : entry->menu()->actions())
                if (action->text() == item) {
                    action->trigger();
                    return;
                }
        QFAIL("no such menu item");
    }
    QPlainTextEdit *box() const { return p->control<QPlainTextEdit>(WindowId::Notepad, u"编辑框1"); }

    void openNote(const QString &path)
    {
        typeIntoFileDialog(path);
        menu(u"打开");
    }
    void saveNote(const QString &path)
    {
        typeIntoFileDialog(path);
        menu(u"保存");
    }

private slots:
    void initTestCase()
    {
        prepareTestApplication();
        QVERIFY(dir.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(at(QStringLiteral("state"))));
        qputenv("LOCALAPPDATA", QDir::toNativeSeparators(at(QStringLiteral("state"))).toLocal8Bit());
    }
    void init()
    {
        p = std::make_unique<Program>();
        (*p)->load(WindowId::ShotTable);
        (*p)->load(WindowId::Notepad, WindowId::ShotTable); // modeless, so each test drives it directly
    }
    void cleanup()
    {
        stopAnsweringModals(); // a message that rightly never came
        CloseNoteFile(NoteFileNumber);
        NoteFileNumber = 0;
        p.reset();
        Program::settle();
        QCOMPARE(noteFiles().openCount(), 0);
    }

    void saveWritesGbkWithCrLfUnderTheNameWithTxtAppended_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("two lines") << "第一行\n2nd" << QByteArray("\xb5\xda\xd2\xbb\xd0\xd0\r\n2nd");
        QTest::newRow("empty box") << "" << QByteArray();
        QTest::newRow("€ and characters outside GBK")
            << QStringLiteral("€ 한 😀") << QByteArray("\x80 \x83\x36\x84\x33 \x94\x39\xFC\x36");
    }
    void saveWritesGbkWithCrLfUnderTheNameWithTxtAppended()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const QString name = at(QStringLiteral("note %1").arg(QTest::currentDataTag()));
        box()->setPlainText(text);
        saveNote(name);
        QCOMPARE(bytesOf(name + ".txt"), bytes);
        QVERIFY(!QFile::exists(name));
        QCOMPARE(box()->toPlainText(), text); // 保存 leaves the box alone

        // And back through 打开.
        menu(u"关闭");
        QVERIFY(box()->toPlainText().isEmpty());
        openNote(name + ".txt");
        QCOMPARE(box()->toPlainText(), text);
    }

    void savingOntoAnExistingTxtWritesTxtTxt()
    {
        const QString a = at("a.txt");
        writeBytes(a, "old a");
        box()->setPlainText("new");
        bool asked = false;
        answerNextModal<QFileDialog>([&](QFileDialog *dialog) {
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(a);
            answerNextModal<QMessageBox>([&](QMessageBox *question) { // "a.txt already exists": replace it
                asked = true;
                question->button(QMessageBox::Yes)->click();
            });
            acceptButton(dialog)->click();
        });
        menu(u"保存");
        QVERIFY(asked);
        QCOMPARE(bytesOf(a), QByteArray("old a"));
        QCOMPARE(bytesOf(a + ".txt"), QByteArray("new"));
    }

    void openShowsTheNoteCutByTheScanningRule()
    {
        const QString path = at(QStringLiteral("带 空格 的笔记.txt"));
        writeBytes(path, QByteArray("abc\r\n\xc4\xe3\xba\xc3", 9) + QByteArray("\x00tail", 5));
        openNote(path);
        QCOMPARE(box()->toPlainText(), QStringLiteral("abc\n你好"));
        QVERIFY(NoteFileNumber != 0);
        QCOMPARE(QDir::current(), QDir(dir.path())); // the program's folder moved to the note's
    }

    // A note written on another system with code page 936 comes back from 打开 and 保存 byte for byte:
    // its euro signs (the single byte 0x80), and characters the box shows as spaces or line breaks but
    // holds as they are.
    void openAndSaveKeepTheBytesOfANote_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("euro signs") << QByteArray("\x80" "5 \xC4\xE3\r\n\xBA\xC3\x80");
        QTest::newRow("no-break space") << QByteArray("a\x81\x30\x84\x32" "b");
        QTest::newRow("line separator") << QByteArray("a\x81\x36\xA6\x35" "b\r\nc");
    }
    void openAndSaveKeepTheBytesOfANote()
    {
        QFETCH(QByteArray, bytes);
        const QString path = at("elsewhere.txt");
        writeBytes(path, bytes);
        openNote(path);
        QCOMPARE(box()->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'), textFromNoteBytes(bytes));
        saveNote(at("copy"));
        QCOMPARE(bytesOf(at("copy.txt")), bytes);
    }

    void typedNoBreakSpaceIsSaved()
    {
        box()->setFocus();
        QTest::keyClicks(box(), QStringLiteral("a\u00A0b"));
        saveNote(at("typed"));
        QCOMPARE(bytesOf(at("typed.txt")), QByteArray("a\x81\x30\x84\x32" "b"));
    }

    void cancelledDialogsChangeNothing()
    {
        const QString path = at("kept.txt");
        writeBytes(path, "kept");
        openNote(path);
        const int held = NoteFileNumber;
        box()->setPlainText("typed since");

        cancelFileDialog();
        menu(u"打开");
        QCOMPARE(box()->toPlainText(), QStringLiteral("typed since"));
        QCOMPARE(NoteFileNumber, held);
        QVERIFY(noteFiles().isOpen(held));

        cancelFileDialog();
        menu(u"保存"); // would be kept.txt.txt: nothing is written
        QVERIFY(!QFile::exists(path + ".txt"));
        QCOMPARE(bytesOf(path), QByteArray("kept"));
    }

    void failuresAreToldAndLoseNothing_data()
    {
        QTest::addColumn<QString>("action"); // what the player does
        QTest::addColumn<QString>("reason"); // what the message must say
        QTest::newRow("open a read-only note") << "open read-only" << "只读";
        QTest::newRow("save onto the note 打开 holds") << "save held" << "记事本";
        QTest::newRow("save into a folder that is gone") << "save folder gone" << "文件夹";
        QTest::newRow("open a note another program locks") << "open locked" << "";
    }
    void failuresAreToldAndLoseNothing()
    {
        QFETCH(QString, action);
        QFETCH(QString, reason);
        const QString held = at("held.txt");
        writeBytes(held, "held note");
        openNote(held);
        const int heldNumber = NoteFileNumber;
        box()->setPlainText("unsaved words");

        QString message;
        if (action != "save folder gone")
            acceptMessage(&message);
        QString named;
        if (action == "open read-only") {
            named = at("ro.txt");
            writeBytes(named, "read only");
            QFile::setPermissions(named, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
            openNote(named);
        } else if (action == "save held") {
            named = held;
            saveNote(at("held")); // held + ".txt" is the file 打开 holds
        } else if (action == "save folder gone") {
            // The folder goes while the player is choosing: the dialog warns and stays, the player cancels.
            QDir(dir.path()).mkdir("gone");
            named = at("gone/n");
            bool folderStays = false;
            answerNextModal<QFileDialog>([&](QFileDialog *dialog) {
                dialog->setDirectory(at("gone"));
                QLineEdit *name = focusNameField(dialog);
                QVERIFY(name);
                name->clear();
                QTest::keyClicks(name, "n");
                QDir(at("gone")).removeRecursively();
                if (QFileInfo::exists(at("gone"))) { // Windows keeps a folder that the dialog watches
                    folderStays = true;
                    dialog->reject();
                    return;
                }
                answerNextModal<QMessageBox>([&, dialog](QMessageBox *warning) {
                    message = warning->text();
                    warning->accept();
                    QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
                });
                acceptButton(dialog)->click();
            });
            menu(u"保存");
            if (folderStays)
                QSKIP("the system keeps a folder while the file dialog has it open");
            QVERIFY(!QFile::exists(named + ".txt"));
        } else {
            named = at("locked.txt");
            writeBytes(named, "locked");
            NoteFiles other; // another holder of the file: saving must fail, opening may share it
            NoteError ignored;
            const int number = other.open(named, &ignored);
            QVERIFY(number != 0);
            openNote(named);
            QCOMPARE(box()->toPlainText(), QStringLiteral("locked")); // a shared hold does not stop reading
            QTRY_VERIFY(message.isEmpty());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!message.isEmpty(), 3000);
        QVERIFY2(message.contains(reason), qPrintable(message));
        QVERIFY2(message.contains(QFileInfo(named).fileName()) || message.contains("gone"), qPrintable(message));
        QCOMPARE(box()->toPlainText(), QStringLiteral("unsaved words"));
        QCOMPARE(NoteFileNumber, heldNumber);
        QVERIFY(noteFiles().isOpen(heldNumber));
        QCOMPARE(bytesOf(held), QByteArray("held note"));
    }

    // A save killed while it rewrote the note left a copy of the old note beside it: the next open and
    // the next save each tell where it is, and neither removes it.
    void anInterruptedSaveIsToldByTheNextOpenAndSave()
    {
        const QString note = at(QStringLiteral("中断.txt"));
        writeBytes(note, "half wri");
        const QString identity = noteIdentity(note);
        QVERIFY(!identity.isEmpty());
        const QString copy = at(QStringLiteral("中断.txt.korvane-old-%1-Ab12Cd.txt").arg(identity));
        writeBytes(copy, "whole old note");
        for (const QString action : {"open", "save"}) {
            QString message;
            acceptMessage(&message);
            if (action == "open") {
                openNote(note);
                QCOMPARE(box()->toPlainText(), QStringLiteral("half wri"));
                menu(u"关闭");
                box()->setPlainText(QStringLiteral("new words"));
            } else {
                saveNote(at(QStringLiteral("中断")));
                QCOMPARE(bytesOf(note), QByteArray("new words"));
            }
            QTRY_VERIFY_WITH_TIMEOUT(!message.isEmpty(), 3000);
            QVERIFY2(message.contains(QDir::toNativeSeparators(note)) && message.contains(QDir::toNativeSeparators(copy)),
                     qPrintable(message));
            QCOMPARE(bytesOf(copy), QByteArray("whole old note"));
        }
    }

    void anOpenReleasesTheFileHeldBefore()
    {
        writeBytes(at("one.txt"), "one");
        writeBytes(at("two.txt"), "two");
        openNote(at("one.txt"));
        const int first = NoteFileNumber;
        openNote(at("two.txt"));
        QVERIFY(!noteFiles().isOpen(first));
        menu(u"关闭");
        QCOMPARE(noteFiles().openCount(), 0);
        // one.txt is free again: it can be saved onto.
        box()->setPlainText("replaced");
        saveNote(at("one"));
        QCOMPARE(bytesOf(at("one.txt")), QByteArray("replaced"));
        menu(u"关闭"); // a second 关闭 only empties the box
        QVERIFY(box()->toPlainText().isEmpty());
    }

    void closeInANotepadBroughtBackByTheHelpWindowClosesTheEarlierFile()
    {
        writeBytes(at("earlier.txt"), "earlier");
        openNote(at("earlier.txt"));
        const int number = NoteFileNumber;
        menu(u"查看帮助");
        Program::settle();
        QVERIFY((*p)->isLive(WindowId::NotepadHelp));
        auto *help = p->control<QPlainTextEdit>(WindowId::NotepadHelp, u"编辑框1");
        QCOMPARE(gbk::encode(help->toPlainText().replace("\n", "\r\n")).size(), 124);
        help->setPlainText("scribbled");

        p->click(WindowId::NotepadHelp, u"按钮1");
        Program::settle();
        QVERIFY(box()->toPlainText().isEmpty());
        QVERIFY(noteFiles().isOpen(number));
        menu(u"关闭");
        QVERIFY(!noteFiles().isOpen(number));

        // The help text is fresh on the next load.
        menu(u"查看帮助");
        Program::settle();
        QVERIFY(p->control<QPlainTextEdit>(WindowId::NotepadHelp, u"编辑框1")->toPlainText().startsWith(
            QString(23, ' ') + QStringLiteral("帮助\n（1）")));
    }

    void escInTheBoxClosesTheNotepadAndKeepsTheFile()
    {
        writeBytes(at("esc.txt"), "esc");
        openNote(at("esc.txt"));
        const int number = NoteFileNumber;
        QTest::keyClick(box(), Qt::Key_Escape);
        Program::settle();
        QVERIFY(!(*p)->isLive(WindowId::Notepad));
        QCOMPARE(NoteFileNumber, number);
        QVERIFY(noteFiles().isOpen(number));
    }
};

QTEST_MAIN(TestNotepadWindow)
#include "tst_notepad_window.moc"
