#include "app/window_owner.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace {

// Writes WM_TRANSIENT_FOR on the window's X window. Qt's xcb backend removes the property each time it
// maps a window that it does not count as a dialog, so this runs after every show.
void writeTransientFor(QWidget *window, QWidget *owner)
{
#if QT_CONFIG(xcb)
    // Only the xcb platform has X windows of its own (the offscreen platform may answer as X11 too).
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window->windowHandle() || !owner->windowHandle())
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto ownerId = xcb_window_t(owner->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &ownerId);
    xcb_flush(connection);
#else
    Q_UNUSED(window);
    Q_UNUSED(owner);
#endif
}

// Keeps the owner written on the window: after each show (the write is queued so that it follows
// Qt's own mapping of the window) and after Qt replaced the native window.
class OwnerKeeper : public QObject {
public:
    OwnerKeeper(QWidget *window, QWidget *owner) : QObject(window), m_window(window), m_owner(owner)
    {
        window->installEventFilter(this);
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
        if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange))
            writeSoon();
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_owner;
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
