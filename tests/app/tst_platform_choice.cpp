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
        QTest::addColumn<QByteArray>("used");
        QTest::newRow("not set, Wayland session") << QByteArray() << QByteArray("wayland-0") << QByteArray("xcb;wayland");
        QTest::newRow("not set, X11 only") << QByteArray() << QByteArray() << QByteArray("xcb");
        QTest::newRow("set empty, as Qt reads it: not chosen") << QByteArray("") << QByteArray("wayland-0") << QByteArray("xcb;wayland");
        QTest::newRow("Wayland chosen") << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray("wayland");
        QTest::newRow("Wayland chosen without a display named") << QByteArray("wayland") << QByteArray() << QByteArray("wayland");
        QTest::newRow("a list chosen") << QByteArray("wayland;xcb") << QByteArray("wayland-0") << QByteArray("wayland;xcb");
        QTest::newRow("a plugin with arguments") << QByteArray("xcb:nograb") << QByteArray("wayland-0") << QByteArray("xcb:nograb");
    }
    void thePlayersOwnChoiceWins()
    {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, used);
        qputenv("WAYLAND_DISPLAY", waylandDisplay);
        if (given.isNull())
            qunsetenv("QT_QPA_PLATFORM");
        else
            qputenv("QT_QPA_PLATFORM", given);
        choosePlatform();
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), used);
    }
};

QTEST_GUILESS_MAIN(TestPlatformChoice)
#include "tst_platform_choice.moc"
