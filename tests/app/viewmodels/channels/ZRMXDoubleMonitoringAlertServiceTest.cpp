#include "ZRMXDoubleMonitoringAlertService.h"

#include "InputMixerModel.h"
#include "InputMixerViewModel.h"
#include "MainViewModel.h"
#include "MicSettingsModel.h"
#include "MicSettingsViewModel.h"
#include "OutputModel.h"
#include "OutputViewModel.h"
#include "ZRMXApplicationSettings.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXDoubleMonitoringChannels.h"
#include "ZRMXLocalMixOutputSelectionViewModel.h"
#include "ZRMXMessageBox.h"
#include "ZRQTSVGIconCheckbox.h"

#include "../../core/models/support/ZRMXServiceOnEngine.h"
#include "support/ModalHelper.h"
#include "support/StandInChannelStrip.h"
#include "support/UserInput.h"
#include "support/ViewModelsTestApplication.h"

#include <QCheckBox>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <memory>

namespace double_monitoring_alert_test
{

using mixora::apptest::ModalHelper;
using mixora::test::StandInChannelStrip;
using ZRMX_Settings::ZRMXOutputSelector;

// The channel list's face for the service, over real view models.
class AlertChannels : public ZRMXDoubleMonitoringChannels
{
public:
    std::shared_ptr<InputMixerViewModel> mainMicrophoneInput() const override { return microphone; }
    std::shared_ptr<MicSettingsViewModel> micSettingsViewModel() const override { return micSettings; }
    std::weak_ptr<ZRMXChannelListModel> channelListModel() const override { return model; }

    std::shared_ptr<InputMixerViewModel> microphone;
    std::shared_ptr<MicSettingsViewModel> micSettings;
    std::shared_ptr<ZRMXChannelListModel> model;
};

// The engine on the simulated machine with the full settings file and the
// microphone's headphones as the monitor mix's output; the real channel
// list model, the microphone channel on a shown strip wired as the channel
// list wires it (its local mute goes through the service), the microphone
// settings, the monitor-mix output and the output selection, and a shown
// window as the questions' parent.
class DoubleMonitoringAlert : public ZRMXServiceOnEngine
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, mixora::test::ViewModelsTestApplication());
        ZRMXServiceOnEngine::SetUp();
        ASSERT_TRUE(service()->configureMixer(ZRMXManager::MixerLayout).Succeeded());
        ZRMXCoreCodeHelper::instance()->localMicUnmuteAlertSuppressed = false;
        ZRMXMessageBox::takeAskedTexts();

        parent = std::make_unique<QWidget>();
        parent->resize(600, 400);
        parent->move(40, 40);
        parent->show();
        strip = std::make_unique<StandInChannelStrip>();
        strip->move(700, 60);
        strip->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(strip.get()));

        channels = std::make_shared<AlertChannels>();
        channels->model = std::make_shared<ZRMXChannelListModel>();
        channels->model->rebuild();
        ASSERT_FALSE(channels->model->inputModels().empty());
        std::shared_ptr<InputMixerModel> microphoneModel = channels->model->inputModels().front();
        ASSERT_EQ(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone, microphoneModel->inputSelector().GetType());
        channels->microphone = std::make_shared<InputMixerViewModel>(microphoneModel, strip.get());
        channels->micSettings =
            std::make_shared<MicSettingsViewModel>(channels->model->micSettingsModel(), parent.get());

        outputModel = std::make_shared<OutputModel>(1);
        localOutput = std::make_shared<OutputViewModel>(outputModel, nullptr);
        selection = std::make_shared<ZRMXLocalMixOutputSelectionViewModel>(nullptr);
        selection->reloadOutputs();
        selection->setSelectedOutput(localOutput->output());

        alerts = std::make_unique<ZRMXDoubleMonitoringAlertService>(channels, localOutput, selection, parent.get());
        channels->microphone->disconnectLocalMute();
        QObject::connect(channels->microphone.get(), &InputMixerViewModel::localMutedChangedByUI,
                         [this](bool muted) { alerts->checkLocalMicUnmute(muted); });
    }
    void TearDown() override
    {
        alerts.reset();
        channels.reset();
        selection.reset();
        localOutput.reset();
        strip.reset();
        parent.reset();
        ZRMXCoreCodeHelper::instance()->localMicUnmuteAlertSuppressed = false;
        ZRMXServiceOnEngine::TearDown();
    }

    static ZRMXOutputSelector Headphones() { return engine()->GetMainMicrophoneOutput(); }
    // A listed output other than the microphone's headphones.
    ZRMXOutputSelector OtherOutput() const
    {
        // The selection lists its outputs only while its popover is open: take
        // them as the popover would list them.
        for (const ZRMXOutputSelector& output : ZRMXLocalMixOutputSelectionViewModel::listedOutputs(
                 engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string())))
            if (!(output == Headphones()))
                return output;
        ADD_FAILURE() << "no other output";
        return ZRMXOutputSelector();
    }
    InputMixerViewModel& Microphone() const { return *channels->microphone; }
    // The microphone's own balance, written to it (100: no direct
    // monitoring).
    void SetMicPc(int percent) { channels->micSettings->setMicPcRatio(percent, true); }
    // The monitor mix plays to the output, set up without a question.
    void PlayTo(const ZRMXOutputSelector& output)
    {
        localOutput->setOutput(output, false);
        selection->setSelectedOutput(output);
    }
    // The user clicks the strip's monitor-mix mute box.
    void ClickLocalMute() { QTest::mouseClick(strip->localMute, Qt::LeftButton); }
    // Answers the next question with the button; ticks "Don't ask me again"
    // first when asked to.
    static std::unique_ptr<ModalHelper> Answer(const QString& button, bool dontAskAgain = false)
    {
        return std::make_unique<ModalHelper>(
            [button, dontAskAgain](QWidget* modal)
            {
                if (dontAskAgain)
                {
                    QCheckBox* box = static_cast<QMessageBox*>(modal)->checkBox();
                    ASSERT_NE(nullptr, box);
                    EXPECT_EQ(QStringLiteral("Don't ask me again"), box->text());
                    EXPECT_FALSE(box->isChecked());
                    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
                    EXPECT_TRUE(box->isChecked());
                }
                ModalHelper::clickButton(modal, button);
            });
    }
    static QStringList Question(const QString& informative, const QString& accept)
    {
        return {QStringLiteral("Double monitoring detected"), informative, accept, QStringLiteral("Cancel")};
    }
    static QStringList UnmuteQuestion()
    {
        return Question(QStringLiteral("Unmuting this channel will result in audio doubling."),
                        QStringLiteral("Unmute"));
    }
    static QStringList HeadphoneQuestion()
    {
        return Question(QStringLiteral("Monitoring via the built-in headphone jack will result in audio doubling."),
                        QStringLiteral("Monitor"));
    }
    static QStringList DirectMonitoringQuestion()
    {
        return Question(QStringLiteral("Enabling direct monitoring will result in audio doubling."),
                        QStringLiteral("Enable"));
    }

    std::unique_ptr<QWidget> parent;
    std::unique_ptr<StandInChannelStrip> strip;
    std::shared_ptr<AlertChannels> channels;
    std::shared_ptr<OutputModel> outputModel;
    std::shared_ptr<OutputViewModel> localOutput;
    std::shared_ptr<ZRMXLocalMixOutputSelectionViewModel> selection;
    std::unique_ptr<ZRMXDoubleMonitoringAlertService> alerts;
};

