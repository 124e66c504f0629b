// The mixer configuration service on the real engine and the simulated
// machine: what reaches the mixers and the driver, and what the service keeps
// when the engine refuses or the machine changes.

#include "ZRMXConstants.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfiguration.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXMixerNodeBase.h"

#include "SimMachine.h"
#include "WinMmDevice.h"

#include "support/ZRMXServiceOnEngine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

using ZRMX_Settings::ZRMXInputSelector;
using ZRMX_Settings::ZRMXOutputSelector;

// Positions in the full settings file's input lists.
constexpr size_t kMusic = 2;       // a virtual channel at 0.5 in both mixes, not muted
constexpr size_t kSystem = 1;      // a virtual channel at 0.25 (monitor) and 0.5 (stream)
constexpr size_t kListLength = 10; // microphone, eight channels, an external device

// The driver's gain word of a node gain ratio.
int32_t GainWord(double gain)
{
    return static_cast<int32_t>(static_cast<double>(std::pow(100.f, static_cast<float>(gain)) / 100.f) * 16777216.0);
}

std::shared_ptr<ZRMXMixerNodeBase> Node(int mixerType, const ZRMXInputSelector& selector)
{
    std::shared_ptr<ZRMXMixerNodeBase> node;
    ZRMXManager::GetZRMXManager()->GetMixerNode(static_cast<ZRMXMixerType>(mixerType), selector, &node);
    return node;
}

ZRMX_Settings::ZRMXMixerConfiguration EngineConfiguration()
{
    ZRMX_Settings::ZRMXMixerConfiguration configuration;
    EXPECT_TRUE(ZRMXManager::GetZRMXManager()->GetMixerConfigurationSettings(configuration).Succeeded());
    return configuration;
}

std::vector<std::string> Ids(const std::vector<ZRMXInputSelector>& inputs)
{
    std::vector<std::string> ids;
    for (const ZRMXInputSelector& input : inputs)
        ids.push_back(input.GetInputID());
    return ids;
}

