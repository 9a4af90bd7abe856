// Where the file dialogs start: the program's folder where the player may write in it, otherwise the
// player's documents folder, or the home folder where there is none.
#include "app/start_up.h"
#include "../notepad/sealed_folder_unix.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestStartFolder : public QObject {
    Q_OBJECT
private slots:
    void startFolder_data()
    {
        QTest::addColumn<bool>("programFolderSealed");
        QTest::addColumn<bool>("hasDocuments");
        QTest::addColumn<QString>("expected"); // "program", "documents" or "home"
        QTest::newRow("a portable copy: its own folder") << false << true << "program";
        QTest::newRow("installed for the machine: the documents") << true << true << "documents";
        QTest::newRow("installed for the machine, no documents folder: home") << true << false << "home";
    }
    void startFolder()
    {
        QFETCH(bool, programFolderSealed);
        QFETCH(bool, hasDocuments);
        QFETCH(QString, expected);
        QTemporaryDir home, program;
        QVERIFY(home.isValid() && program.isValid());
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        if (hasDocuments)
            QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
        SealedFolder sealed(program.path());
        if (programFolderSealed && !sealed.sealed())
            QSKIP(qPrintable(QStringLiteral("no folder that takes no new file here: ") + sealed.whyNot()));
        if (!programFolderSealed)
            sealed.unseal();

        const QString folders[] = {program.path(), home.filePath(QStringLiteral("Documents")), home.path()};
        const QString names[] = {QStringLiteral("program"), QStringLiteral("documents"), QStringLiteral("home")};
        const QString chosen = ::startFolder(program.path());
        QString chosenName = chosen;
        for (int i = 0; i < 3; ++i)
            if (QDir(chosen) == QDir(folders[i]))
                chosenName = names[i];
        QCOMPARE(chosenName, expected);
        // Trying the folder leaves nothing in it.
        sealed.unseal();
        QVERIFY(QDir(program.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }
};

QTEST_GUILESS_MAIN(TestStartFolder)
#include "tst_start_folder_unix.moc"
