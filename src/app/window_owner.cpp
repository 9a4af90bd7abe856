#include "app/window_owner.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace {

// Writes WM_TRANSIENT_FOR on the window's X window; false where there is none. Qt's xcb backend removes
// the property each time it maps a window that it does not count as a dialog, so this runs after every
// show.
bool writeTransientFor(QWidget *window, QWidget *owner)
{
#if QT_CONFIG(xcb)
    // Only the xcb platform has X windows of its own (the offscreen platform may answer as X11 too).
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window->windowHandle() || !owner->windowHandle())
        return false;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const auto ownerId = xcb_window_t(owner->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &ownerId);
    xcb_flush(connection);
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(owner);
    return false;
#endif
}

// Keeps the owner written on the window: after each show (the write is queued so that it follows
// Qt's own mapping of the window) and after Qt replaced the native window. A window manager reads the
// owner when it takes the window on, which races with that write: openbox, which missed it, stacks the
// window as an unrelated one, under the active owner, and does not restack it when the owner arrives.
// So once the window manager has mapped the window (Qt's first expose after the show), the owner is
// written again and the window raised, which every window manager carries out with the owner known:
// in front of the owner.
class OwnerKeeper : public QObject {
public:
    OwnerKeeper(QWidget *window, QWidget *owner) : QObject(window), m_window(window), m_owner(owner)
    {
        window->installEventFilter(this);
        watchNativeWindow();
    }

    void writeSoon()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_window && m_owner && m_window->isVisible())
                    writeTransientFor(m_window, m_owner);
            },
            Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)) {
            writeSoon();
            m_raiseWhenMapped = true;
            if (event->type() == QEvent::WinIdChange)
                watchNativeWindow();
        } else if (event->type() == QEvent::Expose && m_raiseWhenMapped && m_window && m_owner
                   && watched == m_window->windowHandle() && m_window->windowHandle()->isExposed()) {
            m_raiseWhenMapped = false;
            if (writeTransientFor(m_window, m_owner))
                m_window->windowHandle()->raise();
        }
        return false;
    }

private:
    void watchNativeWindow()
    {
        if (QWindow *native = m_window->windowHandle())
            native->installEventFilter(this);
    }

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_owner;
    bool m_raiseWhenMapped = false;
};

}

void setWindowOwner(QWidget *window, QWidget *owner)
{
    window->winId();
    owner->winId();
    window->windowHandle()->setTransientParent(owner->windowHandle());
    auto *keeper = new OwnerKeeper(window, owner);
    if (window->isVisible())
        keeper->writeSoon();
}
