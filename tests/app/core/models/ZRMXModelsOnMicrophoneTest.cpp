#include "InputMixerModel.h"
#include "MainModel.h"
#include "MicSettingsModel.h"
#include "OutputModel.h"
#include "ZRAVUnit.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXConstants.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXLevelmeterStereoModels.h"
#include "ZRMXMixerConfigurationService.h"

#include "support/AppLogCapture.h"
#include "support/MicrophoneEngineFixture.h"

#include <QFile>
#include <string>

namespace
{

using ZRMX_Settings::ZRMXInputSelector;

// A first-model microphone on the bus (the model of the simulated machine's
// device tree); the settings file names a third-model microphone called
// "Desk Mic". The service is loaded for each test.
class ZRMXModelsOnMicrophone : public mixora::test::MicrophoneEngineFixture
{
protected:
    static void SetUpTestSuite() { StartEngine(110); }
    static void TearDownTestSuite() { StopEngine(); }
    void SetUp() override
    {
        MicrophoneEngineFixture::SetUp();
        service()->loadConfiguration();
        ASSERT_TRUE(service()->isLoadedCorrectly());
    }
    static ZRMXMixerConfigurationService* service() { return ZRMXMixerConfigurationService::instance(); }

    // Replaces one text of the settings file on disk.
    bool EditSettingsFile(const QByteArray& from, const QByteArray& to)
    {
        QFile file(SettingsFile(mFolder));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QByteArray text = file.readAll();
        file.close();
        if (!text.contains(from))
            return false;
        text.replace(from, to);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    }
};

TEST_F(ZRMXModelsOnMicrophone, AnotherMicrophoneTypeBringsItsDefaultName)
{
    // The stored record names a third-model microphone; a first-model one is
    // on the bus.
    {
        MicSettingsModel model;
        ASSERT_TRUE(model.isLoaded());
        const std::string defaultName = model.defaultName();
        EXPECT_FALSE(defaultName.empty());
        EXPECT_NE("Desk Mic", defaultName);
        EXPECT_EQ(defaultName, model.customName());
        EXPECT_EQ(defaultName, model.settings().GetCustomName());
        EXPECT_EQ(ZRMXMicrophoneTypeModel1, model.settings().GetType());
        // The engine's record keeps the stored name until the copy is saved.
        model.reload();
        EXPECT_EQ("Desk Mic", model.customName());
    }
    // The same type keeps the stored name.
    ASSERT_TRUE(EditSettingsFile("\"Microphone Type\": 3", "\"Microphone Type\": 1"));
    ASSERT_TRUE(engine()->LoadSettings().Succeeded());
    MicSettingsModel model;
    EXPECT_EQ("Desk Mic", model.customName());
    EXPECT_EQ("Desk Mic", model.settings().GetCustomName());
    EXPECT_EQ(ZRMXMicrophoneTypeModel1, model.settings().GetType());
    EXPECT_FALSE(model.firmwareVersionText().empty());
}

// A model built from the stored record writes it to the microphone; once the
// microphone is gone the setters only change the copy and the levels read 0.
TEST_F(ZRMXModelsOnMicrophone, WithoutTheMicrophoneLevelsReadZeroAndSettersWriteNothing)
{
    Unplug();
    ASSERT_FALSE(engine()->IsMicrophoneConnected());
    const std::vector<uint8_t> before = DeviceBlock();
    const uint32_t writes = DeviceBlockWrites();

    MicSettingsModel model;
    model.setGain(0.9);
    model.setOutputVolume(0.1);
    model.setDirectMonitorVolume(0.8);
    model.setPolarization(0.2);
    model.setLowCutOn(!model.isLowCutOn());
    model.setClipGuardOn(!model.isClipGuardOn());
    EXPECT_EQ(0.9, model.gain());
    EXPECT_EQ(0.1, model.outputVolume());
    EXPECT_EQ(0.8, model.directMonitorVolume());
    EXPECT_EQ(0.2, model.polarization());
    EXPECT_EQ(writes, DeviceBlockWrites());
    EXPECT_EQ(before, DeviceBlock());

    EXPECT_EQ(0.0, model.levelmeterModel()->leftLevel());
    EXPECT_EQ(0.0, model.levelmeterModel()->rightLevel());
    ZRMXLevelmeterStereoOutputModel output(ZRMXMixerTypeLocal);
    EXPECT_EQ(0.0, output.leftLevel());
    EXPECT_EQ(0.0, output.rightLevel());
    const std::vector<ZRMXInputSelector> inputs = service()->getInputs();
    ASSERT_FALSE(inputs.empty());
    ZRMXLevelmeterStereoInputModel input(inputs.back());
    EXPECT_EQ(0.0, input.leftLevel());
    EXPECT_EQ(0.0, input.rightLevel());
    EXPECT_EQ("", model.defaultName());
    EXPECT_EQ("Desk Mic", model.customName());

    // Back on the bus, a setter reaches the device (gain: ratio x 10240).
    Plug();
    ASSERT_TRUE(engine()->IsMicrophoneConnected());
    model.setGain(0.9);
    EXPECT_LT(writes, DeviceBlockWrites());
    const std::vector<uint8_t> after = DeviceBlock();
    ASSERT_EQ(14u, after.size());
    EXPECT_EQ(9216, after[0] | (after[1] << 8));
}

// Without force, a loaded main model does not go back to the engine: a
// settings file changed on disk meanwhile is read only by a forced load.
TEST_F(ZRMXModelsOnMicrophone, LoadWithoutForceAfterALoadLeavesTheEngineAlone)
{
    MainModel model;
    model.loadSettings(true);
    ASSERT_TRUE(model.isLoaded());
    const auto microphone = model.channelListModel()->micSettingsModel();
    ASSERT_EQ(0.25, microphone->directMonitorVolume());
    const size_t inputs = service()->getInputs().size();

    ASSERT_TRUE(EditSettingsFile("\"Microphone DirectMonitor Volume\": 0.25",
                                 "\"Microphone DirectMonitor Volume\": 0.625"));
    model.loadSettings(false);
    EXPECT_EQ(0.25, microphone->directMonitorVolume());
    EXPECT_EQ(inputs, service()->getInputs().size());

    model.loadSettings(true);
    EXPECT_EQ(0.625, microphone->directMonitorVolume());
    EXPECT_TRUE(model.isLoaded());
}

// The model compares with the service's cached value; what it does not send
// leaves the engine's output unit as it was.
TEST_F(ZRMXModelsOnMicrophone, OutputVolumeAndMuteReachTheUnitOnlyWhenTheyChange)
{
    service()->setLocalOutput(engine()->GetMainMicrophoneOutput(), true);
    ASSERT_EQ(ZRAVResult::Ok, service()->configureMixer(ZRMXManager::MixerLayout).GetResultCode());
    std::shared_ptr<ZRAVUnit> unit;
    ASSERT_TRUE(engine()->GetOutputForMixer(ZRMXMixerTypeLocal, &unit).Succeeded());
    ASSERT_TRUE(unit);

    OutputModel output(ZRMXMixerTypeLocal);
    service()->setOutputVolume(ZRMXMixerTypeLocal, 0.5);
    unit->SetDoubleProperty(kZRMXKeyOutputLevel, 0.3, false);
    output.setVolume(0.504);
    EXPECT_EQ(0.3, unit->GetDoubleProperty(kZRMXKeyOutputLevel));
    EXPECT_EQ(0.5, output.volume());
    output.setVolume(0.506);
    EXPECT_EQ(0.506, unit->GetDoubleProperty(kZRMXKeyOutputLevel));
    EXPECT_EQ(0.506, output.volume());

    service()->setOutputMuted(ZRMXMixerTypeLocal, true);
    unit->SetBoolProperty(kZRMXKeyOutputMute, false, false);
    output.setMuted(true);
    EXPECT_FALSE(unit->GetBoolProperty(kZRMXKeyOutputMute));
    output.setMuted(false);
    output.setMuted(true);
    EXPECT_TRUE(unit->GetBoolProperty(kZRMXKeyOutputMute));
    EXPECT_TRUE(output.isMuted());
    output.setMuted(false);
}

// The microphone channel comes first wherever the mix holds it, an input of
// type 0 gets no channel, and ids from before a rebuild change nothing.
TEST_F(ZRMXModelsOnMicrophone, ChannelListOrderAndStaleIds)
{
    std::vector<ZRMXInputSelector> inputs = service()->getInputs();
    ASSERT_EQ(10u, inputs.size());
    ASSERT_EQ(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone, inputs.front().GetType());
    const ZRMXInputSelector microphone = inputs.front();
    service()->removeInput(microphone, true);
    ZRMXChannelListModel channels;
    channels.addInput(microphone);
    ZRMXInputSelector unspecified;
    unspecified.SetType(ZRMX_Settings::ZRMXInputTypeUnspecified);
    unspecified.SetHardwareId("no-type");
    channels.addInput(unspecified);
    inputs = service()->getInputs();
    ASSERT_EQ(11u, inputs.size());
    EXPECT_EQ(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone, inputs[9].GetType());

    channels.rebuild();
    auto models = channels.inputModels();
    ASSERT_EQ(10u, models.size());
    EXPECT_EQ(microphone, models.front()->inputSelector());
    EXPECT_EQ(inputs[0], models[1]->inputSelector());
    EXPECT_EQ(inputs[8], models.back()->inputSelector());
    for (const auto& model : models)
        EXPECT_NE(ZRMX_Settings::ZRMXInputTypeUnspecified, model->inputSelector().GetType());

    const int stale = models[1]->modelId();
    channels.rebuild();
    ZRMXInputSelector other;
    other.SetType(ZRMX_Settings::ZRMXInputTypeExternalDevice);
    other.SetHardwareId("other-device");
    channels.replaceInput(stale, other, true);
    channels.removeInput(stale, true);
    EXPECT_EQ(inputs, service()->getInputs());
    EXPECT_EQ(10u, channels.inputModels().size());
    EXPECT_EQ(nullptr, channels.findInputModel(stale));
}

// Models keep identities, not values: two models of one input act on the
// same cached input and each writes exactly the gain it is given.
TEST_F(ZRMXModelsOnMicrophone, TwoModelsOfOneInputShareItsValues)
{
    const std::vector<ZRMXInputSelector> inputs = service()->getInputs();
    ASSERT_GE(inputs.size(), 2u);
    InputMixerModel first(inputs[1]);
    InputMixerModel second(inputs[1]);
    EXPECT_NE(first.modelId(), second.modelId());
    first.setLocalGain(0.7);
    first.setLinked(true);
    second.setStreamMuted(true);
    EXPECT_EQ(0.7, second.localGain());
    EXPECT_TRUE(second.isLinked());
    EXPECT_TRUE(first.isStreamMuted());
    EXPECT_FALSE(first.isLocalMuted());
    EXPECT_EQ(service()->getInputGain(inputs[1], ZRMXMixerTypeStream), second.streamGain());
    EXPECT_NE(0.7, second.streamGain());
}

TEST(ZRMXCoreCodeHelperLog, OnlyTextsThatAreNotFourPartsAreLogged)
{
    const struct
    {
        const char* version;
        bool logged;
    } cases[] = {
        {"1.1.3.2092", false}, {"1.2.0.1105", false}, {"1.2.00.7", false},
        {"1.2.3", true},       {"1.2.3.4.5", true},   {"", true},
    };
    for (const auto& c : cases)
    {
        mixora::test::AppLogCapture capture;
        ZRMXCoreCodeHelper::formatVersion(QString::fromUtf8(c.version),
                                          "ZRMXCoreCodeHelper::getFormattedRemoteSoftwareVersion");
        const auto lines = capture.LinesWith(std::string("Invalid version number for Windows ") + c.version);
        EXPECT_EQ(c.logged ? 1u : 0u, lines.size()) << c.version;
        if (!lines.empty())
        {
            EXPECT_NE(std::string::npos, lines[0].find("ZRMXCoreCodeHelper::getFormattedRemoteSoftwareVersion"));
        }
    }
}

} // namespace
