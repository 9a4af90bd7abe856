#include "app/platform_start.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};

std::mutex heldLock;
std::vector<HeldMessage> held;
QtMessageHandler qtHandler = nullptr;

// The platform that Qt tried, as its own messages name it ("xcb", "wayland", ...); empty when unknown.
QString failedPlatform()
{
    static const QRegularExpression plugin(QStringLiteral("platform plugin \"([^\"]+)\""));
    for (const HeldMessage &m : held)
        if (const QRegularExpressionMatch match = plugin.match(m.text); match.hasMatch())
            return match.captured(1);
    return {};
}

[[noreturn]] void endFailedStart()
{
    const QString platform = failedPlatform();
    const QString line = platform.isEmpty()
        ? QStringLiteral("korvane: 无法启动：连接不到显示器。Cannot start: no display could be reached.")
        : QStringLiteral("korvane: 无法启动：连接不到显示器（图形平台 \"%1\" 无法启动）。"
                         "Cannot start: no display could be reached (the graphics platform \"%1\" did not start).")
              .arg(platform);
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
    ::_exit(255);
}

void holdDuringStart(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    std::lock_guard lock(heldLock);
    if (type == QtFatalMsg)
        endFailedStart(); // the only fatal message while the platform starts: it did not
    held.push_back({type, context.file, context.function, context.category, context.line, text});
}

}

void choosePlatform()
{
#ifndef Q_OS_WIN // Windows has one platform, Qt's own default
    // Qt reads an empty variable as unset, and so does this. Without a Wayland display that can be reached
    // by its name (a full path, or a name in XDG_RUNTIME_DIR), Wayland is not tried at all: its library
    // would add its own line to the one that says no display was reached.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        const bool reachable = !wayland.isEmpty() && (wayland.startsWith('/') || !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"));
        qputenv("QT_QPA_PLATFORM", reachable ? "xcb;wayland" : "xcb");
        // Qt's GTK platform theme starts GTK on the platform Qt chose, unless the player's GDK_BACKEND
        // names another: GDK_BACKEND=wayland without a Wayland display GTK can reach ended the process.
        // GTK goes the way Qt goes, X11 first; a GDK_BACKEND that is not set stays so.
        if (!qEnvironmentVariableIsEmpty("GDK_BACKEND"))
            qputenv("GDK_BACKEND", reachable ? "x11,wayland" : "x11");
    }
#endif
}

void watchPlatformStart()
{
    qtHandler = qInstallMessageHandler(holdDuringStart);
}

void platformStarted()
{
    qInstallMessageHandler(qtHandler);
    std::vector<HeldMessage> messages;
    {
        std::lock_guard lock(heldLock);
        messages.swap(held);
    }
    for (const HeldMessage &m : messages) {
        const QMessageLogContext context(m.file.isNull() ? nullptr : m.file.constData(), m.line,
                                         m.function.isNull() ? nullptr : m.function.constData(),
                                         m.category.isNull() ? nullptr : m.category.constData());
        qtHandler(m.type, context, m.text);
    }
}
