#include "plain_program.h"

#include "forms/window_defs.h"
#include "guide/guide_texts.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace plain {
namespace {

QWidget *table = nullptr;
int recolours = 0;

QWidget *newWindow(const WindowDef &def)
{
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QString::fromLatin1(def.name));
    window->setWindowTitle(def.titleString());
    window->setFixedSize(clientSize(def));
    return window;
}

QPushButton *button(QWidget *parent, const char16_t *name, const char16_t *caption, QRect at)
{
    auto *b = new QPushButton(QString::fromUtf16(caption), parent);
    b->setObjectName(QString::fromUtf16(name));
    b->setGeometry(at);
    return b;
}

void showNotepad(bool modal);

void showHelp()
{
    QWidget *help = newWindow(notepadHelpWindow);
    auto *box = new QPlainTextEdit(QString::fromUtf16(notepadHelpWindow.controls[1].caption).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), help);
    box->setFrameShape(QFrame::NoFrame);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setGeometry(0, 0, 300, 80);
    QObject::connect(button(help, u"按钮1", u"确定", {104, 56, 88, 24}), &QPushButton::clicked, help, [help] {
        showNotepad(false);
        help->close();
    });
    help->show();
}

void showNotepad(bool modal)
{
    QWidget *notepad = newWindow(notepadWindow);
    auto *bar = new QMenuBar(notepad);
    QMenu *file = bar->addMenu(QStringLiteral("文件"));
    for (const char16_t *item : {u"打开", u"保存", u"关闭"})
        file->addAction(QString::fromUtf16(item));
    QMenu *helpMenu = bar->addMenu(QStringLiteral("帮助"));
    QObject::connect(helpMenu->addAction(QStringLiteral("查看帮助")), &QAction::triggered, notepad, [notepad, modal] {
        showHelp();
        if (modal)
            table->setEnabled(true); // as the program does when its modal notepad goes
        notepad->close();
    });
    helpMenu->addAction(QStringLiteral("关于记事本"));
    bar->setGeometry(0, 0, notepad->width(), decorations::menuBar);
    auto *box = new QPlainTextEdit(notepad);
    box->setObjectName(QStringLiteral("编辑框1"));
    box->setGeometry(0, decorations::menuBar, 380, 300);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); // the notepad's box shows its scroll bar
    notepad->show();
    if (modal) {
        // The program's modal windows disable the table window while they are open, as this does.
        table->setEnabled(false);
        QObject::connect(notepad, &QObject::destroyed, table, [] { table->setEnabled(true); });
    }
}

void showGuide(const WindowDef &def, const QString &text, const WindowDef &other, const QString &otherText)
{
    QWidget *guide = newWindow(def);
    QPalette white = guide->palette();
    white.setColor(QPalette::Window, Qt::white);
    guide->setPalette(white);
    guide->setAutoFillBackground(true);
    auto *view = new QLabel(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), guide);
    view->setTextFormat(Qt::PlainText);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont song(QStringLiteral("宋体"));
    song.setPixelSize(12);
    view->setFont(song);
    if (&def == &angleGuideWindow)
        view->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    view->setGeometry(0, 0, 315, 296);
    const ControlDef &switchDef = def.controls[0], &okDef = def.controls[2];
    QObject::connect(button(guide, switchDef.name, switchDef.caption, {12, 261, 64, 30}), &QPushButton::clicked, guide,
                     [guide, &other, &def, text, otherText] {
                         showGuide(other, otherText, def, text);
                         guide->close();
                     });
    QObject::connect(button(guide, okDef.name, okDef.caption, {105, 259, 80, 32}), &QPushButton::clicked, guide, [guide] {
        guide->close();
        table->activateWindow();
    });
    auto *picker = new QFrame(guide);
    picker->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picker->setGeometry(224, 264, 40, 20);
    view->lower();
    guide->show();
}

}

void prepareApplication()
{
    QFont ui(QStringLiteral("WenQuanYi Micro Hei"));
    ui.setPointSize(9);
    QApplication::setFont(ui);
    QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"), QStringLiteral("cwTeXMing")});
}

void showTable()
{
    table = newWindow(shotTableWindow);
    QFont bold = QApplication::font();
    bold.setPixelSize(12);
    bold.setBold(true);
    QList<QLabel *> labels;
    QList<QLineEdit *> boxes;
    static const char16_t *const captions[] = {u"20度", u"30度", u"45度", u"50度", u"55度", u"65度"};
    for (int i = 0; i < 6; ++i) {
        auto *l = new QLabel(QString::fromUtf16(captions[i]), table);
        l->setFont(bold);
        l->setAutoFillBackground(true);
        l->setGeometry(8 + 48 * (i % 4), 136 + 48 * (i / 4), 40, 24);
        labels << l;
        boxes << new QLineEdit(table);
        boxes.back()->setGeometry(8 + 48 * (i % 4), 160 + 48 * (i / 4), 40, 24);
    }
    for (int n = 1; n <= 20; ++n) {
        auto *b = new QPushButton(QStringLiteral("%1屏").arg(n), table);
        b->setObjectName(QStringLiteral("按钮%1").arg(n));
        b->setFont(bold);
        b->setGeometry(8 + 48 * ((n - 1) % 4), 8 + 24 * ((n - 1) / 4), 48, 24);
        QObject::connect(b, &QPushButton::clicked, b, [labels, boxes, n] {
            for (int i = 0; i < 6; ++i) {
                labels[i]->setText(QString::fromUtf16(captions[i]) + QStringLiteral("："));
                boxes[i]->setText(QString::number(10 + n + i));
            }
        });
    }
    QObject::connect(button(table, u"按钮21", u"角度", {160, 192, 40, 20}), &QPushButton::clicked, table,
                     [] { showGuide(angleGuideWindow, AngleGuideText, angleGuideTradWindow, AngleGuideTradText); });
    QObject::connect(button(table, u"按钮22", u"记事本", {112, 216, 45, 20}), &QPushButton::clicked, table,
                     [] { showNotepad(true); });
    auto *picker = new QFrame(table);
    picker->setObjectName(QStringLiteral("颜色选择器1"));
    picker->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picker->setGeometry(160, 216, 40, 18);
    table->setProperty("labels", QVariant::fromValue(labels));
    table->show();
}

void openColours()
{
    auto *popup = new QWidget(table, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("colours"));
    popup->setGeometry(QRect(table->mapToGlobal(QPoint(160, 234)), QSize(40, 20)));
    auto *choice = button(popup, u"colour", u"红", {0, 0, 40, 20});
    QObject::connect(choice, &QPushButton::clicked, popup, [popup] {
        popup->close();
        const QColor colour = ++recolours % 2 ? QColor(255, 0, 0) : QColor(0, 0, 255);
        QPalette pal = table->palette();
        pal.setColor(QPalette::Window, colour);
        table->setPalette(pal);
        for (QLabel *l : table->property("labels").value<QList<QLabel *>>())
            l->setPalette(pal);
    });
    popup->show();
}

void chooseColour()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("colours") && w->isVisible())
            QTest::mouseClick(w->findChild<QPushButton *>(), Qt::LeftButton);
}

QWidget *showNoteBox(const QString &text)
{
    QWidget *window = newWindow(notepadWindow);
    auto *box = new QPlainTextEdit(text, window);
    box->setObjectName(QStringLiteral("编辑框1"));
    box->setGeometry(0, decorations::menuBar, 380, 300);
    window->show();
    return window;
}

}
