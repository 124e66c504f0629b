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

#include "SimMachine.h"
#include "SimUsbAudio.h"

#include "../../../engine/device/support/UsbAudioDriverTestSupport.h"
#include "support/ModelsApplication.h"
#include "support/ZRMXServiceOnEngine.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <thread>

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
        ASSERT_NE(nullptr, mixora::test::ModelsApplication());
        mixora::sim::ResetMachine();
        auto& driver = mixora::test::MachineDriver();
        ASSERT_TRUE(driver.Loaded()) << MIXORA_USB_AUDIO_DRIVER;
        driver.MXDRV_Reset();
        mixora::sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
        // The engine may still count a microphone that a suite before this
        // one had on the bus.
        if (ZRMXManager::GetZRMXManager()->IsMicrophoneConnected())
        {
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
    const struct
    {
        const char* version;
        const char* shown;
    } cases[] = {
        {"1.1.3.2092", "1.1.3 (2092)"}, {"1.2.0.1105", "1.2 (1105)"}, {"2.0.0.17", "2.0 (17)"},
        {"1.2.00.7", "1.2.00 (7)"},     {"1.2.3", "1.2.3"},           {"1.2.3.4.5", "1.2.3.4.5"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.shown),
                  ZRMXCoreCodeHelper::formatVersion(QString::fromUtf8(c.version), "ZRMXModelsTest"))
            << c.version;
}

TEST(ZRMXCoreCodeHelperFormat, RemoteVersionIsEmptyBeforeAnyAnswer)
{
    ZRMXCoreCodeHelper* helper = ZRMXCoreCodeHelper::instance();
    const QString saved = helper->remoteSoftwareVersion;
    helper->remoteSoftwareVersion.clear();
    EXPECT_EQ(QString(), helper->getFormattedRemoteSoftwareVersion());
    helper->remoteSoftwareVersion = QStringLiteral("1.1.3.2092");
    EXPECT_EQ(QStringLiteral("1.1.3 (2092)"), helper->getFormattedRemoteSoftwareVersion());
    helper->remoteSoftwareVersion = saved;
    EXPECT_EQ(helper, ZRMXCoreCodeHelper::instance());
}

// The autostart entry lives below a private XDG_CONFIG_HOME.
class ZRMXPreferencesAutostart : public ZRMXModelsNoEngine
{
protected:
    void SetUp() override
    {
        ZRMXModelsNoEngine::SetUp();
        ASSERT_TRUE(mFolder.isValid());
        mSaved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", mFolder.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", mSaved); }
    QString EntryPath() const { return mFolder.path() + QStringLiteral("/autostart/Mixora.desktop"); }

    QTemporaryDir mFolder;
    QByteArray mSaved;
};

TEST_F(ZRMXPreferencesAutostart, EntryIsCreatedRemovedAndNeverRewritten)
{
    EXPECT_EQ(EntryPath(), PreferencesModel::autostartFilePath());
    PreferencesModel::applyAutostart(true);
    ASSERT_TRUE(QFileInfo::exists(EntryPath()));
    QFile file(EntryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\" -runinbk\n")));

    // An existing entry is left exactly as it is.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("user's own\n");
    file.close();
    PreferencesModel::applyAutostart(true);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray("user's own\n"), file.readAll());
    file.close();

    PreferencesModel::applyAutostart(false);
    EXPECT_FALSE(QFileInfo::exists(EntryPath()));
    PreferencesModel::applyAutostart(false);
    EXPECT_FALSE(QFileInfo::exists(EntryPath()));
}

TEST_F(ZRMXPreferencesAutostart, ModelKeepsTheEntryInLineWithItsFlag)
{
    PreferencesModel model;
    model.setOpenAutomatically(true);
    EXPECT_TRUE(QFileInfo::exists(EntryPath()));
    // Deleted meanwhile: reading the flag restores it.
    ASSERT_TRUE(QFile::remove(EntryPath()));
    EXPECT_TRUE(model.openAutomatically());
    EXPECT_TRUE(QFileInfo::exists(EntryPath()));
    model.setOpenAutomatically(false);
    EXPECT_FALSE(QFileInfo::exists(EntryPath()));
    EXPECT_FALSE(model.openAutomatically());
}

