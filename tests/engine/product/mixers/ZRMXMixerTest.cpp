/*
 * Drives the driver-backed mixer against a simulated USB audio driver and checks both what it
 * sends and what it reads back. The fixture adds one device, refreshes the helper's device list,
 * and keeps every mixer a test makes so TearDown can release them before the driver is reset. A
 * test builds inputs and outputs from selectors, calls ConfigureMixerNodes to place them on nodes
 * and starts the audio unit. It then compares the driver's journal, read through Sent and Take,
 * with the expected crosspoint-gain and output-level words. Value mappings and node crosspoints
 * are checked first, without the fixture.
 */
#include "ZRMXMixer.h"
#include "ZRMXMixerNode.h"

#include "ZRMXConstants.h"
#include "ZRMXFactory.h"
#include "ZRMXInputBase.h"
#include "ZRMXOutput.h"
#include "ZRMXUSBAudioHelper.h"

#include "../../device/support/UsbAudioDriverTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <tuple>
#include <vector>

namespace
{

using namespace mixora;
using ZRMX_Settings::ZRMXInputSelector;
using ZRMX_Settings::ZRMXOutputSelector;

// Builds an input selector whose name and hardware id are both id. Gain and mute reach any node
// built from it: SelectorsLevelsAndCrosspoints reads back 0.5 and muted at once.
ZRMXInputSelector InputSelector(ZRMX_Settings::ZRMXInputType type, const std::string& id, int nodeId,
                                double gain = 1.0, bool mute = false)
{
    ZRMXInputSelector selector;
    selector.SetType(type);
    selector.SetName(id);
    selector.SetHardwareId(id);
    selector.SetMixerNodeID(nodeId);
    selector.SetMixerNodeGain(gain);
    selector.SetMixerNodeMute(mute);
    return selector;
}

// Wraps a selector in a bare input with no parent; the input takes its name from the selector, so
// it matches the id given to InputSelector.
std::shared_ptr<ZRMXInputBase> MakeInput(const ZRMXInputSelector& selector)
{
    auto input = std::make_shared<ZRMXInputBase>(selector.GetName(), nullptr);
    input->SetInputSelector(selector);
    return input;
}

// Builds an output whose name and hardware id are both id; level becomes the selector volume,
// which the stream-monitor test sees as the output-level word 1677721 for 0.5.
std::shared_ptr<ZRMXOutput> MakeOutput(ZRMX_Settings::ZRMXOutputType type, const std::string& id, double level = 1.0)
{
    auto output = std::make_shared<ZRMXOutput>(id);
    ZRMXOutputSelector selector;
    selector.SetType(type);
    selector.SetName(id);
    selector.SetHardwareId(id);
    selector.SetVolume(level);
    output->SetOutputSelector(selector);
    return output;
}

using Entry = std::tuple<int, int, int, int, int32_t>; // input type, index, output type, index, word

// Adds one simulated device and keeps its id in mDevice for the journal, meter-override and plug
// calls, then refreshes the helper so mixers made in a test can find it.
class ZRMXMixerTest : public test::UsbAudioDriverFixture
{
protected:
    void SetUp() override
    {
        test::UsbAudioDriverFixture::SetUp();
        mDevice = driver().Add(110);
        Update();
    }
    void TearDown() override
    {
        // Mixers are released first, while the device still exists; only then are the driver reset
        // and the device list refreshed again.
        mMixers.clear();
        driver().MXDRV_Reset();
        Update();
        test::UsbAudioDriverFixture::TearDown();
    }
    // Tests call this after each add, plug or unplug so the helper reflects the change before the
    // mixer acts; without it, a start after unplugging would not see the device gone.
    static void Update() { ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false); }

    // Names the mixer after its type, where any type but local gets the remote name. The mixer is
    // also stored in mMixers so TearDown can release it.
    std::shared_ptr<ZRMXMixer> Mixer(ZRMXMixerType type)
    {
        auto mixer = std::make_shared<ZRMXMixer>(type == ZRMXMixerTypeLocal ? "Local Mixer" : "Remote Mixer", nullptr,
                                                 type);
        mMixers.push_back(mixer);
        return mixer;
    }
    // Crosspoint gains (kind 0) sent since the last call.
    std::vector<Entry> Sent(uint32_t kind = 0)
    {
        std::vector<Entry> entries;
        // Reads the journal without clearing it, so repeated calls answer the same entries until
        // Clear or Take. Kind 1 selects output-level words, which always show input type -1 in
        // these tests.
        const uint32_t size = driver().MXDRV_GetJournalSize(mDevice);
        for (uint32_t n = 0; n < size; ++n)
        {
            MXDRV_JournalEntry e{};
            driver().MXDRV_GetJournalEntry(mDevice, n, &e);
            // Keeps only entries of the asked kind, in journal order; the expected vectors depend
            // on that order.
            if (e.kind == kind)
                entries.emplace_back(e.inputType, static_cast<int>(e.inputIndex), e.outputType,
                                     static_cast<int>(e.outputIndex), e.value);
        }
        return entries;
    }
    void Clear() { driver().MXDRV_ClearJournal(mDevice); }
    // Clears the journal and answers what it held.
    std::vector<Entry> Take(uint32_t kind = 0)
    {
        // Reads before clearing, so each step's expectations see only what was sent since the
        // previous Take or Clear.
        auto entries = Sent(kind);
        Clear();
        return entries;
    }

