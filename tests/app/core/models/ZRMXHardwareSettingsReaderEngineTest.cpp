// mixora: no-unity-build (replaces the C library's allocator for the whole program)
#include "ZRAVObject.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXMicHardwareSettings.h"
#include "ZRMXMicrophoneInterface.h"
#include "ZRMXTervaneMicHardwareSettingsReader.h"

#include "support/MicrophoneEngineFixture.h"

#include "../../../support/ThreadEventCounts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <thread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Keys = std::vector<std::string>;

const Keys kAllKeys = {
    "Microphone Gain",        "Microphone Output Volume", "Microphone DirectMonitor Volume",
    "Microphone Polarization", "Microphone LowCut",        "Microphone ClipGuard",
    "Microphone Mute",
};

struct Notification
{
    std::string hardwareId;
    ZRMXMicHardwareSettings values;
    Keys keys;
};

class Recorder final : public ZRMXTervaneMicHardwareSettingsObserver
{
public:
    void hardwareSettingsChanged(const std::string& hardwareId, const ZRMXMicHardwareSettings& values,
                                 const std::vector<std::string>& changedKeys) override
    {
        heard.push_back({hardwareId, values, changedKeys});
        if (onHeard)
            onHeard();
    }
    std::vector<Notification> Take()
    {
        std::vector<Notification> taken;
        taken.swap(heard);
        return taken;
    }

    std::vector<Notification> heard;
    std::function<void()> onHeard;
};

// The real engine with a first-model microphone; the reader polls it
// directly or through its timer.
class ZRMXHardwareReaderOnEngine : public mixora::test::MicrophoneEngineFixture
{
protected:
    static void SetUpTestSuite() { StartEngine(110); }
    static void TearDownTestSuite() { StopEngine(); }

    static std::string HardwareId()
    {
        const auto microphone = ZRMXEngineHelpers::mainMicrophoneObject();
        auto* interface = dynamic_cast<ZRMXMicrophoneInterface*>(microphone.get());
        return interface != nullptr ? interface->GetHardwareId() : std::string();
    }

