#pragma once
// Multi-line boxes keep the whole layout of their long lines. Qt drops a paragraph's shaped glyphs and
// character attributes once the paragraph is laid out, and finding the caret's place on a blink, or
// drawing the visible part of the paragraph, then rebuilds them for the whole paragraph: a note of a few
// megabytes on one line kept a core busy and swung the memory by hundreds of megabytes while the box
// did nothing but blink its caret. The box also keeps the extent of each long line once measured, which
// Qt otherwise finds by walking all its wrapped rows, twice on every blink of the caret.
class QPlainTextEdit;

// Gives the box a document of its own that does both; call it before the box gets its text.
void keepLongLineLayouts(QPlainTextEdit *box);