    uint32_t mDevice = 0;
    // Holds every mixer made by Mixer alive for the whole test.
    std::vector<std::shared_ptr<ZRMXMixer>> mMixers;
};

// ---------------------------------------------------------------------------
// Value mappings and nodes

TEST(ZRMXMixerValues, GainWordsMeterRatiosAndNormalizedLevels)
{
    // 1.0 maps to 2^24. The other words fit a curve linear in decibels from -40 to 0 dB: 0.5 lands
    // at one tenth of unity (-20 dB, 16777216/10 truncated to 1677721). A tiny positive gain lands
    // at the -40 dB floor (one hundredth, 167772), exactly 0 stays 0 and 10.0 saturates at
    // INT32_MAX.
    EXPECT_EQ(16777216, ZRMXMixer::GainWord(1.0));
    EXPECT_EQ(1677721, ZRMXMixer::GainWord(0.5));
    EXPECT_EQ(0, ZRMXMixer::GainWord(0.0));
    EXPECT_EQ(167772, ZRMXMixer::GainWord(1e-9)); // the bottom of the curve is -40 dB
    EXPECT_EQ(INT32_MAX, ZRMXMixer::GainWord(10.0));
    // Meter words follow the node's dB mapping scaled by 100: -3000 reads like -30 dB and gives
    // 0.5, and 0 gives 1.0. So -6000 and below give 0, 500 clamps to 1.0, and 30000 reads 0.
    for (auto [level, ratio] : std::vector<std::pair<int16_t, double>>{
             {-12000, 0.0}, {-6000, 0.0}, {-3000, 0.5}, {0, 1.0}, {500, 1.0}, {30000, 0.0}})
        EXPECT_DOUBLE_EQ(ratio, ZRMXMixer::MeterRatio(level)) << level;
    // Without the last flag the result is (value-min)/(max-min): (3000-0)/6000 = 0.5 and
    // (-50+100)/200 = 0.25. With the flag, 10 of 0..100 gives about 0.5 and the top value 100
    // gives 0. The empty range (5,5) gives 0 instead of dividing by zero.
    EXPECT_DOUBLE_EQ(0.5, ZRMXMixer::NormalizeLevel(0, 6000, 3000, false));
    EXPECT_DOUBLE_EQ(0.25, ZRMXMixer::NormalizeLevel(-100, 100, -50, false));
    EXPECT_NEAR(0.5, ZRMXMixer::NormalizeLevel(0, 100, 10, true), 1e-6);
    EXPECT_DOUBLE_EQ(0.0, ZRMXMixer::NormalizeLevel(0, 100, 100, true));
    EXPECT_DOUBLE_EQ(0.0, ZRMXMixer::NormalizeLevel(5, 5, 5, false));
}

TEST(ZRMXMixerNodes, SelectorsLevelsAndCrosspoints)
{
    ZRMXOutputSelector render;
    render.SetType(ZRMX_Settings::ZRMXOutputTypeRenderDevice);
    // Built with node id 4, gain 0.5 and mute. The gain and mute properties read the selector's
    // values at once, but the node id reads 0 until Init copies it.
    auto node = std::make_shared<ZRMXMixerNodeBase>(
        "n", nullptr, InputSelector(ZRMX_Settings::ZRMXInputTypeVirtualChannel, "a", 4, 0.5, true), render);
    EXPECT_DOUBLE_EQ(0.5, node->GetDoubleProperty(kZRMXKeyMixerNodeGain));
    EXPECT_TRUE(node->GetBoolProperty(kZRMXKeyMixerNodeMute));
    EXPECT_EQ(0, node->GetSelector().GetNodeID());
    node->Init();
    EXPECT_EQ(4, node->GetSelector().GetNodeID());
    // Levels in dB map like the meters: -60 and below give 0, -30 gives 0.5, and 0 and above give
    // 1. Channel argument 1 writes the second channel's property.
    for (auto [db, ratio] : std::vector<std::pair<double, double>>{{-90, 0}, {-60, 0}, {-30, 0.5}, {0, 1}, {6, 1}})
    {
        node->SetVULevel(db, 1);
        EXPECT_DOUBLE_EQ(ratio, node->GetDoubleProperty(kZRMXKeyMixerNodeAudioVULevelChannel2)) << db;
    }
    // A channel number of 2 does not land on the first channel, which stays at 0.
    node->SetVULevel(-30, 2);
    EXPECT_DOUBLE_EQ(0.0, node->GetVULevelChannel1());

    // The driver node's readings trail its sets. A channel's first set of 1.0 still reads 0.0, and
    // setting 0.5 then 1.0 reads 0.5; only a repeated 1.0 reaches 1.0 on both channels.
    ZRMXMixerNode driverNode("n", nullptr, InputSelector(ZRMX_Settings::ZRMXInputTypeVirtualChannel, "b", 3), render);
    driverNode.SetVULevel(1.0, 0);
    EXPECT_DOUBLE_EQ(0.0, driverNode.GetVULevelChannel1());
    driverNode.SetVULevel(0.5, 1);
    driverNode.SetVULevel(1.0, 1);
    EXPECT_DOUBLE_EQ(0.5, driverNode.GetVULevelChannel2());
    driverNode.SetVULevel(1.0, 0);
    driverNode.SetVULevel(1.0, 1);
    EXPECT_DOUBLE_EQ(1.0, driverNode.GetVULevelChannel1());
    EXPECT_DOUBLE_EQ(1.0, driverNode.GetVULevelChannel2());
}

