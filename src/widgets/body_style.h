#pragma once
// The style sheet of an HTML view, read as far as the view uses it: the `body` rule's font family, font size
// and colour. Everything else in the sheet is passed over.
#include <QColor>
#include <QString>
#include <QStringView>

// The style that the style sheet's `body` rule gives the text; what the rule leaves out stays unset.
struct BodyStyle {
    QString family;      // the first name of font-family, quotes stripped; empty when not given
    int pixelSize = 0;   // the font-size turned into whole pixels; 0 when not given or not understood
    QColor colour;       // invalid when not given or not understood
};

// Reads the `body` rule(s) of a CSS style sheet; dpiY turns points into pixels, rounding down.
BodyStyle parseBodyStyle(QStringView styleSheet, int dpiY);
