#pragma once
// The interface font, and the font faces that the program's texts name but a system may lack.
#include <QFont>

// The platform's interface font for Chinese text, at the 9 points the windows are laid out for.
QFont interfaceFont();

// Maps the Song face 宋体 (also spelt SimSun) onto an installed Song face where it is missing, so that the
// guide's text keeps its look and its 12-pixel lines instead of falling back to a Latin face.
void installFontSubstitutions();