TEST(ZRMXMixerNodes, CrosspointsFollowInputTypeNodeIdAndOutputType)
{
    // Each case holds the input type, node id and output type, plus the expected type/index pairs
    // of crosspoints 0 and 1 as flat four-element arrays.
    struct Case
    {
        ZRMX_Settings::ZRMXInputType input;
        int nodeId;
        ZRMX_Settings::ZRMXOutputType output;
        int in[4];
        int out[4];
    };
    // Virtual channels and external devices use input type 2 with indices 2*nodeId and 2*nodeId+1:
    // node 3 gives 6 and 7, node 7 gives 14 and 15. The microphone uses type 1, index 0 on both
    // crosspoints. Render outputs take type 6 indices 2 and 3, stream outputs type 6 indices 0 and
    // 1, and microphone-headphone outputs type 5 indices 0 and 1.
    const Case cases[] = {
        {ZRMX_Settings::ZRMXInputTypeTervaneMicrophone, 0, ZRMX_Settings::ZRMXOutputTypeRenderDevice, {1, 0, 1, 0}, {6, 2, 6, 3}},
        {ZRMX_Settings::ZRMXInputTypeVirtualChannel, 3, ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone, {2, 6, 2, 7}, {5, 0, 5, 1}},
        {ZRMX_Settings::ZRMXInputTypeExternalDevice, 7, ZRMX_Settings::ZRMXOutputTypeStream, {2, 14, 2, 15}, {6, 0, 6, 1}},
    };
    for (const Case& c : cases)
    {
        ZRMXOutputSelector output;
        output.SetType(c.output);
        ZRMXMixerNode node("n", nullptr, InputSelector(c.input, "x", c.nodeId), output);
        node.Init();
        const auto a = node.GetCrosspoint(0);
        const auto b = node.GetCrosspoint(1);
        EXPECT_EQ((std::vector<int>{a.input.type, a.input.index, b.input.type, b.input.index}),
                  std::vector<int>(c.in, c.in + 4));
        EXPECT_EQ((std::vector<int>{a.output.type, a.output.index, b.output.type, b.output.index}),
                  std::vector<int>(c.out, c.out + 4));
    }
    // A second Init keeps the crosspoints; Deinit and Init recompute them.
    ZRMXOutputSelector stream;
    stream.SetType(ZRMX_Settings::ZRMXOutputTypeStream);
    ZRMXMixerNode node("n", nullptr, InputSelector(ZRMX_Settings::ZRMXInputTypeVirtualChannel, "x", 1), stream);
    node.Init();
    // Node 1 gave input index 2. The move to node 2 only shows after Deinit, as 2*2 = 4.
    node.SetInputSelector(InputSelector(ZRMX_Settings::ZRMXInputTypeVirtualChannel, "x", 2));
    node.Init();
    EXPECT_EQ(2, node.GetCrosspoint(0).input.index);
    node.Deinit();
    node.Init();
    EXPECT_EQ(4, node.GetCrosspoint(0).input.index);
}

// ---------------------------------------------------------------------------
// Base: inputs, reconfiguration, outputs

