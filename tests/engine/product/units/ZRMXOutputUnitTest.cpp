#include "SimMachine.h"
#include "WinMmDevice.h"
#include "ZRMXConstants.h"
#include "ZRMXInputBase.h"
#include "ZRMXOutput.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{

TEST(ZRMXOutputUnit, VULevelsAreStoredPerChannel)
{
    auto output = std::make_shared<ZRMXOutput>("Monitor");
    // The output class takes ratios as they come.
    EXPECT_DOUBLE_EQ(0.25, output->SetVULevel(0.25, 0));
    EXPECT_DOUBLE_EQ(0.25, output->GetDoubleProperty(kZRMXKeyOutputVULevelChannel1));

    // The base turns dB into ratios over -60 dB to 0 dB.
    struct Case
    {
        double db;
        int channel;
        double ratio;
    };
    for (const Case& c : {Case{-30, 0, 0.5}, Case{-70, 0, 0.0}, Case{6, 1, 1.0}, Case{-15, 2, 0.75}})
    {
        EXPECT_DOUBLE_EQ(c.ratio, output->ZRMXOutputBase::SetVULevel(c.db, c.channel)) << c.db;
        if (c.channel == 0)
        {
            EXPECT_DOUBLE_EQ(c.ratio, output->GetVULevelChannel1());
        }
        else if (c.channel == 1)
        {
            EXPECT_DOUBLE_EQ(c.ratio, output->GetVULevelChannel2());
        }
    }
    // Channel 2 stored nothing.
    EXPECT_DOUBLE_EQ(0.0, output->GetVULevelChannel1());
    EXPECT_DOUBLE_EQ(1.0, output->GetVULevelChannel2());
}

TEST(ZRMXOutputUnit, LevelAndMuteAreTheSelectorsVolumeAndMute)
{
    auto output = std::make_shared<ZRMXOutput>("Stream");
    output->SetDoubleProperty(kZRMXKeyOutputLevel, 0.4);
    output->SetBoolProperty(kZRMXKeyOutputMute, true);
    EXPECT_DOUBLE_EQ(0.4, output->GetOutputSelector().GetVolume());
    EXPECT_TRUE(output->GetOutputSelector().GetMute());
    EXPECT_TRUE(output->GetBoolProperty("Audio Renderer Is Alive"));
    output->SetIntProperty("Audio Buffer Size (ms)", 45);
    EXPECT_EQ(45, output->GetAudioBufferSizeMs());
    output->SetIntProperty("Audio Buffer Size (frames)", 512);
    EXPECT_EQ(0, output->GetIntProperty("Audio Buffer Size (frames)"));
}

TEST(ZRMXOutputUnit, StreamAndHeadphoneOutputsStartWithoutABridge)
{
    for (auto type : {ZRMX_Settings::ZRMXOutputTypeStream, ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone})
    {
        auto output = std::make_shared<ZRMXOutput>("Stream");
        ZRMX_Settings::ZRMXOutputSelector selector;
        selector.SetType(type);
        output->SetOutputSelector(selector);
        EXPECT_EQ(ZRAVResult::Ok, output->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
        EXPECT_TRUE(output->IsAudioUnitRunning());
        EXPECT_EQ(ZRAVResult::Ok, output->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
        EXPECT_TRUE(output->AudioUnitStop());
        EXPECT_FALSE(output->AudioUnitStop());
    }
    // A render device bridges the driver's monitor endpoint, which the
    // default machine has; without it the output does not start.
    auto render = std::make_shared<ZRMXOutput>("Monitor");
    ZRMX_Settings::ZRMXOutputSelector selector;
    selector.SetType(ZRMX_Settings::ZRMXOutputTypeRenderDevice);
    render->SetOutputSelector(selector);
    ZRAVSourceDescription monitor;
    ASSERT_EQ(ZRAVResult::Ok, ZRMXOutput::FindDriverEndpoint(true, monitor).GetResultCode());
    EXPECT_EQ(ZRAVResult::Ok, render->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    EXPECT_TRUE(render->IsAudioUnitRunning());
    EXPECT_TRUE(render->AudioUnitStop());
    ASSERT_TRUE(mixora::sim::SetEndpointState(monitor.devicePath, DEVICE_STATE_DISABLED));
    EXPECT_EQ(ZRAVResult::ErrNotFound, render->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    EXPECT_FALSE(render->IsAudioUnitRunning());
    ASSERT_TRUE(mixora::sim::SetEndpointState(monitor.devicePath, DEVICE_STATE_ACTIVE));
    // A type without DSP channels keeps the previous ones.
    selector.SetType(ZRMX_Settings::ZRMXOutputTypeUnspecified);
    render->SetOutputSelector(selector);
    EXPECT_EQ(6, render->GetDspChannel(1).type);
    EXPECT_EQ(3, render->GetDspChannel(1).index);
}

// A render-device output torn down right after its start: its two audio
// threads may not have opened their streams yet. Stopping and destroying
// the output must wait for them (no call into a half-destroyed unit).
TEST(ZRMXOutputUnit, ARenderDeviceOutputStoppedOrDestroyedRightAfterItsStart)
{
    ZRMX_Settings::ZRMXOutputSelector selector;
    selector.SetType(ZRMX_Settings::ZRMXOutputTypeRenderDevice);
    for (int i = 0; i < 50; ++i)
    {
        auto output = std::make_shared<ZRMXOutput>("Monitor");
        output->SetOutputSelector(selector);
        ASSERT_EQ(ZRAVResult::Ok, output->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode()) << i;
        // Every other round stops first; the others go with the output.
        if (i % 2 == 0)
        {
            EXPECT_TRUE(output->AudioUnitStop()) << i;
            EXPECT_FALSE(output->GetBridgeCaptureUnit());
            EXPECT_FALSE(output->GetBridgeRenderUnit());
        }
        output.reset();
    }
}

TEST(ZRMXInputUnit, TheSelectorsNodeIdIsSetInPlace)
{
    auto input = std::make_shared<ZRMXInputBase>("Input", nullptr);
    ZRMX_Settings::ZRMXInputSelector selector;
    selector.SetName("Game");
    input->SetInputSelector(selector);
    input->SetMixerNodeID(5);
    EXPECT_EQ(5, input->GetInputSelector().GetMixerNodeId());
    EXPECT_EQ("Game", input->GetInputSelector().GetName());
    EXPECT_FALSE(input->GetAudioUnit());
    EXPECT_EQ(20, input->GetIntProperty("Audio Buffer Size (ms)"));
}

} // namespace
