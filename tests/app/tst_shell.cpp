// The window lifecycle: load, modal load, deferred destroy, title-bar close, owned windows and the end
// of the program.
#include "../support/modal.h"
#include "../support/program.h"

#include "app/message_box.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QWindow>

class TestShell : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { prepareTestApplication(); }
    void cleanup() { Program::settle(); }

    void loadOfLiveWindowOnlyActivatesIt()
    {
        Program p;
        QVERIFY(p->load(WindowId::ShotTable));
        QWidget *first = p.window(WindowId::ShotTable);
        p.control<QLineEdit>(WindowId::ShotTable, u"编辑框1")->setText(QStringLiteral("typed"));
        first->move(5, 5);

        QVERIFY(p->load(WindowId::ShotTable, std::nullopt, true)); // modal flag has no effect: returns at once
        QCOMPARE(p.window(WindowId::ShotTable), first);
        QCOMPARE(p.control<QLineEdit>(WindowId::ShotTable, u"编辑框1")->text(), QStringLiteral("typed"));
        QCOMPARE(first->pos(), QPoint(5, 5));
        QVERIFY(first->isEnabled());
        QVERIFY(!p->isModal(WindowId::ShotTable));
    }

    void loadWithOwnerThatIsNotLiveFails()
    {
        Program p;
        QVERIFY(!p->load(WindowId::AngleGuide, WindowId::ShotTable));
        QVERIFY(!p->isLive(WindowId::AngleGuide));

        QVERIFY(p->load(WindowId::NotepadHelp));
        QVERIFY(!p->load(WindowId::NotepadHelp, WindowId::ShotTable)); // even for a live window
        QVERIFY(p.fatalErrors.isEmpty());
    }

    void modalLoadDisablesUnownedWindowsOnly()
    {
        Program p;
        p->load(WindowId::ShotTable);
        p->load(WindowId::AngleGuide, WindowId::ShotTable);
        QWidget *table = p.window(WindowId::ShotTable);
        QWidget *guide = p.window(WindowId::AngleGuide);
        bool returned = false;
        whenIdle([&] {
            const auto closeNotepad = endLoopOnReturn([&] { p->titleBarClose(WindowId::Notepad); });
            QVERIFY(p->isModal(WindowId::Notepad));
            QVERIFY(!table->isEnabled());
            QVERIFY(guide->isEnabled());
            // The owned guide still works: its "确定" closes it and leaves the table disabled.
            p.click(WindowId::AngleGuide, u"按钮1");
            Program::settle();
            QVERIFY(!p->isLive(WindowId::AngleGuide));
            QVERIFY(!table->isEnabled());
            QVERIFY(!returned);
        });
        p.click(WindowId::ShotTable, u"按钮22"); // "记事本": returns only when the notepad is gone
        returned = true;
        QVERIFY(!p->isLive(WindowId::Notepad));
        QVERIFY(table->isEnabled());
    }

    void modalLoadReturnsAfterItsWindowIsDestroyed_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("title-bar close") << "close";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("destroy by 查看帮助") << "help";
    }
    void modalLoadReturnsAfterItsWindowIsDestroyed()
    {
        QFETCH(QString, route);
        Program p;
        p->load(WindowId::ShotTable);
        bool stillWaiting = false;
        whenIdle([&] {
            stillWaiting = true;
            QWidget *notepad = p.window(WindowId::Notepad);
            if (route == "close")
                notepad->close();
            else if (route == "esc")
                QTest::keyClick(p.control(WindowId::Notepad, u"编辑框1"), Qt::Key_Escape);
            else
                p->dispatch(WindowId::Notepad, {Command::NoteShowHelp});
        });
        QVERIFY(p->load(WindowId::Notepad, std::nullopt, true));
        QVERIFY(stillWaiting);
        QVERIFY(!p->isLive(WindowId::Notepad));
        QVERIFY(p.window(WindowId::ShotTable)->isEnabled());
        QCOMPARE(p->isLive(WindowId::NotepadHelp), route == "help");
    }

    void modalLoadsNest()
    {
        Program p;
        p->load(WindowId::ShotTable);
        QWidget *table = p.window(WindowId::ShotTable);
        QStringList order;
        whenIdle([&] {
            const auto closeNotepad = endLoopOnReturn([&] { p->titleBarClose(WindowId::Notepad); });
            QWidget *notepad = p.window(WindowId::Notepad);
            whenIdle([&] {
                const auto closeHelp = endLoopOnReturn([&] { p->titleBarClose(WindowId::NotepadHelp); });
                QVERIFY(!notepad->isEnabled());
                QVERIFY(!table->isEnabled());
            });
            p->load(WindowId::NotepadHelp, std::nullopt, true);
            order << "inner returned";
            QVERIFY(notepad->isEnabled());
            QVERIFY(!table->isEnabled()); // still behind the notepad
        });
        p->load(WindowId::Notepad, std::nullopt, true);
        order << "outer returned";
        QCOMPARE(order, QStringList({"inner returned", "outer returned"}));
        QVERIFY(table->isEnabled());
    }

    void destroyIsDeferredUntilTheHandlerHasReturned()
    {
        Program p;
        p->load(WindowId::ShotTable);
        p->load(WindowId::AngleGuide, WindowId::ShotTable);
        QWidget *guide = p.window(WindowId::AngleGuide);
        p->destroy(WindowId::AngleGuide);
        QVERIFY(p->isDestroyPending(WindowId::AngleGuide));
        QCOMPARE(p.window(WindowId::AngleGuide), guide);
        QVERIFY(guide->isVisible());
        Program::settle();
        QVERIFY(!p->isLive(WindowId::AngleGuide));

        // A load of a window whose destroy is pending carries the destruction out and creates it afresh.
        p->load(WindowId::AngleGuide, WindowId::ShotTable);
        QWidget *old = p.window(WindowId::AngleGuide);
        p->destroy(WindowId::AngleGuide);
        p->load(WindowId::AngleGuide, WindowId::ShotTable);
        QVERIFY(p.window(WindowId::AngleGuide) != old);
        Program::settle(); // the old request finds its window gone and leaves the new one alone
        QVERIFY(p->isLive(WindowId::AngleGuide));
    }

    void destroyOfWindowThatIsNotLiveIsFatal()
    {
        Program p;
        p->load(WindowId::ShotTable);
        p->destroy(WindowId::AngleGuideTrad);
        QCOMPARE(p.fatalErrors.size(), 1);
        QVERIFY(p.fatalErrors.first().contains("AngleGuideTradWindow"));
        QCOMPARE(p->exitCode(), -1);
        QVERIFY(p->hasEnded());
        QVERIFY(!p->load(WindowId::AngleGuide, WindowId::ShotTable));
    }

    void closingTheTableClosesOwnedWindowsFirstAndEndsWithZero()
    {
        Program p;
        QStringList hidden;
        struct HideRecorder : QObject {
            QStringList *log;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Hide && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
                    *log << o->objectName();
                return false;
            }
        } recorder;
        recorder.log = &hidden;
        int code = 42;
        whenIdle([&] {
            p.click(WindowId::ShotTable, u"按钮21"); // 角度
            p.click(WindowId::AngleGuide, u"按钮2"); // to the traditional guide
            Program::settle();
            p->load(WindowId::AngleGuide, WindowId::ShotTable);
            p->load(WindowId::NotepadHelp, WindowId::ShotTable);
            for (WindowId id : allWindows)
                if (QWidget *w = p.window(id))
                    w->installEventFilter(&recorder);
            p.window(WindowId::ShotTable)->close();
        });
        code = p->run();
        QCOMPARE(code, 0);
        for (WindowId id : allWindows)
            QVERIFY(!p->isLive(id));
        QCOMPARE(hidden.size(), 4);
        QCOMPARE(hidden.last(), QStringLiteral("ShotTableWindow"));
    }

    void theProgramEndsWhenTheLastWindowGoesInsideANestedLoop()
    {
        Program p;
        whenIdle([&] {
            whenIdle([&] {
                const auto closeNotepad = endLoopOnReturn([&] { p->titleBarClose(WindowId::Notepad); });
                p->titleBarClose(WindowId::ShotTable); // the shell's own close, past the disabled frame
                QVERIFY(!p->hasEnded());               // the notepad is still there
            });
            p.click(WindowId::ShotTable, u"按钮22");
        });
        QCOMPARE(p->run(), 0);
        QVERIFY(p->hasEnded());
    }

    void aDisabledWindowCannotBeClosed()
    {
        Program p;
        p->load(WindowId::ShotTable);
        whenIdle([&] {
            const auto closeNotepad = endLoopOnReturn([&] { p->titleBarClose(WindowId::Notepad); });
            p.window(WindowId::ShotTable)->close();
            QVERIFY(p->isLive(WindowId::ShotTable));
        });
        p.click(WindowId::ShotTable, u"按钮22");
        QVERIFY(p->isLive(WindowId::ShotTable));
    }

    // A window manager may still raise and activate the disabled table window behind the modal notepad
    // (a click on it, or an activation that arrives late); the notepad then comes back to the front with
    // the keys, minimised or not. Without a modal window, activation changes nothing.
    void activatingADisabledWindowBringsTheModalWindowBack()
    {
        Program p;
        p->load(WindowId::ShotTable);
        QWidget *table = p.window(WindowId::ShotTable);
        table->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), table);
        whenIdle([&] {
            const auto closeNotepad = endLoopOnReturn([&] { p->titleBarClose(WindowId::Notepad); });
            QWidget *notepad = p.window(WindowId::Notepad);
            QTRY_COMPARE(QApplication::activeWindow(), notepad);
            for (bool minimised : {false, true}) {
                if (minimised) {
                    notepad->showMinimized();
                    QTRY_VERIFY(notepad->isMinimized());
                }
                QSignalSpy activated(qApp, &QGuiApplication::focusWindowChanged);
                table->activateWindow();
                QTRY_VERIFY(activated.count() >= 2); // the table, then the notepad again
                QCOMPARE(activated.first().first().value<QWindow *>(), table->windowHandle());
                QTRY_COMPARE(QApplication::activeWindow(), notepad);
                QTRY_VERIFY(!notepad->isMinimized());
                QVERIFY(!table->isEnabled());
            }
        });
        p.click(WindowId::ShotTable, u"按钮22"); // "记事本"
        table->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), table);
    }

    void navigationBetweenNotepadAndHelp()
    {
        Program p;
        p->load(WindowId::ShotTable);
        QWidget *table = p.window(WindowId::ShotTable);
        whenIdle([&] {
            p->dispatch(WindowId::Notepad, {Command::NoteShowHelp}); // 帮助 → 查看帮助
        });
        p.click(WindowId::ShotTable, u"按钮22");
        // 查看帮助 ended the modal notepad: the handler returned and the table is usable again.
        Program::settle();
        QVERIFY(table->isEnabled());
        QVERIFY(p->isLive(WindowId::NotepadHelp));
        QCOMPARE(p->ownerOf(WindowId::NotepadHelp), WindowId::ShotTable);

        p.click(WindowId::NotepadHelp, u"按钮1"); // "确定": a fresh, modeless notepad owned by the table
        Program::settle();
        QVERIFY(!p->isLive(WindowId::NotepadHelp));
        QVERIFY(p->isLive(WindowId::Notepad));
        QVERIFY(!p->isModal(WindowId::Notepad));
        QCOMPARE(p->ownerOf(WindowId::Notepad), WindowId::ShotTable);
        QVERIFY(table->isEnabled());

        // "记事本" now only brings that notepad forward and returns at once.
        QWidget *notepad = p.window(WindowId::Notepad);
        p.click(WindowId::ShotTable, u"按钮22");
        QCOMPARE(p.window(WindowId::Notepad), notepad);
        QVERIFY(table->isEnabled());
    }

    void ownedWindowsHideWhileTheirOwnerIsMinimised()
    {
        Program p;
        p->load(WindowId::ShotTable);
        p->load(WindowId::AngleGuide, WindowId::ShotTable);
        QWidget *table = p.window(WindowId::ShotTable);
        QWidget *guide = p.window(WindowId::AngleGuide);
        table->showMinimized();
        QTRY_VERIFY(!guide->isVisible());
        QVERIFY(p->isLive(WindowId::AngleGuide));
        // Loading the minimised table window restores it, and its guide comes back with it.
        QVERIFY(p->load(WindowId::ShotTable, std::nullopt, true));
        QTRY_VERIFY(!table->isMinimized());
        QTRY_VERIFY(guide->isVisible());
        QVERIFY(table->isEnabled());
    }

    // A load of a minimised live window brings it back and gives it the keys, whichever window the player
    // used meanwhile: restoring alone is not enough where the window manager keeps it mapped (mutter).
    void loadOfMinimisedWindowRestoresAndActivatesIt()
    {
        Program p;
        p->load(WindowId::ShotTable);
        p->load(WindowId::AngleGuide, WindowId::ShotTable);
        QWidget *table = p.window(WindowId::ShotTable);
        QWidget *guide = p.window(WindowId::AngleGuide);
        guide->showMinimized();
        QTRY_VERIFY(guide->isMinimized());
        table->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), table);

        p.click(WindowId::ShotTable, u"按钮21"); // 角度
        QCOMPARE(p.window(WindowId::AngleGuide), guide);
        QTRY_VERIFY(!guide->isMinimized());
        QVERIFY(guide->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), guide);
    }

    void guideNavigation()
    {
        Program p;
        p->load(WindowId::ShotTable);
        p.click(WindowId::ShotTable, u"按钮21");
        QCOMPARE(p->ownerOf(WindowId::AngleGuide), WindowId::ShotTable);

        p.click(WindowId::AngleGuide, u"按钮2"); // 简繁转换
        Program::settle();
        QVERIFY(!p->isLive(WindowId::AngleGuide));
        QVERIFY(p->isLive(WindowId::AngleGuideTrad));

        // "角度" while only the traditional guide is open gives both guides.
        p.click(WindowId::ShotTable, u"按钮21");
        QVERIFY(p->isLive(WindowId::AngleGuide));
        QVERIFY(p->isLive(WindowId::AngleGuideTrad));

        QWidget *table = p.window(WindowId::ShotTable);
        p.click(WindowId::AngleGuideTrad, u"按钮1"); // 確定
        p.click(WindowId::AngleGuide, u"按钮1");     // 确定
        Program::settle();
        QVERIFY(!p->isLive(WindowId::AngleGuide));
        QVERIFY(!p->isLive(WindowId::AngleGuideTrad));
        QCOMPARE(p.window(WindowId::ShotTable), table);
        QVERIFY(table->isEnabled());
        QVERIFY(p.fatalErrors.isEmpty());
    }

    // A message box over the window it concerns: owned by it for the window manager, above other
    // programs where that window is, and usable even when that window is disabled behind the modal
    // notepad (a Qt child of a disabled window would take no input).
    void messageBoxesStandInFrontOfTheWindowTheyConcern_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("disabled");
        QTest::newRow("the notepad") << int(WindowId::Notepad) << false;
        QTest::newRow("the table window behind a modal window") << int(WindowId::ShotTable) << true;
    }
    void messageBoxesStandInFrontOfTheWindowTheyConcern()
    {
        QFETCH(int, window);
        QFETCH(bool, disabled);
        Program p;
        p->load(WindowId::ShotTable);
        if (WindowId(window) != WindowId::ShotTable)
            p->load(WindowId(window), WindowId::ShotTable);
        QWidget *concerned = p.window(WindowId(window));
        concerned->setEnabled(!disabled);
        bool answered = false;
        answerNextModal<QMessageBox>([&](QMessageBox *box) {
            answered = true;
            QVERIFY(box->isEnabled());
            QVERIFY(box->windowFlags() & Qt::WindowStaysOnTopHint);
            QCOMPARE(box->windowHandle()->transientParent(), concerned->windowHandle());
            QCOMPARE(box->text(), QStringLiteral("无法保存"));
            box->accept();
        });
        showMessageInFront(QMessageBox::Critical, p.control(WindowId(window), u"编辑框1"), QString(),
                           QStringLiteral("无法保存"));
        QVERIFY(answered);
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
