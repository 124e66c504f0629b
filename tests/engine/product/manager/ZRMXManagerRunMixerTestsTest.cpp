// mixora: no-unity-build (names also used by a neighbouring test file: Access)
// The mixer self-test on the default simulated machine: the microphone as
// the only input, a headset render device for the local mix and its
// monitoring, the driver's stream endpoint for the stream mix.

#include "SimHeadset.h"

#include "support/ManagerMachineFixture.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace
{

using namespace mixora;
using namespace mixora::test;
using Access = ZRMXManagerTestAccess;

class ManagerSelfTest : public ManagerMachineFixture
{
protected:
    // The headset as the manager lists it (render device, terminal type 3).
    static ZRMX_Settings::ZRMXOutputSelector Headset()
    {
        const auto found = manager()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeRenderDevice,
                                                          ZRMX_Settings::ZRMXOutputTerminalTypeHeadset);
        return found.size() == 1 ? found.front() : ZRMX_Settings::ZRMXOutputSelector();
    }
    static std::string OutputId(const std::shared_ptr<ZRMXOutputInterface>& output)
    {
        return output ? output->GetOutputSelector().GetOutputId() : std::string();
    }
    // The stream mixer's monitoring output (its level output while the
    // stream mix is monitored).
    static std::shared_ptr<ZRMXOutputInterface> StreamMonitorOutput()
    {
        manager()->SetMonitorMixerType(ZRMXMixerTypeStream);
        std::shared_ptr<ZRMXOutputInterface> monitor = Access::Mixer(ZRMXMixerTypeStream)->GetLevelOutput();
        manager()->SetMonitorMixerType(ZRMXMixerTypeLocal);
        return monitor;
    }
};

