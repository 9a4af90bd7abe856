#include "app/long_lines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// From this length on a line keeps its layout. Rebuilding a shorter one costs less than a millisecond,
// and ordinary lines keep nothing but their line breaks, as Qt intends.
constexpr int LongLine = 16 * 1024;

}

void keepLongLineLayouts(QPlainTextEdit *box)
{
    QTextDocument *document = box->document();
    QObject::connect(document, &QTextDocument::contentsChange, box, [document](int position, int, int added) {
        // Only the lines that the change touched can have grown long. A line that has become short
        // again keeps the setting: what it then holds is small.
        const QTextBlock last = document->findBlock(position + added);
        for (QTextBlock block = document->findBlock(position); block.isValid(); block = block.next()) {
            if (block.length() >= LongLine)
                block.layout()->setCacheEnabled(true);
            if (block == last)
                break;
        }
    });
}
