/*
 * Tests ZRMXAppHelpers. It covers ratio-to-percent conversion with clamping and NaN handling, the
 * check-state and output-type mappings, and settings that round-trip through the program's own
 * QSettings store. It also covers handing tasks to the main dispatch queue, the GUI thread or a
 * given QThread. The threaded tests share one QCoreApplication that Application() creates on first
 * use, and they turn its event loop with RunLoopUntil. The start-up and shutdown cases run in a
 * peer process, because they need an application that does not exist yet or whose loop has already
 * ended.
 */
#include "ZRMXAppHelpers.h"

#include "ZonDispatchQueue.h"
#include "support/PeerProcess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

namespace
{

// One application object for the whole test program, never destroyed.
QCoreApplication* Application()
{
    // The application keeps references to argc and argv for its whole life, so these are static
    // and outlive it.
    static int argc = 1;
    static char name[] = "core-tests";
    static char* argv[] = {name, nullptr};
    // An application created elsewhere is reused, since a process can hold only one.
    static QCoreApplication* application =
        QCoreApplication::instance() != nullptr ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return application;
}

// Runs the GUI thread's event loop until done() is true, at most a generous
// time (the machine may be loaded); false when it timed out.
template <class Done>
bool RunLoopUntil(Done done)
{
    QEventLoop loop;
    QTimer poll;
    // done() is polled every millisecond because no signal reports the state it checks.
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    bool timedOut = false;
    // The guard timer uses the loop as its context, so it cannot fire after this function's loop
    // is destroyed.
    QTimer::singleShot(30000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    poll.start();
    // If the condition already holds, the loop is never entered.
    if (!done())
        loop.exec();
    // Only a timeout gives false; a loop ended by done() gives true.
    return !timedOut;
}

class AppHelpersThreads : public ::testing::Test
{
protected:
    // Every fixture test starts with the shared application in place, and the GUI-thread checks
    // compare against that application's thread.
    void SetUp() override { ASSERT_NE(nullptr, Application()); }
};

} // namespace

TEST(ZRMXAppHelpersPercent, RatioToPercent)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Traced through the table: 0.005 rounds to 1 and 0.004 to 0. Unsigned values clamp to 0..100
    // and signed values to -100..100. NaN gives the low end of the range (0 unsigned, -100
    // signed), and each infinity gives its matching end.
    const struct
    {
        double ratio;
        bool isSigned;
        int percent;
    } cases[] = {
        {0.005, false, 1},  {0.004, false, 0},   {1.2, false, 100},  {-0.3, false, 0},    {-0.3, true, -30},
        {-1.7, true, -100}, {0.5, false, 50},    {-0.005, true, -1}, {1.0, true, 100},    {nan, false, 0},
        {nan, true, -100},  {inf, false, 100},   {-inf, true, -100}, {1e300, false, 100}, {-1e300, true, -100},
    };
    // The streamed ratio and flag identify which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(c.percent, ZRMXAppHelpers::ratioToPercent(c.ratio, c.isSigned)) << c.ratio << " " << c.isSigned;
}

TEST(ZRMXAppHelpersPercent, PercentToRatioAndClamping)
{
    // Percents are clamped before dividing: 150 becomes 100 and then 1.0, and an unsigned -20
    // becomes 0.
    EXPECT_DOUBLE_EQ(1.0, ZRMXAppHelpers::percentToRatio(150, false));
    EXPECT_DOUBLE_EQ(0.0, ZRMXAppHelpers::percentToRatio(-20, false));
    EXPECT_DOUBLE_EQ(-0.2, ZRMXAppHelpers::percentToRatio(-20, true));
    EXPECT_DOUBLE_EQ(-1.0, ZRMXAppHelpers::percentToRatio(-150, true));
    EXPECT_DOUBLE_EQ(0.37, ZRMXAppHelpers::percentToRatio(37, false));

    // The same ranges apply to ratios (-1..1 or 0..1) and to percents (-100..100 or 0..100).
    EXPECT_DOUBLE_EQ(1.0, ZRMXAppHelpers::clampRatio(1.5, true));
    EXPECT_DOUBLE_EQ(0.0, ZRMXAppHelpers::clampRatio(-0.5, false));
    EXPECT_DOUBLE_EQ(-0.5, ZRMXAppHelpers::clampRatio(-0.5, true));
    EXPECT_DOUBLE_EQ(-1.0, ZRMXAppHelpers::clampRatio(-3.0, true));
    EXPECT_EQ(100, ZRMXAppHelpers::clampPercent(101, false));
    EXPECT_EQ(0, ZRMXAppHelpers::clampPercent(-1, false));
    EXPECT_EQ(-100, ZRMXAppHelpers::clampPercent(-101, true));
    EXPECT_EQ(-40, ZRMXAppHelpers::clampPercent(-40, true));
}