TEST_F(ZRMXMixerTest, NewMixerHoldsNineEmptyNodesAndReconfigurationErasesUnmarkedInputs)
{
    auto mixer = Mixer(ZRMXMixerTypeLocal);
    int empty = 0;
    // Counts nodes that are both named "Empty node" and numbered -1; the bool* argument is unused
    // here.
    mixer->ForEachMixerNode(
        [&](std::shared_ptr<ZRMXMixerNodeBase> node, bool*)
        { empty += node->GetFriendlyName() == "Empty node" && node->GetSelector().GetNodeID() == -1; });
    EXPECT_EQ(9, empty);
    EXPECT_TRUE(mixer->GetUsedMixerNodes().empty());

    // Without output nothing is placed.
    mixer->AddInput(MakeInput(InputSelector(ZRMX_Settings::ZRMXInputTypeVirtualChannel, "v0", 0)));
    EXPECT_EQ(ZRAVResult::Ok, mixer->ConfigureMixerNodes().GetResultCode());
    EXPECT_TRUE(mixer->GetUsedMixerNodes().empty());

    mixer->SetOutput(MakeOutput(ZRMX_Settings::ZRMXOutputTypeRenderDevice, "out"));
    for (int n = 1; n < 5; ++n)
        mixer->AddInput(MakeInput(InputSelector(ZRMX_Settings::ZRMXInputTypeVirtualChannel, "v" + std::to_string(n), n)));
    mixer->ConfigureMixerNodes();
    ASSERT_EQ(5u, mixer->GetUsedMixerNodes().size());

    // InvalidateChannels marks each input as stale, and a GetInput lookup with true keeps the one
    // it finds. EraseInvalidatedChannels therefore removes v0, v1, v2 and v4 together with their
    // nodes.
    mixer->InvalidateChannels();
    std::shared_ptr<ZRMXInputInterface> kept;
    ASSERT_EQ(ZRAVResult::Ok,
              mixer->GetInput(InputSelector(ZRMX_Settings::ZRMXInputTypeVirtualChannel, "v3", 3), &kept, true).GetResultCode());
    // A null out-pointer answers ErrNullPointer, even for an input that exists.
    EXPECT_EQ(ZRAVResult::ErrNullPointer, mixer->GetInput(kept->GetInputSelector(), nullptr, true).GetResultCode());
    mixer->EraseInvalidatedChannels();
    const auto inputs = mixer->GetInputs();
    ASSERT_EQ(1u, inputs.size());
    EXPECT_EQ("v3", inputs[0]->GetInputSelector().GetName());
    const auto used = mixer->GetUsedMixerNodes();
    ASSERT_EQ(1u, used.size());
    EXPECT_EQ("v3", used[0]->GetInputSelector().GetName());
    // Stopping mixing on an input the mixer does not hold answers Ok and removes nothing.
    EXPECT_EQ(ZRAVResult::Ok, mixer->StopMixingOnInput(InputSelector(ZRMX_Settings::ZRMXInputTypeVirtualChannel, "none", 0), true).GetResultCode());
    EXPECT_EQ(1u, mixer->GetInputs().size());
}

// ---------------------------------------------------------------------------
// Placement

TEST_F(ZRMXMixerTest, PlacementOfMicrophoneVirtualChannelsAndExternalDevices)
{
    auto mixer = Mixer(ZRMXMixerTypeLocal);
    mixer->SetOutput(MakeOutput(ZRMX_Settings::ZRMXOutputTypeRenderDevice, "out"));
    // The microphone asks for node 8 but ends up first among the used nodes, reporting node id 0
    // and reading input type 1 index 0 on its second crosspoint.
    mixer->AddInput(MakeInput(InputSelector(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone, "mic", 8)));
    for (int n = 0; n < 6; ++n)
        mixer->AddInput(MakeInput(InputSelector(ZRMX_Settings::ZRMXInputTypeVirtualChannel, "v" + std::to_string(n), n)));
    // External devices arrive with node id -1 and get a number written back into their selectors:
    // ext1 gets 7 and ext2 gets 6.
    auto ext1 = MakeInput(InputSelector(ZRMX_Settings::ZRMXInputTypeExternalDevice, "ext1", -1));
    auto ext2 = MakeInput(InputSelector(ZRMX_Settings::ZRMXInputTypeExternalDevice, "ext2", -1));
    mixer->AddInput(ext1);
    mixer->AddInput(ext2);
    // A second ConfigureMixerNodes must give the same nine nodes and the same external numbers as
    // the first.
    for (int pass = 0; pass < 2; ++pass)
    {
        mixer->ConfigureMixerNodes();
        const auto used = mixer->GetUsedMixerNodes();
        ASSERT_EQ(9u, used.size());
        EXPECT_EQ(0, used[0]->GetSelector().GetNodeID());
        auto* mic = dynamic_cast<ZRMXMixerNode*>(used[0].get());
        EXPECT_EQ(1, mic->GetCrosspoint(1).input.type);
        EXPECT_EQ(0, mic->GetCrosspoint(1).input.index);
        EXPECT_EQ(7, ext1->GetInputSelector().GetMixerNodeId()) << pass;
        EXPECT_EQ(6, ext2->GetInputSelector().GetMixerNodeId()) << pass;
    }
    // All numbers and all slots used: a tenth input is not placed.
    std::shared_ptr<ZRMXMixerNodeBase> node;
    // With all nine slots used, CreateMixerNode still succeeds, but AddMixerNode refuses with
    // ErrNotFound, both for a new external device and for a virtual channel on node 7.
    ASSERT_TRUE(mixer->CreateMixerNode(InputSelector(ZRMX_Settings::ZRMXInputTypeExternalDevice, "ext3", -1), &node)
                    .Succeeded());
    EXPECT_EQ(ZRAVResult::ErrNotFound, mixer->AddMixerNode(node).GetResultCode());
    ASSERT_TRUE(mixer->CreateMixerNode(InputSelector(ZRMX_Settings::ZRMXInputTypeVirtualChannel, "v7", 7), &node)
                    .Succeeded());
    EXPECT_EQ(ZRAVResult::ErrNotFound, mixer->AddMixerNode(node).GetResultCode());
}

