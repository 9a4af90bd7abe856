// Qt's standard dialogs speak Chinese whatever the player's locale: this test starts the program's way
// under an English locale (see main below) and reads what the file dialog, the colour chooser and a
// message box show.
#include "../support/modal.h"
#include "../support/program.h"
#include "app/file_dialog.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>

using namespace Qt::Literals::StringLiterals;

namespace {

// The texts of a dialog's own labels, buttons, menu items and column headers (not the files it lists),
// with the shortcut marks "(&O)" and "&" taken out.
QStringList ownTexts(QWidget *dialog)
{
    QStringList texts{dialog->windowTitle()};
    for (auto *label : dialog->findChildren<QLabel *>())
        texts << label->text();
    for (auto *button : dialog->findChildren<QAbstractButton *>())
        texts << button->text() << button->toolTip();
    for (auto *action : dialog->findChildren<QAction *>())
        texts << action->text();
    for (auto *header : dialog->findChildren<QHeaderView *>())
        for (int i = 0; header->model() && i < header->model()->columnCount(); ++i)
            texts << header->model()->headerData(i, Qt::Horizontal).toString();
    static const QRegularExpression marks(QStringLiteral("\\(&[A-Z]\\)|&"));
    for (QString &text : texts)
        text.remove(marks);
    texts.removeAll(QString());
    return texts;
}

QStringList withLatinLetters(const QStringList &texts, const QStringList &allowed = {})
{
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QStringList found;
    for (const QString &text : texts)
        if (text.contains(latin) && !allowed.contains(text))
            found << text;
    return found;
}

}

class TestChineseDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { prepareTestApplication(); }

    void fileDialog()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QFile note(dir.filePath(QStringLiteral("a.txt")));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write(QByteArray(100, 'x'));
        note.close();
        const QDateTime written = QFileInfo(note).lastModified();

        QString folderType, fileSize, fileDate;
        QStringList texts;
        // The list in its detail view: the file's size and date and the folder's type, once Qt has read them.
        auto cell = [](QFileDialog *dialog, const QString &name, int column) {
            auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row)
                if (view->model()->index(row, 0, root).data().toString() == name)
                    return view->model()->index(row, column, root).data().toString();
            return QString();
        };
        // A busy machine may take long to list the folder.
        answerNextModal<QFileDialog>(
            [&](QFileDialog *d) {
                folderType = cell(d, u"sub"_s, 2);
                fileSize = cell(d, u"a.txt"_s, 1);
                fileDate = cell(d, u"a.txt"_s, 3);
                texts = ownTexts(d);
                d->reject();
            },
            [&](QFileDialog *d) { return !cell(d, u"sub"_s, 2).isEmpty() && !cell(d, u"a.txt"_s, 1).isEmpty(); },
            std::chrono::seconds(20));
        FileDialogControl control(nullptr);
        control.settings().mode = 0;
        control.settings().initialDirectory = dir.path();
        QVERIFY(!control.show());

        QCOMPARE(folderType, u"文件夹"_s);
        QCOMPARE(fileSize, u"100 字节"_s);
        QCOMPARE(fileDate, QLocale(QLocale::Chinese, QLocale::China).toString(written, QLocale::ShortFormat));
        QVERIFY(!texts.isEmpty());
        QCOMPARE(withLatinLetters(texts), QStringList());
    }

    void colourChooserAndMessageBox()
    {
        QStringList texts;
        answerNextModal<QColorDialog>([&](QColorDialog *d) {
            texts = ownTexts(d);
            d->reject();
        });
        QColorDialog::getColor(Qt::white);
        QVERIFY(!texts.isEmpty());
        QCOMPARE(withLatinLetters(texts, {u"HTML："_s}), QStringList()); // the name of the colour code

        answerNextModal<QMessageBox>([&](QMessageBox *d) {
            texts = ownTexts(d);
            d->reject();
        });
        QMessageBox::question(nullptr, u"记事本"_s, u"替换吗？"_s,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(withLatinLetters(texts), QStringList());
    }
};

// The player's locale is English: on Linux Qt reads it from the environment when the application starts;
// on Windows it is the system's (Wine's, from the Unix locale it runs in, English unless that is another).
int main(int argc, char **argv)
{
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LANGUAGE", "en_US:en");
    chooseChineseLocale();
    QApplication app(argc, argv);
    TestChineseDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chinese_dialogs.moc"
