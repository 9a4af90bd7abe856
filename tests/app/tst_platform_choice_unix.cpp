// The graphics platform the program asks Qt for: X11 first and Wayland only without an X server, unless
// the player named one.
#include "app/platform_start.h"

#include <QTest>

class TestPlatformChoice : public QObject {
    Q_OBJECT
private slots:
    void thePlayersOwnChoiceWins_data()
    {
        QTest::addColumn<QByteArray>("given"); // null: not set at all
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("runtimeFolder"); // XDG_RUNTIME_DIR, null: not set
        QTest::addColumn<QByteArray>("used");
        const QByteArray run("/run/user/1000");
        QTest::newRow("not set, Wayland session") << QByteArray() << QByteArray("wayland-0") << run << QByteArray("xcb;wayland");
        QTest::newRow("not set, X11 only") << QByteArray() << QByteArray() << run << QByteArray("xcb");
        QTest::newRow("set empty, as Qt reads it: not chosen") << QByteArray("") << QByteArray("wayland-0") << run << QByteArray("xcb;wayland");
        QTest::newRow("Wayland chosen") << QByteArray("wayland") << QByteArray("wayland-0") << run << QByteArray("wayland");
        QTest::newRow("Wayland chosen without a display named") << QByteArray("wayland") << QByteArray() << run << QByteArray("wayland");
        QTest::newRow("a list chosen") << QByteArray("wayland;xcb") << QByteArray("wayland-0") << run << QByteArray("wayland;xcb");
        QTest::newRow("a plugin with arguments") << QByteArray("xcb:nograb") << QByteArray("wayland-0") << run << QByteArray("xcb:nograb");
        // A Wayland display's name is found in XDG_RUNTIME_DIR; a full path needs none.
        QTest::newRow("not set, a Wayland name without its folder") << QByteArray() << QByteArray("wayland-0") << QByteArray() << QByteArray("xcb");
        QTest::newRow("not set, a Wayland path without the folder") << QByteArray() << QByteArray("/run/user/1000/wayland-0") << QByteArray() << QByteArray("xcb;wayland");
    }
    void thePlayersOwnChoiceWins()
    {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, runtimeFolder);
        QFETCH(QByteArray, used);
        qputenv("WAYLAND_DISPLAY", waylandDisplay);
        if (runtimeFolder.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtimeFolder);
        if (given.isNull())
            qunsetenv("QT_QPA_PLATFORM");
        else
            qputenv("QT_QPA_PLATFORM", given);
        choosePlatform();
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), used);
    }

    // The GTK that Qt's GTK theme starts follows a player's GDK_BACKEND, and ends the process where that
    // platform cannot be reached: it is sent the way the program sends Qt.
    void gtkGoesWhereQtGoes_data()
    {
        QTest::addColumn<QByteArray>("given"); // QT_QPA_PLATFORM, null: not set
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("gdkGiven"); // GDK_BACKEND, null: not set
        QTest::addColumn<QByteArray>("gdkUsed");
        QTest::newRow("X11 only") << QByteArray() << QByteArray() << QByteArray("wayland") << QByteArray("x11");
        QTest::newRow("Wayland session: X11 first") << QByteArray() << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray("x11,wayland");
        QTest::newRow("not set stays unset: GTK follows Qt") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("the player's own platform: theirs") << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray("wayland");
    }
    void gtkGoesWhereQtGoes()
    {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, gdkGiven);
        QFETCH(QByteArray, gdkUsed);
        qputenv("WAYLAND_DISPLAY", waylandDisplay);
        qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
        for (const auto &[name, value] : {std::pair{"QT_QPA_PLATFORM", given}, std::pair{"GDK_BACKEND", gdkGiven}}) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        choosePlatform();
        QCOMPARE(qEnvironmentVariableIsSet("GDK_BACKEND") ? qgetenv("GDK_BACKEND") : QByteArray(), gdkUsed);
    }
};

QTEST_GUILESS_MAIN(TestPlatformChoice)
#include "tst_platform_choice_unix.moc"
