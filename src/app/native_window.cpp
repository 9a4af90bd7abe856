#include "app/native_window.h"

#include <QEvent>
#include <QWidget>

namespace {

// The Show event comes before Qt maps the window, and the title change after Qt wrote the new title, so
// the window manager never reads the program's name from a window with an empty title.
class EmptyTitleKeeper : public QObject {
public:
    explicit EmptyTitleKeeper(QWidget *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        if (window->isVisible() && window->windowTitle().isEmpty())
            writeEmptyTitle(window);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::WindowTitleChange)
            && m_window->windowTitle().isEmpty() && m_window->testAttribute(Qt::WA_WState_Created))
            writeEmptyTitle(m_window);
        return false;
    }

private:
    QWidget *m_window;
};

}

void keepEmptyTitleEmpty(QWidget *window)
{
    new EmptyTitleKeeper(window);
}

void stayAboveLikeOwner(QWidget *window, const QWidget *owner)
{
    if (owner && (owner->window()->windowFlags() & Qt::WindowStaysOnTopHint))
        window->setWindowFlag(Qt::WindowStaysOnTopHint);
}
