#include "app/long_lines.h"

#include <QHash>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// From this length on a line keeps its layout. Rebuilding a shorter one costs less than a millisecond,
// and ordinary lines keep nothing but their line breaks, as Qt intends.
constexpr int LongLine = 16 * 1024;

// The rectangle of a long line, kept until the text changes or the line is laid out anew (to another
// width, in another font): its count of rows and its last row tell.
class LongLineLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    QRectF blockBoundingRect(const QTextBlock &block) const override
    {
        const QTextLayout *layout = block.isValid() ? block.layout() : nullptr;
        if (!layout || block.length() < LongLine || layout->lineCount() == 0)
            return QPlainTextDocumentLayout::blockBoundingRect(block);
        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        const Rows rows{layout->lineCount(), last.y(), last.height(), last.width(), block.next().isValid()};
        auto kept = m_kept.find(layout);
        if (kept == m_kept.end() || !(kept->rows == rows))
            kept = m_kept.insert(layout, {rows, QPlainTextDocumentLayout::blockBoundingRect(block)});
        return kept->rect;
    }

protected:
    void documentChanged(int from, int removed, int added) override
    {
        m_kept.clear();
        QPlainTextDocumentLayout::documentChanged(from, removed, added);
    }

private:
    struct Rows {
        int count;
        qreal lastTop, lastHeight, lastWidth;
        bool followed;
        bool operator==(const Rows &) const = default;
    };
    struct Kept {
        Rows rows;
        QRectF rect;
    };
    mutable QHash<const QTextLayout *, Kept> m_kept;
};

}

void keepLongLineLayouts(QPlainTextEdit *box)
{
    auto *document = new QTextDocument(box);
    document->setDocumentLayout(new LongLineLayout(document));
    box->setDocument(document);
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