class ZRMXServiceOnEngineCases : public ZRMXServiceOnEngine
{
protected:
    // The crosspoint gain changes the driver accepted since the last call:
    // the driver input and output channels and the gain word sent.
    struct Crosspoint
    {
        uint32_t input;
        int outputType;
        uint32_t output;
        int32_t value;
    };
    std::vector<Crosspoint> TakeGains()
    {
        std::vector<Crosspoint> gains;
        for (const MXDRV_JournalEntry& entry : TakeJournal())
            if (entry.kind == 0)
                gains.push_back({entry.inputIndex, entry.outputType, entry.outputIndex, entry.value});
        return gains;
    }
    // The engine stores its document in "Settings.json".
    void SaveEngineSettings()
    {
        ZRMX_Settings::ZRMXMicrophoneSettings microphone;
        ZRMX_Settings::ZRMXApplicationSettings application;
        ASSERT_TRUE(engine()->GetMicrophoneSettings(microphone).Succeeded());
        ASSERT_TRUE(engine()->GetApplicationSettings(application).Succeeded());
        ASSERT_TRUE(engine()->SetAndSaveSettings(microphone, application).Succeeded());
    }
    QJsonObject SettingsFile() const
    {
        QFile file(mFolder.path() + QStringLiteral("/Tervane/Mixora/Settings.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("Mixora Engine Settings")).toObject();
    }
};

TEST_F(ZRMXServiceOnEngineCases, ConfigurationFromInsideTheLayoutAnswersNoDataChangedAndChangesNothing)
{
    // The engine makes no input for another microphone of the family: the
    // service logs the failure from inside the layout, which lets the test
    // ask for a configuration from there.
    ZRMXInputSelector other;
    other.SetType(ZRMX_Settings::ZRMXInputTypeTervaneMicrophoneOther);
    other.SetName("Second microphone");
    other.SetHardwareId("second-microphone");
    other.SetIsAvailable(true);
    service()->addInput(other);
    TakeJournal();
    const std::string failure = "failed to add local input \"Second microphone\"";
    int plain = ZRAVResult::Ok;
    {
        ScopedLogHook hook([](const std::string&) {});
        plain = service()->configureMixer(ZRMXManager::MixerLayout).GetResultCode();
        ASSERT_EQ(1, hook.CountContaining(failure));
    }
    EXPECT_EQ(ZRAVResult::ErrNotFound, plain);
    const auto plainGains = TakeCrosspoints();
    ASSERT_FALSE(plainGains.empty());

    int nested = 0;
    int outer = 0;
    {
        ScopedLogHook hook([&nested, &failure](const std::string& line) {
            if (nested == 0 && line.find(failure) != std::string::npos)
                nested = service()->configureMixer(ZRMXManager::InputSelector).GetResultCode();
        });
        outer = service()->configureMixer(ZRMXManager::MixerLayout).GetResultCode();
        EXPECT_EQ(1, hook.CountContaining("Configuring mixer (InputSelector)"));
        // The nested call ran no layout of its own.
        EXPECT_EQ(1, hook.CountContaining(failure));
    }
    EXPECT_EQ(ZRAVResult::OkNoDataChanged, nested);
    EXPECT_EQ(plain, outer);
    const auto gains = TakeCrosspoints();
    using Outputs = std::multiset<std::pair<int, uint32_t>>;
    EXPECT_EQ(Outputs(plainGains.begin(), plainGains.end()), Outputs(gains.begin(), gains.end()));
    EXPECT_TRUE(engine()->IsMixing());
}

TEST_F(ZRMXServiceOnEngineCases, GainOfTheMonitorMixReachesOnlyTheMonitorOutputs)
{
    // The engine makes its mixer nodes when the layout is configured; with
    // new, empty mixers a gain reaches no node and the driver hears nothing.
    ASSERT_TRUE(engine()->Init("").Succeeded());
    service()->loadConfiguration();
    service()->setLocalOutput(engine()->GetMainMicrophoneOutput(), true);
    const ZRMXInputSelector music = service()->getInputs()[kMusic];
    ASSERT_FALSE(Node(ZRMXMixerTypeLocal, music));
    TakeJournal();
    service()->setInputGain(music, ZRMXMixerTypeLocal, 0.7);
    EXPECT_TRUE(TakeGains().empty());

    ASSERT_EQ(ZRAVResult::Ok, service()->configureMixer(ZRMXManager::MixerLayout).GetResultCode());
    TakeJournal();
    service()->setInputGain(music, ZRMXMixerTypeLocal, 0.9);
    const auto gains = TakeGains();
    ASSERT_EQ(2u, gains.size());
    const std::shared_ptr<ZRMXMixerNodeBase> monitorNode = Node(ZRMXMixerTypeLocal, music);
    ASSERT_TRUE(monitorNode);
    const uint32_t channel = static_cast<uint32_t>(monitorNode->GetSelector().GetNodeID()) * 2;
    for (const Crosspoint& gain : gains)
    {
        // The microphone's headphones (output type 5) carry the monitor mix;
        // the stream mix is output type 6, indices 0 and 1.
        EXPECT_EQ(5, gain.outputType);
        EXPECT_TRUE(gain.input == channel || gain.input == channel + 1) << gain.input;
        EXPECT_EQ(GainWord(0.9), gain.value);
    }
    EXPECT_EQ(0.9, monitorNode->GetDoubleProperty(kZRMXKeyMixerNodeGain));
    const std::shared_ptr<ZRMXMixerNodeBase> streamNode = Node(ZRMXMixerTypeStream, music);
    ASSERT_TRUE(streamNode);
    EXPECT_EQ(0.5, streamNode->GetDoubleProperty(kZRMXKeyMixerNodeGain));
    EXPECT_EQ(0.5, service()->getInputGain(music, ZRMXMixerTypeStream));
}

TEST_F(ZRMXServiceOnEngineCases, AddedInputStartsAtFullGainInBothMixes)
{
    ASSERT_EQ(ZRAVResult::Ok, service()->configureMixer(ZRMXManager::MixerLayout).GetResultCode());
    // The eight channel numbers are taken; one channel leaves the mixes to
    // free a number for the external device.
    service()->removeInput(service()->getInputs()[kMusic], false);
    ASSERT_EQ(kListLength - 1, service()->getInputs().size());
    ZRMXInputSelector device;
    for (const ZRMXInputSelector& input : ZRMXEngineHelpers::availableInputs())
        if (input.GetType() == ZRMX_Settings::ZRMXInputTypeExternalDevice)
            device = input;
    ASSERT_FALSE(device.GetInputID().empty()) << "the machine offers no external device";
    device.SetMixerNodeGain(0.3);
    TakeJournal();

    service()->addInput(device);

    EXPECT_EQ(kListLength, service()->getInputs().size());
    for (int type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(1.0, service()->getInputGain(device, type));
        const std::shared_ptr<ZRMXMixerNodeBase> node = Node(type, device);
        ASSERT_TRUE(node);
        EXPECT_EQ(1.0, node->GetDoubleProperty(kZRMXKeyMixerNodeGain));
    }
    const std::shared_ptr<ZRMXMixerNodeBase> node = Node(ZRMXMixerTypeLocal, device);
    ASSERT_TRUE(node);
    const uint32_t channel = static_cast<uint32_t>(node->GetSelector().GetNodeID()) * 2;
    std::set<int> fullGainOutputs;
    for (const Crosspoint& gain : TakeGains())
        if (gain.input == channel || gain.input == channel + 1)
        {
            EXPECT_EQ(GainWord(1.0), gain.value) << gain.outputType << "," << gain.output;
            fullGainOutputs.insert(gain.outputType);
        }
    EXPECT_EQ((std::set<int>{5, 6}), fullGainOutputs);
}

TEST_F(ZRMXServiceOnEngineCases, UnavailableInputStaysInTheListsAndTheFileButReachesNoMixer)
{
    const std::vector<ZRMXInputSelector> inputs = service()->getInputs();
    const ZRMXInputSelector music = inputs[kMusic];
    service()->setInputAvailable(music, false);
    ASSERT_EQ(ZRAVResult::Ok, service()->configureMixer(ZRMXManager::MixerLayout).GetResultCode());

    EXPECT_FALSE(Node(ZRMXMixerTypeLocal, music));
    EXPECT_FALSE(Node(ZRMXMixerTypeStream, music));
    EXPECT_TRUE(Node(ZRMXMixerTypeLocal, inputs[kSystem]));
    // The file's external device is not on this machine: marked unavailable
    // when loaded, it is left out the same way.
    EXPECT_FALSE(service()->getInputAvailable(inputs[kListLength - 1]));
    EXPECT_FALSE(Node(ZRMXMixerTypeLocal, inputs[kListLength - 1]));
    EXPECT_EQ(Ids(inputs), Ids(service()->getInputs()));

    service()->saveConfiguration();
    const ZRMX_Settings::ZRMXMixerConfiguration stored = EngineConfiguration();
    EXPECT_EQ(Ids(inputs), Ids(stored.GetMixerInputsLocal()));
    EXPECT_EQ(Ids(inputs), Ids(stored.GetMixerInputsStream()));
    SaveEngineSettings();
    const QJsonObject file = SettingsFile();
    for (const char* list : {"Mixer Inputs Local", "Mixer Inputs Stream"})
    {
        const QJsonArray saved = file.value(QLatin1String(list)).toArray();
        ASSERT_EQ(static_cast<int>(kListLength), saved.size()) << list;
        EXPECT_EQ(QString::fromStdString(music.GetHardwareId()),
                  saved.at(static_cast<int>(kMusic)).toObject().value(QStringLiteral("inputHardwareId")).toString())
            << list;
    }
}

TEST_F(ZRMXServiceOnEngineCases, VanishedLocalOutputFallsBackToTheMicrophoneHeadphones)
{
    // The monitor mix plays on the other render device at 0.4, muted.
    ZRMXOutputSelector speakers;
    for (const ZRMXOutputSelector& output : engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, ""))
        if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeRenderDevice)
            speakers = output;
    ASSERT_FALSE(speakers.GetOutputId().empty());
    std::string speakersEndpoint;
    for (const std::string& id : sim::EndpointIds(eRender))
        if (const auto endpoint = sim::GetEndpoint(id);
            endpoint && QString::fromStdString(endpoint->interfacePath)
                            .contains(QString::fromStdString(speakers.GetOutputId()), Qt::CaseInsensitive))
            speakersEndpoint = id;
    ASSERT_FALSE(speakersEndpoint.empty());
    service()->setOutputVolume(ZRMXMixerTypeLocal, 0.4);
    service()->setOutputMuted(ZRMXMixerTypeLocal, true);
    service()->setLocalOutput(speakers, true);
    service()->saveConfiguration();
    ASSERT_EQ(speakers, EngineConfiguration().GetMixerOutputLocal());

