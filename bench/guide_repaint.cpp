// Repaints of a guide's HTML view against drawing the same 21 lines straight into an image of the view's
// size with the same font, and against a plain widget drawing them straight in its paint event on the
// screen, all measured in the same run, in alternating rounds.
// Usage: guide_repaint [rounds]   (QT_QPA_PLATFORM is taken from the environment; offscreen by default)
#include "figure.h"
#include "guide/guide_texts.h"
#include "widgets/fonts.h"
#include "widgets/html_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// The guide's 21 lines drawn straight, with the view's font and baselines, on white.
struct StraightLines {
    QFont font;
    QStringList lines;
    const HtmlLayout *layout;

    void draw(QPaintDevice *device) const
    {
        QPainter painter(device);
        painter.fillRect(QRect(0, 0, device->width(), device->height()), Qt::white);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int i = 0; i < 21; ++i)
            painter.drawText(QPoint(2, layout->lines[i].baseline + 1), lines[i]);
    }
};

// A plain widget that draws them in its paint event, so that its repaint goes through the window's
// backing store to the screen, as the view's does.
class StraightWidget : public QWidget {
public:
    explicit StraightWidget(const StraightLines &lines) : m_lines(lines) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent *) override { m_lines.draw(this); }

private:
    const StraightLines &m_lines;
};

// Nanoseconds per call of `work`, from a batch long enough to be timed well.
double nsPerCall(const std::function<void()> &work, int batch)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < batch; ++i)
        work();
    return double(timer.nsecsElapsed()) / batch;
}

}

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    constexpr int batch = 200;
    installFontSubstitutions();

    HtmlView view;
    view.setGeometry(0, 0, 315, 296);
    view.setContent(AngleGuideText);
    view.setStyleSheetText(GuideStyleSheet);
    view.setBorder(Border::ThinSunken);
    view.show();
    QApplication::processEvents();

    // Straight drawing: the same lines, font and colour, into an image of the view's size, and by a plain
    // widget of the view's size on the screen.
    const StraightLines straightLines{view.textLayout().runs.first().font,
                                      AngleGuideText.split(QStringLiteral("\r\n")), &view.textLayout()};
    QImage straight(view.size(), QImage::Format_ARGB32_Premultiplied);
    const auto drawStraight = [&] { straightLines.draw(&straight); };
    StraightWidget plain(straightLines);
    plain.setGeometry(view.geometry().translated(view.width() + 20, 0));
    plain.show();
    QApplication::processEvents();
    const auto repaintPlain = [&] { plain.repaint(); };
    // A view repaint as the screen gets it: the paint event now, through the window's backing store.
    const auto repaintView = [&] { view.repaint(); };
    // The same paint event into an image, without the backing store.
    QImage rendered(view.size(), QImage::Format_ARGB32_Premultiplied);
    const auto renderView = [&] { view.render(&rendered); };

    for (int i = 0; i < 3; ++i) { // warm the glyph caches of all four
        nsPerCall(drawStraight, batch);
        nsPerCall(repaintPlain, batch);
        nsPerCall(repaintView, batch);
        nsPerCall(renderView, batch);
    }
    std::vector<double> straightNs, plainNs, repaintNs, renderNs;
    for (int r = 0; r < rounds; ++r) {
        straightNs.push_back(nsPerCall(drawStraight, batch));
        plainNs.push_back(nsPerCall(repaintPlain, batch));
        repaintNs.push_back(nsPerCall(repaintView, batch));
        renderNs.push_back(nsPerCall(renderView, batch));
    }
    const double s = medianOf(straightNs), w = medianOf(plainNs), p = medianOf(repaintNs), q = medianOf(renderNs);
    std::printf("guide view 315 x 296, 21 lines, %d rounds of %d, medians\n", rounds, batch);
    std::printf("%-34s %10s %12s %7s %7s\n", "figure", "us/paint", "paints/s", "ratio", "target");
    std::printf("%-34s %10.1f %12.0f %7s %7s\n", "straight drawing (baseline)", s / 1000, 1e9 / s, "1.00", "");
    std::printf("%-34s %10.1f %12.0f %7.2f %7s\n", "view repaint() on screen", p / 1000, 1e9 / p, p / s, "2.00");
    std::printf("%-34s %10.1f %12.0f %7.2f %7s\n", "view render() into an image", q / 1000, 1e9 / q, q / s, "2.00");
    std::printf("%-34s %10.1f %12.0f %7.2f %7s\n", "plain widget repaint() on screen", w / 1000, 1e9 / w, w / s, "");
    std::printf("%-34s %10s %12s %7.2f %7s\n", "view repaint() / plain repaint()", "", "", p / w, "1.20");
    const auto us = [](std::vector<double> ns) {
        for (double &v : ns)
            v /= 1000;
        return ns;
    };
    // Each round's repaints against the same round's straight drawing.
    printFigure("guide.repaint", "us/paint", us(repaintNs), us(straightNs), 2.00);
    printFigure("guide.render", "us/paint", us(renderNs), us(straightNs), 2.00);
    // On the screen both go through the window's backing store, which is copied to the screen after each
    // paint: what the view adds to a plain widget's repaint.
    printFigure("guide.repaint.vs_plain_widget", "us/paint", us(repaintNs), us(plainNs), 1.20);
    return 0;
}
