// Pins: modes, delivery through input and output pins, receivers,
// statistics with their dump and reset commands, mode changes and delays.

#include <gtest/gtest.h>

#include "ZRAVConstants.h"
#include "ZRAVQueueInterface.h"
#include "ZRAVQueueStatistics.h"
#include "ZRAVUnitInputPin.h"
#include "ZRAVUnitOutputPin.h"
#include "ZonLog.h"
#include "support/FrameworkLogCapture.h"
#include "support/TestUnits.h"

namespace
{
// An initialised unit whose pins are in the given modes.
std::shared_ptr<TestUnit> UnitWithPins(const std::string& name, int32_t inputs, int32_t outputs, ZRAVPinMode inputMode,
                                       ZRAVPinMode outputMode)
{
    // The pins are set up by InitPins alone, and the unit is then only marked initialised without
    // running its own Init, so each test controls the pin modes directly.
    auto unit = std::make_shared<TestUnit>(name, inputs, outputs);
    EXPECT_EQ(unit->InitPins(inputMode, outputMode), ZRAVResult::Ok);
    unit->SetInitialized(true);
    return unit;
}

TEST(ZRAVUnitPinTest, ModeNoneRefusesBuffersAndCountsNothing)
{
    // In None mode the input pin exists but has no queue.
    auto unit = UnitWithPins("None", 1, 0, ZRAVPinMode::None, ZRAVPinMode::None);
    auto pin = unit->GetInputPin(0);
    ASSERT_TRUE(pin);
    EXPECT_FALSE(pin->GetQueue());
    // Refused buffers are not counted: frames stay 0 and received stays false.
    EXPECT_EQ(pin->AddBuffer(TestBuffer(0)), ZRAVResult::ErrInvalidState);
    EXPECT_EQ(pin->GetStatistics().frames, 0);
    EXPECT_FALSE(pin->GetStatistics().received);
    ZRAVQueueStatistics statistics;
    // Pin statistics need a queue. Without one the answer is ErrInvalidState, unlike the ErrNoData
    // an empty Pull pin gives.
    EXPECT_EQ(pin->GetPinStatistics(&statistics), ZRAVResult::ErrInvalidState);
    unit->Deinit();
}

TEST(ZRAVUnitPinTest, PassthroughInputPinDeliversOnThePushingThread)
{
    auto unit = UnitWithPins("Pass", 1, 0, ZRAVPinMode::Passthrough, ZRAVPinMode::None);
    auto buffer = TestBuffer(0);
    EXPECT_EQ(unit->PushBuffer(0, buffer), ZRAVResult::Ok);
    const auto seen = unit->received.Get();
    ASSERT_EQ(seen.size(), 1u);
    // Passthrough calls the unit on the pushing thread, so the record is there as soon as
    // PushBuffer returns.
    EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
    EXPECT_EQ(seen[0].pinNumber, 0);
    unit->Deinit();
}

TEST(ZRAVUnitPinTest, PassthroughOutputPinVisitsEveryReceiverAndReturnsTheLastFailure)
{
    // Three receivers of different kinds share the sender's output pin 0: an input pin that
    // succeeds, one that fails, and a plain receiver.
    auto sender = UnitWithPins("Sender", 0, 1, ZRAVPinMode::None, ZRAVPinMode::Passthrough);
    auto firstUnit = UnitWithPins("First", 1, 0, ZRAVPinMode::Passthrough, ZRAVPinMode::None);
    // The base unit does not process input: its pin answers ErrNotImplemented.
    auto failingUnit = std::make_shared<ZRAVUnit>("Failing", nullptr, 1, 0);
    ASSERT_EQ(failingUnit->InitPins(ZRAVPinMode::Passthrough, ZRAVPinMode::None), ZRAVResult::Ok);
    failingUnit->SetInitialized(true);
    auto third = std::make_shared<TestReceiver>("Third");

    // The failing pin is added between the other two, so the third receiver shows that delivery
    // goes on past a failure.
    ASSERT_EQ(sender->AddOutputPinReceiver(0, firstUnit->GetInputPin(0)), ZRAVResult::Ok);
    ASSERT_EQ(sender->AddOutputPinReceiver(0, failingUnit->GetInputPin(0)), ZRAVResult::Ok);
    ASSERT_EQ(sender->AddOutputPinReceiver(0, third), ZRAVResult::Ok);

    auto buffer = TestBuffer(1000);
    // The send still reports the failure, ErrNotImplemented, even though both other receivers got
    // the buffer.
    EXPECT_EQ(sender->SendBufferToOutputPin(0, buffer), ZRAVResult::ErrNotImplemented);
    EXPECT_EQ(firstUnit->received.Count(), 1u);
    EXPECT_EQ(third->received.Count(), 1u);
    // The plain receiver is told the sending unit, not the pin.
    EXPECT_EQ(third->lastSender.lock(), sender);
    // Input pins that receive count the buffer themselves.
    EXPECT_EQ(firstUnit->GetInputPin(0)->GetStatistics().frames, 1);
    EXPECT_EQ(failingUnit->GetInputPin(0)->GetStatistics().frames, 1);
    // The output pin reports the name of the first receiver added, which is formed from the unit
    // name, -In and the pin number.
    EXPECT_EQ(sender->GetOutputPinReceiverName(0), "First-In 0");

    sender->Deinit();
    firstUnit->Deinit();
    failingUnit->Deinit();
}

TEST(ZRAVUnitPinTest, RemovingAReceiverRemovesAllItsEntriesAndExpiredOnes)
{
    auto unit = UnitWithPins("Sender", 0, 1, ZRAVPinMode::None, ZRAVPinMode::Passthrough);
    auto pin = unit->GetOutputPin(0);
    auto kept = std::make_shared<TestReceiver>("Kept");
    auto twice = std::make_shared<TestReceiver>("Twice");
    auto gone = std::make_shared<TestReceiver>("Gone");
    // twice is added twice, and gone is released after being added, so the list holds an expired
    // entry.
    pin->AddReceiver(twice);
    pin->AddReceiver(gone);
    pin->AddReceiver(kept);
    pin->AddReceiver(twice);
    gone.reset();
    ASSERT_EQ(pin->GetReceivers().size(), 4u);
    // A receiver that is gone is skipped, not removed, by delivery.
    EXPECT_EQ(unit->SendBufferToOutputPin(0, TestBuffer(0)), ZRAVResult::Ok);
    // Delivery goes to each entry, so a receiver listed twice gets the buffer twice.
    EXPECT_EQ(twice->received.Count(), 2u);
    EXPECT_EQ(pin->GetReceivers().size(), 4u);

    // Removal drops both entries for twice and also the expired one, leaving only kept.
    EXPECT_EQ(pin->RemoveReceiver(twice), ZRAVResult::Ok);
    const auto left = pin->GetReceivers();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().lock(), kept);
    unit->Deinit();
}

