// The processor: delay updates, time-base reset, mixer creation, states.

#include <gtest/gtest.h>

#include "ZRAVConstants.h"
#include "ZRAVProcessor.h"
#include "support/FrameworkLogCapture.h"
#include "support/TestUnits.h"

namespace
{
std::shared_ptr<ZRAVProcessor> NewProcessor()
{
    return std::make_shared<ZRAVProcessor>(ZRAVFilterConfiguration{ZRAVFilterTypeProcessor, false});
}

TEST(ZRAVProcessorTest, DelayFollowsTheAudioBufferSize)
{
    FrameworkLogCapture log;
    auto processor = NewProcessor();
    EXPECT_EQ(processor->GetFriendlyName(), "ZRAVProcessor");
    EXPECT_EQ(processor->GetFilterType(), ZRAVFilterTypeProcessor);
    EXPECT_EQ(processor->GetIntProperty(kZRAVKeyAudioBufferSizeMs), 20);
    EXPECT_EQ(processor->GetIntProperty("Delay (ms)"), 40);
    EXPECT_EQ(log.LinesWith({"ZRAVProc: Updated processing delay to 40 msec"}).size(), 1u);

    processor->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 50);
    EXPECT_EQ(processor->GetIntProperty("Delay (ms)"), 70);
    // A delay set directly holds until the buffer size is set again.
    processor->SetIntProperty("Delay (ms)", 5);
    EXPECT_EQ(processor->GetIntProperty("Delay (ms)"), 5);
    processor->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 10);
    EXPECT_EQ(processor->GetIntProperty("Delay (ms)"), 30);

    EXPECT_TRUE(processor->GetBoolProperty("Enable Audio Mixer"));
    processor->SetBoolProperty("Enable Audio Mixer", false);
    EXPECT_FALSE(processor->GetBoolProperty("Enable Audio Mixer"));
}

TEST(ZRAVProcessorTest, DelayAddsTheManagersAdditionalDelay)
{
    ZRAVManager* manager = TestManager();
    const ZRAVEngineSettings original = manager->GetEngineSettings();
    ZRAVEngineSettings settings = original;
    settings.processorAdditionalDelayMs = 50;
    ASSERT_TRUE(manager->SetEngineSettings(settings, false, false).Succeeded());
    auto processor = NewProcessor();
    EXPECT_EQ(processor->GetIntProperty("Delay (ms)"), 70);
    processor->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 10);
    EXPECT_EQ(processor->GetIntProperty("Delay (ms)"), 60);
    manager->SetEngineSettings(original, false, false);
}

TEST(ZRAVProcessorTest, InitWithoutAMixerTypeStaysInitialisedAndReportsTheFailure)
{
    TestManager();
    auto processor = NewProcessor();
    processor->SetBoolProperty("Enable Audio Mixer", false);
    EXPECT_EQ(processor->Init(), ZRAVResult::ErrUnknownUnit);
    EXPECT_TRUE(processor->IsInitialized());
    EXPECT_FALSE(processor->GetMixer());
    EXPECT_FALSE(processor->GetInputPin(0));
    processor->Deinit();
    EXPECT_FALSE(processor->IsInitialized());
}

TEST(ZRAVProcessorTest, InitCreatesTheMixerItOwnsAndDeinitReleasesIt)
{
    ZRAVManager* manager = TestManager();
    ASSERT_TRUE(manager->RegisterFilterMaker(ZRAVFilterTypeAudioMixerPCM,
                                             [](const ZRAVFilterConfiguration& c) -> std::shared_ptr<ZRAVUnit>
                                             { return std::make_shared<TestFilter>("Mixer", c.filterType); }));
    auto processor = NewProcessor();
    EXPECT_EQ(processor->Init(), ZRAVResult::Ok);
    manager->UnregisterFilterMaker(ZRAVFilterTypeAudioMixerPCM);
    std::shared_ptr<ZRAVUnit> mixer = processor->GetMixer();
    ASSERT_TRUE(mixer);
    EXPECT_TRUE(mixer->GetPreserveBuffer());
    EXPECT_EQ(mixer->GetOwnerObjectID(), processor->GetObjectID());
    EXPECT_TRUE(manager->FindUnitByObjectID(mixer->GetObjectID()));
    processor->Deinit();
    EXPECT_FALSE(processor->GetMixer());
    EXPECT_FALSE(mixer->IsInitialized());
    EXPECT_FALSE(manager->FindUnitByObjectID(mixer->GetObjectID()));
}

TEST(ZRAVProcessorTest, RunningResetsTheTimeBaseAndOtherTargetsFail)
{
    FrameworkLogCapture log;
    auto processor = NewProcessor();
    processor->Init();
    EXPECT_EQ(processor->GetTimeBase(), -1);
    EXPECT_EQ(processor->SetUnitState(ZRAVUnitState::Uninitialized), ZRAVResult::ErrUnknown);
    EXPECT_EQ(processor->GetUnitState(), ZRAVUnitState::Paused);

    const int64_t before = ZRAVTimestamp::Now().GetUSeconds();
    log.Clear();
    EXPECT_EQ(processor->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    EXPECT_GE(processor->GetTimeBase(), before);
    const auto lines = log.LinesWith({"Reset time base to host time", "(V inf fps / A 20.0 msec) <(not owned)>"});
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(processor->SetUnitState(ZRAVUnitState::Paused), ZRAVResult::Ok);
    processor->Deinit();
}

TEST(ZRAVProcessorTest, TimeBaseResetIsSilentUnderPlaybackOrTimeshiftOwners)
{
    for (const char* ownerName : {"Timeshift 1", "My Playback"})
    {
        FrameworkLogCapture log;
        auto owner = std::make_shared<TestUnit>(ownerName, 0, 0);
        auto processor = NewProcessor();
        processor->SetOwner(owner);
        processor->ExecuteCommandProperty(kZRAVKeyCmdResetTimeBase);
        EXPECT_GE(processor->GetTimeBase(), 0);
        EXPECT_EQ(log.LinesWith({"Reset time base"}).size(), 0u) << ownerName;
    }
}
} // namespace