    // Runs the event loop until the recorder has heard something (generous
    // limit for a loaded machine).
    static bool WaitForNotification(const Recorder& recorder)
    {
        QElapsedTimer clock;
        clock.start();
        while (recorder.heard.empty() && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return !recorder.heard.empty();
    }

    static bool PollPending(const ZRMXTervaneMicHardwareSettingsReader& reader)
    {
        return reader.pollTimer() != nullptr && reader.pollTimer()->isActive();
    }

    std::shared_ptr<Recorder> mRecorder = std::make_shared<Recorder>();
};

TEST_F(ZRMXHardwareReaderOnEngine, FirstPollReportsEverythingThenOnlyWhatChangedOnTheDevice)
{
    ZRMXTervaneMicHardwareSettingsReader reader;
    reader.addObserver(mRecorder);

    reader.poll();
    auto heard = mRecorder->Take();
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(kAllKeys, heard[0].keys);
    ASSERT_FALSE(HardwareId().empty());
    EXPECT_EQ(HardwareId(), heard[0].hardwareId);
    const auto microphone = ZRMXEngineHelpers::mainMicrophoneObject();
    ASSERT_TRUE(microphone);
    EXPECT_EQ(microphone->GetDoubleProperty("Microphone Gain"), heard[0].values.gain);
    EXPECT_EQ(microphone->GetDoubleProperty("Microphone Output Volume"), heard[0].values.outputVolume);
    EXPECT_EQ(microphone->GetBoolProperty("Microphone LowCut"), heard[0].values.lowCut);

    // Nothing changed: nothing reported.
    reader.poll();
    EXPECT_TRUE(mRecorder->Take().empty());

    // The gain turned on the microphone itself (bytes 0-1: ratio x 10240).
    std::vector<uint8_t> block = DeviceBlock();
    ASSERT_EQ(14u, block.size());
    const uint8_t high = block[1] == 0x0C ? 0x10 : 0x0C;
    block[0] = 0x00;
    block[1] = high;
    ASSERT_TRUE(SetDeviceBlock(block));
    reader.poll();
    heard = mRecorder->Take();
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(Keys{"Microphone Gain"}, heard[0].keys);
    EXPECT_NEAR(high * 256.0 / 10240.0, heard[0].values.gain, 1e-6);

    // Several values at once come in table order.
    block[4] = block[4] != 0 ? 0 : 1; // mute
    block[6] = block[6] != 0 ? 0 : 1; // low cut
    ASSERT_TRUE(SetDeviceBlock(block));
    reader.poll();
    heard = mRecorder->Take();
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ((Keys{"Microphone LowCut", "Microphone Mute"}), heard[0].keys);
    EXPECT_EQ(block[4] != 0, heard[0].values.mute);
    EXPECT_EQ(block[6] != 0, heard[0].values.lowCut);

    // A reset snapshot reports every key again.
    reader.resetSnapshot();
    reader.poll();
    heard = mRecorder->Take();
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(kAllKeys, heard[0].keys);
}

TEST_F(ZRMXHardwareReaderOnEngine, UnpluggedMicrophoneIsDroppedSilentlyAndReportedInFullWhenBack)
{
    ZRMXTervaneMicHardwareSettingsReader reader;
    reader.addObserver(mRecorder);
    reader.poll();
    ASSERT_EQ(1u, mRecorder->Take().size());

    Unplug();
    ASSERT_FALSE(engine()->IsMicrophoneConnected());
    reader.poll();
    reader.poll();
    EXPECT_TRUE(mRecorder->Take().empty());

    Plug();
    ASSERT_TRUE(engine()->IsMicrophoneConnected());
    reader.poll();
    const auto heard = mRecorder->Take();
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(kAllKeys, heard[0].keys);
    EXPECT_EQ(HardwareId(), heard[0].hardwareId);
    reader.poll();
    EXPECT_TRUE(mRecorder->Take().empty());
}

TEST_F(ZRMXHardwareReaderOnEngine, EachLiveObserverHearsOnceInTheOrderAdded)
{
    ZRMXTervaneMicHardwareSettingsReader reader;
    std::vector<int> order;
    auto first = std::make_shared<Recorder>();
    auto gone = std::make_shared<Recorder>();
    auto removed = std::make_shared<Recorder>();
    first->onHeard = [&] { order.push_back(1); };
    mRecorder->onHeard = [&] { order.push_back(2); };
    reader.addObserver(first);
    reader.addObserver(gone);
    reader.addObserver(mRecorder);
    reader.addObserver(first);
    reader.addObserver(removed);
    reader.removeObserver(removed);
    std::weak_ptr<Recorder> expired;
    {
        auto shortLived = std::make_shared<Recorder>();
        expired = shortLived;
    }
    reader.addObserver(expired);
    gone.reset();

    reader.poll();
    EXPECT_EQ((std::vector<int>{1, 2}), order);
    EXPECT_EQ(1u, first->heard.size());
    EXPECT_EQ(1u, mRecorder->heard.size());
    EXPECT_TRUE(removed->heard.empty());

    // Removing one leaves the others in their order.
    reader.removeObserver(first);
    reader.resetSnapshot();
    order.clear();
    reader.poll();
    EXPECT_EQ(std::vector<int>{2}, order);
}

// Channel strips come and go (every rebuild of the mixer view makes the
// microphone's channel anew, and registers it): an observer that went is let
// go of when another is added, so that the reader holds no more than the
// live ones (each weak pointer would keep its observer's storage). The live
// ones still hear every change, in the order they were added.
TEST_F(ZRMXHardwareReaderOnEngine, ObserversThatWentAreLetGoOfWhenAnotherIsAdded)
{
    ZRMXTervaneMicHardwareSettingsReader reader;
    reader.addObserver(mRecorder);
    for (int rebuild = 0; rebuild < 20; ++rebuild)
    {
        const auto channel = std::make_shared<Recorder>();
        reader.addObserver(channel);
    }
    const auto last = std::make_shared<Recorder>();
    std::vector<int> order;
    mRecorder->onHeard = [&] { order.push_back(1); };
    last->onHeard = [&] { order.push_back(2); };
    reader.addObserver(last);
    EXPECT_EQ(2u, reader.observerCount());

    reader.poll();
    EXPECT_EQ((std::vector<int>{1, 2}), order);
}

// Once the reader has seen the microphone, a poll that finds nothing changed
// takes nothing from the heap (every allocation of this test program is
// counted per thread); a change made on the device after such polls is
// reported with its key alone.
TEST_F(ZRMXHardwareReaderOnEngine, APollThatFindsNothingChangedTakesNothingFromTheHeap)
{
    if (thread_events::kSanitized)
        GTEST_SKIP() << "sanitizer runtimes allocate on their own";
    using thread_events::HeapAllocationEvents;
    using thread_events::PerThreadCounts;
    ZRMXTervaneMicHardwareSettingsReader reader;
    reader.addObserver(mRecorder);
    reader.poll();
    ASSERT_EQ(1u, mRecorder->Take().size());
    reader.poll();

    constexpr int kPolls = 50;
    const int64_t before = PerThreadCounts<HeapAllocationEvents>::OfThisThread();
    for (int i = 0; i < kPolls; ++i)
        reader.poll();
    EXPECT_EQ(0, PerThreadCounts<HeapAllocationEvents>::OfThisThread() - before)
        << "heap allocations in " << kPolls << " polls";
    EXPECT_TRUE(mRecorder->heard.empty());

    std::vector<uint8_t> block = DeviceBlock();
    ASSERT_EQ(14u, block.size());
    block[5] = block[5] != 0 ? 0 : 1; // clip guard
    ASSERT_TRUE(SetDeviceBlock(block));
    reader.poll();
    const auto heard = mRecorder->Take();
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(Keys{"Microphone ClipGuard"}, heard[0].keys);
    EXPECT_EQ(block[5] != 0, heard[0].values.clipGuard);
    EXPECT_EQ(HardwareId(), heard[0].hardwareId);
}

// The next poll is armed only when the previous one has finished, with the
// interval current at that moment; a poll asked for inside a poll does not
// run.
TEST_F(ZRMXHardwareReaderOnEngine, TimerPollsOneAtATimeAndTakesANewIntervalFromTheNextStart)
{
    ZRMXTervaneMicHardwareSettingsReader reader;
    int depth = 0;
    int deepest = 0;
    bool armedDuringPoll = true;
    mRecorder->onHeard = [&]
    {
        if (mRecorder->heard.size() > 1)
            return;
        ++depth;
        deepest = std::max(deepest, depth);
        armedDuringPoll = PollPending(reader);
        reader.resetSnapshot();
        reader.poll();
        --depth;
    };
    reader.addObserver(mRecorder);

    reader.startReader(1.0f);
    ASSERT_TRUE(PollPending(reader));
    const QTimer* timer = reader.pollTimer();
    EXPECT_EQ(1000, timer->interval());
    EXPECT_TRUE(timer->isSingleShot());
    // The pending poll is not restarted: its remaining time keeps running
    // down while the thread sleeps (the sleep is the least time that passes).
    const int remaining = timer->remainingTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    reader.startReader(0.2f);
    EXPECT_EQ(timer, reader.pollTimer());
    EXPECT_EQ(1000, timer->interval());
    EXPECT_LE(timer->remainingTime(), remaining - 200);

    ASSERT_TRUE(WaitForNotification(*mRecorder));
    EXPECT_EQ(kAllKeys, mRecorder->heard.front().keys);
    EXPECT_EQ(1, deepest);
    EXPECT_FALSE(armedDuringPoll);
    EXPECT_TRUE(PollPending(reader));
    EXPECT_EQ(200, reader.pollTimer()->interval());

    reader.stopReader();
    EXPECT_FALSE(reader.isRunning());
    EXPECT_EQ(nullptr, reader.pollTimer());
}

TEST_F(ZRMXHardwareReaderOnEngine, IntervalsThatAreNotPositiveStartNoTimer)
{
    for (const float seconds : {0.0f, -0.2f, -1.0f})
    {
        ZRMXTervaneMicHardwareSettingsReader reader;
        reader.addObserver(mRecorder);
        reader.startReader(seconds);
        EXPECT_FALSE(reader.isRunning()) << seconds;
        EXPECT_EQ(nullptr, reader.pollTimer()) << seconds;
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(mRecorder->heard.empty());
}

// An observer that stops the reader from inside the timer's own poll: the
// timer goes away once its timeout has returned, and no poll follows.
TEST_F(ZRMXHardwareReaderOnEngine, StoppedFromInsideItsOwnPollTheReaderPollsNoMore)
{
    ZRMXTervaneMicHardwareSettingsReader reader;
    mRecorder->onHeard = [&] { reader.stopReader(); };
    reader.addObserver(mRecorder);
    reader.startReader(0.05f);
    ASSERT_TRUE(WaitForNotification(*mRecorder));
    EXPECT_FALSE(reader.isRunning());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(1u, mRecorder->heard.size());

    // Started again, it reports everything (the stop emptied the snapshot).
    mRecorder->onHeard = nullptr;
    mRecorder->heard.clear();
    reader.startReader(0.05f);
    ASSERT_TRUE(WaitForNotification(*mRecorder));
    EXPECT_EQ(kAllKeys, mRecorder->heard.front().keys);
}

} // namespace

// Every allocation of the process is counted for its thread.
#include "../../../support/ThreadEventHooks.h"