TEST(ZRAVUnitPinTest, StatisticsCountGapsAndLostTime)
{
    // Each case pushes 20 ms buffers at the given stamps and states the expected gap count and
    // lost time in microseconds.
    struct Case
    {
        std::vector<int64_t> stamps;
        int64_t gaps;
        int64_t lostUs;
    };
    // The next expected stamp is the last stamp plus its duration, and lost adds expected minus
    // actual. Row 1: 60000 arrives where 40000 was due, so one gap and -20000. Row 2: 20001, then
    // 40000 against 40001, both within 1 µs. Row 3: 20002 against 20000, a gap and -2. Row 4:
    // 20000 arrives where 60000 was due, so +40000.
    const Case cases[] = {
        {{0, 20000, 60000}, 1, -20000},
        // 1 µs off the expected time is no gap.
        {{0, 20001, 40000}, 0, 0},
        {{0, 20002}, 1, -2},
        {{40000, 20000}, 1, 40000},
    };
    for (const Case& c : cases)
    {
        auto unit = UnitWithPins("Stats", 1, 0, ZRAVPinMode::Pull, ZRAVPinMode::None);
        auto pin = unit->GetInputPin(0);
        for (int64_t stamp : c.stamps)
            ASSERT_EQ(pin->AddBuffer(TestBuffer(stamp, 20000)), ZRAVResult::Ok);
        const ZRAVUnitPinStatistics statistics = pin->GetStatistics();
        EXPECT_EQ(statistics.frames, static_cast<int64_t>(c.stamps.size()));
        // Each test buffer counts 960 × 8 = 7680 bytes.
        EXPECT_EQ(statistics.bytes, static_cast<int64_t>(c.stamps.size()) * 960 * 8);
        EXPECT_EQ(statistics.gaps, c.gaps) << c.stamps.back();
        EXPECT_EQ(statistics.lost.GetUSeconds(), c.lostUs) << c.stamps.back();
        // last holds the stamp of the newest buffer, even when stamps go backwards.
        EXPECT_EQ(statistics.last.GetUSeconds(), c.stamps.back());
        unit->Deinit();
    }
}