TEST(ZRMXAppHelpersPercent, SamePercent)
{
    // Two ratios count as the same when they round to one percent after clamping. 0.504 and 0.496
    // both give 50, 1.3 clamps to 100 like 1.0, -0.2 clamps to 0, and NaN reads as 0. 0.505 gives
    // 51 against 50.
    EXPECT_TRUE(ZRMXAppHelpers::isSamePercent(0.504, 0.496));
    EXPECT_TRUE(ZRMXAppHelpers::isSamePercent(1.3, 1.0));
    EXPECT_TRUE(ZRMXAppHelpers::isSamePercent(-0.2, 0.0));
    EXPECT_FALSE(ZRMXAppHelpers::isSamePercent(0.505, 0.5));
    EXPECT_TRUE(ZRMXAppHelpers::isSamePercent(std::numeric_limits<double>::quiet_NaN(), 0.0));
}

TEST(ZRMXAppHelpersMappings, CheckStatesAndOutputTypes)
{
    EXPECT_EQ(Qt::Checked, ZRMXAppHelpers::checkStateFromBool(true));
    EXPECT_EQ(Qt::Unchecked, ZRMXAppHelpers::checkStateFromBool(false));
    EXPECT_TRUE(ZRMXAppHelpers::boolFromCheckState(Qt::Checked));
    // Only Qt::Checked reads as true; a partial check counts as false.
    EXPECT_FALSE(ZRMXAppHelpers::boolFromCheckState(Qt::PartiallyChecked));
    EXPECT_FALSE(ZRMXAppHelpers::boolFromCheckState(Qt::Unchecked));
    // Each pair is a mixer type and the output type expected for it: 1 and 2 map to themselves,
    // and everything else, negatives included, maps to 0.
    const int types[][2] = {{1, 1}, {2, 2}, {0, 0}, {3, 0}, {-1, 0}};
    for (const auto& t : types)
        EXPECT_EQ(t[1], ZRMXAppHelpers::outputTypeFromMixerType(t[0])) << t[0];
}

TEST(ZRMXAppHelpersSettings, ValuesRoundTripAndMissingOnesReadAsDefaults)
{
    // The same store as the program's: settings objects of one process share
    // what they hold.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral(MIXORA_COMPANY_NAME),
                    QStringLiteral("Mixora"));
    // The keys are removed first, so the defaults show up whatever an earlier run left behind.
    for (const char* key : {"testMode", "lastSelectedFirmwarePath", "mainWindowGeometry", "mainWindowState"})
        store.remove(QString::fromLatin1(key));
    EXPECT_FALSE(ZRMXAppHelpers::isTestMode());
    EXPECT_TRUE(ZRMXAppHelpers::lastSelectedFirmwarePath().isEmpty());
    EXPECT_TRUE(ZRMXAppHelpers::mainWindowGeometry().isEmpty());
    EXPECT_TRUE(ZRMXAppHelpers::mainWindowState().isEmpty());

    ZRMXAppHelpers::setTestMode(true);
    ZRMXAppHelpers::setLastSelectedFirmwarePath(QStringLiteral("/firmware/tessel_3_firmware.dfu"));
    // The explicit length of 11 keeps the embedded zero byte, so the round trip is tested on
    // binary data and not only on text.
    ZRMXAppHelpers::setMainWindowGeometry(QByteArray("\x01\x02\x00geometry", 11));
    ZRMXAppHelpers::setMainWindowState(QByteArray("state"));
    EXPECT_TRUE(ZRMXAppHelpers::isTestMode());
    EXPECT_EQ(QStringLiteral("/firmware/tessel_3_firmware.dfu"), ZRMXAppHelpers::lastSelectedFirmwarePath());
    EXPECT_EQ(QByteArray("\x01\x02\x00geometry", 11), ZRMXAppHelpers::mainWindowGeometry());
    EXPECT_EQ(QByteArray("state"), ZRMXAppHelpers::mainWindowState());

    // A stored text that is not a boolean reads as false.
    store.setValue(QStringLiteral("testMode"), QStringLiteral("maybe"));
    EXPECT_FALSE(ZRMXAppHelpers::isTestMode());
    // The keys are removed again so the test leaves no values in the user's real store.
    for (const char* key : {"testMode", "lastSelectedFirmwarePath", "mainWindowGeometry", "mainWindowState"})
        store.remove(QString::fromLatin1(key));
}

