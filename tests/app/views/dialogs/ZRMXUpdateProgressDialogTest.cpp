// The firmware progress dialog's wait for the user: it ends on every way the
// user or the program ends the dialog, and while it waits the process sleeps
// and timers keep their time.

#ifndef QTEST_QPA_MOUSE_HANDLING
#define QTEST_QPA_MOUSE_HANDLING
#endif
#include <QTest>

#include "ZRMXUpdateProgressDialog.h"

#include "support/EventWait.h"
#include "support/GuiApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;
using mixora::apptest::RunUntil;

// The CPU time of the whole process (all its threads), in seconds.
double ProcessCpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

class ProgressDialogWait : public ::testing::Test
{
protected:
    ProgressDialogWait()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        dialog = new ZRMXUpdateProgressDialog(QStringLiteral("Firmware Update"), window.get());
    }
    ~ProgressDialogWait() override { delete dialog.data(); }

    // Waits with a generous watchdog: a wait that never ends fails the test
    // instead of hanging it. True when the wait ended by itself.
    bool WaitEnds()
    {
        bool watchdog = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout,
                         [&]
                         {
                             watchdog = true;
                             if (dialog)
                                 dialog->cancel();
                         });
        guard.start(20000);
        dialog->waitUntilCanceled();
        return !watchdog;
    }

    // Runs the step from the waiting loop, once it runs.
    void Soon(std::function<void()> step, int ms = 20) { QTimer::singleShot(ms, window.get(), std::move(step)); }

    GuiApplicationFirst application;
    std::unique_ptr<QWidget> window;
    QPointer<ZRMXUpdateProgressDialog> dialog;
};

} // namespace

TEST_F(ProgressDialogWait, ReturnsAtOnceWhenAlreadyCancelled)
{
    dialog->start();
    dialog->setState(QStringLiteral("Done"), -1, -1, QStringLiteral("OK"));
    QTest::mouseClick(dialog->button(), Qt::LeftButton);
    ASSERT_FALSE(dialog.isNull());
    ASSERT_TRUE(dialog->wasCanceled());
    // Nothing is going to end the wait but the flag.
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(WaitEnds());
    EXPECT_LT(clock.elapsed(), 10000);
    // And again: the flag stays.
    EXPECT_TRUE(WaitEnds());
}

TEST_F(ProgressDialogWait, EndsOnTheButtonOnClosingAndOnDestruction)
{
    const struct
    {
        const char* how;
        std::function<void(ZRMXUpdateProgressDialog*)> end;
        bool deletesItself; // closed, the dialog goes (a deferred delete)
    } cases[] = {
        {"the user clicks OK", [](ZRMXUpdateProgressDialog* d) { QTest::mouseClick(d->button(), Qt::LeftButton); },
         false},
        {"the user presses Return", [](ZRMXUpdateProgressDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, false},
        {"the dialog is closed", [](ZRMXUpdateProgressDialog* d) { d->close(); }, true},
        {"the dialog is deleted", [](ZRMXUpdateProgressDialog* d) { delete d; }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        if (!dialog)
            dialog = new ZRMXUpdateProgressDialog(QStringLiteral("Firmware Update"), window.get());
        dialog->start();
        dialog->setState(QStringLiteral("The update has finished."), -1, -1, QStringLiteral("OK"));
        ZRMXUpdateProgressDialog* shown = dialog;
        Soon([&, shown] { c.end(shown); });
        EXPECT_TRUE(WaitEnds());
        if (c.deletesItself)
        {
            EXPECT_TRUE(RunUntil(
                [&]
                {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    return dialog.isNull();
                }));
        }
        else
        {
            // The button hides it; its owner deletes it after the wait.
            ASSERT_FALSE(dialog.isNull());
            EXPECT_TRUE(dialog->wasCanceled());
            EXPECT_FALSE(dialog->isVisible());
            delete dialog.data();
        }
    }
}

TEST_F(ProgressDialogWait, WhileItWaitsTheProcessSleepsAndTimersKeepTime)
{
    dialog->start();
    dialog->setState(QStringLiteral("The update has finished."), -1, -1, QStringLiteral("OK"));

    // A 16 ms timer (a level-meter refresh) ticks during one second of
    // waiting, then the dialog is closed.
    int ticks = 0;
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout,
                     [&]
                     {
                         if (ticks > 0)
                             longestGap = std::max(longestGap, sinceTick.elapsed());
                         sinceTick.restart();
                         ++ticks;
                     });
    QElapsedTimer clock;
    Soon(
        [&]
        {
            clock.start();
            sinceTick.start();
            probe.start(16);
            QTimer::singleShot(1000, window.get(), [&] { dialog->close(); });
        },
        0);
    const double cpuBefore = ProcessCpuSeconds();
    EXPECT_TRUE(WaitEnds());
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const qint64 waited = clock.elapsed();
    probe.stop();

    EXPECT_GE(waited, 900);
    // A loop that spins on processEvents burns a whole core (about 1 s of
    // CPU time here); an idle wait a few milliseconds.
    EXPECT_LT(cpu, 0.4) << "CPU seconds over " << waited << " ms of waiting";
    // About 62 ticks are due; a starved or late timer gets far fewer.
    EXPECT_GE(ticks, 30) << "in " << waited << " ms";
    EXPECT_LT(longestGap, 250);
}

TEST_F(ProgressDialogWait, AQuitOfTheApplicationEndsTheWait)
{
    bool returned = false;
    QTimer::singleShot(0, window.get(),
                       [&]
                       {
                           dialog->start();
                           dialog->setState(QStringLiteral("The update has finished."), -1, -1, QStringLiteral("OK"));
                           QTimer::singleShot(30, QCoreApplication::instance(), &QCoreApplication::quit);
                           dialog->waitUntilCanceled();
                           returned = true;
                       });
    // Ends the main loop in any case (and is gone with the test).
    QObject fallback;
    QTimer::singleShot(20000, &fallback, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(0, QCoreApplication::exec());
    EXPECT_TRUE(returned);
    EXPECT_FALSE(dialog.isNull());
}
