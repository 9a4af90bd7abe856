#include "widgets/html_layout.h"

#include <QFontMetrics>

#include <algorithm>
#include <optional>

namespace {

// The character an entity such as "&lt;" or "&#x41;" stands for, with the entity's length; at `at` is "&".
struct Entity {
    QString text;
    qsizetype length;
};

std::optional<Entity> entityAt(QStringView content, qsizetype at)
{
    constexpr qsizetype longestEntity = 10; // "&#x10FFFF;"
    const qsizetype semicolon = content.mid(at, longestEntity + 1).indexOf(u';');
    if (semicolon < 2)
        return std::nullopt;
    const QStringView name = content.mid(at + 1, semicolon - 1);
    const qsizetype length = semicolon + 1;

    static constexpr struct {
        const char16_t *name;
        char16_t character;
    } namedEntities[] = {
        {u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}, {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", u'\u00a0'},
    };
    for (const auto &entity : namedEntities)
        if (name == QStringView(entity.name))
            return Entity{QString(QChar(entity.character)), length};

    if (name.front() != u'#' || name.size() < 2)
        return std::nullopt;
    const bool hex = name[1] == u'x' || name[1] == u'X';
    const QStringView digits = name.mid(hex ? 2 : 1);
    if (digits.isEmpty() || digits.size() > (hex ? 6 : 7))
        return std::nullopt;
    bool ok = false;
    const uint code = digits.toUInt(&ok, hex ? 16 : 10);
    if (!ok)
        return std::nullopt;
    const bool valid = code != 0 && code <= 0x10ffff && !QChar::isSurrogate(code);
    const char32_t character = valid ? char32_t(code) : char32_t(QChar::ReplacementCharacter);
    return Entity{QString::fromUcs4(&character, 1), length};
}

// Builds the runs and lines of one layout, one character at a time.
class LineBuilder {
public:
    LineBuilder(const QFont &font, const QColor &colour, const FontMeasure &measure, const LayoutLimits &limits)
        : m_font(font), m_colour(colour), m_measure(measure), m_limits(limits),
          m_ascent(measure.ascent(font)), m_height(std::max(1, measure.height(font)))
    {
    }

    bool full() const { return m_top >= m_limits.maxExtent || m_totalChars >= m_limits.maxTotalChars; }
    // The rest of the current line is past the limits: only a line break or a tag can still matter.
    bool lineFull() const { return m_lineFull; }

    void addText(QStringView text)
    {
        if (m_lineFull)
            return;
        if (m_totalChars + text.size() > m_limits.maxTotalChars) {
            m_totalChars = m_limits.maxTotalChars;
            return;
        }
        if (m_lineChars + text.size() > m_limits.maxLineChars) {
            m_lineFull = true;
            return;
        }
        m_pending += text;
        m_lineChars += text.size();
        m_totalChars += text.size();
    }

    void tab()
    {
        flush();
        if (m_lineFull)
            return;
        m_x = (m_x / tabStopWidth + 1) * tabStopWidth;
        m_lineFull = m_x >= m_limits.maxExtent;
    }

    void endLine()
    {
        flush();
        if (m_top >= m_limits.maxExtent)
            return;
        m_layout.lines.append({m_top, m_height, m_top + m_ascent, m_x});
        m_top += m_height;
        m_x = 0;
        m_lineChars = 0;
        m_lineFull = false;
    }

    HtmlLayout take() { return std::move(m_layout); }

private:
    // Places the pending text as one run, or, when it is long, as runs of a bounded length each, so that
    // measuring stops soon after the text has left every view.
    void flush()
    {
        constexpr qsizetype chunk = 256;
        qsizetype from = 0;
        while (from < m_pending.size() && m_x < m_limits.maxExtent) {
            qsizetype count = std::min(chunk, m_pending.size() - from);
            if (from + count < m_pending.size() && m_pending[from + count - 1].isHighSurrogate())
                ++count;
            TextRun run;
            run.text = m_pending.mid(from, count);
            run.line = int(m_layout.lines.size());
            run.x = textLeftMargin + m_x;
            run.baseline = m_top + m_ascent;
            run.width = m_measure.advance(m_font, run.text);
            run.font = m_font;
            run.colour = m_colour;
            m_x += run.width;
            m_layout.runs.append(std::move(run));
            from += count;
        }
        m_pending.clear();
        m_lineFull = m_lineFull || m_x >= m_limits.maxExtent;
    }

    const QFont m_font;
    const QColor m_colour;
    const FontMeasure &m_measure;
    const LayoutLimits m_limits;
    const int m_ascent;
    const int m_height;

    HtmlLayout m_layout;
    QString m_pending;
    int m_top = textTopMargin;
    int m_x = 0; // from the text's left edge
    qsizetype m_lineChars = 0;
    qsizetype m_totalChars = 0;
    bool m_lineFull = false; // the rest of the line is past the limits
};

}

QFont bodyFont(const BodyStyle &style, const QFont &base, const FontMeasure &measure)
{
    QFont font = base;
    if (!style.family.isEmpty())
        font.setFamilies({style.family});
    if (style.pixelSize > 0) {
        // A line is as tall as the face's character cell, and the layout counts on that cell being the
        // size the style names. Some faces, and Windows' font engine with the Song face that stands in
        // for 宋体, give a taller cell (13 px for 12 px), which pushes the last lines under the controls
        // below the view: such a face is drawn a little smaller, at the largest size whose cell fits.
        font.setPixelSize(style.pixelSize);
        for (int size = style.pixelSize - 1; size > 0 && measure.height(font) > style.pixelSize; --size)
            font.setPixelSize(size);
    }
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

QColor bodyColour(const BodyStyle &style)
{
    return style.colour.isValid() ? style.colour : QColor(Qt::black);
}

int QtFontMeasure::ascent(const QFont &font) const
{
    return QFontMetrics(font).ascent();
}

int QtFontMeasure::height(const QFont &font) const
{
    return QFontMetrics(font).height();
}

int QtFontMeasure::advance(const QFont &font, const QString &text) const
{
    return QFontMetrics(font).horizontalAdvance(text);
}

HtmlLayout layoutHtml(QStringView content, const QFont &font, const QColor &colour, const FontMeasure &measure,
                      const LayoutLimits &limits)
{
    LineBuilder builder(font, colour, measure, limits);
    const qsizetype size = content.size();
    for (qsizetype i = 0; i < size && !builder.full(); ++i) {
        if (builder.lineFull()) {
            while (i < size && content[i] != u'\n' && content[i] != u'<')
                ++i;
            if (i == size)
                break;
        }
        const QChar c = content[i];
        if (c == u'\n') {
            builder.endLine();
        } else if (c == u'\r') {
            // shows nothing
        } else if (c == u'\t') {
            builder.tab();
        } else if (c == u'<') {
            if (i + 1 < size && content[i + 1] == u'<') {
                builder.addText(u"<");
                ++i;
            } else {
                const qsizetype close = content.indexOf(u'>', i + 1);
                i = close < 0 ? size : close; // the tag itself shows nothing
            }
        } else if (c == u'&') {
            if (const auto entity = entityAt(content, i)) {
                builder.addText(entity->text);
                i += entity->length - 1;
            } else {
                builder.addText(u"&");
            }
        } else {
            builder.addText(content.sliced(i, 1));
        }
    }
    builder.endLine();
    return builder.take();
}