TEST_F(ZRMXMixerTest, VirtualChannelSavedSettingsAndCompanions)
{
    auto stream = Mixer(ZRMXMixerTypeStream);
    stream->SetOutput(MakeOutput(ZRMX_Settings::ZRMXOutputTypeStream, "stream"));
    stream->SetStreamMonitorOutput(MakeOutput(ZRMX_Settings::ZRMXOutputTypeRenderDevice, "monitor"));
    // The stream mixer has a monitor output, so a virtual channel also gets a companion node that
    // routes the same input there.
    auto v5 = MakeInput(InputSelector(ZRMX_Settings::ZRMXInputTypeVirtualChannel, "v5", 5, 1.0, false));
    // Node settings given with the input override the selector's 1.0 gain and unmuted state.
    stream->AddInputWithNodeSettings(v5, 0.3, true);
    stream->AddInputWithNodeSettings(v5, 0.9, false); // the first settings stay
    stream->AddInput(v5);                             // the same input twice: one slot
    stream->ConfigureMixerNodes();
    const auto used = stream->GetUsedMixerNodes();
    ASSERT_EQ(1u, used.size());
    EXPECT_DOUBLE_EQ(0.3, used[0]->GetGain());
    EXPECT_TRUE(used[0]->GetMute());
    auto* node = dynamic_cast<ZRMXMixerNode*>(used[0].get());
    // Node 5 reads inputs 2*5 = 10 and 11.
    EXPECT_EQ(10, node->GetCrosspoint(0).input.index);
    EXPECT_EQ(11, node->GetCrosspoint(1).input.index);
    // The companion routes input 10 to type 6 index 2, the pair a render output uses in the
    // crosspoint test.
    auto companion = stream->GetMonitorNode(0);
    ASSERT_TRUE(companion);
    EXPECT_EQ(6, companion->GetCrosspoint(0).output.type);
    EXPECT_EQ(2, companion->GetCrosspoint(0).output.index);
    EXPECT_EQ(10, companion->GetCrosspoint(0).input.index);

    // A gain change is remembered across rebuilds.
    used[0]->SetDoubleProperty(kZRMXKeyMixerNodeGain, 0.7);
    // A gain set through the node property is kept as the input's saved setting, so the rebuilt
    // node starts at 0.7 rather than the first 0.3.
    stream->ConfigureMixerNodes();
    EXPECT_DOUBLE_EQ(0.7, stream->GetUsedMixerNodes()[0]->GetGain());

    auto local = Mixer(ZRMXMixerTypeLocal);
    local->SetOutput(MakeOutput(ZRMX_Settings::ZRMXOutputTypeRenderDevice, "monitor2"));
    local->SetStreamMonitorOutput(MakeOutput(ZRMX_Settings::ZRMXOutputTypeRenderDevice, "monitor3"));
    local->AddInput(MakeInput(InputSelector(ZRMX_Settings::ZRMXInputTypeVirtualChannel, "v1", 1)));
    local->ConfigureMixerNodes();
    // A local mixer makes no companion even with a stream monitor output set; companions come from
    // the stream mixer.
    EXPECT_FALSE(local->GetMonitorNode(0));
}

// ---------------------------------------------------------------------------
// Driver mixing

