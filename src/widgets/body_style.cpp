#include "widgets/body_style.h"

#include <QtMath>

#include <algorithm>

namespace {

// Font sizes outside this range come only from broken or hostile style sheets.
constexpr int maxPixelSize = 512;

QStringView withoutComments(QStringView css, QString &buffer)
{
    if (!css.contains(u"/*"))
        return css;
    buffer.reserve(css.size());
    qsizetype i = 0;
    while (i < css.size()) {
        const qsizetype open = css.indexOf(u"/*", i);
        if (open < 0) {
            buffer += css.mid(i);
            break;
        }
        buffer += css.mid(i, open - i);
        const qsizetype close = css.indexOf(u"*/", open + 2);
        if (close < 0)
            break; // an unterminated comment runs to the end
        buffer += u' ';
        i = close + 2;
    }
    return buffer;
}

bool selectsBody(QStringView selectors)
{
    for (QStringView selector : selectors.tokenize(u','))
        if (selector.trimmed().compare(u"body", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString firstFamily(QStringView value)
{
    value = value.trimmed();
    if (!value.isEmpty() && (value.front() == u'"' || value.front() == u'\'')) {
        const qsizetype close = value.indexOf(value.front(), 1);
        return (close < 0 ? value.mid(1) : value.mid(1, close - 1)).trimmed().toString();
    }
    const qsizetype comma = value.indexOf(u',');
    return (comma < 0 ? value : value.left(comma)).trimmed().toString();
}

int pixelSizeOf(QStringView value, int dpiY)
{
    value = value.trimmed();
    qsizetype numberEnd = 0;
    while (numberEnd < value.size() && (value[numberEnd].isDigit() || value[numberEnd] == u'.'))
        ++numberEnd;
    bool ok = false;
    const double number = value.left(numberEnd).toDouble(&ok);
    if (!ok || number <= 0)
        return 0;
    const QStringView unit = value.mid(numberEnd).trimmed();
    double pixels = 0;
    if (unit.compare(u"pt", Qt::CaseInsensitive) == 0)
        pixels = number * dpiY / 72.0;
    else if (unit.compare(u"px", Qt::CaseInsensitive) == 0)
        pixels = number;
    else
        return 0; // relative sizes and other units have nothing to be relative to here
    // The small epsilon keeps exact products such as 9 * 96 / 72 from falling just short of a whole pixel.
    return std::clamp(int(qFloor(std::min(pixels, double(maxPixelSize)) + 1e-9)), 0, maxPixelSize);
}

void applyDeclarations(QStringView block, int dpiY, BodyStyle &style)
{
    for (QStringView declaration : block.tokenize(u';')) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        const QStringView name = declaration.left(colon).trimmed();
        QStringView value = declaration.mid(colon + 1).trimmed();
        if (value.endsWith(u"!important", Qt::CaseInsensitive))
            value = value.chopped(10).trimmed();
        if (name.compare(u"font-family", Qt::CaseInsensitive) == 0) {
            if (QString family = firstFamily(value); !family.isEmpty())
                style.family = family;
        } else if (name.compare(u"font-size", Qt::CaseInsensitive) == 0) {
            if (const int size = pixelSizeOf(value, dpiY); size > 0)
                style.pixelSize = size;
        } else if (name.compare(u"color", Qt::CaseInsensitive) == 0) {
            if (const QColor colour = QColor::fromString(value); colour.isValid())
                style.colour = colour;
        }
    }
}

}

BodyStyle parseBodyStyle(QStringView styleSheet, int dpiY)
{
    if (dpiY <= 0)
        dpiY = 96;
    QString buffer;
    const QStringView css = withoutComments(styleSheet, buffer);
    BodyStyle style;
    qsizetype i = 0;
    while (i < css.size()) {
        const qsizetype open = css.indexOf(u'{', i);
        if (open < 0)
            break;
        qsizetype close = css.indexOf(u'}', open + 1);
        if (close < 0)
            close = css.size();
        if (selectsBody(css.mid(i, open - i)))
            applyDeclarations(css.mid(open + 1, close - open - 1), dpiY, style); // later rules win
        i = close + 1;
    }
    return style;
}
