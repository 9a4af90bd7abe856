#include "widgets/html_view.h"

#include "widgets/accessible_widgets.h"
#include "widgets/qt_colour.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>

HtmlView::HtmlView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel is painted, so Qt need not clear first
    installAccessibleWidgets();
    relayout();
}

void HtmlView::setContent(const QString &content)
{
    m_content = content;
    relayout();
}

void HtmlView::setStyleSheetText(const QString &styleSheet)
{
    m_styleSheet = styleSheet;
    relayout();
}

void HtmlView::setBackgroundColour(Colour colour)
{
    m_background = colour;
    update();
}

void HtmlView::setBorder(Border border)
{
    m_border = border;
    update();
}

int HtmlView::borderWidth() const
{
    switch (m_border) {
    case Border::None:
        return 0;
    case Border::ThinSunken:
        return 1;
    case Border::Sunken:
        return 2;
    }
    return 0;
}

QRect HtmlView::innerRect() const
{
    const int edge = borderWidth();
    return rect().adjusted(edge, edge, -edge, -edge);
}

void HtmlView::relayout()
{
    m_laidOut = false;
    update();
}

const HtmlLayout &HtmlView::textLayout() const
{
    if (!m_laidOut) {
        const BodyStyle style = parseBodyStyle(m_styleSheet, logicalDpiY());
        m_layout = layoutHtml(m_content, bodyFont(style, font(), QtFontMeasure()), bodyColour(style), QtFontMeasure());
        m_laidOut = true;
    }
    return m_layout;
}

void HtmlView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        relayout();
    QWidget::changeEvent(event);
}

void HtmlView::paintEvent(QPaintEvent *event)
{
    const QRect inner = innerRect();
    QPainter painter(this);
    if (m_border == Border::ThinSunken)
        qDrawShadePanel(&painter, rect(), palette(), true, 1);
    else if (m_border == Border::Sunken)
        qDrawWinPanel(&painter, rect(), palette(), true);
    if (inner.isEmpty())
        return;

    // Qt paints the window off screen and shows it in one step, so drawing straight onto the view never
    // flickers; only the lines that the repaint reaches are drawn.
    const QRect dirty = event->rect() & inner;
    painter.fillRect(dirty, toQColor(m_background));
    painter.translate(inner.topLeft());
    const QRect area = dirty.translated(-inner.topLeft());
    // Each line's glyphs stay within its line box, as in a font's character cells: an outline face's
    // anti-aliased fringes would otherwise reach a pixel into the next line or below the last one.
    const HtmlLayout &layout = textLayout();
    int clippedLine = -1;
    bool lineShown = false;
    for (const TextRun &run : layout.runs) {
        const LineBox &line = layout.lines[run.line];
        if (line.top >= std::min(inner.height(), area.bottom() + 1))
            break; // lines lie top to bottom
        if (run.line != clippedLine) {
            clippedLine = run.line;
            const QRect box = QRect(0, line.top, inner.width(), line.height) & area;
            lineShown = !box.isEmpty();
            if (lineShown)
                painter.setClipRect(box);
        }
        if (!lineShown || run.x >= inner.width())
            continue; // runs of a line lie left to right, but lines differ in length
        if (run.font != painter.font())
            painter.setFont(run.font);
        if (run.colour != painter.pen().color())
            painter.setPen(run.colour);
        painter.drawText(QPoint(run.x, run.baseline), run.text);
    }
}