    // The device is unplugged; the next load finds the output gone.
    ASSERT_TRUE(sim::SetEndpointState(speakersEndpoint, DEVICE_STATE_UNPLUGGED));
    service()->loadConfiguration();
    const ZRMXOutputSelector local = service()->getOutput(ZRMXMixerTypeLocal);
    const double volume = service()->getOutputVolume(ZRMXMixerTypeLocal);
    const bool muted = service()->getOutputMuted(ZRMXMixerTypeLocal);
    const ZRAVResult configured = service()->configureMixer(ZRMXManager::MixerLayout);
    ASSERT_TRUE(sim::SetEndpointState(speakersEndpoint, DEVICE_STATE_ACTIVE));

    EXPECT_EQ(engine()->GetMainMicrophoneOutput(), local);
    EXPECT_TRUE(local.IsTervaneMicrophone());
    EXPECT_EQ(0.4, volume);
    EXPECT_TRUE(muted);
    // The monitor mix plays on the headphones, muted.
    EXPECT_EQ(ZRAVResult::Ok, configured.GetResultCode());
    std::shared_ptr<ZRAVUnit> unit;
    ASSERT_TRUE(engine()->GetOutputForMixer(ZRMXMixerTypeLocal, &unit).Succeeded());
    EXPECT_TRUE(unit->GetBoolProperty(kZRMXKeyOutputMute));
    EXPECT_EQ(0.4, unit->GetDoubleProperty(kZRMXKeyOutputLevel));
}

