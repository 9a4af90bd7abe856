#include "app/live_window.h"

#include "app/controls.h"
#include "app/screen_reader_names.h"
#include "app/shell.h"
#include "app/native_window.h"
#include "widgets/qt_colour.h"
#include "widgets/window_frame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

namespace {

Qt::WindowFlags flagsFor(const WindowDef &def)
{
    // CustomizeWindowHint: only the buttons asked for below; never a maximise button.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if (def.hasTitleBar())
        flags |= Qt::WindowTitleHint;
    if (def.controlBox)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (def.minimiseButton)
        flags |= Qt::WindowMinimizeButtonHint;
    if (def.alwaysOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    // Every window keeps its size. On Windows a fixed size alone still gives a frame that can be dragged
    // (Qt only refuses the new size); this gives the thin frame of a fixed dialog instead. Other
    // platforms ignore it and read the fixed size from the size hints.
    flags |= Qt::MSWindowsFixedSizeDialogHint;
    // A window without a title bar still has its frame. Window managers differ in what they draw for
    // border-only decorations (a 1-pixel line under openbox, a theme's border or nothing elsewhere), so
    // such a window asks for none and draws its own frame, the same everywhere and within its outer size.
    if (!def.hasTitleBar())
        flags |= Qt::FramelessWindowHint;
    return flags;
}

static_assert(WindowFrame::thickness == decorations::frame);

}

LiveWindow::LiveWindow(const WindowDef &def, Shell &shell)
    : QWidget(nullptr, flagsFor(def)), m_def(def), m_shell(shell)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QString::fromLatin1(def.name));
    setWindowTitle(def.titleString());
    keepEmptyTitleEmpty(this);

    const QSize client = clientSize(def);
    const int frame = def.hasTitleBar() ? 0 : WindowFrame::thickness; // drawn by the window itself
    int menuHeight = 0;
    if (!def.menu.empty()) {
        m_menuBar = buildMenuBar(def, this, [this](const Binding &b) { m_shell.dispatch(m_def.id, b); });
        menuHeight = decorations::menuBar;
        m_menuBar->setGeometry(frame, frame, client.width(), menuHeight);
    }
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    m_client->setGeometry(frame, frame + menuHeight, client.width(), client.height());
    m_client->setAutoFillBackground(true);
    const QSize size(client.width() + 2 * frame, client.height() + menuHeight + 2 * frame);
    if (frame)
        (new WindowFrame(this))->setGeometry(QRect(QPoint(), size));
    setFixedSize(size);
    setBackgroundColour(def.background);

    // Created in list order, each below the ones before it, so the first-listed lies on top.
    for (const ControlDef &cd : def.controls) {
        QObject *object = createControl(
            cd, m_client, this, [this](const Binding &b) { m_shell.dispatch(m_def.id, b); }, m_shell.controlTexts());
        if (auto *w = qobject_cast<QWidget *>(object))
            w->lower();
        m_controls.emplace_back(&cd, object);
    }
    for (int index : focusOrder(def))
        m_focusChain.push_back(qobject_cast<QWidget *>(m_controls[size_t(index)].second));
    nameForScreenReaders(*this);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    move(screen.topLeft() + centredPosition(def, screen.size()));
}

QObject *LiveWindow::control(QStringView name) const
{
    for (const auto &[cd, object] : m_controls)
        if (QStringView(cd->name) == name)
            return object;
    return nullptr;
}

const ControlDef *LiveWindow::controlDef(QStringView name) const
{
    for (const auto &[cd, object] : m_controls)
        if (QStringView(cd->name) == name)
            return cd;
    return nullptr;
}

void LiveWindow::setBackgroundColour(Colour colour)
{
    m_background = colour;
    const QColor shown = toQColor(colour);
    QPalette pal = m_client->palette();
    const auto showsIt = [&](QPalette::ColorGroup group) { return pal.color(group, QPalette::Window) == shown; };
    if (showsIt(QPalette::Active) && showsIt(QPalette::Inactive) && showsIt(QPalette::Disabled))
        return; // a palette that changes nothing would only cost Qt's style its cached drawings
    keepLooksBeforeRecolour(m_client);
    pal.setColor(QPalette::Window, shown);
    m_client->setPalette(pal);
}

void LiveWindow::moveFocus(bool backward)
{
    const int n = int(m_focusChain.size());
    if (n == 0)
        return;
    int current = -1;
    for (QWidget *w = focusWidget(); w && current < 0 && w != this; w = w->parentWidget())
        for (int i = 0; i < n; ++i)
            if (m_focusChain[size_t(i)] == w)
                current = i;
    int next;
    if (current < 0)
        next = backward ? n - 1 : 0;
    else
        next = backward ? (current + n - 1) % n : (current + 1) % n;
    m_focusChain[size_t(next)]->setFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

void LiveWindow::giveFirstFocus()
{
    if (!m_focusChain.empty())
        m_focusChain.front()->setFocus(Qt::OtherFocusReason);
}

void LiveWindow::closeEvent(QCloseEvent *event)
{
    // The shell destroys the window itself; a disabled window (behind a modal one) cannot be closed.
    event->ignore();
    if (isEnabled())
        m_shell.titleBarClose(m_def.id);
}

void LiveWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange)
        emit minimisedChanged(isMinimized());
    // A window disabled behind a modal one takes no input, but the window manager may still raise and
    // activate it (a click on it, or an activation that arrives late): the modal window comes to the
    // front instead of staying hidden behind it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !isEnabled())
        m_shell.disabledWindowActivated(m_def.id);
    QWidget::changeEvent(event);
}
