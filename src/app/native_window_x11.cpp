#include "app/native_window.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <cstdlib>
#include <xcb/xcb.h>
#endif

// The owner, the empty title and the stay-above request written on the X window itself, with libxcb,
// over Qt's own connection to the X server.

namespace {

#if QT_CONFIG(xcb)
// The connection of Qt's xcb platform; null elsewhere (the offscreen platform may answer as X11 too).
xcb_connection_t *xcbConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const auto reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}
#endif

// Writes WM_TRANSIENT_FOR on the window's X window; false where there is none. Qt's xcb backend removes
// the property each time it maps a window that it does not count as a dialog, so this runs after every
// show.
bool writeTransientFor(QWidget *window, QWidget *owner)
{
#if QT_CONFIG(xcb)
    xcb_connection_t *connection = xcbConnection();
    if (!connection || !window->windowHandle() || !owner->windowHandle())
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

void writeEmptyTitle(QWidget *window)
{
#if QT_CONFIG(xcb)
    xcb_connection_t *connection = xcbConnection();
    if (!connection || !window->windowHandle())
        return;
    const auto id = xcb_window_t(window->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_NAME"),
                        atom(connection, "UTF8_STRING"), 8, 0, nullptr);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection);
#else
    Q_UNUSED(window);
#endif
}

void askToStayAbove(QWidget *window)
{
#if QT_CONFIG(xcb)
    xcb_connection_t *connection = xcbConnection();
    if (!connection || !window->isVisible() || !(window->windowFlags() & Qt::WindowStaysOnTopHint))
        return;
    // The request goes out after Qt's own map of the window, so the window manager meets it once it
    // manages the window (EWMH: _NET_WM_STATE, action 1 = add, source 1 = an application).
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = atom(connection, "_NET_WM_STATE");
    message.data.data32[0] = 1;
    message.data.data32[1] = atom(connection, "_NET_WM_STATE_ABOVE");
    message.data.data32[2] = XCB_ATOM_NONE;
    message.data.data32[3] = 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, false, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
#else
    Q_UNUSED(window);
#endif
}
