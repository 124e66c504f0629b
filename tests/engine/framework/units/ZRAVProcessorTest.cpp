// The processor: delay updates, time-base reset, mixer creation, states.

#include <gtest/gtest.h>

#include "ZRAVAudioMixerPCM.h"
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
    // The expected delays equal the audio buffer size plus 20 ms under the manager settings in
    // force here: a 20 ms buffer gives 40, a 50 ms buffer gives 70, and a 10 ms buffer gives 30.
    EXPECT_EQ(processor->GetIntProperty("Delay (ms)"), 40);
    // By this point exactly one delay update has been logged, and it carries the 40 ms value.
    EXPECT_EQ(log.LinesWith({"ZRAVProc: Updated processing delay to 40 msec"}).size(), 1u);

    processor->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 50);
    EXPECT_EQ(processor->GetIntProperty("Delay (ms)"), 70);
    // A delay set directly holds until the buffer size is set again.
    processor->SetIntProperty("Delay (ms)", 5);
    EXPECT_EQ(processor->GetIntProperty("Delay (ms)"), 5);
    // Setting the buffer size recomputes the delay and overwrites the 5 ms set by hand: 10 + 20 =
    // 30.
    processor->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 10);
    EXPECT_EQ(processor->GetIntProperty("Delay (ms)"), 30);

    // The mixer flag defaults to true; here it is only stored, because no Init runs in this test.
    EXPECT_TRUE(processor->GetBoolProperty("Enable Audio Mixer"));
    processor->SetBoolProperty("Enable Audio Mixer", false);
    EXPECT_FALSE(processor->GetBoolProperty("Enable Audio Mixer"));
}

TEST(ZRAVProcessorTest, DelayAddsTheManagersAdditionalDelay)
{
    ZRAVManager* manager = TestManager();
    // All tests share the manager, so its settings are copied first and written back at the end.
    // Leaving 50 ms in place would shift every later delay expectation.
    const ZRAVEngineSettings original = manager->GetEngineSettings();
    ZRAVEngineSettings settings = original;
    settings.processorAdditionalDelayMs = 50;
    ASSERT_TRUE(manager->SetEngineSettings(settings, false, false).Succeeded());
    // The processor is created after the settings change, so its constructor reads the 50 ms: a 20
    // ms buffer gives 20 + 50 = 70, and after the resize 10 + 50 = 60.
    auto processor = NewProcessor();
    EXPECT_EQ(processor->GetIntProperty("Delay (ms)"), 70);
    processor->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 10);
    EXPECT_EQ(processor->GetIntProperty("Delay (ms)"), 60);
    manager->SetEngineSettings(original, false, false);
}

TEST(ZRAVProcessorTest, InitWithoutAMixerTypeStaysInitialisedAndReportsTheFailure)
{
    // While this guard lives, the PCM mixer type has no maker, so Init cannot build a mixer.
    ScopedFilterMaker noMixer(ZRAVFilterTypeAudioMixerPCM, ScopedFilterMaker::None());
    ASSERT_TRUE(noMixer.Registered());
    auto processor = NewProcessor();
    processor->SetBoolProperty("Enable Audio Mixer", false);
    // Init reports ErrUnknownUnit even with the mixer property off. It still leaves the unit
    // initialised, with no mixer and no input pin, and Deinit still clears that state.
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
    auto processor = NewProcessor();
    EXPECT_EQ(processor->Init(), ZRAVResult::Ok);
    std::shared_ptr<ZRAVUnit> mixer = processor->GetMixer();
    ASSERT_TRUE(mixer);
    // The engine's PCM mixer, initialised with its 8 slots and 8 buses.
    auto pcm = std::dynamic_pointer_cast<ZRAVAudioMixerPCM>(mixer);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->GetFilterType(), ZRAVFilterTypeAudioMixerPCM);
    EXPECT_TRUE(pcm->IsInitialized());
    EXPECT_EQ(pcm->GetNumberOfInputPins(), 8);
    EXPECT_EQ(pcm->GetNumberOfOutputPins(), 8);
    EXPECT_TRUE(mixer->GetPreserveBuffer());
    // The processor owns the mixer, and the manager keeps it registered until Deinit.
    EXPECT_EQ(mixer->GetOwnerObjectID(), processor->GetObjectID());
    EXPECT_TRUE(manager->FindUnitByObjectID(mixer->GetObjectID()));

    // Running the processor runs its mixer, which then mixes slot 0 to bus 0.
    ASSERT_EQ(processor->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    EXPECT_EQ(mixer->GetUnitState(), ZRAVUnitState::Running);
    auto buffer = TestBuffer(0);
    EXPECT_EQ(mixer->PushBuffer(0, buffer), ZRAVResult::Ok);
    std::shared_ptr<ZRAVAudioBuffer> mixed;
    // A -1 time stamp with the pushed buffer's duration on bus 0 returns one mix with the same
    // sample count as the input.
    EXPECT_EQ(pcm->PullAudioFrameForDuration(ZRAVTimestamp(-1), &mixed, buffer->GetDuration(), 0), ZRAVResult::Ok);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->GetSampleCount(), buffer->GetSampleCount());

    processor->Deinit();
    EXPECT_FALSE(processor->GetMixer());
    // Deinit deinitialises the mixer and removes it from the manager, even though this test still
    // holds a reference to it.
    EXPECT_FALSE(mixer->IsInitialized());
    EXPECT_FALSE(manager->FindUnitByObjectID(mixer->GetObjectID()));
}

TEST(ZRAVProcessorTest, RunningResetsTheTimeBaseAndOtherTargetsFail)
{
    FrameworkLogCapture log;
    auto processor = NewProcessor();
    processor->Init();
    // Before running, the time base reads -1. A change to Uninitialized is refused with ErrUnknown
    // and leaves the Paused state that Init set.
    EXPECT_EQ(processor->GetTimeBase(), -1);
    EXPECT_EQ(processor->SetUnitState(ZRAVUnitState::Uninitialized), ZRAVResult::ErrUnknown);
    EXPECT_EQ(processor->GetUnitState(), ZRAVUnitState::Paused);

    const int64_t before = ZRAVTimestamp::Now().GetUSeconds();
    log.Clear();
    EXPECT_EQ(processor->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    // Running stamps the time base with host time in microseconds, so it is at least the value
    // read just before.
    EXPECT_GE(processor->GetTimeBase(), before);
    // The reset line carries the video and audio timing and notes that the processor has no owner.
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
        // Under owners named like these, the time base is still reset, and this works without
        // Init. No reset line is logged.
        processor->SetOwner(owner);
        processor->ExecuteCommandProperty(kZRAVKeyCmdResetTimeBase);
        EXPECT_GE(processor->GetTimeBase(), 0);
        EXPECT_EQ(log.LinesWith({"Reset time base"}).size(), 0u) << ownerName;
    }
}
} // namespace