TEST_F(ZRMXMixerTest, GainsReachTheDriverOnlyWhileStartedAndMutedNodesSendZero)
{
    auto mixer = Mixer(ZRMXMixerTypeLocal);
    mixer->SetOutput(MakeOutput(ZRMX_Settings::ZRMXOutputTypeRenderDevice, "out"));
    mixer->AddInput(MakeInput(InputSelector(ZRMX_Settings::ZRMXInputTypeVirtualChannel, "v3", 3, 0.5)));
    mixer->ConfigureMixerNodes();
    auto node = mixer->GetUsedMixerNodes().at(0);
    Clear();
    // Before AudioUnitStart a gain set answers ErrNotInitialized and a property change sends
    // nothing. The node still keeps 1.0, which Start then sends.
    EXPECT_EQ(ZRAVResult::ErrNotInitialized, mixer->SetMixerNodeGain(node, 1.0).GetResultCode());
    node->SetDoubleProperty(kZRMXKeyMixerNodeGain, 1.0);
    EXPECT_TRUE(Sent().empty());

    // Start first sends the output level as kind 1 entries, then the node gain to both
    // crosspoints. The entries show v3 on inputs 6 and 7 and the render output on type 6 indices 2
    // and 3.
    ASSERT_EQ(ZRAVResult::Ok, mixer->AudioUnitStart(ZRAVTimestamp()).GetResultCode());
    EXPECT_EQ((std::vector<Entry>{{-1, 0, 6, 2, 16777216}, {-1, 0, 6, 3, 16777216}}), Sent(1));
    EXPECT_EQ((std::vector<Entry>{{2, 6, 6, 2, 16777216}, {2, 7, 6, 3, 16777216}}), Take());
    node->SetBoolProperty(kZRMXKeyMixerNodeMute, true);
    // Mute sends 0 to both crosspoints. A gain change while muted sends 0 again, and unmuting
    // sends the current gain 0.5 as 1677721.
    EXPECT_EQ((std::vector<Entry>{{2, 6, 6, 2, 0}, {2, 7, 6, 3, 0}}), Take());
    node->SetDoubleProperty(kZRMXKeyMixerNodeGain, 0.5);
    EXPECT_EQ((std::vector<Entry>{{2, 6, 6, 2, 0}, {2, 7, 6, 3, 0}}), Take());
    node->SetBoolProperty(kZRMXKeyMixerNodeMute, false);
    EXPECT_EQ((std::vector<Entry>{{2, 6, 6, 2, 1677721}, {2, 7, 6, 3, 1677721}}), Take());

    // A muted output sends 0 to both channels, also when its level changes.
    auto output = std::dynamic_pointer_cast<ZRMXOutput>(mixer->GetOutput());
    output->SetBoolProperty(kZRMXKeyOutputMute, true);
    EXPECT_EQ((std::vector<Entry>{{-1, 0, 6, 2, 0}, {-1, 0, 6, 3, 0}}), Take(1));
    output->SetDoubleProperty(kZRMXKeyOutputLevel, 0.5);
    EXPECT_EQ((std::vector<Entry>{{-1, 0, 6, 2, 0}, {-1, 0, 6, 3, 0}}), Sent(1));
    Clear();
    // A replaced output's notifications change nothing.
    mixer->SetOutput(MakeOutput(ZRMX_Settings::ZRMXOutputTypeRenderDevice, "out2"));
    // Drops what installing the new output sent, so the check below sees only the old output's
    // effect.
    Clear();
    output->SetBoolProperty(kZRMXKeyOutputMute, false);
    EXPECT_TRUE(Sent(1).empty());

    // A failing first crosspoint: -7 and the second unsent.
    driver().MXDRV_SetFault("TUSBAUDIO_SetDspProperty:200", 0xEE000005u, 0, 1);
    // The call answers ErrInvalidState and the journal stays empty.
    EXPECT_EQ(ZRAVResult::ErrInvalidState, mixer->SetMixerNodeGain(node, 1.0).GetResultCode());
    EXPECT_TRUE(Sent().empty());
    // With the fault's third argument 1, the first crosspoint gets through and the second fails:
    // one entry is journaled and the call still answers ErrInvalidState.
    driver().MXDRV_SetFault("TUSBAUDIO_SetDspProperty:200", 0xEE000005u, 1, 1);
    EXPECT_EQ(ZRAVResult::ErrInvalidState, mixer->SetMixerNodeGain(node, 1.0).GetResultCode());
    EXPECT_EQ(1u, Take().size());

    // Stop zeroes the node's crosspoints, and a second Stop answers false.
    mixer->AudioUnitStop();
    EXPECT_EQ((std::vector<Entry>{{2, 6, 6, 2, 0}, {2, 7, 6, 3, 0}}), Take());
    EXPECT_FALSE(mixer->IsAudioUnitRunning());
    EXPECT_FALSE(mixer->AudioUnitStop());
}

