#include "widgets/fonts.h"

#include <QFont>
#include <QGuiApplication>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

QFont interfaceFont()
{
    // The system's message font: Microsoft YaHei UI on a Chinese Windows.
    QFont ui = QGuiApplication::font();
    ui.setPointSize(9);
    return ui;
}

void installFontSubstitutions()
{
    // Windows names its Song face 宋体 on Chinese systems and SimSun elsewhere; each name stands for the
    // other. Where neither is installed (Wine, a trimmed system), the Song faces that the Linux build uses
    // stand in when the system has them, before Qt falls back to the interface face.
    const QStringList others = {u"NSimSun"_s, u"AR PL UMing CN"_s, u"AR PL UMing TW"_s, u"cwTeXMing"_s};
    QFont::insertSubstitutions(u"宋体"_s, QStringList{u"SimSun"_s} + others);
    QFont::insertSubstitutions(u"SimSun"_s, QStringList{u"宋体"_s} + others);
}