TEST(ZRMXPreferencesAutostartCommand, PathsAreQuotedAndEscaped)
{
    const struct
    {
        const char* path;
        const char* command;
    } cases[] = {
        {"/opt/Mixora/Mixora", "\"/opt/Mixora/Mixora\" -runinbk"},
        {"/home/a b/My Mixer/Mixora", "\"/home/a b/My Mixer/Mixora\" -runinbk"},
        {"/opt/100%/$x`y\"z", "\"/opt/100%%/\\\\$x\\\\`y\\\\\"z\" -runinbk"},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\" -runinbk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.command), PreferencesModel::autostartCommand(c.path)) << c.path;
}

TEST_F(ZRMXModelsNoEngine, MicrophoneModelWithoutMicrophoneKeepsTheCopyOnly)
{
    MicSettingsModel model;
    EXPECT_EQ(0.0, model.levelmeterModel()->leftLevel());
    EXPECT_EQ(0.0, model.levelmeterModel()->rightLevel());
    EXPECT_EQ("", model.defaultName());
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
    if (service->isLoadedCorrectly())
        GTEST_SKIP() << "the engine has settings in this process";
    EXPECT_TRUE(service->getInputs().empty());
    ZRMXChannelListModel channels;
    channels.rebuild();
    EXPECT_TRUE(channels.inputModels().empty());
    service->saveConfiguration();
    ZRMX_Settings::ZRMXMixerConfiguration stored;
    EXPECT_EQ(ZRAVResult::ErrNotInitialized,
              ZRMXManager::GetZRMXManager()->GetMixerConfigurationSettings(stored).GetResultCode());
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
    EXPECT_NE(first.modelId(), second.modelId());
    EXPECT_EQ(first.inputSelector(), second.inputSelector());

    ZRMXChannelListModel channels;
    EXPECT_EQ(nullptr, channels.findInputModel(first.modelId()));
    channels.removeInput(first.modelId(), true);
    channels.replaceInput(first.modelId(), selector, true);
    EXPECT_TRUE(channels.inputModels().empty());
}

TEST_F(ZRMXModelsNoEngine, MonitorMixerTypeOtherThanOneSelectsTheStreamMix)
{
    MainModel model;
    EXPECT_EQ(model.channelListModel(), model.firstStartWizardModel()->channelListModel());
    EXPECT_EQ(model.localOutputModel(), model.firstStartWizardModel()->localOutputModel());
    EXPECT_EQ(1, model.localOutputModel()->mixerType());
    EXPECT_EQ(2, model.streamOutputModel()->mixerType());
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
    EXPECT_EQ(ZRAVResult::ErrNotInitialized, service->configureMixer(ZRMXManager::OutputSelector).GetResultCode());
}

// A call from a worker thread is handed to the GUI thread and answers at
// once; the GUI thread then runs it.
TEST_F(ZRMXModelsNoEngine, ConfigureMixerOffTheGuiThreadIsHandedOver)
{
    ZRMXMixerConfigurationService* service = ZRMXMixerConfigurationService::instance();
    int code = 0;
    std::thread worker([&] { code = service->configureMixer(ZRMXManager::MixerLayout).GetResultCode(); });
    worker.join();
    EXPECT_EQ(ZRAVResult::Ok, code);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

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
    QDesktopServices::setUrlHandler(QStringLiteral("ms-settings"), &recorder, "open");
    ZRMXEngineHelpers::openAppVolumeSettings();
    QDesktopServices::unsetUrlHandler(QStringLiteral("ms-settings"));
    ASSERT_EQ(1, recorder.opened.size());
    EXPECT_EQ(QUrl(QStringLiteral("ms-settings:apps-volume")), recorder.opened.front());
}

TEST_F(ZRMXModelsNoEngine, ReaderStartsNoTimerForZeroOrNegativeIntervals)
{
    ZRMXTervaneMicHardwareSettingsReader reader;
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
