// The level-meter models on the real engine and the simulated machine,
// with the engine's "levels" thread polling the driver's meters (held at
// levels of the test's choosing): an input's model reads its node in the
// monitor mix and an output's model its mix's output unit, and both follow
// every change of the engine's layout: nodes made anew, an input removed
// and added again, another output.

#include "ZRMXLevelmeterStereoModels.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXMixerNodeBase.h"

#include "support/ZRMXServiceOnEngine.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace
{

using ZRMX_Settings::ZRMXInputSelector;
using ZRMX_Settings::ZRMXOutputSelector;

// Meter levels (1/100 dB) and the ratios the meters read: the microphone's
// inputs, the playback channels' inputs, the headphones' outputs and the
// other outputs.
constexpr int16_t kMicrophoneMeter = -1200;
constexpr double kMicrophoneLevel = 0.8;
constexpr int16_t kChannelMeter = -3000;
constexpr double kChannelLevel = 0.5;
constexpr int16_t kHeadphonesMeter = -600;
constexpr double kHeadphonesLevel = 0.9;
constexpr int16_t kOtherOutputMeter = -4800;
constexpr double kOtherOutputLevel = 0.2;

// Polls until done() holds; false after a generous time (a hang).
template <class Done>
bool PollUntil(Done done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class ZRMXLevelmeterModelsOnEngine : public ZRMXServiceOnEngine
{
protected:
    void SetUp() override
    {
        ZRMXServiceOnEngine::SetUp();
        const std::pair<int, int16_t> meters[] = {{0, kChannelMeter},    {1, kMicrophoneMeter},
                                                  {2, kChannelMeter},    {4, kOtherOutputMeter},
                                                  {5, kHeadphonesMeter}, {6, kOtherOutputMeter}};
        for (const auto& [type, level] : meters)
            for (uint32_t index = 0; index < 16; ++index)
                driver().MXDRV_SetMeterOverride(mDevice, type, index, level);
    }
    void TearDown() override
    {
        driver().MXDRV_ClearMeterOverrides(mDevice);
        ZRMXServiceOnEngine::TearDown();
    }
    static ZRMXInputSelector Input(ZRMX_Settings::ZRMXInputType type, const std::string& name = std::string())
    {
        for (const ZRMXInputSelector& input : service()->getInputs())
            if (input.GetType() == type && input.GetName().find(name) != std::string::npos)
                return input;
        return ZRMXInputSelector();
    }
    // Both channels of the model read the level.
    static bool Reads(ZRQTLevelmeterStereoModelInterface& model, double level)
    {
        return model.leftLevel() == level && model.rightLevel() == level;
    }
};

TEST_F(ZRMXLevelmeterModelsOnEngine, TheModelsReadTheirNodeAndOutputAndFollowEachChangeOfTheLayout)
{
    ASSERT_EQ(ZRAVResult::Ok, service()->configureMixer(ZRMXManager::MixerLayout).GetResultCode());
    const ZRMXInputSelector microphone = Input(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone);
    const ZRMXInputSelector music = Input(ZRMX_Settings::ZRMXInputTypeVirtualChannel, "Music");
    ASSERT_FALSE(microphone.empty());
    ASSERT_FALSE(music.empty());
    ZRMXLevelmeterStereoInputModel microphoneModel(microphone);
    ZRMXLevelmeterStereoInputModel musicModel(music);
    ZRMXLevelmeterStereoOutputModel localModel(ZRMXMixerTypeLocal);
    ZRMXLevelmeterStereoOutputModel streamModel(ZRMXMixerTypeStream);
    EXPECT_TRUE(PollUntil(
        [&]
        {
            return Reads(microphoneModel, kMicrophoneLevel) && Reads(musicModel, kChannelLevel) &&
                   Reads(localModel, kHeadphonesLevel) && Reads(streamModel, kOtherOutputLevel);
        }));

    // The mixers made anew: the models read the new nodes, which the levels
    // thread fills from the next pass on.
    ASSERT_EQ(ZRAVResult::Ok, service()->configureMixer(ZRMXManager::MixerLayout).GetResultCode());
    EXPECT_TRUE(
        PollUntil([&] { return Reads(microphoneModel, kMicrophoneLevel) && Reads(musicModel, kChannelLevel); }));

    // The music channel out of the mixes and back in: its model reads
    // nothing, then the node made for it again.
    // (Added back with the selector its node was made from: the service's
    // copies of the inputs carry no channel number.)
    std::shared_ptr<ZRMXMixerNodeBase> node;
    ASSERT_TRUE(engine()->GetMixerNode(ZRMXMixerTypeLocal, music, &node).Succeeded());
    const ZRMXInputSelector placed = node->GetInputSelector();
    node.reset();
    service()->removeInput(music, false);
    EXPECT_TRUE(Reads(musicModel, 0.0));
    EXPECT_TRUE(PollUntil([&] { return Reads(microphoneModel, kMicrophoneLevel); }));
    service()->addInput(placed);
    EXPECT_TRUE(PollUntil([&] { return Reads(musicModel, kChannelLevel); }));

    // The microphone out of the mixes: its model reads nothing.
    service()->removeInput(microphone, false);
    EXPECT_TRUE(Reads(microphoneModel, 0.0));

    // Another output for the monitor mix: the local model reads its unit.
    ZRMXOutputSelector speakers;
    for (const ZRMXOutputSelector& output :
         engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string()))
        if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeRenderDevice)
            speakers = output;
    ASSERT_FALSE(speakers.GetOutputId().empty()) << "the machine offers no render device";
    service()->setLocalOutput(speakers, false);
    EXPECT_TRUE(PollUntil([&] { return Reads(localModel, kOtherOutputLevel); }));
    EXPECT_TRUE(Reads(streamModel, kOtherOutputLevel));
}

} // namespace
