// The source base: properties, ring-buffer output, pulls, internal
// filters, tear-down.

#include <gtest/gtest.h>

#include "ZRAVAudioLevelmeter.h"
#include "ZRAVConstants.h"
#include "ZRAVFilterDelay.h"
#include "ZRAVQueueInterface.h"
#include "ZRAVUnitOutputPin.h"
#include "support/FrameworkLogCapture.h"
#include "support/TestUnits.h"

namespace
{
TEST(ZRAVSourceTest, NewSourceReportsItsDefaults)
{
    // TestSource takes a name, a source type and an output pin count. Type 5 with one output is
    // the ordinary endpoint used in most tests here.
    auto source = std::make_shared<TestSource>("Source", 5, 1);
    EXPECT_EQ(source->GetDoubleProperty(kZRAVKeyVideoFramerateFps), 0.0);
    EXPECT_EQ(source->GetSizeProperty(kZRAVKeyVideoSize), ZRCSizeInteger(0, 0));
    EXPECT_TRUE(source->GetBoolProperty(kZRAVKeySourceSupportsInterlacedFormats));
    EXPECT_FALSE(source->GetBoolProperty(kZRAVKeySourceSupportsPictureSettings));
    EXPECT_TRUE(source->GetBoolProperty(kZRAVKeySourceIsSupportedResolution));
    EXPECT_EQ(source->GetIntProperty(kZRAVKeySourceAudioDelayMs), 0);
    // A value of -1 for buffer size or start time means it has not been set.
    EXPECT_EQ(source->GetIntProperty(kZRAVKeyAudioBufferSizeMs), -1);
    EXPECT_EQ(source->GetIntProperty(kZRAVKeySourceStartTimeUsec), -1);
    EXPECT_TRUE(source->GetBoolProperty(kZRAVKeyTimestampWatchdog));
    EXPECT_FALSE(source->GetBoolProperty(kZRAVKeySourceMuteAudio));
    EXPECT_FALSE(source->GetBoolProperty(kZRAVKeySourceMuteVideo));
    EXPECT_FALSE(source->GetBoolProperty(kZRAVKeySourceEnableSourceCopy));
    EXPECT_EQ(source->GetDoubleProperty(kZRAVKeySourceAudioGain), 0.0);
    EXPECT_EQ(source->GetSourceType(), 5);
    EXPECT_EQ(source->GetSourceUsage(), 0);

    // The gain setter has no effect on this source, since the value still reads 0.0. Mute and
    // buffer size, by contrast, do take.
    source->SetDoubleProperty(kZRAVKeySourceAudioGain, 3.0);
    EXPECT_EQ(source->GetDoubleProperty(kZRAVKeySourceAudioGain), 0.0);
    source->SetBoolProperty(kZRAVKeySourceMuteAudio, true);
    source->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 40);
    EXPECT_TRUE(source->GetBoolProperty(kZRAVKeySourceMuteAudio));
    EXPECT_EQ(source->GetIntProperty(kZRAVKeyAudioBufferSizeMs), 40);
    EXPECT_STREQ(ZRAVSource::kTestGeneratorName, "A/V Test Generator");
}

TEST(ZRAVSourceTest, InitSourceSwitchesTheRingBufferPin)
{
    // Each row gives a source type, whether the source asks for a ring buffer, whether that buffer
    // goes on a separate pin, and the modes both output pins must end in.
    struct Case
    {
        int32_t sourceType;
        bool wants;
        bool separate;
        ZRAVPinMode pin0;
        ZRAVPinMode pin1;
    };
    // For type 4, a ring buffer request puts the buffer on pin 0, or on pin 1 when it is separate.
    // Without the request, both pins stay Pull.
    const Case cases[] = {
        {4, true, false, ZRAVPinMode::PullRingBuffer, ZRAVPinMode::Pull},
        {4, true, true, ZRAVPinMode::Pull, ZRAVPinMode::PullRingBuffer},
        {4, false, false, ZRAVPinMode::Pull, ZRAVPinMode::Pull},
        // Ordinary endpoints never get a ring buffer.
        {5, true, false, ZRAVPinMode::Pull, ZRAVPinMode::Pull},
    };
    for (const Case& c : cases)
    {
        auto source = std::make_shared<TestSource>("Source", c.sourceType, 2);
        source->wantsRingBuffer = c.wants;
        source->separateRingBuffer = c.separate;
        ASSERT_EQ(source->Init(), ZRAVResult::Ok);
        // The source's overall output pin mode stays Pull; only the individual pin modes switch.
        EXPECT_EQ(source->GetOutputPinMode(), ZRAVPinMode::Pull);
        EXPECT_EQ(source->GetOutputPin(0)->GetPinMode(), c.pin0) << c.sourceType << c.wants << c.separate;
        EXPECT_EQ(source->GetOutputPin(1)->GetPinMode(), c.pin1) << c.sourceType << c.wants << c.separate;
        source->Deinit();
    }

    // A pin already in ring-buffer mode is left alone.
    FrameworkLogCapture log;
    auto source = std::make_shared<TestSource>("Source", 4, 1);
    // Starting the pin in PullRingBuffer means no type change is needed, so no change line is
    // logged.
    ASSERT_EQ(source->InitSource(ZRAVPinMode::PullRingBuffer), ZRAVResult::Ok);
    EXPECT_EQ(log.LinesWith({"changes pin type"}).size(), 0u);
    source->Deinit();
}

