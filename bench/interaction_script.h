#pragma once
// Timed steps for bench/interaction_latency, run one after another from the event loop, so that a step
// whose click starts a nested loop (a modal window) does not stop the steps after it: they then run in
// that loop. A step clicks and ends at the first painted frame of a top-level window of the given name
// (stamped once everything queued with that paint has been handled, the flush to the screen included),
// or when that window has been destroyed. Each timed step prints "SAMPLE <figure> <round> <ms>". A step
// starts 5 ms after the one before it ended, so that its click finds the program settled, as a player's
// click does, not still handling what the previous window's first frame left queued.
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

inline QWidget *topLevel(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

inline void printSample(const char *figure, int round, double ms)
{
    std::printf("SAMPLE %s %d %.4f\n", figure, round, ms);
    std::fflush(stdout);
}

class Script : public QObject {
public:
    enum class Until { Painted, Gone };
    struct Step {
        const char *figure; // nullptr: an untimed step that sets up the next one
        Until until;
        QString window;
        std::function<void()> act;
    };

    // A step that has not ended after `patience` ms never will: the probe ends with status 2.
    Script(std::vector<Step> round, int rounds, std::function<void()> finished, int patience = 120'000)
        : m_round(std::move(round)), m_rounds(rounds), m_finished(std::move(finished))
    {
        qApp->installEventFilter(this);
        // A step that never ends (a window that never paints) ends the probe instead of hanging the run.
        m_watchdog.setSingleShot(true);
        m_watchdog.setInterval(patience);
        connect(&m_watchdog, &QTimer::timeout, this, [this] {
            std::fprintf(stderr, "interaction_probe: step %s never ended\n", m_step().figure ? m_step().figure : "(untimed)");
            std::_Exit(2);
        });
    }

    void start() { QTimer::singleShot(0, this, [this] { next(); }); }

    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (m_waiting && !m_painted && m_step().until == Until::Painted && e->type() == QEvent::Paint
            && o->isWidgetType() && static_cast<QWidget *>(o)->window()->objectName() == m_step().window) {
            m_painted = true;
            QTimer::singleShot(0, this, [this] { done(); });
        }
        return false;
    }

private:
    const Step &m_step() const { return m_round[m_index]; }

    void next()
    {
        if (m_index == m_round.size()) {
            m_index = 0;
            if (++m_roundNo == m_rounds) {
                m_finished();
                return;
            }
        }
        const Step &step = m_step();
        m_waiting = true;
        m_painted = false;
        if (step.until == Until::Gone) {
            m_gone = topLevel(step.window);
            if (m_gone)
                connect(m_gone, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { done(); }); });
        }
        m_watchdog.start();
        m_timer.start();
        step.act(); // may run a nested loop in which done() and the following steps are called
        if (step.until == Until::Gone && !m_gone && m_waiting)
            done(); // nothing to wait for
    }

    void done()
    {
        if (!m_waiting)
            return;
        m_waiting = false;
        m_watchdog.stop();
        const double ms = double(m_timer.nsecsElapsed()) / 1e6;
        if (m_step().figure)
            printSample(m_step().figure, m_roundNo, ms);
        ++m_index;
        QTimer::singleShot(5, this, [this] { next(); });
    }

    std::vector<Step> m_round;
    int m_rounds;
    std::function<void()> m_finished;
    size_t m_index = 0;
    int m_roundNo = 0;
    bool m_waiting = false;
    bool m_painted = false;
    QPointer<QWidget> m_gone;
    QElapsedTimer m_timer;
    QTimer m_watchdog;
};