// The engine holds a configuration whose lists differ (the engine stores
// what it is given; only saving the file checks the lists).
class ZRMXServiceOnEngineUneven : public ZRMXServiceOnEngineCases, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ZRMXServiceOnEngineUneven, UpdateOfAnInputInOneListOnlyChangesNothing)
{
    const bool onlyLocal = GetParam();
    ZRMX_Settings::ZRMXMixerConfiguration uneven = EngineConfiguration();
    std::vector<ZRMXInputSelector> local = uneven.GetMixerInputsLocal();
    std::vector<ZRMXInputSelector> stream = uneven.GetMixerInputsStream();
    const ZRMXInputSelector music = local[kMusic];
    (onlyLocal ? stream : local).erase((onlyLocal ? stream : local).begin() + kMusic);
    ZRMX_Settings::ZRMXMixerConfiguration configuration;
    for (const ZRMXInputSelector& input : local)
        configuration.AddMixerInputLocal(input);
    for (const ZRMXInputSelector& input : stream)
        configuration.AddMixerInputStream(input);
    configuration.SetMixerOutputLocal(uneven.GetMixerOutputLocal());
    configuration.SetMixerOutputStream(uneven.GetMixerOutputStream());
    configuration.SetAudioBufferFrameCount(uneven.GetAudioBufferFrameCount());
    engine()->SetMixerConfigurationSettings(configuration);
    service()->loadConfiguration();
    ASSERT_TRUE(service()->isLoadedCorrectly());
    // What the loaded service hands back (the microphone it found replaces
    // the file's in both lists).
    service()->saveConfiguration();
    const ZRMX_Settings::ZRMXMixerConfiguration loaded = EngineConfiguration();
    const std::vector<std::string> before = Ids(service()->getInputs());
    const int mixType = onlyLocal ? ZRMXMixerTypeLocal : ZRMXMixerTypeStream;
    const double gain = service()->getInputGain(music, mixType);

    ZRMXInputSelector replacement;
    replacement.SetType(ZRMX_Settings::ZRMXInputTypeExternalDevice);
    replacement.SetName("Replacement");
    replacement.SetHardwareId("replacement-device");
    int configurations = 0;
    int warnings = 0;
    {
        ScopedLogHook hook([](const std::string&) {});
        service()->updateInput(music, replacement, false);
        configurations = hook.CountContaining("Configuring mixer");
        warnings = hook.CountContaining(onlyLocal ? "is in the local list only" : "is in the stream list only");
    }

    EXPECT_EQ(before, Ids(service()->getInputs()));
    EXPECT_EQ(gain, service()->getInputGain(music, mixType));
    EXPECT_EQ(0.0, service()->getInputGain(replacement, ZRMXMixerTypeLocal));
    EXPECT_EQ(0.0, service()->getInputGain(replacement, ZRMXMixerTypeStream));
    EXPECT_EQ(0, configurations);
    EXPECT_EQ(1, warnings);
    EXPECT_FALSE(engine()->IsMixing());
    service()->saveConfiguration();
    const ZRMX_Settings::ZRMXMixerConfiguration stored = EngineConfiguration();
    EXPECT_EQ(Ids(loaded.GetMixerInputsLocal()), Ids(stored.GetMixerInputsLocal()));
    EXPECT_EQ(Ids(loaded.GetMixerInputsStream()), Ids(stored.GetMixerInputsStream()));
}

INSTANTIATE_TEST_SUITE_P(OldInput, ZRMXServiceOnEngineUneven, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("OnlyLocal") : std::string("OnlyStream");
                         });