// Unmuting asks only with the monitor mix on the headphone jack and direct
// monitoring on.
TEST_F(DoubleMonitoringAlert, UnmutingTheMicrophoneAsksOnlyWhenItWouldDouble)
{
    struct Case
    {
        bool headphones;
        int micPc;
        bool asks;
    };
    for (const Case c : {Case{false, 60, false}, Case{true, 100, false}, Case{true, 60, true}})
    {
        PlayTo(c.headphones ? Headphones() : OtherOutput());
        SetMicPc(c.micPc);
        Microphone().setLocalMuted(true);
        strip->setLocalMuted(true);
        ASSERT_TRUE(strip->localMute->isChecked());

        std::unique_ptr<ModalHelper> answer = Answer(QStringLiteral("Unmute"));
        ClickLocalMute();
        EXPECT_EQ(c.asks, answer->handled()) << c.headphones << " " << c.micPc;
        EXPECT_EQ(c.asks ? UnmuteQuestion() : QStringList(), ZRMXMessageBox::takeAskedTexts());
        EXPECT_FALSE(Microphone().isLocalMuted()) << c.headphones << " " << c.micPc;
        EXPECT_FALSE(strip->localMute->isChecked());
    }

    // Muting never asks.
    std::unique_ptr<ModalHelper> unexpected = Answer(QStringLiteral("Unmute"));
    ClickLocalMute();
    EXPECT_TRUE(Microphone().isLocalMuted());
    EXPECT_FALSE(unexpected->handled());
}