TEST_F(ZRMXMixerTest, StreamMonitoringRoutesTheStreamMixToTheMonitorOutput)
{
    auto monitorOutput = MakeOutput(ZRMX_Settings::ZRMXOutputTypeRenderDevice, "monitor");
    auto local = Mixer(ZRMXMixerTypeLocal);
    local->SetOutput(monitorOutput);
    auto stream = Mixer(ZRMXMixerTypeStream);
    stream->SetOutput(MakeOutput(ZRMX_Settings::ZRMXOutputTypeStream, "stream", 0.5));
    stream->SetStreamMonitorOutput(monitorOutput);
    // Both mixers share the monitor output and place v2 on node 2, whose inputs are 4 and 5.
    for (auto& mixer : {local, stream})
    {
        mixer->AddInput(MakeInput(InputSelector(ZRMX_Settings::ZRMXInputTypeVirtualChannel, "v2", 2, 1.0)));
        mixer->ConfigureMixerNodes();
        ASSERT_TRUE(mixer->AudioUnitStart(ZRAVTimestamp()).Succeeded());
    }
    Clear();
    local->EnableStreamMonitor(true);
    stream->EnableStreamMonitor(true);
    // The stream mixer sends its level to the monitor output and its gains
    // to node and companion.
    EXPECT_EQ((std::vector<Entry>{{-1, 0, 6, 2, 1677721}, {-1, 0, 6, 3, 1677721}}), Sent(1));
    EXPECT_EQ((std::vector<Entry>{{2, 4, 6, 0, 16777216}, {2, 5, 6, 1, 16777216}, {2, 4, 6, 2, 16777216},
                                  {2, 5, 6, 3, 16777216}}),
              Take());

    auto localNode = local->GetUsedMixerNodes().at(0);
    // While monitoring, the local mixer gives way on the shared output: its gain set answers
    // OkNoDataChanged and neither the call nor the property change sends anything.
    EXPECT_EQ(ZRAVResult::OkNoDataChanged, local->SetMixerNodeGain(localNode, 0.5).GetResultCode());
    localNode->SetDoubleProperty(kZRMXKeyMixerNodeGain, 0.5);
    EXPECT_TRUE(Sent().empty());
    // A stream node gain change goes to its own pair 0/1 and the companion pair 2/3, so 0.5
    // becomes 1677721 four times.
    stream->GetUsedMixerNodes().at(0)->SetDoubleProperty(kZRMXKeyMixerNodeGain, 0.5);
    EXPECT_EQ((std::vector<Entry>{{2, 4, 6, 0, 1677721}, {2, 5, 6, 1, 1677721}, {2, 4, 6, 2, 1677721},
                                  {2, 5, 6, 3, 1677721}}),
              Take());

    // Off again: the monitor mixer sends its own mix.
    stream->EnableStreamMonitor(false);
    local->EnableStreamMonitor(false);
    EXPECT_EQ((std::vector<Entry>{{2, 4, 6, 0, 1677721}, {2, 5, 6, 1, 1677721}, {2, 4, 6, 2, 1677721},
                                  {2, 5, 6, 3, 1677721}}),
              Take());
}

TEST_F(ZRMXMixerTest, MetersStartWithoutMicrophoneAndReplug)
{
    auto mixer = Mixer(ZRMXMixerTypeLocal);
    mixer->SetOutput(MakeOutput(ZRMX_Settings::ZRMXOutputTypeRenderDevice, "out"));
    mixer->AddInput(MakeInput(InputSelector(ZRMX_Settings::ZRMXInputTypeVirtualChannel, "v1", 1)));
    mixer->ConfigureMixerNodes();
    auto node = mixer->GetUsedMixerNodes().at(0);

    // With the device unplugged, AudioUnitStart answers ErrNotInitialized and the unit stays
    // stopped; after replug and Update it starts.
    driver().MXDRV_UnplugDevice(mDevice);
    Update();
    EXPECT_EQ(ZRAVResult::ErrNotInitialized, mixer->AudioUnitStart(ZRAVTimestamp()).GetResultCode());
    EXPECT_FALSE(mixer->IsAudioUnitRunning());
    driver().MXDRV_PlugDevice(mDevice);
    Update();
    ASSERT_EQ(ZRAVResult::Ok, mixer->AudioUnitStart(ZRAVTimestamp()).GetResultCode());

    // The output meter reads type 6 index 2, and the node meter reads type 2 index 2, which is
    // v1's first input (2*1). -3000 reads 0.5 and 500 clamps to 1.0.
    driver().MXDRV_SetMeterOverride(mDevice, 6, 2, -3000);
    driver().MXDRV_SetMeterOverride(mDevice, 2, 2, 500);
    EXPECT_DOUBLE_EQ(0.5, mixer->GetMixerOutputVULevel(0));
    EXPECT_DOUBLE_EQ(1.0, mixer->GetMixerNodeVULevel(node, 0));

    // A failing meter read: 0.0 and a new client; levels return.
    driver().MXDRV_SetFault("TUSBAUDIO_GetDspProperty:301", 0xEE000005u, 0, 1);
    // The failed read answers 0.0 and re-attaches; the next read of the same override answers 0.5
    // again.
    EXPECT_DOUBLE_EQ(0.0, mixer->GetMixerOutputVULevel(0));
    EXPECT_DOUBLE_EQ(0.5, mixer->GetMixerOutputVULevel(0));

    // Unplugged while started: errors, no crash; after replug the stale
    // handle fails once, the re-attach recovers.
    driver().MXDRV_UnplugDevice(mDevice);
    Update();
    EXPECT_EQ(ZRAVResult::ErrInvalidState, mixer->SetMixerNodeGain(node, 1.0).GetResultCode());
    EXPECT_DOUBLE_EQ(0.0, mixer->GetMixerOutputVULevel(0));
    driver().MXDRV_PlugDevice(mDevice);
    Update();
    driver().MXDRV_SetMeterOverride(mDevice, 6, 2, -3000);
    EXPECT_DOUBLE_EQ(0.0, mixer->GetMixerOutputVULevel(0)); // stale handle: re-attach
    EXPECT_DOUBLE_EQ(0.5, mixer->GetMixerOutputVULevel(0));
    // After the re-attach, gain sets reach the driver again.
    EXPECT_EQ(ZRAVResult::Ok, mixer->SetMixerNodeGain(node, 1.0).GetResultCode());
}

