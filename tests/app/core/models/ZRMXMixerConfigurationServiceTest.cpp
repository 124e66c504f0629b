/*
 * Tests the mixer configuration service and the channel-list and output models built on it, using
 * settings loaded from a full settings file with no engine mixing. The fixture copies that file
 * into a temporary roaming-data folder and points the simulated system at it. It then has the
 * manager load the settings and the service load its configuration from them, so each test starts
 * from the same loaded state. The tests cover the channel list's order and fresh model ids,
 * per-mix gains kept apart from input identities, replacing and adding inputs, and when an
 * output's volume is written.
 */
#include "InputMixerModel.h"
#include "OutputModel.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfiguration.h"
#include "ZRMXMixerConfigurationService.h"

#include "SimSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

using ZRMX_Settings::ZRMXInputSelector;

// The engine's settings loaded from a full settings file (a microphone, the
// eight virtual channels and one external device in both mixes), and the
// service loaded from them. No microphone is connected.
class ZRMXServiceLoaded : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The steps must run in this order: the folder must exist before the copy, the simulated
        // system must name it before the manager loads, and the service loads from what the
        // manager now holds.
        ASSERT_TRUE(mFolder.isValid());
        ASSERT_TRUE(QDir(mFolder.path()).mkpath(QStringLiteral("Tervane/Mixora")));
        // The copy has to land at the relative path the manager's LoadSettings reads below the
        // roaming folder. QFile::copy fails if the target already exists, which a fresh temporary
        // folder rules out.
        ASSERT_TRUE(QFile::copy(QStringLiteral(MIXORA_SOURCE_DIR "/tests/engine/product/settings/data/SettingsFull.json"),
                                mFolder.path() + QStringLiteral("/Tervane/Mixora/Settings.json")));
        mixora::sim::SetRoamingAppDataFolder(mFolder.path().toStdString());
        ASSERT_TRUE(ZRMXManager::GetZRMXManager()->LoadSettings().Succeeded());
        service()->loadConfiguration();
        ASSERT_TRUE(service()->isLoadedCorrectly());
    }
    // The simulated folder is cleared because mFolder and its contents are removed with the
    // fixture, so later suites must not look there.
    void TearDown() override { mixora::sim::SetRoamingAppDataFolder(""); }

    static ZRMXMixerConfigurationService* service() { return ZRMXMixerConfigurationService::instance(); }
    // This reads what the manager holds, which is what saveConfiguration last handed over. EXPECT
    // is used rather than ASSERT because the helper returns a value.
    static ZRMX_Settings::ZRMXMixerConfiguration Stored()
    {
        ZRMX_Settings::ZRMXMixerConfiguration configuration;
        EXPECT_TRUE(ZRMXManager::GetZRMXManager()->GetMixerConfigurationSettings(configuration).Succeeded());
        return configuration;
    }

    QTemporaryDir mFolder;
};

TEST_F(ZRMXServiceLoaded, ChannelListPutsTheMicrophoneFirstWithFreshIds)
{
    ZRMXChannelListModel channels;
    channels.rebuild();
    const auto models = channels.inputModels();
    // Ten models: the microphone, the eight virtual channels and the one external device from the
    // file.
    ASSERT_EQ(10u, models.size());
    EXPECT_EQ(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone, models.front()->inputSelector().GetType());
    // A rebuild makes new models with new ids, so an id taken before it finds nothing afterwards,
    // while the count stays the same.
    const int oldId = models.front()->modelId();
    channels.rebuild();
    EXPECT_EQ(nullptr, channels.findInputModel(oldId));
    EXPECT_EQ(10u, channels.inputModels().size());
}

TEST_F(ZRMXServiceLoaded, GainOfOneMixLeavesTheOtherAndIdentitiesCarryNoValues)
{
    const std::vector<ZRMXInputSelector> inputs = service()->getInputs();
    ASSERT_EQ(10u, inputs.size());
    // The service's copies of the inputs carry no gain and no node id (-1). Gains are asked for
    // per mix through getInputGain.
    EXPECT_EQ(0.0, inputs[1].GetMixerNodeGain());
    EXPECT_EQ(-1, inputs[1].GetMixerNodeId());
    service()->setInputGain(inputs[1], ZRMXMixerTypeLocal, 0.8);
    EXPECT_EQ(0.8, service()->getInputGain(inputs[1], ZRMXMixerTypeLocal));
    // Only the local mix changes. The stream gain keeps the 0.5 from the file, and a mixer type
    // that is neither mix (3) answers 0.0.
    EXPECT_EQ(0.5, service()->getInputGain(inputs[1], ZRMXMixerTypeStream));
    EXPECT_EQ(0.0, service()->getInputGain(inputs[1], 3));
}

