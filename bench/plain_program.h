#pragma once
// The baseline of bench/interaction_latency: a plain Qt program with the same windows made of plain
// widgets (buttons, labels, line edits, QPlainTextEdit, a QLabel for each guide text), the same texts,
// sizes and fonts, each window shown from a button's click. Its windows and controls carry the program's
// names, so that the same steps click and time both.
#include <QString>

class QWidget;

namespace plain {

void prepareApplication();
void showTable();

// The colour choice: a pop-up beside the table's picker frame with one colour button, whose click closes
// it and recolours the window and its six labels.
void openColours();
void chooseColour();

// A plain QPlainTextEdit of the notepad box's size holding the text, in a window named NotepadWindow.
QWidget *showNoteBox(const QString &text);

}