TEST(ZRAVSourceTest, BuffersPassToOutputPinZeroOnlyWhileRunning)
{
    auto source = std::make_shared<TestSource>("Source", 5, 1);
    // Passthrough output pins deliver synchronously, so the receiver count is checked straight
    // after the call.
    ASSERT_EQ(source->InitSource(ZRAVPinMode::Passthrough), ZRAVResult::Ok);
    auto receiver = std::make_shared<TestReceiver>("Receiver");
    ASSERT_EQ(source->AddOutputPinReceiver(0, receiver), ZRAVResult::Ok);
    // OnMediaBuffer is refused before Running. Once running, it forwards to output pin 0.
    EXPECT_EQ(source->OnMediaBuffer(nullptr, TestBuffer(0)), ZRAVResult::ErrInvalidState);
    ASSERT_EQ(source->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    EXPECT_EQ(source->OnMediaBuffer(nullptr, TestBuffer(0)), ZRAVResult::Ok);
    EXPECT_EQ(receiver->received.Count(), 1u);
    // The delegate name is the unit name given at construction.
    EXPECT_EQ(source->GetDelegateName(), "Source");
    source->Deinit();
}

TEST(ZRAVSourceTest, RequestsAndPullsGoToTheResolvedPin)
{
    auto source = std::make_shared<TestSource>("Source", 4, 2);
    const ZRAVTimestamp now(100000);
    std::shared_ptr<ZRAVAudioBuffer> out;
    // The state checks answer in order: ErrNotInitialized before Init, then ErrInvalidState after
    // Init but before Running.
    EXPECT_EQ(source->RequestAudioFrame(now, ZRAVDuration(10000), -1), ZRAVResult::ErrNotInitialized);
    // separateRingBuffer puts the ring buffer on pin 1, so -1 resolves to pin 1 below.
    source->separateRingBuffer = true;
    ASSERT_EQ(source->Init(), ZRAVResult::Ok);
    EXPECT_EQ(source->RequestAudioFrame(now, ZRAVDuration(10000), -1), ZRAVResult::ErrInvalidState);
    EXPECT_EQ(source->PullAudioFrameForDuration(now, &out, ZRAVDuration(10000), -1), ZRAVResult::ErrInvalidState);
    ASSERT_EQ(source->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);

    // -1 picks pin 1 here, the ring buffer.
    ASSERT_EQ(source->GetOutputPin(1)->AddBuffer(TestBuffer(0, 20000)), ZRAVResult::Ok);
    // A 10 ms pull from the 20 ms buffer starting at 0 returns audio stamped 0.
    EXPECT_EQ(source->PullAudioFrameForDuration(now, &out, ZRAVDuration(10000), -1), ZRAVResult::Ok);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetTimestamp().GetUSeconds(), 0);
    // This 1 ms request at 9000 µs answers OkNoDataChanged rather than an error.
    EXPECT_EQ(source->RequestAudioFrame(ZRAVTimestamp(9000), ZRAVDuration(1000), -1), ZRAVResult::OkNoDataChanged);
    // Pin 7 does not exist, so both calls answer ErrNullPointer.
    EXPECT_EQ(source->RequestAudioFrame(now, ZRAVDuration(10000), 7), ZRAVResult::ErrNullPointer);
    EXPECT_EQ(source->PullAudioFrameForDuration(now, &out, ZRAVDuration(10000), 7), ZRAVResult::ErrNullPointer);
    // Pin 0 holds nothing, because the buffer went to pin 1, so a 480-sample pull gets ErrNoData.
    EXPECT_EQ(source->PullAudioFrame(now, &out, 480, 0), ZRAVResult::ErrNoData);
    source->Deinit();

    // With one output pin, -1 means pin 0.
    auto single = std::make_shared<TestSource>("Single", 4, 1);
    ASSERT_EQ(single->Init(), ZRAVResult::Ok);
    ASSERT_EQ(single->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    ASSERT_EQ(single->GetOutputPin(0)->AddBuffer(TestBuffer(0, 20000)), ZRAVResult::Ok);
    EXPECT_EQ(single->PullAudioFrameForDuration(now, &out, ZRAVDuration(10000), -1), ZRAVResult::Ok);
    single->Deinit();
}

TEST(ZRAVSourceTest, SettingTheDelayResetsStatisticsMovesStartTimeAndFlushes)
{
    auto source = std::make_shared<TestSource>("Source", 5, 1);
    ASSERT_EQ(source->Init(), ZRAVResult::Ok);
    auto pin = source->GetOutputPin(0);
    // One buffer is left waiting in the queue so the flush can be seen.
    ASSERT_EQ(pin->AddBuffer(TestBuffer(0)), ZRAVResult::Ok);
    ASSERT_EQ(pin->GetQueue()->GetBufferCount(), 1);
    const int64_t before = ZRAVTimestamp::Now().GetUSeconds();
    // Setting the audio delay stores it, sets the start time to the current host time, zeroes the
    // pin's frame count and empties the pin's queue.
    source->SetIntProperty(kZRAVKeySourceAudioDelayMs, 120);
    EXPECT_EQ(source->GetIntProperty(kZRAVKeySourceAudioDelayMs), 120);
    EXPECT_GE(source->GetIntProperty(kZRAVKeySourceStartTimeUsec), before);
    EXPECT_EQ(pin->GetStatistics().frames, 0);
    EXPECT_EQ(pin->GetQueue()->GetBufferCount(), 0);
    source->Deinit();
}

TEST(ZRAVSourceTest, InternalFiltersOfUnknownTypesLeaveTheirSlotsEmpty)
{
    // These guards leave the converter, delay and level meter types without makers for the whole
    // test.
    ScopedFilterMaker noConverter(ZRAVFilterTypeAudioConverter, ScopedFilterMaker::None());
    ScopedFilterMaker noDelay(ZRAVFilterTypeFilterDelay, ScopedFilterMaker::None());
    ScopedFilterMaker noMeter(ZRAVFilterTypeAudioLevelmeter, ScopedFilterMaker::None());
    auto source = std::make_shared<TestSource>("Source", 4, 1);
    ASSERT_EQ(source->Init(), ZRAVResult::Ok);
    auto receiver = std::make_shared<TestReceiver>("Receiver");
    // Each creation fails with ErrUnknownUnit, the output filter included, and none of them leaves
    // a unit behind.
    EXPECT_EQ(source->CreateOutputFilter(receiver), ZRAVResult::ErrUnknownUnit);
    EXPECT_EQ(source->CreateAudioConverter(), ZRAVResult::ErrUnknownUnit);
    EXPECT_EQ(source->CreateDelayFilter(), ZRAVResult::ErrUnknownUnit);
    EXPECT_EQ(source->CreateLevelmeter(), ZRAVResult::ErrUnknownUnit);
    // Every one of the kSlotCount slots is checked, not only the slots the calls above use.
    for (size_t slot = 0; slot < ZRAVSource::kSlotCount; ++slot)
        EXPECT_FALSE(source->GetChildUnitSlot(slot).Get());
    EXPECT_TRUE(source->GetChildUnits().empty());
    source->Deinit();
}

TEST(ZRAVSourceTest, InternalDelayAndLevelMeterAreTheEngineFilters)
{
    ZRAVManager* manager = TestManager();
    // With the engine's own makers in place, the delay and meter slots hold the engine filter
    // classes.
    auto source = std::make_shared<TestSource>("Source", 4, 1);
    ASSERT_EQ(source->Init(), ZRAVResult::Ok);
    ASSERT_EQ(source->CreateDelayFilter(), ZRAVResult::Ok);
    ASSERT_EQ(source->CreateLevelmeter(), ZRAVResult::Ok);
    auto delay =
        std::dynamic_pointer_cast<ZRAVFilterDelay>(source->GetChildUnitSlot(ZRAVSource::kSlotDelayFilter).Get());
    auto meter =
        std::dynamic_pointer_cast<ZRAVAudioLevelmeter>(source->GetChildUnitSlot(ZRAVSource::kSlotLevelmeter).Get());
    ASSERT_TRUE(delay);
    ASSERT_TRUE(meter);
    EXPECT_TRUE(delay->IsInitialized());
    EXPECT_TRUE(meter->IsInitialized());
    // The children carry the source's name as owner, and the manager keeps them registered while
    // the source is initialised.
    EXPECT_EQ(delay->GetOwnerName(), "Source");
    EXPECT_EQ(meter->GetOwnerName(), "Source");
    EXPECT_TRUE(manager->FindUnitByObjectID(delay->GetObjectID()));
    EXPECT_TRUE(manager->FindUnitByObjectID(meter->GetObjectID()));
    // Deinit deinitialises both children and unregisters them, even though this test keeps
    // references to them.
    source->Deinit();
    EXPECT_FALSE(delay->IsInitialized());
    EXPECT_FALSE(meter->IsInitialized());
    EXPECT_FALSE(manager->FindUnitByObjectID(delay->GetObjectID()));
}

TEST(ZRAVSourceTest, InternalDelayFilterGetsTheDelayAndIsReleasedByDeinit)
{
    ZRAVManager* manager = TestManager();
    // The stub builds a TestFilter for the delay type, so the wiring can be checked without the
    // engine filter.
    ScopedFilterMaker stub(ZRAVFilterTypeFilterDelay,
                           [](const ZRAVFilterConfiguration& c) -> std::shared_ptr<ZRAVUnit>
                           { return std::make_shared<TestFilter>("Delay", c.filterType); });
    ASSERT_TRUE(stub.Registered());
    auto source = std::make_shared<TestSource>("Source", 4, 1);
    ASSERT_EQ(source->Init(), ZRAVResult::Ok);
    EXPECT_EQ(source->CreateDelayFilter(), ZRAVResult::Ok);
    std::shared_ptr<ZRAVUnit> delay = source->GetChildUnitSlot(ZRAVSource::kSlotDelayFilter).Get();
    ASSERT_TRUE(delay);
    EXPECT_TRUE(delay->IsInitialized());
    EXPECT_EQ(delay->GetOwnerName(), "Source");
    // The delay filter's output pin 0 feeds back into the source.
    EXPECT_EQ(delay->GetOutputPinReceiverName(0), "Source");
    EXPECT_TRUE(manager->FindUnitByObjectID(delay->GetObjectID()));

    // Buffers that leave the filter come back to the source's output pin.
    ASSERT_EQ(source->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    EXPECT_EQ(delay->GetUnitState(), ZRAVUnitState::Running);
    // A buffer pushed into the filter reaches the source's output pin 0 and counts as one frame
    // there.
    ASSERT_EQ(delay->PushBuffer(0, TestBuffer(0)), ZRAVResult::Ok);
    EXPECT_EQ(source->GetOutputPin(0)->GetStatistics().frames, 1);

    source->Deinit();
    // Deinit empties the slot as well as deinitialising the filter.
    EXPECT_FALSE(source->GetChildUnitSlot(ZRAVSource::kSlotDelayFilter).Get());
    EXPECT_FALSE(delay->IsInitialized());
    EXPECT_FALSE(manager->FindUnitByObjectID(delay->GetObjectID()));
}

TEST(ZRAVSourceTest, DestroyingAnInitialisedSourceDeinitialisesItOnce)
{
    FrameworkLogCapture log;
    ZRAVManager* manager = TestManager();
    // The meter is stubbed here the same way the delay filter is stubbed above.
    ScopedFilterMaker stub(ZRAVFilterTypeAudioLevelmeter,
                           [](const ZRAVFilterConfiguration& c) -> std::shared_ptr<ZRAVUnit>
                           { return std::make_shared<TestFilter>("Meter", c.filterType); });
    ASSERT_TRUE(stub.Registered());
    // It is declared outside the block so the meter outlives the source.
    std::shared_ptr<ZRAVUnit> meter;
    {
        auto source = std::make_shared<TestSource>("Doomed", 4, 1);
        ASSERT_EQ(source->Init(), ZRAVResult::Ok);
        ASSERT_EQ(source->CreateLevelmeter(), ZRAVResult::Ok);
        meter = source->GetChildUnitSlot(ZRAVSource::kSlotLevelmeter).Get();
    }
    // Leaving the block destroys the still-initialised source. Its destructor runs Deinit and logs
    // that exactly once.
    EXPECT_EQ(log.LinesWith({"Deinit called in destructor"}).size(), 1u);
    ASSERT_TRUE(meter);
    EXPECT_FALSE(meter->IsInitialized());
    // Its owner is gone, but the manager let go of it all the same.
    EXPECT_FALSE(manager->FindUnitByObjectID(meter->GetObjectID()));
}

TEST(ZRAVSourceTest, ChildSlotRefusesKindsOtherThanSinkAndFilter)
{
    auto source = std::make_shared<TestSource>("Source", 4, 1);
    // This is a bare slot, not taken from any source.
    ZRAVChildUnitSlot slot;
    // Kind values 1 and 4 are refused with ErrInvalidParameter, and the slot stays empty.
    EXPECT_EQ(slot.Create(1, 6, source, nullptr, true), ZRAVResult::ErrInvalidParameter);
    EXPECT_EQ(slot.Create(4, 6, source, nullptr, true), ZRAVResult::ErrInvalidParameter);
    // Releasing an empty slot still answers Ok.
    EXPECT_EQ(slot.Release(source.get()), ZRAVResult::Ok);
    EXPECT_FALSE(slot.Get());
}
} // namespace