// Gain sets on one thread while another reconfigures and a third reads
// levels: no deadlock (the observer registration happens outside the node
// lock) and no data race.
TEST_F(ZRMXMixerTest, GainSetsLevelReadsAndReconfigurationOnThreeThreads)
{
    // Eight virtual channels on a stream mixer with monitoring on, so gain sets go to node and
    // companion crosspoints while nodes are rebuilt.
    auto mixer = Mixer(ZRMXMixerTypeStream);
    mixer->SetOutput(MakeOutput(ZRMX_Settings::ZRMXOutputTypeStream, "stream"));
    mixer->SetStreamMonitorOutput(MakeOutput(ZRMX_Settings::ZRMXOutputTypeRenderDevice, "monitor"));
    for (int n = 0; n < 8; ++n)
        mixer->AddInput(MakeInput(InputSelector(ZRMX_Settings::ZRMXInputTypeVirtualChannel, "v" + std::to_string(n), n)));
    mixer->ConfigureMixerNodes();
    ASSERT_TRUE(mixer->AudioUnitStart(ZRAVTimestamp()).Succeeded());
    mixer->EnableStreamMonitor(true);
    // The gains thread sets this after its 200 rounds; the level thread and the reconfiguring main
    // thread loop until then.
    std::atomic<bool> done{false};
    std::thread gains(
        [&]
        {
            for (int i = 0; i < 200; ++i)
                for (const auto& node : mixer->GetUsedMixerNodes())
                {
                    // Gains cycle through 0.0 to 0.9 and mute flips each round, so every round has
                    // changes to send.
                    node->SetDoubleProperty(kZRMXKeyMixerNodeGain, (i % 10) / 10.0);
                    node->SetBoolProperty(kZRMXKeyMixerNodeMute, i % 2 == 0);
                }
            done = true;
        });
    std::thread levels(
        [&]
        {
            while (!done)
            {
                mixer->ForEachMixerNode(
                    [&](std::shared_ptr<ZRMXMixerNodeBase> node, bool*)
                    {
                        // Each read level is fed back into its node, so level writes also race
                        // with reconfiguration.
                        for (int ch = 0; ch < 2; ++ch)
                            node->SetVULevel(mixer->GetMixerNodeVULevel(node, ch), ch);
                    });
                mixer->GetMixerOutputVULevel(0);
            }
        });
    while (!done)
    {
        // Every input is found again after invalidation, so each round erases nothing but still
        // rebuilds all nodes.
        mixer->InvalidateChannels();
        for (const auto& input : mixer->GetInputs())
        {
            std::shared_ptr<ZRMXInputInterface> found;
            mixer->GetInput(input->GetInputSelector(), &found, true);
        }
        mixer->EraseInvalidatedChannels();
        mixer->ConfigureMixerNodes();
    }
    gains.join();
    levels.join();
    // All eight inputs survive the churn.
    EXPECT_EQ(8u, mixer->GetUsedMixerNodes().size());
}

TEST_F(ZRMXMixerTest, FactoryMakesDriverMixers)
{
    // The factory returns the driver-backed mixer class with the given name and type.
    auto mixer = ZRMXFactory::CreateMixer("Remote Mixer", ZRMXMixerTypeStream);
    ASSERT_TRUE(std::dynamic_pointer_cast<ZRMXMixer>(mixer));
    EXPECT_EQ(ZRMXMixerTypeStream, mixer->GetMixerType());
    EXPECT_EQ("Remote Mixer", mixer->GetFriendlyName());
}

} // namespace