TEST(ZRAVUnitPinTest, BuffersWithoutDurationSetNoExpectedTime)
{
    auto unit = UnitWithPins("Stats", 1, 0, ZRAVPinMode::Pull, ZRAVPinMode::None);
    auto pin = unit->GetInputPin(0);
    auto buffer = TestBuffer(5000, 20000);
    // A zero duration leaves no expected time, so the 90000 stamp is not compared and counts no
    // gap. That buffer then sets the next expected time to 90000 + 20000 = 110000.
    buffer->SetDuration(ZRAVDuration(0));
    ASSERT_EQ(pin->AddBuffer(buffer), ZRAVResult::Ok);
    ASSERT_EQ(pin->AddBuffer(TestBuffer(90000, 20000)), ZRAVResult::Ok);
    EXPECT_EQ(pin->GetStatistics().gaps, 0);
    EXPECT_EQ(pin->GetStatistics().expectedNext.GetUSeconds(), 110000);
    unit->Deinit();
}

TEST(ZRAVUnitPinTest, DumpCommandPrintsUnitNameRulePinLinesAndOffsets)
{
    FrameworkLogCapture log;
    auto unit = UnitWithPins("Dumped", 2, 1, ZRAVPinMode::Pull, ZRAVPinMode::Pull);
    // In 0 gets stamps 0, 20000 and 60000, giving one gap and -20 ms lost. In 1 gets a single
    // buffer at 10000.
    for (int64_t stamp : {0, 20000, 60000})
        ASSERT_EQ(unit->PushBuffer(0, TestBuffer(stamp, 20000)), ZRAVResult::Ok);
    ASSERT_EQ(unit->PushBuffer(1, TestBuffer(10000, 20000)), ZRAVResult::Ok);

    log.Clear();
    // The dump writes exactly six lines, starting with the unit name, a rule of 95 dashes, one
    // line per pin that holds a time stamp, and an offset line.
    unit->ExecuteCommandProperty(kZRAVKeyCmdDumpPinStatistics);
    const auto texts = log.Texts();
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_NE(texts[0].find("Dumped"), std::string::npos);
    EXPECT_NE(texts[1].find(std::string(95, '-')), std::string::npos);
    // The bytes are 3 × 7680 = 23040, and the lost time prints in seconds with a sign.
    EXPECT_NE(texts[2].find("|  In  0 | Frames:        3 | Bytes:                23040 | Gaps:        1 | "
                            "Lost: -0.020 sec |"),
              std::string::npos)
        << texts[2];
    EXPECT_NE(texts[3].find("|  In  1 | Frames:        1 | Bytes:                 7680 | Gaps:        0 | "
                            "Lost: +0.000 sec |"),
              std::string::npos)
        << texts[3];
    // In 1's last stamp, 10000, against In 0's last stamp, 60000, gives the +0.050 sec offset.
    EXPECT_NE(texts[4].find("|  In  1 | Offset to In 0: +0.050 sec"), std::string::npos) << texts[4];
    // The output pin saw no time stamp: no line for it, no offsets.
    EXPECT_EQ(log.LinesWith({"| Out"}).size(), 0u);

    // The command acts only when set to true.
    log.Clear();
    // Setting the command key to false prints nothing.
    unit->SetBoolProperty(kZRAVKeyCmdDumpPinStatistics, false, true);
    EXPECT_EQ(log.Count(), 0u);
    unit->Deinit();
}

