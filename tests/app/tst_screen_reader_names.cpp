// What screen readers call the parts of each window: every control, the menu bar, its menus and the
// scroll bars carry a name (only plain panes go without), and the parts without a caption of their own
// carry the names chosen for them.
#include "../support/program.h"

#include <QAccessible>
#include <QMetaEnum>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(WindowId)

namespace {

// The names below a window's accessible object, and the roles of the parts without one.
struct Parts {
    QStringList names;
    QStringList unnamedRoles;
};

void collect(QAccessibleInterface *iface, Parts &parts)
{
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (!child)
            continue;
        const QString name = child->text(QAccessible::Name);
        if (!name.isEmpty())
            parts.names << name;
        else if (child->role() != QAccessible::Client) // a plain pane that holds other parts
            parts.unnamedRoles << QLatin1String(QMetaEnum::fromType<QAccessible::Role>().valueToKey(child->role()));
        collect(child, parts);
    }
}

}

class TestScreenReaderNames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { prepareTestApplication(); }
    void cleanup() { Program::settle(); }

    void everyPartIsNamed_data()
    {
        QTest::addColumn<WindowId>("window");
        QTest::addColumn<QStringList>("chosenNames");
        QTest::newRow("table") << WindowId::ShotTable << QStringList{u"20度 力度"_s, u"65度 力度"_s, u"白色"_s};
        QTest::newRow("simplified guide") << WindowId::AngleGuide << QStringList{u"角度说明"_s};
        QTest::newRow("traditional guide") << WindowId::AngleGuideTrad << QStringList{u"角度說明"_s};
        QTest::newRow("notepad") << WindowId::Notepad
                                 << QStringList{u"记事本内容"_s, u"菜单栏"_s, u"文件"_s, u"帮助"_s,
                                                u"记事本内容 垂直滚动条"_s};
        QTest::newRow("notepad help") << WindowId::NotepadHelp << QStringList{u"帮助内容"_s};
    }

    void everyPartIsNamed()
    {
        QFETCH(WindowId, window);
        QFETCH(QStringList, chosenNames);
        Program p;
        QVERIFY(p->load(WindowId::ShotTable));
        if (window != WindowId::ShotTable)
            QVERIFY(p->load(window, WindowId::ShotTable));
        QWidget *live = p.window(window);
        QVERIFY(QTest::qWaitForWindowExposed(live));

        Parts parts;
        collect(QAccessible::queryAccessibleInterface(live), parts);
        QVERIFY2(parts.unnamedRoles.isEmpty(),
                 qPrintable(u"parts without a name, by role: "_s + parts.unnamedRoles.join(u", ")));
        for (const QString &name : chosenNames)
            QVERIFY2(parts.names.contains(name),
                     qPrintable(u"no part named "_s + name + u" among "_s + parts.names.join(u", ")));
    }
};

QTEST_MAIN(TestScreenReaderNames)
#include "tst_screen_reader_names.moc"
