#pragma once
// Answering the program's modal windows from a test, and ending the nested loop a modal window runs, so
// that a failed check or a window that never comes fails the test within seconds instead of leaving a
// modal window waiting for a player until CTest gives up.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

// A guard, made first thing in a lambda that runs inside a nested loop (a modal load, a dialog), that makes
// the call ending that loop when the lambda returns: early too, as a failed QVERIFY or QCOMPARE does, so
// the loop ends and the test goes on to report the failure.
template <class F> [[nodiscard]] auto endLoopOnReturn(F &&end)
{
    return qScopeGuard(std::forward<F>(end));
}

// How long a modal window may take to come, not counting the time another modal window stands in front
// that another answer waits for (the file dialog before the message its choice brings).
constexpr std::chrono::milliseconds modalWait = std::chrono::seconds(5);

namespace modal_detail {

// An answer that left its window open is answered again once the window is back in front and this long
// has passed; a window still open this long after its first answer fails the test. The give-up is long
// because an answer may wait for a busy machine to activate a file dialog.
constexpr int retryMs = 1000;
constexpr int giveUpMs = 60000;

// Which test function, and which row of its data, is running: an answer belongs to the one that asked.
inline QByteArray runningTest()
{
    return QByteArray(QTest::currentTestFunction()) + '/' + QByteArray(QTest::currentDataTag());
}

inline void dismiss(QWidget *window)
{
    if (auto *dialog = qobject_cast<QDialog *>(window))
        dialog->reject();
    else
        window->close();
}

// Whether another answer waits for the modal window in front, or is answering it.
inline bool answeredElsewhere(QWidget *front, const QTimer *self)
{
    for (QTimer *poll : qApp->findChildren<QTimer *>(QStringLiteral("answerNextModal"), Qt::FindDirectChildrenOnly))
        if (poll != self && front->inherits(poll->property("answers").toByteArray().constData()))
            return true;
    return false;
}

inline void answerNextModal(const QMetaObject *type, std::function<void(QWidget *)> answer,
                            std::function<bool(QWidget *)> ready, std::chrono::milliseconds within)
{
    struct State {
        QByteArray test = runningTest();
        QDeadlineTimer deadline;
        QPointer<QWidget> window; // the window answered, once it has been
        QElapsedTimer last;       // since the last answer ended
        int answers = 0;
        bool gaveUp = false;
    };
    auto state = std::make_shared<State>();
    state->deadline.setRemainingTime(within);
    const QString typeName = QString::fromLatin1(type->className());
    auto fail = [state](const QString &why) {
        if (runningTest() == state->test)
            QTest::qFail(qPrintable(why), __FILE__, __LINE__);
    };

    auto *poll = new QTimer(qApp);
    poll->setObjectName(QStringLiteral("answerNextModal")); // see answeredElsewhere() and stopAnsweringModals()
    poll->setProperty("answers", QByteArray(type->className()));
    poll->setInterval(5);
    // A timer does not fire while its own slot runs, so the give-up has a timer of its own: it must also end
    // an answer that waits in an event loop, under a question nobody answers.
    auto *giveUp = new QTimer(poll);
    giveUp->setSingleShot(true);
    giveUp->setInterval(giveUpMs);
    QObject::connect(giveUp, &QTimer::timeout, poll, [state, fail, typeName] {
        if (!state->window || !state->window->isVisible())
            return;
        fail(QStringLiteral("a %1 stayed open after %2 answers").arg(typeName).arg(state->answers));
        for (int i = 0; i < 10; ++i) { // whatever the answer brought up in front of it and left unanswered
            QWidget *front = QApplication::activeModalWidget();
            if (!front || front == state->window)
                break;
            dismiss(front);
        }
        dismiss(state->window);
    });

    auto answerOnce = [state, answer](QWidget *window) {
        ++state->answers;
        answer(window);
        state->last.start();
        // A check in the answer failed and returned from it: let the test end rather than wait for the player.
        if (QTest::currentTestFailed() && state->window && state->window->isVisible())
            dismiss(state->window);
    };

    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        if (runningTest() != state->test) { // that test has ended: its answer must not answer the next one's
            poll->stop();
            poll->deleteLater();
            return;
        }
        QWidget *front = QApplication::activeModalWidget();
        const bool ofType = front && front->isVisible() && type->cast(front);
        if (state->gaveUp) { // the failure is told; a window that comes late is closed unanswered
            if (ofType)
                dismiss(front);
            return;
        }
        if (state->answers == 0) {
            if (ofType && (!ready || ready(front))) {
                state->window = front;
                giveUp->start();
                answerOnce(front);
            } else if (front && !ofType && answeredElsewhere(front, poll)) {
                state->deadline.setRemainingTime(within);
            } else if (state->deadline.hasExpired()) {
                state->gaveUp = true;
                const QString waited = QStringLiteral(" within %1 ms").arg(within.count());
                if (!front) {
                    fail(QStringLiteral("no %1 came").arg(typeName) + waited);
                    return;
                }
                fail(ofType ? QStringLiteral("a %1 was not ready").arg(typeName) + waited
                            : QStringLiteral("a %1 came instead of a %2").arg(QString::fromLatin1(front->metaObject()->className()), typeName));
                dismiss(front); // nothing else answers it
            }
            return;
        }
        if (!state->window || !state->window->isVisible()) { // answered and closed
            poll->stop();
            poll->deleteLater();
            return;
        }
        // Not while a window the answer brought up (a question, a warning) is in front of it.
        if (front != state->window || state->last.elapsed() < retryMs)
            return;
        QString why; // what the log should show about the window the answer left open
        if (auto *dialog = qobject_cast<QFileDialog *>(front))
            why = QStringLiteral(" in %1 with %2").arg(dialog->directory().path(), dialog->selectedFiles().join(u", "));
        qWarning("answering a %s again%s", qPrintable(typeName), qPrintable(why));
        answerOnce(front);
    });
    poll->start();
}

}

// Answers the next modal window of type W as soon as it is in front (and ready(window) holds, where given),
// and sees that the answer closed it. A window the answer left open (a file dialog whose late folder listing
// left the folder selected beside the typed name, so that the accept button entered the folder instead) is
// answered again once it is in front again. The test fails, and nothing is left waiting for the player, when:
// - no such window came within the wait, the test still running: a window that came instead, and one that
//   comes later, is closed unanswered (a test that ends sooner checks for itself that its answer ran);
// - a check in the answer failed: the window is closed;
// - the window is still open a minute after its first answer: it is closed, with whatever the answer brought
//   up in front of it.
template <class W>
void answerNextModal(std::function<void(W *)> answer, std::function<bool(W *)> ready = {},
                     std::chrono::milliseconds within = modalWait)
{
    modal_detail::answerNextModal(
        &W::staticMetaObject, [answer](QWidget *w) { answer(static_cast<W *>(w)); },
        ready ? std::function<bool(QWidget *)>([ready](QWidget *w) { return ready(static_cast<W *>(w)); })
              : std::function<bool(QWidget *)>(),
        within);
}

// Ends the answers still waiting, for a window that rightly never came, in a test's cleanup().
inline void stopAnsweringModals()
{
    for (QTimer *poll : qApp->findChildren<QTimer *>(QStringLiteral("answerNextModal"), Qt::FindDirectChildrenOnly))
        delete poll;
}