TEST_F(DoubleMonitoringAlert, DecliningTheUnmuteLeavesTheChannelMuted)
{
    PlayTo(Headphones());
    SetMicPc(60);
    Microphone().setLocalMuted(true);
    strip->setLocalMuted(true);
    strip->clearCalls();

    std::unique_ptr<ModalHelper> answer = Answer(QStringLiteral("Cancel"));
    ClickLocalMute();
    EXPECT_TRUE(answer->handled());
    EXPECT_EQ(UnmuteQuestion(), ZRMXMessageBox::takeAskedTexts());
    EXPECT_TRUE(Microphone().isLocalMuted());
    EXPECT_TRUE(strip->localMute->isChecked());
    EXPECT_EQ(QStringList{QStringLiteral("setLocalMuted 1")}, strip->calls);
    EXPECT_FALSE(ZRMXCoreCodeHelper::instance()->localMicUnmuteAlertSuppressed);
}

// "Don't ask me again" with an accepted question silences all three
// questions, and is what the application settings save.
TEST_F(DoubleMonitoringAlert, DontAskAgainSilencesAllThreeQuestions)
{
    PlayTo(Headphones());
    SetMicPc(60);
    Microphone().setLocalMuted(true);
    strip->setLocalMuted(true);

    std::unique_ptr<ModalHelper> answer = Answer(QStringLiteral("Unmute"), true);
    ClickLocalMute();
    ASSERT_TRUE(answer->handled());
    EXPECT_FALSE(Microphone().isLocalMuted());
    EXPECT_TRUE(ZRMXCoreCodeHelper::instance()->localMicUnmuteAlertSuppressed);
    ZRMXMessageBox::takeAskedTexts();

    std::unique_ptr<ModalHelper> unexpected = Answer(QStringLiteral("Cancel"));
    // Direct monitoring on.
    SetMicPc(100);
    alerts->checkDirectMonitoring(80, 100);
    EXPECT_EQ(80, channels->micSettings->micPcRatio());
    // The headphone output.
    PlayTo(OtherOutput());
    alerts->checkHeadphoneMonitoring(Headphones());
    EXPECT_EQ(Headphones(), localOutput->output());
    // The unmute.
    ClickLocalMute();
    ClickLocalMute();
    EXPECT_FALSE(Microphone().isLocalMuted());
    EXPECT_FALSE(unexpected->handled());
    EXPECT_TRUE(ZRMXMessageBox::takeAskedTexts().isEmpty());

    ZRMX_Settings::ZRMXApplicationSettings settings;
    MainViewModel::storeSharedValues(settings);
    EXPECT_TRUE(settings.GetDontShowAlertOnLocalMicChannelUnmute());
}

TEST_F(DoubleMonitoringAlert, TheTickWithADeclineSuppressesNothing)
{
    SetMicPc(100);
    PlayTo(Headphones());
    Microphone().setLocalMuted(false);
    std::unique_ptr<ModalHelper> answer = Answer(QStringLiteral("Cancel"), true);
    alerts->checkDirectMonitoring(90, 100);
    EXPECT_TRUE(answer->handled());
    EXPECT_FALSE(ZRMXCoreCodeHelper::instance()->localMicUnmuteAlertSuppressed);
}

// Only a move from 100 to below asks, and only with the unmuted microphone
// channel on the headphone jack; declined, nothing reaches the microphone.
TEST_F(DoubleMonitoringAlert, DirectMonitoringAsksForTheFirstMoveBelowOneHundred)
{
    PlayTo(Headphones());
    Microphone().setLocalMuted(false);

    SetMicPc(80);
    std::unique_ptr<ModalHelper> none = Answer(QStringLiteral("Cancel"));
    alerts->checkDirectMonitoring(60, 80);
    EXPECT_EQ(60, channels->micSettings->micPcRatio());
    alerts->checkDirectMonitoring(100, 60);
    EXPECT_EQ(100, channels->micSettings->micPcRatio());
    EXPECT_FALSE(none->handled());
    none.reset();

    // Declined: the balance stays at 100.
    std::unique_ptr<ModalHelper> cancel = Answer(QStringLiteral("Cancel"));
    alerts->checkDirectMonitoring(90, 100);
    EXPECT_TRUE(cancel->handled());
    EXPECT_EQ(DirectMonitoringQuestion(), ZRMXMessageBox::takeAskedTexts());
    EXPECT_EQ(100, channels->micSettings->micPcRatio());
    EXPECT_DOUBLE_EQ(1.0, channels->model->micSettingsModel()->directMonitorVolume());

    // Accepted: written.
    std::unique_ptr<ModalHelper> enable = Answer(QStringLiteral("Enable"));
    alerts->checkDirectMonitoring(90, 100);
    EXPECT_TRUE(enable->handled());
    EXPECT_EQ(90, channels->micSettings->micPcRatio());

    // With the microphone channel muted in the monitor mix, or the mix on
    // another output, it never asks.
    std::unique_ptr<ModalHelper> unexpected = Answer(QStringLiteral("Cancel"));
    SetMicPc(100);
    Microphone().setLocalMuted(true);
    alerts->checkDirectMonitoring(70, 100);
    EXPECT_EQ(70, channels->micSettings->micPcRatio());
    SetMicPc(100);
    Microphone().setLocalMuted(false);
    PlayTo(OtherOutput());
    alerts->checkDirectMonitoring(75, 100);
    EXPECT_EQ(75, channels->micSettings->micPcRatio());
    EXPECT_FALSE(unexpected->handled());
}