TEST(ZRMXAppHelpersQueue, TheMainQueueRunsTasksInOrderOnItsWorker)
{
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> done{0};
    std::thread::id worker;
    // Each task captures the same vector and mutex and writes under the lock, because the tasks
    // run on another thread.
    for (int i = 0; i < 5; ++i)
        ZRMXAppHelpers::mainDispatchQueue().Dispatch([&, i] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
            worker = std::this_thread::get_id();
            ++done;
        });
    // Waits about 30 seconds at most in 1 ms steps; on timeout the checks below fail instead of
    // hanging.
    for (int i = 0; i < 30000 && done < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), order);
    // The tasks ran off the test thread, and repeated calls return the same queue object.
    EXPECT_NE(std::this_thread::get_id(), worker);
    EXPECT_EQ(&ZRMXAppHelpers::mainDispatchQueue(), &ZRMXAppHelpers::mainDispatchQueue());
}

TEST_F(AppHelpersThreads, ATaskFromAnotherThreadRunsOnTheGuiThread)
{
    std::atomic<bool> ran{false};
    std::atomic<bool> onGui{false};
    // The task is posted from a plain std::thread and must still arrive on the GUI thread.
    std::thread engine([&] {
        ZRMXAppHelpers::runOnMainThread([&] {
            onGui = QThread::currentThread() == Application()->thread();
            ran = true;
        });
    });
    // The engine thread is joined before the GUI loop runs, which shows that posting returns
    // without waiting for the task to run.
    engine.join();
    ASSERT_TRUE(RunLoopUntil([&] { return ran.load(); }));
    EXPECT_TRUE(onGui);
}

TEST_F(AppHelpersThreads, ATaskFromTheGuiThreadRunsAtTheNextLoopTurnInOrder)
{
    std::vector<int> order;
    for (int i = 0; i < 4; ++i)
        ZRMXAppHelpers::runOnMainThread([&order, i] { order.push_back(i); });
    // A task posted from the GUI thread is not run inline; nothing runs until the loop turns.
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(RunLoopUntil([&] { return order.size() == 4; }));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), order);
}

TEST_F(AppHelpersThreads, ATaskForAWorkerThreadRunsThereAndItsTimerGoes)
{
    QThread worker;
    worker.start();
    std::atomic<QThread*> ranOn{nullptr};
    // ranOn is atomic because the worker writes it and this thread reads it.
    ZRMXAppHelpers::runOnThread(&worker, [&] { ranOn = QThread::currentThread(); });
    ASSERT_TRUE(RunLoopUntil([&] { return ranOn.load() != nullptr; }));
    EXPECT_EQ(&worker, ranOn.load());
    // The worker's loop is stopped and joined before the QThread object is destroyed.
    worker.quit();
    worker.wait();
}

TEST(ZRMXAppHelpersStartUp, TasksBeforeTheApplicationExistsRunOnceItDoes)
{
    // A separate process starts with no application, so tasks can be queued before one exists. The
    // offscreen platform lets the peer start Qt's GUI platform without a display.
    mixora::test::PeerProcess peer(MIXORA_TEST_PEER, {"pending"}, {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(peer.Started());
    EXPECT_EQ("ran=1 gui=1", peer.ReadLine());
    EXPECT_EQ(0, peer.Wait());
}

TEST(ZRMXAppHelpersStartUp, TasksAfterTheEventLoopEndedNeverRun)
{
    // The expected line says that a task queued after the peer's event loop ended did not run.
    mixora::test::PeerProcess peer(MIXORA_TEST_PEER, {"late"});
    ASSERT_TRUE(peer.Started());
    EXPECT_EQ("ran=0", peer.ReadLine());
    EXPECT_EQ(0, peer.Wait());
}
