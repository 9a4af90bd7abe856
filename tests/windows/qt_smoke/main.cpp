// Shows an always-on-top window with a Chinese title and a window that it owns, and prints what Qt and the
// fonts report (the face that stands in for 宋体 and whether it has the label's characters), one "key=value" line each, then "shown" once both windows are on the screen. Runs until
// it is ended.
#include "app/window_owner.h"
#include "widgets/fonts.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QRawFont>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

void report(const char *key, const QString &value)
{
    std::printf("%s=%s\n", key, value.toUtf8().constData());
    std::fflush(stdout);
}

}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setFont(interfaceFont());
    installFontSubstitutions();
    report("platform", QGuiApplication::platformName());

    QWidget top(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    top.setWindowTitle(QStringLiteral("Korvane公式计算器"));
    auto *label = new QLabel(QStringLiteral("力度表：宋体"), &top);
    label->setFont(QFont(QStringLiteral("宋体"), 9));
    (new QVBoxLayout(&top))->addWidget(label);
    top.resize(240, 120);

    QWidget owned(nullptr, Qt::Window);
    owned.setWindowTitle(QStringLiteral("记事本"));
    owned.resize(200, 100);

    report("song", QFontInfo(label->font()).family());
    // Whether the face that 宋体 resolved to draws the label's Chinese characters itself.
    const QRawFont song = QRawFont::fromFont(label->font());
    bool drawn = true;
    for (const QChar c : label->text())
        drawn = drawn && song.supportsCharacter(c);
    report("song_draws_chinese", drawn ? QStringLiteral("yes") : QStringLiteral("no"));
    report("interface", QFontInfo(QApplication::font()).family());

    top.show();
    setWindowOwner(&owned, &top);
    owned.show();
    QTimer::singleShot(0, [&] {
        report("top", QString::number(quintptr(top.winId()), 16));
        report("owned", QString::number(quintptr(owned.winId()), 16));
        report("state", QStringLiteral("shown"));
    });
    return app.exec();
}