TEST(ZRAVUnitPinTest, ResetCommandClearsCountersAndTheDumpThenPrintsNoPinLine)
{
    FrameworkLogCapture log;
    auto unit = UnitWithPins("Reset", 1, 1, ZRAVPinMode::Pull, ZRAVPinMode::Pull);
    // The second input buffer arrives 30 ms after its expected time, and one buffer also leaves
    // the output pin, so both pins hold non-zero counters before the reset.
    ASSERT_EQ(unit->PushBuffer(0, TestBuffer(0, 20000)), ZRAVResult::Ok);
    ASSERT_EQ(unit->PushBuffer(0, TestBuffer(50000, 20000)), ZRAVResult::Ok);
    ASSERT_EQ(unit->SendBufferToOutputPin(0, TestBuffer(0, 20000)), ZRAVResult::Ok);

    unit->ExecuteCommandProperty(kZRAVKeyCmdResetPinStatistics);
    for (std::shared_ptr<ZRAVUnitPin> pin :
         {std::shared_ptr<ZRAVUnitPin>(unit->GetInputPin(0)), std::shared_ptr<ZRAVUnitPin>(unit->GetOutputPin(0))})
    {
        const ZRAVUnitPinStatistics statistics = pin->GetStatistics();
        EXPECT_EQ(statistics.frames, 0);
        EXPECT_EQ(statistics.bytes, 0);
        EXPECT_EQ(statistics.gaps, 0);
        // After the reset, lost reads -1 µs rather than 0, and both the received flag and the
        // time-stamp flag are cleared.
        EXPECT_EQ(statistics.lost.GetUSeconds(), -1);
        EXPECT_FALSE(statistics.received);
        EXPECT_FALSE(statistics.hasTimestamp);
    }
    // The queues were not touched.
    EXPECT_EQ(unit->GetInputPin(0)->GetQueue()->GetBufferCount(), 2);

    log.Clear();
    // With no pin holding a time stamp, the dump has no pin lines and no offset lines.
    unit->SetDumpPinStatistics(true);
    EXPECT_EQ(log.LinesWith({"Frames:"}).size(), 0u);
    EXPECT_EQ(log.LinesWith({"Offset"}).size(), 0u);
    unit->Deinit();
}

TEST(ZRAVUnitPinTest, PinStatisticsRecord)
{
    auto unit = UnitWithPins("Record", 1, 0, ZRAVPinMode::Pull, ZRAVPinMode::None);
    auto pin = unit->GetInputPin(0);
    ZRAVQueueStatistics statistics;
    // A Pull pin answers ErrNoData until its first buffer arrives, then Ok. A null destination
    // gets ErrNullPointer.
    EXPECT_EQ(pin->GetPinStatistics(&statistics), ZRAVResult::ErrNoData);
    ASSERT_EQ(pin->AddBuffer(TestBuffer(0)), ZRAVResult::Ok);
    EXPECT_EQ(pin->GetPinStatistics(&statistics), ZRAVResult::Ok);
    EXPECT_EQ(statistics.pinMode, static_cast<int32_t>(ZRAVPinMode::Pull));
    EXPECT_EQ(pin->GetPinStatistics(nullptr), ZRAVResult::ErrNullPointer);
    unit->Deinit();
}