TEST_F(ZRMXServiceLoaded, UpdateInputChangesBothListsOrNeither)
{
    const std::vector<ZRMXInputSelector> inputs = service()->getInputs();
    ZRMXInputSelector unknown;
    unknown.SetType(ZRMX_Settings::ZRMXInputTypeExternalDevice);
    unknown.SetHardwareId("not-in-any-list");
    ZRMXInputSelector replacement;
    replacement.SetType(ZRMX_Settings::ZRMXInputTypeVirtualChannel);
    replacement.SetHardwareId("replacement-channel");
    replacement.SetMixerNodeGain(0.1);

    // An input found in neither list leaves both lists as they are, and the replacement gets no
    // cached gain (0.0).
    service()->updateInput(unknown, replacement, true);
    EXPECT_EQ(inputs.size(), service()->getInputs().size());
    EXPECT_EQ(0.0, service()->getInputGain(replacement, ZRMXMixerTypeLocal));

    // The replacement's own gain of 0.1 is not taken over: both mixes keep the cached 0.5 of the
    // input it replaces, at the same index 2.
    service()->updateInput(inputs[2], replacement, true);
    const std::vector<ZRMXInputSelector> after = service()->getInputs();
    ASSERT_EQ(inputs.size(), after.size());
    EXPECT_EQ(replacement, after[2]);
    // The cached values of each mix stay with the new input.
    EXPECT_EQ(0.5, service()->getInputGain(replacement, ZRMXMixerTypeLocal));
    EXPECT_EQ(0.5, service()->getInputGain(replacement, ZRMXMixerTypeStream));

    // The lists still agree, so the engine takes the saved configuration.
    service()->saveConfiguration();
    const auto stored = Stored();
    ASSERT_EQ(inputs.size(), stored.GetMixerInputsStream().size());
    EXPECT_EQ(replacement, stored.GetMixerInputsLocal()[2]);
    EXPECT_EQ(replacement, stored.GetMixerInputsStream()[2]);
}

TEST_F(ZRMXServiceLoaded, AddedInputStartsAtFullGainInBothMixes)
{
    ZRMXInputSelector added;
    added.SetType(ZRMX_Settings::ZRMXInputTypeExternalDevice);
    added.SetHardwareId("added-device");
    // The selector's gain of 0.3 is ignored: an added input starts at 1.0 in both mixes.
    added.SetMixerNodeGain(0.3);
    ZRMXChannelListModel channels;
    const auto model = channels.addInput(added);
    EXPECT_EQ(1.0, model->localGain());
    EXPECT_EQ(1.0, model->streamGain());
    EXPECT_EQ(11u, service()->getInputs().size());
    // Removing through the channel list takes the input out of the service. Removing it again
    // through the service finds nothing and leaves the count at 10.
    channels.removeInput(model->modelId(), true);
    EXPECT_EQ(10u, service()->getInputs().size());
    service()->removeInput(added, true);
    EXPECT_EQ(10u, service()->getInputs().size());
}

TEST_F(ZRMXServiceLoaded, OutputVolumeIsWrittenOnlyForAnotherPercentage)
{
    OutputModel output(ZRMXMixerTypeLocal);
    service()->setOutputVolume(ZRMXMixerTypeLocal, 0.5);
    // The model compares against the service's cached 0.5. Rounded to whole percent, 0.504 gives
    // 50, the same as 0.5, so nothing is written, while 0.506 gives 51 and is written.
    output.setVolume(0.504);
    EXPECT_EQ(0.5, output.volume());
    output.setVolume(0.506);
    EXPECT_EQ(0.506, output.volume());
    output.setMuted(true);
    EXPECT_TRUE(output.isMuted());
    // Setting the same mute state a second time leaves the output muted.
    output.setMuted(true);
    EXPECT_TRUE(output.isMuted());
    output.setMuted(false);
}

} // namespace