TEST_F(DoubleMonitoringAlert, ChoosingTheHeadphoneOutputAsksOnlyWhenItWouldDouble)
{
    const ZRMXOutputSelector other = OtherOutput();
    SetMicPc(60);

    // The microphone channel muted in the monitor mix: no question.
    PlayTo(other);
    Microphone().setLocalMuted(true);
    std::unique_ptr<ModalHelper> unexpected = Answer(QStringLiteral("Cancel"));
    alerts->checkHeadphoneMonitoring(Headphones());
    EXPECT_EQ(Headphones(), localOutput->output());
    EXPECT_EQ(Headphones(), service()->getOutput(1));
    // Direct monitoring off: no question either.
    PlayTo(other);
    Microphone().setLocalMuted(false);
    SetMicPc(100);
    alerts->checkHeadphoneMonitoring(Headphones());
    EXPECT_EQ(Headphones(), localOutput->output());
    // Another output than the headphones: never asked.
    SetMicPc(60);
    alerts->checkHeadphoneMonitoring(other);
    EXPECT_EQ(other, localOutput->output());
    EXPECT_FALSE(unexpected->handled());
    unexpected.reset();

    // Declined: the mix keeps its output and the list shows it again.
    selection->setSelectedOutput(Headphones()); // the user's pick in the list
    std::unique_ptr<ModalHelper> cancel = Answer(QStringLiteral("Cancel"));
    alerts->checkHeadphoneMonitoring(Headphones());
    EXPECT_TRUE(cancel->handled());
    EXPECT_EQ(HeadphoneQuestion(), ZRMXMessageBox::takeAskedTexts());
    EXPECT_EQ(other, localOutput->output());
    EXPECT_EQ(other, service()->getOutput(1));
    EXPECT_EQ(other, selection->currentOutput());

    // Accepted: the mix plays to the headphones.
    std::unique_ptr<ModalHelper> monitor = Answer(QStringLiteral("Monitor"));
    alerts->checkHeadphoneMonitoring(Headphones());
    EXPECT_TRUE(monitor->handled());
    EXPECT_EQ(Headphones(), localOutput->output());
}

// References that are gone end the checks quietly; an output view model
// alone still takes an output.
TEST_F(DoubleMonitoringAlert, GoneReferencesEndTheChecks)
{
    PlayTo(OtherOutput());
    SetMicPc(60);
    std::unique_ptr<ModalHelper> unexpected = Answer(QStringLiteral("Unmute"));

    ZRMXDoubleMonitoringAlertService withoutChannels({}, localOutput, {}, parent.get());
    withoutChannels.checkLocalMicUnmute(true);
    withoutChannels.checkDirectMonitoring(90, 100);
    EXPECT_EQ(60, channels->micSettings->micPcRatio());
    withoutChannels.checkHeadphoneMonitoring(Headphones());
    EXPECT_EQ(Headphones(), localOutput->output());

    Microphone().setLocalMuted(true);
    ZRMXDoubleMonitoringAlertService withoutOutput(channels, {}, {}, parent.get());
    withoutOutput.checkLocalMicUnmute(false);
    EXPECT_TRUE(Microphone().isLocalMuted()) << "no output to compare with";
    withoutOutput.checkLocalMicUnmute(true);
    EXPECT_TRUE(Microphone().isLocalMuted());

    auto empty = std::make_shared<AlertChannels>();
    ZRMXDoubleMonitoringAlertService withoutMicrophone(empty, localOutput, selection, parent.get());
    withoutMicrophone.checkLocalMicUnmute(false);
    withoutMicrophone.checkDirectMonitoring(90, 100);
    EXPECT_EQ(60, channels->micSettings->micPcRatio());
    EXPECT_FALSE(unexpected->handled());
}

} // namespace double_monitoring_alert_test