TEST(ZRAVUnitPinTest, PullsWorkOnlyInPullModes)
{
    auto unit = UnitWithPins("Pulls", 1, 0, ZRAVPinMode::Passthrough, ZRAVPinMode::None);
    auto pin = unit->GetInputPin(0);
    std::shared_ptr<ZRAVMediaBuffer> out;
    std::shared_ptr<ZRAVAudioBuffer> audio;
    EXPECT_EQ(pin->PullBuffer(ZRAVTimestamp(-1), &out, true), ZRAVResult::ErrInvalidState);
    // Both audio pull forms, by sample count and by duration, are refused on a Passthrough pin in
    // the same way as PullBuffer.
    EXPECT_EQ(pin->PullAudioBuffer(ZRAVTimestamp(-1), &audio, int64_t(480)), ZRAVResult::ErrInvalidState);
    EXPECT_EQ(pin->PullAudioBuffer(ZRAVTimestamp(-1), &audio, ZRAVDuration(10000)), ZRAVResult::ErrInvalidState);
    unit->Deinit();

    auto puller = UnitWithPins("Pulls", 1, 0, ZRAVPinMode::Pull, ZRAVPinMode::None);
    auto buffer = TestBuffer(0);
    // In Pull mode a pushed buffer waits in the queue instead of reaching the unit.
    ASSERT_EQ(puller->PushBuffer(0, buffer), ZRAVResult::Ok);
    EXPECT_EQ(puller->received.Count(), 0u);
    EXPECT_EQ(puller->GetInputPin(0)->PullBuffer(ZRAVTimestamp(-1), &out, true), ZRAVResult::Ok);
    // The pull returns the very buffer object that was pushed.
    EXPECT_EQ(out, buffer);
    puller->Deinit();
}

TEST(ZRAVUnitPinTest, SetDelayWorksOnlyOnThreadedPins)
{
    FrameworkLogCapture log;
    auto unit = UnitWithPins("Delay", 1, 1, ZRAVPinMode::Threaded, ZRAVPinMode::Passthrough);
    // The input pin is Threaded, so the delay is accepted without a warning.
    unit->GetInputPin(0)->SetDelayMsec(50);
    EXPECT_EQ(log.LinesWith({"SetDelayMS works only"}).size(), 0u);
    unit->GetOutputPin(0)->SetDelayMsec(50);
    // On the Passthrough output pin the call only logs a warning. Mode 1 is Passthrough, as the
    // change line from 1 to 6 in the ring-buffer test also shows.
    const auto lines = log.LinesWith({"SetDelayMS works only for threaded push mode. Pin mode is: 1"});
    EXPECT_EQ(lines.size(), 1u);
    unit->Deinit();
}

TEST(ZRAVUnitPinTest, PinLinesAreOnTheUnitsChannel)
{
    FrameworkLogCapture log;
    auto unit = UnitWithPins("Channel", 0, 1, ZRAVPinMode::None, ZRAVPinMode::Passthrough);
    unit->GetOutputPin(0)->SetDelayMsec(50);
    // Pin warnings are written on the unit's log channel, which shows in the zon ZRAVUnit prefix.
    EXPECT_EQ(log.LinesWith({"zon ZRAVUnit ", "SetDelayMS works only"}).size(), 1u);
    // Switching the unit's channel switches the pins' lines with it.
    dbgcommand("ZRAVUnit WRN:0");
    log.Clear();
    unit->GetOutputPin(0)->SetDelayMsec(50);
    EXPECT_TRUE(log.LinesWith({"SetDelayMS works only"}).empty());
    // Warnings are switched back on because the channel setting outlives this test and would hide
    // lines that other tests look for.
    dbgcommand("ZRAVUnit WRN:1");
    unit->Deinit();
}

