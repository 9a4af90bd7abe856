#pragma once
// Multi-line boxes keep the whole layout of their long lines. Qt drops a paragraph's shaped glyphs and
// character attributes once the paragraph is laid out, and finding the caret's place on a blink, or
// drawing the visible part of the paragraph, then rebuilds them for the whole paragraph: a note of a few
// megabytes on one line kept a core busy and swung the memory by hundreds of megabytes while the box
// did nothing but blink its caret.
class QPlainTextEdit;

void keepLongLineLayouts(QPlainTextEdit *box);
