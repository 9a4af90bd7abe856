#include "widgets/fonts.h"

#include <QFont>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

QFont interfaceFont()
{
    QFont ui(u"WenQuanYi Micro Hei"_s);
    ui.setPointSize(9);
    return ui;
}

void installFontSubstitutions()
{
    // AR PL UMing (Debian's fonts-arphic-uming) is a Song face whose 12-pixel size has 12-pixel lines. It
    // lacks a few characters of the traditional guide (爲); cwTeX Ming (fonts-cwtex-ming) has them, so Qt
    // takes those from it, in the same Ming style, before it falls back to the interface face.
    const QStringList song = {u"AR PL UMing CN"_s, u"AR PL UMing TW"_s, u"cwTeXMing"_s};
    QFont::insertSubstitutions(u"宋体"_s, song);
    QFont::insertSubstitutions(u"SimSun"_s, song);
}