TEST(ZRAVUnitPinTest, ChangeToRingBufferStopsDeliveryAndServesPulls)
{
    FrameworkLogCapture log;
    auto unit = UnitWithPins("Ring", 0, 1, ZRAVPinMode::None, ZRAVPinMode::Passthrough);
    auto receiver = std::make_shared<TestReceiver>("Receiver");
    ASSERT_EQ(unit->AddOutputPinReceiver(0, receiver), ZRAVResult::Ok);
    auto pin = unit->GetOutputPin(0);

    // Switching a live Passthrough pin to PullRingBuffer logs the change together with both mode
    // numbers.
    EXPECT_EQ(pin->ChangePinType(ZRAVPinMode::PullRingBuffer), ZRAVResult::Ok);
    EXPECT_EQ(pin->GetPinMode(), ZRAVPinMode::PullRingBuffer);
    EXPECT_EQ(log.LinesWith({"#### <Ring-Out 0> changes pin type from 1 to 6"}).size(), 1u);
    // The three 10 ms buffers are stored in the ring, and none of them reaches the receiver.
    for (int64_t stamp : {0, 10000, 20000})
        ASSERT_EQ(unit->SendBufferToOutputPin(0, TestBuffer(stamp, 10000)), ZRAVResult::Ok);
    EXPECT_EQ(receiver->received.Count(), 0u);

    std::shared_ptr<ZRAVAudioBuffer> pulled;
    // A 20 ms pull starting at -1 returns data from the earliest stamp, 0, with 7680 bytes.
    ASSERT_EQ(pin->PullAudioBuffer(ZRAVTimestamp(-1), &pulled, ZRAVDuration(20000)), ZRAVResult::Ok);
    ASSERT_TRUE(pulled);
    EXPECT_EQ(pulled->GetDataSize(), 7680);
    EXPECT_EQ(pulled->GetTimestamp().GetUSeconds(), 0);
    unit->Deinit();
}

TEST(ZRAVUnitPinTest, ThreadedModesAreRefusedOnOutputPins)
{
    // Such a queue's worker would hand each buffer back to the pin, which
    // would queue it again.
    auto unit = UnitWithPins("Out", 0, 1, ZRAVPinMode::None, ZRAVPinMode::Threaded);
    // A Threaded output pin gets no queue: InitPin is refused with ErrNotSupported, and a send
    // fails with ErrNullPointer.
    auto pin = unit->GetOutputPin(0);
    EXPECT_FALSE(pin->GetQueue());
    EXPECT_EQ(pin->InitPin(), ZRAVResult::ErrNotSupported);
    EXPECT_EQ(unit->SendBufferToOutputPin(0, TestBuffer(0)), ZRAVResult::ErrNullPointer);
    unit->Deinit();

    auto passing = UnitWithPins("Out", 0, 1, ZRAVPinMode::None, ZRAVPinMode::Passthrough);
    auto receiver = std::make_shared<TestReceiver>("Receiver");
    ASSERT_EQ(passing->AddOutputPinReceiver(0, receiver), ZRAVResult::Ok);
    auto output = passing->GetOutputPin(0);
    for (ZRAVPinMode mode : {ZRAVPinMode::Threaded, ZRAVPinMode::ThreadedBlocking})
    {
        // Changing a working output pin to either threaded mode is refused. The pin stays
        // Passthrough and still delivers, as the send below shows.
        EXPECT_EQ(output->ChangePinType(mode), ZRAVResult::ErrNotSupported);
        EXPECT_EQ(output->GetPinMode(), ZRAVPinMode::Passthrough);
    }
    EXPECT_EQ(passing->SendBufferToOutputPin(0, TestBuffer(0)), ZRAVResult::Ok);
    EXPECT_EQ(receiver->received.Count(), 1u);
    passing->Deinit();
}

TEST(ZRAVUnitPinTest, PinHeldAfterDeinitKeepsAStoppedQueue)
{
    auto unit = UnitWithPins("Held", 1, 0, ZRAVPinMode::Threaded, ZRAVPinMode::None);
    std::shared_ptr<ZRAVUnitInputPin> pin = unit->GetInputPin(0);
    // Deinit leaves the stopped queue on the pin, and the pin still points to its unit while that
    // unit lives.
    unit->Deinit();
    ASSERT_TRUE(pin->GetQueue());
    EXPECT_EQ(pin->GetUnit(), unit);
    unit.reset();
    // The unit is gone: the pin answers, it does not crash.
    EXPECT_EQ(pin->OnMediaBuffer(nullptr, TestBuffer(0)), ZRAVResult::ErrNullPointer);
}
} // namespace
