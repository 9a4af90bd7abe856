#include "app/start_up.h"

#include "widgets/fonts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace {

// Qt's own texts that Debian's Chinese translation of Qt lacks, as the file dialogs show them.
struct QtText {
    const char *context;
    const char *source;
    const char16_t *chinese;
};

constexpr QtText missingQtTexts[] = {
    {"QAbstractFileIconProvider", "Folder", u"文件夹"}, // the type column of a folder
    {"QAbstractFileIconProvider", "File Folder", u"文件夹"}, // the same, as Qt names it on Windows
    {"QAbstractFileIconProvider", "Drive", u"驱动器"},
    {"QAbstractFileIconProvider", "Shortcut", u"快捷方式"},
    {"QAbstractFileIconProvider", "Unknown", u"未知"},
};

class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *source, const char *, int) const override
    {
        for (const QtText &text : missingQtTexts)
            if (std::strcmp(context, text.context) == 0 && std::strcmp(source, text.source) == 0)
                return QString::fromUtf16(text.chinese);
        return {};
    }
    bool isEmpty() const override { return false; }
};

}

QString startFolder(const QString &programFolder)
{
    // Only a new file tells whether the player may write in a folder, on every system: Windows reports its
    // Program Files folder as writable to a player who may not write there.
    QTemporaryFile probe(programFolder + QStringLiteral("/.korvane-probe-XXXXXX"));
    if (probe.open())
        return programFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void enterProgramFolder()
{
    QDir::setCurrent(startFolder(QCoreApplication::applicationDirPath()));
}

void prepareApplication(QApplication &app)
{
    QApplication::setFont(interfaceFont());

    // Where 宋体 is not installed, installed Song faces stand in for it.
    installFontSubstitutions();

    QApplication::setWindowIcon(QIcon(QStringLiteral(":/korvane.png")));
    // Wayland desktops find the menu entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.korvane.Companion"));

    // Qt's dialogs in Chinese: its translations, the few texts they lack, and Chinese numbers and dates
    // wherever Qt asks the default locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    QApplication::installTranslator(new MissingQtTexts(&app));
}
