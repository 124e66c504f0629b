/*
 * Tests models and helpers that work without a configured engine or a microphone. It covers
 * version formatting, the autostart value in the simulated registry, neutral answers from the
 * microphone, channel-list, output and main models, the refusal from configureMixer and its
 * hand-over off the GUI thread, the URL opener for the app-volume settings, and the hardware
 * settings reader's timer. ZRMXModelsNoEngine resets the simulated machine and driver before each
 * test. ZRMXPreferencesAutostart adds a private XDG_CONFIG_HOME that must still be empty at the
 * end. Cases that need no machine state are plain TEST cases.
 */
#include "InputMixerModel.h"
#include "MainModel.h"
#include "MicSettingsModel.h"
#include "OutputModel.h"
#include "PreferencesModel.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXFirstStartWizardModel.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXLevelmeterStereoModels.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXTervaneMicHardwareSettingsReader.h"
#include "ZRQTApplicationInformation.h"

#include "SimMachine.h"
#include "SimRegistry.h"
#include "SimUsbAudio.h"

#include "../../../engine/device/support/UsbAudioDriverTestSupport.h"
#include "support/ModelsApplication.h"
#include "support/ZRMXServiceOnEngine.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The engine here has no microphone and no loaded settings: the models must
// answer neutral values and write nothing.
// A machine with the driver but no microphone on the bus, and an engine
// that was never initialised.
class ZRMXModelsNoEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The models are Qt objects and need the test application to exist before any of them is
        // built.
        ASSERT_NE(nullptr, mixora::test::ModelsApplication());
        mixora::sim::ResetMachine();
        auto& driver = mixora::test::MachineDriver();
        ASSERT_TRUE(driver.Loaded()) << MIXORA_USB_AUDIO_DRIVER;
        driver.MXDRV_Reset();
        // The driver is registered again after every machine reset, so it is registered whenever a
        // test body starts.
        mixora::sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
        // The engine may still count a microphone that a suite before this
        // one had on the bus.
        if (ZRMXManager::GetZRMXManager()->IsMicrophoneConnected())
        {
            // The engine is made to recount the devices from the default scenario and is then left
            // on a reset machine without the microphone.
            mixora::sim::LoadDefaultScenario();
            mixora::sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
            RefreshMicrophoneDevices(false);
            mixora::sim::ResetMachine();
            mixora::sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
        }
    }
};

TEST(ZRMXCoreCodeHelperFormat, FourPartVersionsAreShownShortOthersUnchanged)
{
    // Four-part versions show the last part in brackets. A third part that is exactly "0" is
    // dropped: "1.2.0.1105" becomes "1.2 (1105)", while "00" is kept. Any other count of parts,
    // including empty, is returned unchanged.
    const struct
    {
        const char* version;
        const char* shown;
    } cases[] = {
        {"1.1.3.2092", "1.1.3 (2092)"}, {"1.2.0.1105", "1.2 (1105)"}, {"2.0.0.17", "2.0 (17)"},
        {"1.2.00.7", "1.2.00 (7)"},     {"1.2.3", "1.2.3"},           {"1.2.3.4.5", "1.2.3.4.5"},
        {"", ""},
    };
    // The second argument only names the caller for the log line.
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.shown),
                  ZRMXCoreCodeHelper::formatVersion(QString::fromUtf8(c.version), "ZRMXModelsTest"))
            << c.version;
}

TEST(ZRMXCoreCodeHelperFormat, RemoteVersionIsEmptyBeforeAnyAnswer)
{
    ZRMXCoreCodeHelper* helper = ZRMXCoreCodeHelper::instance();
    // The helper is one shared instance, so its remote version is saved here and restored at the
    // end for the tests that follow.
    const QString saved = helper->remoteSoftwareVersion;
    helper->remoteSoftwareVersion.clear();
    // An empty remote version, meaning no answer has arrived yet, formats to an empty string and
    // not to a bracketed form.
    EXPECT_EQ(QString(), helper->getFormattedRemoteSoftwareVersion());
    helper->remoteSoftwareVersion = QStringLiteral("1.1.3.2092");
    EXPECT_EQ(QStringLiteral("1.1.3 (2092)"), helper->getFormattedRemoteSoftwareVersion());
    helper->remoteSoftwareVersion = saved;
    EXPECT_EQ(helper, ZRMXCoreCodeHelper::instance());
}

