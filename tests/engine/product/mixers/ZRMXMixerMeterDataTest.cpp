// Node levels of the driver-backed mixer come from the meter block that the
// output reading fetched last; a client that has fetched nothing yet (a new
// start, or the re-attach after a failed read) has no levels to give.

#include "ZRMXMixer.h"

#include "ZRMXInputBase.h"
#include "ZRMXOutput.h"
#include "ZRMXUSBAudioHelper.h"

#include "../../device/support/UsbAudioDriverTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{

using namespace mixora;

class ZRMXMixerMeterDataTest : public test::UsbAudioDriverFixture
{
protected:
    void SetUp() override
    {
        test::UsbAudioDriverFixture::SetUp();
        mDevice = driver().Add(110);
        ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false);
        mMixer = std::make_shared<ZRMXMixer>("Local Mixer", nullptr, ZRMXMixerTypeLocal);
        auto output = std::make_shared<ZRMXOutput>("out");
        ZRMX_Settings::ZRMXOutputSelector outputSelector;
        outputSelector.SetType(ZRMX_Settings::ZRMXOutputTypeRenderDevice);
        outputSelector.SetName("out");
        outputSelector.SetHardwareId("out");
        output->SetOutputSelector(outputSelector);
        mMixer->SetOutput(output);
        ZRMX_Settings::ZRMXInputSelector inputSelector;
        inputSelector.SetType(ZRMX_Settings::ZRMXInputTypeVirtualChannel);
        inputSelector.SetName("v1");
        inputSelector.SetHardwareId("v1");
        inputSelector.SetMixerNodeID(1);
        auto input = std::make_shared<ZRMXInputBase>("v1", nullptr);
        input->SetInputSelector(inputSelector);
        mMixer->AddInput(input);
        mMixer->ConfigureMixerNodes();
        mNode = mMixer->GetUsedMixerNodes().at(0);
    }
    void TearDown() override
    {
        mNode.reset();
        mMixer.reset();
        driver().MXDRV_Reset();
        ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false);
        test::UsbAudioDriverFixture::TearDown();
    }

    uint32_t mDevice = 0;
    std::shared_ptr<ZRMXMixer> mMixer;
    std::shared_ptr<ZRMXMixerNodeBase> mNode;
};

TEST_F(ZRMXMixerMeterDataTest, NodeLevelsAreZeroUntilTheCurrentClientHasFetchedMeters)
{
    for (int type : {0, 1, 2})
        for (uint32_t index = 0; index < 16; ++index)
            driver().MXDRV_SetMeterOverride(mDevice, type, index, -3000);
    driver().MXDRV_SetMeterOverride(mDevice, 6, 2, -3000);
    ASSERT_TRUE(mMixer->AudioUnitStart(ZRAVTimestamp()).Succeeded());
    // Nothing fetched yet: no level, not the request's zeros (0 dB).
    EXPECT_DOUBLE_EQ(0.0, mMixer->GetMixerNodeVULevel(mNode, 0));
    EXPECT_DOUBLE_EQ(0.5, mMixer->GetMixerOutputVULevel(0));
    EXPECT_DOUBLE_EQ(0.5, mMixer->GetMixerNodeVULevel(mNode, 0));

    // A failed read re-attaches: the new client has nothing until it fetches.
    driver().MXDRV_SetFault("TUSBAUDIO_GetDspProperty:301", 0xEE000005u, 0, 1);
    EXPECT_DOUBLE_EQ(0.0, mMixer->GetMixerOutputVULevel(0));
    EXPECT_DOUBLE_EQ(0.0, mMixer->GetMixerNodeVULevel(mNode, 0));
    EXPECT_DOUBLE_EQ(0.5, mMixer->GetMixerOutputVULevel(0));
    EXPECT_DOUBLE_EQ(0.5, mMixer->GetMixerNodeVULevel(mNode, 0));
    mMixer->AudioUnitStop();
}

// The level loop reads both channels of a node at once: each as the node's
// level of that channel answers it, zero until meters are fetched.
TEST_F(ZRMXMixerMeterDataTest, BothChannelsOfANodeReadTogetherAnswerAsEachAlone)
{
    for (int type : {0, 1, 2})
        for (uint32_t index = 0; index < 16; ++index)
            driver().MXDRV_SetMeterOverride(mDevice, type, index, static_cast<int16_t>(-300 * (index + 1)));
    ASSERT_TRUE(mMixer->AudioUnitStart(ZRAVTimestamp()).Succeeded());
    double levels[2] = {-1.0, -1.0};
    mMixer->GetMixerNodeVULevels(mNode, levels);
    EXPECT_EQ(0.0, levels[0]);
    EXPECT_EQ(0.0, levels[1]);

    mMixer->GetMixerOutputVULevel(0);
    mMixer->GetMixerNodeVULevels(mNode, levels);
    EXPECT_DOUBLE_EQ(mMixer->GetMixerNodeVULevel(mNode, 0), levels[0]);
    EXPECT_DOUBLE_EQ(mMixer->GetMixerNodeVULevel(mNode, 1), levels[1]);
    EXPECT_GT(levels[0], 0.0);
    EXPECT_NE(levels[0], levels[1]);
    EXPECT_EQ(0.0, mMixer->GetMixerNodeVULevel(mNode, 2));
    mMixer->AudioUnitStop();

    // A stopped mixer has no levels.
    mMixer->GetMixerNodeVULevels(mNode, levels);
    EXPECT_EQ(0.0, levels[0]);
    EXPECT_EQ(0.0, levels[1]);
}

} // namespace
