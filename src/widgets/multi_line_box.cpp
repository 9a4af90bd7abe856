#include "widgets/multi_line_box.h"

#include <QMimeData>

MultiLineBox::MultiLineBox(QWidget *parent) : QPlainTextEdit(parent) {}

bool MultiLineBox::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText();
}

void MultiLineBox::insertFromMimeData(const QMimeData *source)
{
    if (!source)
        return;
    // The clipboard's data can be gone by the time it is read (its owner ended after offering text), so
    // the text is taken once and handed on in data of the box's own, which always has one format.
    const QString text = source->text();
    if (text.isEmpty())
        return;
    QMimeData plain;
    plain.setText(text);
    QPlainTextEdit::insertFromMimeData(&plain);
}