// Start with login is the "Mixora" value of the current user's Run key in
// the simulated registry; the host's own autostart folder (below a private
// XDG_CONFIG_HOME here) is never written.
class ZRMXPreferencesAutostart : public ZRMXModelsNoEngine
{
protected:
    void SetUp() override
    {
        ZRMXModelsNoEngine::SetUp();
        ASSERT_TRUE(mFolder.isValid());
        // The previous value is kept so that TearDown can put it back. Pointing XDG_CONFIG_HOME at
        // the temporary folder lets TearDown detect any write into a host autostart folder.
        mSaved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", mFolder.path().toUtf8());
    }
    void TearDown() override
    {
        EXPECT_EQ(QStringList(), QDir(mFolder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            << "written into the host's configuration folder";
        qputenv("XDG_CONFIG_HOME", mSaved);
    }

    // This is the current user's Run key in the simulated registry, and "Mixora" is the value
    // under it.
    static constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    // The value's data; nullopt when there is no value.
    static std::optional<std::string> RunValue()
    {
        uint32_t type = 0;
        std::vector<uint8_t> data;
        if (!mixora::sim::RegistryGetValue(mixora::sim::RegRoot::CurrentUser, kRunKey, "Mixora", type, data))
            return std::nullopt;
        EXPECT_EQ(1u, type) << "not a string value";
        std::string text;
        EXPECT_TRUE(mixora::sim::RegistryGetString(mixora::sim::RegRoot::CurrentUser, kRunKey, "Mixora", text));
        return text;
    }
    // This is the whole executable path in double quotes, followed by the -runinbk flag.
    static std::string ExpectedValue()
    {
        return "\"" + ZRQTApplicationInformation::executablePath() + "\" -runinbk";
    }

    QTemporaryDir mFolder;
    QByteArray mSaved;
};

TEST_F(ZRMXPreferencesAutostart, ValueIsCreatedRemovedAndNeverRewritten)
{
    // Disabling when no value exists, and disabling twice, both leave no value and report no
    // error.
    PreferencesModel::applyAutostart(false);
    EXPECT_EQ(std::nullopt, RunValue());
    PreferencesModel::applyAutostart(true);
    EXPECT_EQ(ExpectedValue(), RunValue());

    // An existing value is left exactly as it is.
    mixora::sim::RegistrySetString(mixora::sim::RegRoot::CurrentUser, kRunKey, "Mixora", "user's own");
    // Enabling creates the value only if it is missing. Here a value written by the user is kept
    // word for word.
    PreferencesModel::applyAutostart(true);
    EXPECT_EQ("user's own", RunValue());

    PreferencesModel::applyAutostart(false);
    EXPECT_EQ(std::nullopt, RunValue());
    PreferencesModel::applyAutostart(false);
    EXPECT_EQ(std::nullopt, RunValue());
}

TEST_F(ZRMXPreferencesAutostart, ModelKeepsTheValueInLineWithItsFlag)
{
    // Without the engine's settings the flag is on: the model creates the
    // value as it is built.
    PreferencesModel model;
    // With no settings loaded, the flag defaults to on, and building the model already writes the
    // value.
    ASSERT_TRUE(model.settings().GetOpenAutomatically());
    EXPECT_EQ(ExpectedValue(), RunValue());
    model.setOpenAutomatically(false);
    EXPECT_EQ(std::nullopt, RunValue()) << "removed at once";
    // Present again while the flag is off: reading the flag removes it.
    mixora::sim::RegistrySetString(mixora::sim::RegRoot::CurrentUser, kRunKey, "Mixora", ExpectedValue());
    // Reading the flag brings the registry back in line with it: a value present while the flag is
    // off is removed.
    EXPECT_FALSE(model.openAutomatically());
    EXPECT_EQ(std::nullopt, RunValue());

    model.setOpenAutomatically(true);
    EXPECT_EQ(ExpectedValue(), RunValue());
    // Deleted meanwhile, with its key: reading the flag restores it.
    mixora::sim::RegistryDeleteKey(mixora::sim::RegRoot::CurrentUser, kRunKey);
    // When the flag is on, reading it recreates a value that was deleted along with its key.
    EXPECT_TRUE(model.openAutomatically());
    EXPECT_EQ(ExpectedValue(), RunValue());
}

TEST(ZRMXPreferencesAutostartCommand, TheWholePathIsQuoted)
{
    const struct
    {
        const char* path;
        const char* command;
    } cases[] = {
        {"/opt/Mixora/Mixora", "\"/opt/Mixora/Mixora\" -runinbk"},
        {"/home/a b/My Mixer/Mixora", "\"/home/a b/My Mixer/Mixora\" -runinbk"},
        {"C:\\Program Files\\Tervane\\Mixora.exe", "\"C:\\Program Files\\Tervane\\Mixora.exe\" -runinbk"},
    };
    // The whole path is quoted even when it has no spaces, and backslashes are kept as they are.
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.command), PreferencesModel::autostartCommand(c.path)) << c.path;
}

