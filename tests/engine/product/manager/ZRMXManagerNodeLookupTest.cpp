// The manager's node lookup and its mixer layout revision on the default
// simulated machine: GetMixerNode answers the used node of the input in
// slot order (silently -13 while a mixer has no used node, logged when the
// input has none), and the layout revision moves with every change of the
// nodes or outputs that a lookup finds, and with nothing else.

#include "support/ManagerMachineFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace
{

using namespace mixora;
using namespace mixora::test;
using Access = ZRMXManagerTestAccess;
using ManagerNodeLookupTest = ManagerMachineFixture;
using ZRMX_Settings::ZRMXInputSelector;

std::shared_ptr<ZRMXMixerNodeBase> NodeOf(ZRMXMixerType type, const ZRMXInputSelector& selector)
{
    std::shared_ptr<ZRMXMixerNodeBase> node;
    ZRMXManager::GetZRMXManager()->GetMixerNode(type, selector, &node);
    return node;
}

// A virtual channel of the driver by a part of its name.
ZRMXInputSelector Channel(const std::string& name)
{
    for (const auto& channel :
         ZRMXManager::GetZRMXManager()->GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeVirtualChannel))
        if (channel.GetName().find(name) != std::string::npos)
            return channel;
    return ZRMXInputSelector();
}

TEST_F(ManagerNodeLookupTest, GetMixerNodeAnswersTheUsedNodeOfTheInputAndLogsOnlyAMissingOne)
{
    std::shared_ptr<ZRMXMixerNodeBase> node;
    EXPECT_EQ(ZRAVResult::ErrNullPointer,
              manager()->GetMixerNode(ZRMXMixerTypeLocal, Microphone(), nullptr).GetResultCode());
    {
        ManagerLogLines log;
        EXPECT_EQ(ZRAVResult::ErrNotFound,
                  manager()->GetMixerNode(ZRMXMixerTypeLocal, Microphone(), &node).GetResultCode());
        EXPECT_EQ(0u, log.With("No mixer node for")) << "a mixer without used nodes answers silently";
    }

    ASSERT_EQ(ZRAVResult::Ok, Configure());
    for (const ZRMXMixerType type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
    {
        for (const ZRMXInputSelector& input : {Microphone(), Channel("Music")})
        {
            std::shared_ptr<ZRMXMixerNodeBase> expected;
            for (const auto& used : Access::Mixer(type)->GetUsedMixerNodes())
                if (!expected && used->GetInputSelector().GetInputID() == input.GetInputID())
                    expected = used;
            ASSERT_TRUE(expected) << type << " " << input.GetName();
            node.reset();
            EXPECT_EQ(ZRAVResult::Ok, manager()->GetMixerNode(type, input, &node).GetResultCode());
            EXPECT_EQ(expected, node) << type << " " << input.GetName();
        }
    }
    EXPECT_NE(NodeOf(ZRMXMixerTypeLocal, Microphone()), NodeOf(ZRMXMixerTypeStream, Microphone()));

    const ZRMXInputSelector game = Channel("Game");
    ASSERT_FALSE(game.empty());
    ManagerLogLines log;
    node.reset();
    EXPECT_EQ(ZRAVResult::ErrNotFound, manager()->GetMixerNode(ZRMXMixerTypeLocal, game, &node).GetResultCode());
    EXPECT_FALSE(node);
    EXPECT_EQ(1u, log.With("No mixer node for <1><" + game.GetName() + "> found"));
}

TEST_F(ManagerNodeLookupTest, TheLayoutRevisionStaysWhileNodesAndOutputsStayAndMovesWithEachChange)
{
    ASSERT_EQ(ZRAVResult::Ok, Configure());
    const uint64_t configured = manager()->GetMixerLayoutRevision();
    const std::shared_ptr<ZRMXMixerNodeBase> microphone = NodeOf(ZRMXMixerTypeLocal, Microphone());
    ASSERT_TRUE(microphone);

    // Level passes, values set on nodes and outputs and the monitored mix
    // leave the layout as it is.
    const uint32_t fetched = Fetches();
    ASSERT_TRUE(WaitUntil([&] { return Fetches() >= fetched + 2 * kFetchesPerPass; }));
    microphone->SetDoubleProperty(kZRMXKeyMixerNodeGain, 0.3);
    microphone->SetBoolProperty(kZRMXKeyMixerNodeMute, true);
    std::shared_ptr<ZRAVUnit> output;
    ASSERT_TRUE(manager()->GetOutputForMixer(ZRMXMixerTypeLocal, &output).Succeeded());
    output->SetDoubleProperty(kZRMXKeyOutputLevel, 0.4);
    manager()->SetMonitorMixerType(ZRMXMixerTypeStream);
    manager()->SetMonitorMixerType(ZRMXMixerTypeLocal);
    EXPECT_EQ(configured, manager()->GetMixerLayoutRevision());
    EXPECT_EQ(microphone, NodeOf(ZRMXMixerTypeLocal, Microphone()));

    // Each change of what a lookup finds moves it.
    const ZRMXInputSelector music = Channel("Music");
    const ZRMXInputSelector game = Channel("Game");
    ASSERT_FALSE(music.empty());
    ASSERT_FALSE(game.empty());
    struct Change
    {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Change> changes = {
        {"the mixers configured again (new nodes)", [] { ASSERT_EQ(ZRAVResult::Ok, Configure()); }},
        {"another local output", [] { manager()->SetOutputOnMixer(ZRMXMixerTypeLocal, StreamOutput()); }},
        {"an input's node given another input",
         [&]
         {
             const auto inputs = Access::Mixer(ZRMXMixerTypeLocal)->GetInputs();
             for (unsigned i = 0; i < inputs.size(); ++i)
                 if (inputs[i]->GetInputSelector() == music)
                     manager()->SetInputOnMixer(ZRMXMixerTypeLocal, game, i);
             EXPECT_TRUE(NodeOf(ZRMXMixerTypeLocal, game));
         }},
        {"an input erased with its node", [] { manager()->StopMixingOnInput(Microphone(), true); }},
        {"new mixers", [] { ASSERT_TRUE(manager()->Init("").Succeeded()); }},
    };
    for (const Change& change : changes)
    {
        const uint64_t before = manager()->GetMixerLayoutRevision();
        change.make();
        EXPECT_NE(before, manager()->GetMixerLayoutRevision()) << change.what;
    }
}

} // namespace