TEST_F(ZRMXServiceOnEngineCases, WhileSuspendedConfigurationAnswersNotInitialized)
{
    // The first configuration puts the microphone into the mixers, which
    // gives the engine the microphone that its power handling needs (as the
    // program's start-up does); without it a suspend changes nothing.
    ASSERT_EQ(ZRAVResult::Ok, service()->configureMixer(ZRMXManager::MixerLayout).GetResultCode());
    ASSERT_TRUE(engine()->IsMixing());
    {
        ScopedSuspend suspended;
        EXPECT_FALSE(engine()->IsMixing());
        TakeJournal();
        for (ZRMXManager::ReconfigurationIntent intent :
             {ZRMXManager::MixerLayout, ZRMXManager::InputSelector, ZRMXManager::OutputSelector})
            EXPECT_EQ(ZRAVResult::ErrNotInitialized, service()->configureMixer(intent).GetResultCode()) << intent;
        EXPECT_TRUE(TakeGains().empty());
        EXPECT_FALSE(engine()->IsMixing());
    }
    EXPECT_EQ(ZRAVResult::Ok, service()->configureMixer(ZRMXManager::MixerLayout).GetResultCode());
    EXPECT_TRUE(engine()->IsMixing());
}

// The same settings folder, no microphone: without a microphone the engine's
// own defaults cannot be made, so a settings file it cannot read leaves the
// engine without settings.
class ZRMXServiceWithoutMicrophone : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sim::ResetMachine();
        sim::LoadDefaultScenario();
        ASSERT_TRUE(test::MachineDriver().Loaded()) << MIXORA_USB_AUDIO_DRIVER;
        sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
        test::MachineDriver().MXDRV_Reset();
        ZRMXManager::GetZRMXManager()->StopMixing();
        ASSERT_TRUE(ZRMXManager::GetZRMXManager()->Init("").Succeeded());
        RefreshMicrophoneDevices(false);
    }
    static void TearDownTestSuite()
    {
        sim::SetRoamingAppDataFolder("");
        sim::ResetMachine();
    }
    void SetUp() override
    {
        ASSERT_FALSE(ZRMXManager::GetZRMXManager()->IsMicrophoneConnected());
        ASSERT_TRUE(mFolder.isValid());
        ASSERT_TRUE(QDir(mFolder.path()).mkpath(QStringLiteral("Tervane/Mixora")));
        sim::SetRoamingAppDataFolder(mFolder.path().toStdString());
    }
    void TearDown() override
    {
        // The service follows what the engine holds now, as after any load.
        service()->loadConfiguration();
        sim::SetRoamingAppDataFolder("");
    }

    QString File() const { return mFolder.path() + QStringLiteral("/Tervane/Mixora/Settings.json"); }
    void WriteFull() const
    {
        QFile::remove(File());
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(MIXORA_SOURCE_DIR "/tests/engine/product/settings/data/SettingsFull.json"), File()));
        QFile::setPermissions(File(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    void WriteBroken() const
    {
        QFile::remove(File());
        QFile file(File());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ \"Mixora Engine Settings\": ");
    }
    static ZRMXMixerConfigurationService* service() { return ZRMXMixerConfigurationService::instance(); }

    QTemporaryDir mFolder;
};

TEST_F(ZRMXServiceWithoutMicrophone, SaveBeforeALoadSucceededWritesNothing)
{
    ZRMXManager* engine = ZRMXManager::GetZRMXManager();
    // A cache with a change of its own, from an earlier load.
    WriteFull();
    ASSERT_TRUE(engine->LoadSettings().Succeeded());
    service()->loadConfiguration();
    ASSERT_TRUE(service()->isLoadedCorrectly());
    const ZRMXInputSelector system = service()->getInputs()[kSystem];
    service()->setInputGain(system, ZRMXMixerTypeLocal, 0.9);

    // The next load fails: the engine has no settings to give.
    WriteBroken();
    EXPECT_TRUE(engine->LoadSettings().Failed());
    service()->loadConfiguration();
    EXPECT_FALSE(service()->isLoadedCorrectly());
    EXPECT_TRUE(service()->getInputs().empty());

    // The engine reads the file again; the service has not loaded since.
    WriteFull();
    ASSERT_TRUE(engine->LoadSettings().Succeeded());
    service()->saveConfiguration();
    ZRMX_Settings::ZRMXMixerConfiguration stored;
    ASSERT_TRUE(engine->GetMixerConfigurationSettings(stored).Succeeded());
    ASSERT_EQ(kListLength, stored.GetMixerInputsLocal().size());
    EXPECT_EQ(0.25, stored.GetMixerInputsLocal()[kSystem].GetMixerNodeGain());
}

} // namespace