TEST_F(ZRMXModelsNoEngine, MicrophoneModelWithoutMicrophoneKeepsTheCopyOnly)
{
    MicSettingsModel model;
    EXPECT_EQ(0.0, model.levelmeterModel()->leftLevel());
    EXPECT_EQ(0.0, model.levelmeterModel()->rightLevel());
    EXPECT_EQ("", model.defaultName());
    // With no microphone, the levels read 0, both names are empty, and the setters change only the
    // model's copy. The engine's own gain stays at 0.0.
    EXPECT_EQ("", model.firmwareVersionText());
    model.setGain(0.25);
    model.setPolarization(0.75);
    EXPECT_EQ(0.25, model.gain());
    EXPECT_EQ(0.75, model.polarization());
    EXPECT_EQ(0.0, ZRMXEngineHelpers::mainMicrophoneDoubleValue("Microphone Gain"));
    model.setCustomName("");
    EXPECT_EQ("", model.customName());
    model.setCustomName("Desk");
    EXPECT_EQ("Desk", model.customName());
}

TEST_F(ZRMXModelsNoEngine, PolledValuesAreClampedAndPolarizationKept)
{
    MicSettingsModel model;
    model.setPolarization(0.3);
    ZRMXMicHardwareSettings values;
    values.gain = 1.2;
    values.outputVolume = -0.1;
    values.directMonitorVolume = 0.5;
    values.polarization = 0.9;
    values.lowCut = true;
    values.clipGuard = true;
    values.mute = true;
    // Polled values are clamped to 0–1, so a gain of 1.2 becomes 1.0 and an output volume of -0.1
    // becomes 0.0. Polarization is not taken from the poll, so the 0.3 set earlier stays.
    model.updateFromHardwareSettings(values);
    EXPECT_EQ(1.0, model.gain());
    EXPECT_EQ(0.0, model.outputVolume());
    EXPECT_EQ(0.5, model.directMonitorVolume());
    EXPECT_EQ(0.3, model.polarization());
    EXPECT_TRUE(model.isLowCutOn());
    EXPECT_TRUE(model.isClipGuardOn());
    EXPECT_TRUE(model.isMuted());
}

TEST_F(ZRMXModelsNoEngine, UnloadedServiceAnswersNeutralValues)
{
    ZRMXMixerConfigurationService* service = ZRMXMixerConfigurationService::instance();
    // The service is shared across the process, so the test is skipped once an earlier suite has
    // loaded it.
    if (service->isLoadedCorrectly())
        GTEST_SKIP() << "the engine has settings in this process";
    EXPECT_TRUE(service->getInputs().empty());
    ZRMXChannelListModel channels;
    channels.rebuild();
    EXPECT_TRUE(channels.inputModels().empty());
    service->saveConfiguration();
    ZRMX_Settings::ZRMXMixerConfiguration stored;
    // Saving an unloaded service hands nothing over, so the manager still answers
    // ErrNotInitialized.
    EXPECT_EQ(ZRAVResult::ErrNotInitialized,
              ZRMXManager::GetZRMXManager()->GetMixerConfigurationSettings(stored).GetResultCode());
    // Type 1 is the local mix. Without settings, its output has volume 0, is not muted, reads
    // level 0 and has node id -1.
    OutputModel output(1);
    EXPECT_EQ(0.0, output.volume());
    EXPECT_FALSE(output.isMuted());
    EXPECT_EQ(0.0, output.levelmeterModel()->leftLevel());
    EXPECT_EQ(-1, output.output().GetMixerNodeId());
}