TEST_F(ManagerSelfTest, WithoutAHeadsetNothingIsConfigured)
{
    ASSERT_FALSE(Microphone().GetInputID().empty());
    EXPECT_EQ(ZRAVResult::ErrNotFound, manager()->RunMixerTests2().GetResultCode());
    EXPECT_FALSE(manager()->IsMixing());
    for (const ZRMXMixerType type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
    {
        EXPECT_TRUE(Access::Mixer(type)->GetInputs().empty());
        EXPECT_FALSE(Access::Mixer(type)->GetOutput());
    }
    EXPECT_FALSE(StreamMonitorOutput());
}

TEST_F(ManagerSelfTest, TheMicrophoneMixesToTheHeadsetAndTheStreamEndpoint)
{
    ASSERT_FALSE(sim::AddHeadsetEndpoint().empty());
    const ZRMX_Settings::ZRMXOutputSelector headset = Headset();
    ASSERT_FALSE(headset.GetOutputId().empty());

    EXPECT_EQ(ZRAVResult::Ok, manager()->RunMixerTests2().GetResultCode());
    EXPECT_TRUE(manager()->IsMixing());
    const auto local = Access::Mixer(ZRMXMixerTypeLocal);
    const auto stream = Access::Mixer(ZRMXMixerTypeStream);
    EXPECT_EQ(headset.GetOutputId(), OutputId(local->GetOutput()));
    ASSERT_TRUE(stream->GetOutput());
    EXPECT_EQ(ZRMX_Settings::ZRMXOutputTypeStream, stream->GetOutput()->GetOutputSelector().GetType());
    const std::shared_ptr<ZRMXOutputInterface> monitor = StreamMonitorOutput();
    EXPECT_EQ(headset.GetOutputId(), OutputId(monitor));
    EXPECT_NE(local->GetOutput(), monitor);

    // The microphone only, one unit in both mixers; no virtual channel.
    ASSERT_EQ(1u, local->GetInputs().size());
    ASSERT_EQ(1u, stream->GetInputs().size());
    EXPECT_EQ(local->GetInputs().front(), stream->GetInputs().front());
    EXPECT_EQ(Microphone().GetInputID(), local->GetInputs().front()->GetInputSelector().GetInputID());

    // The output levels flow; the self-test places no mixer nodes (only a
    // configuration pass does), so there are no node levels.
    SetMeters(kMeterLevel);
    EXPECT_TRUE(WaitUntil(
        [] { return OutputLevel(ZRMXMixerTypeLocal) == kMeterRatio && OutputLevel(ZRMXMixerTypeStream) == kMeterRatio; }));
    std::shared_ptr<ZRMXMixerNodeBase> node;
    EXPECT_EQ(ZRAVResult::ErrNotFound, manager()->GetMixerNode(ZRMXMixerTypeLocal, Microphone(), &node).GetResultCode());
}

// Called while mixing, while the level loop reads the outputs it replaces
// and another host thread changes the frame count that new outputs get:
// the inputs stay as they are, the local output becomes the headset, and
// every unit is started again.
TEST_F(ManagerSelfTest, WhileMixingItReplacesTheLocalOutputAlongsideTheLevelLoop)
{
    ASSERT_EQ(ZRAVResult::Ok, Configure());
    ASSERT_FALSE(sim::AddHeadsetEndpoint().empty());
    const ZRMX_Settings::ZRMXOutputSelector headset = Headset();
    ASSERT_FALSE(headset.GetOutputId().empty());
    SetMeters(kMeterLevel);
    driver().MXDRV_SetCallDelay(kMeterFetch, 1); // passes long enough to overlap

    std::atomic<bool> done{false};
    std::thread host(
        [&]
        {
            for (int i = 0; !done.load(); ++i)
            {
                OutputLevel(ZRMXMixerTypeLocal);
                OutputLevel(ZRMXMixerTypeStream);
                NodeLevel(ZRMXMixerTypeLocal);
                // Every output made from now on gets this frame count.
                manager()->SetAudioBufferFrameCountOnAllMixers(i % 2 == 0 ? 512 : 1000);
            }
        });
    for (int i = 0; i < 5; ++i)
    {
        // The headphones first, so that the self-test makes new outputs.
        manager()->SetOutputOnMixer(ZRMXMixerTypeLocal, manager()->GetMainMicrophoneOutput());
        EXPECT_EQ(ZRAVResult::Ok, manager()->RunMixerTests2().GetResultCode());
    }
    done.store(true);
    host.join();
    driver().MXDRV_SetCallDelay(kMeterFetch, 0);
    manager()->SetAudioBufferFrameCountOnAllMixers(1000);

    EXPECT_TRUE(manager()->IsMixing());
    EXPECT_EQ(headset.GetOutputId(), OutputId(Access::Mixer(ZRMXMixerTypeLocal)->GetOutput()));
    EXPECT_EQ(headset.GetOutputId(), OutputId(StreamMonitorOutput()));
    for (const ZRMXMixerType type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
        EXPECT_EQ(2u, Access::Mixer(type)->GetInputs().size()) << "AddInput refuses while mixing";
    EXPECT_TRUE(WaitUntil([] { return LevelsAre(kMeterRatio); }));
}

// The local output swapped back and forth between the headset (a
// render-device output with its own audio threads) and the microphone's
// headphones while mixing: each headset output is replaced right after its
// start.
TEST_F(ManagerSelfTest, TheLocalOutputSwapsBetweenTheHeadsetAndTheHeadphonesWhileMixing)
{
    ASSERT_FALSE(sim::AddHeadsetEndpoint().empty());
    const ZRMX_Settings::ZRMXOutputSelector headset = Headset();
    ASSERT_FALSE(headset.GetOutputId().empty());
    ASSERT_EQ(ZRAVResult::Ok, manager()->RunMixerTests2().GetResultCode());
    const ZRMX_Settings::ZRMXOutputSelector headphones = manager()->GetMainMicrophoneOutput();
    ASSERT_FALSE(headphones.GetOutputId().empty());
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_EQ(ZRAVResult::Ok, manager()->SetOutputOnMixer(ZRMXMixerTypeLocal, headphones).GetResultCode()) << i;
        ASSERT_EQ(ZRAVResult::Ok, manager()->SetOutputOnMixer(ZRMXMixerTypeLocal, headset).GetResultCode()) << i;
    }
    EXPECT_TRUE(manager()->IsMixing());
    EXPECT_EQ(headset.GetOutputId(), OutputId(Access::Mixer(ZRMXMixerTypeLocal)->GetOutput()));
    SetMeters(kMeterLevel);
    EXPECT_TRUE(WaitUntil([] { return OutputLevel(ZRMXMixerTypeLocal) == kMeterRatio; }));
}

} // namespace