TEST_F(ZRMXModelsNoEngine, ModelIdsAreNeverReusedAndStaleIdsIgnored)
{
    ZRMX_Settings::ZRMXInputSelector selector;
    selector.SetType(ZRMX_Settings::ZRMXInputTypeVirtualChannel);
    selector.SetHardwareId("virtual-1");
    InputMixerModel first(selector);
    InputMixerModel second(selector);
    // Each model gets its own id even for the same selector, and the selectors still compare
    // equal.
    EXPECT_NE(first.modelId(), second.modelId());
    EXPECT_EQ(first.inputSelector(), second.inputSelector());

    ZRMXChannelListModel channels;
    // The channel list only knows the models it built itself. Finding, removing or replacing by
    // another model's id does nothing.
    EXPECT_EQ(nullptr, channels.findInputModel(first.modelId()));
    channels.removeInput(first.modelId(), true);
    channels.replaceInput(first.modelId(), selector, true);
    EXPECT_TRUE(channels.inputModels().empty());
}

TEST_F(ZRMXModelsNoEngine, MonitorMixerTypeOtherThanOneSelectsTheStreamMix)
{
    MainModel model;
    // The first-start wizard shares the main model's channel list and local output model instead
    // of building its own.
    EXPECT_EQ(model.channelListModel(), model.firstStartWizardModel()->channelListModel());
    EXPECT_EQ(model.localOutputModel(), model.firstStartWizardModel()->localOutputModel());
    EXPECT_EQ(1, model.localOutputModel()->mixerType());
    EXPECT_EQ(2, model.streamOutputModel()->mixerType());
    // Any monitor mixer type other than 1 is stored as 2, the stream mix, both in the model and in
    // the manager.
    model.setMonitorMixerType(5);
    EXPECT_EQ(2, model.monitorMixerType());
    EXPECT_EQ(ZRMXMixerTypeStream, ZRMXManager::GetZRMXManager()->GetMonitorMixerType());
    model.setMonitorMixerType(1);
    EXPECT_EQ(1, model.monitorMixerType());
}

// Without a microphone the engine refuses to configure (-5); the service
// passes that refusal on instead of answering success.
TEST_F(ZRMXModelsNoEngine, ConfigureMixerAnswersTheEnginesRefusal)
{
    ZRMXMixerConfigurationService* service = ZRMXMixerConfigurationService::instance();
    EXPECT_EQ(ZRAVResult::ErrNotInitialized, service->configureMixer(ZRMXManager::MixerLayout).GetResultCode());
    // Both the layout and the output-selector configuration are refused the same way.
    EXPECT_EQ(ZRAVResult::ErrNotInitialized, service->configureMixer(ZRMXManager::OutputSelector).GetResultCode());
}

// A call from a worker thread is handed to the GUI thread and answers at
// once; the GUI thread then runs it.
TEST_F(ZRMXModelsNoEngine, ConfigureMixerOffTheGuiThreadIsHandedOver)
{
    ZRMXMixerConfigurationService* service = ZRMXMixerConfigurationService::instance();
    int code = 0;
    // The call is made from a worker thread, and joining the worker before reading code makes its
    // result visible here.
    std::thread worker([&] { code = service->configureMixer(ZRMXManager::MixerLayout).GetResultCode(); });
    worker.join();
    EXPECT_EQ(ZRAVResult::Ok, code);
    // The call posted to the GUI thread runs here, so it does not run later inside another test.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// QDesktopServices calls a slot by its name, so the recorder needs Q_OBJECT and the moc include at
// the end of the file.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

TEST_F(ZRMXModelsNoEngine, AppVolumeSettingsGoToTheUrlOpener)
{
    UrlRecorder recorder;
    // The handler is removed right after the call. The recorder must therefore already have
    // received the URL, because opening a URL calls a set handler directly.
    QDesktopServices::setUrlHandler(QStringLiteral("ms-settings"), &recorder, "open");
    ZRMXEngineHelpers::openAppVolumeSettings();
    QDesktopServices::unsetUrlHandler(QStringLiteral("ms-settings"));
    ASSERT_EQ(1, recorder.opened.size());
    EXPECT_EQ(QUrl(QStringLiteral("ms-settings:apps-volume")), recorder.opened.front());
}

TEST_F(ZRMXModelsNoEngine, ReaderStartsNoTimerForZeroOrNegativeIntervals)
{
    ZRMXTervaneMicHardwareSettingsReader reader;
    // Zero and negative intervals start no timer, while a positive interval does, and stopReader
    // stops it again.
    reader.startReader(0.0f);
    EXPECT_FALSE(reader.isRunning());
    reader.startReader(-1.0f);
    EXPECT_FALSE(reader.isRunning());
    reader.startReader(1.0f);
    EXPECT_TRUE(reader.isRunning());
    reader.stopReader();
    EXPECT_FALSE(reader.isRunning());
}

} // namespace

#include "ZRMXModelsTest.moc"
