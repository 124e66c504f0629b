/*
 * The three checks share one pattern: lock the weak references, take the direct path whenever the
 * action cannot double the microphone, and only otherwise call ask. The channel list interface
 * supplies the microphone channel, the microphone settings view model and the channel list model.
 * The local output view model supplies the monitor mix's current output. ask shows the box and may
 * set the process-wide suppression flag, which AlertSuppressed reads at the start of every later
 * check.
 */
#include "ZRMXDoubleMonitoringAlertService.h"

#include "InputMixerViewModel.h"
#include "MicSettingsModel.h"
#include "MicSettingsViewModel.h"
#include "OutputViewModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXDoubleMonitoringChannels.h"
#include "ZRMXLocalMixOutputSelectionViewModel.h"
#include "ZRMXManager.h"
#include "ZRMXMessageBox.h"

#include <QObject>
#include <QWidget>

namespace
{

// The mic/PC balance that means no direct monitoring. IsDirectMonitoringOn treats any other value
// as on, so 100 is off and 99 or 40 is on.
constexpr int kNoDirectMonitoring = 100;
constexpr int kWarningIcon = ZRMXMessageBox::Warning;

// Read anew on every check, so a "Don't ask me again" accepted in any of the three questions
// silences the other two at once.
bool AlertSuppressed()
{
    return ZRMXCoreCodeHelper::instance()->localMicUnmuteAlertSuppressed;
}

// The monitor mix plays to the main microphone's own headphone jack.
bool IsMicrophoneHeadphoneOutput(const ZRMX_Settings::ZRMXOutputSelector& output)
{
    // Compared with the engine's main microphone output as it is at each call, so after a
    // microphone change the test follows the new microphone.
    return output == ZRMXManager::GetZRMXManager()->GetMainMicrophoneOutput();
}

// The microphone's own signal reaches its headphones.
bool IsDirectMonitoringOn(const MicSettingsViewModel& micSettings)
{
    return micSettings.micPcRatio() != kNoDirectMonitoring;
}

} // namespace

ZRMXDoubleMonitoringAlertService::ZRMXDoubleMonitoringAlertService(
    std::weak_ptr<ZRMXDoubleMonitoringChannels> channelList, std::weak_ptr<OutputViewModel> localOutput,
    std::weak_ptr<ZRMXLocalMixOutputSelectionViewModel> outputSelection, QWidget* dialogParent)
    : mChannelList(std::move(channelList)), mLocalOutput(std::move(localOutput)),
      mOutputSelection(std::move(outputSelection)), mDialogParent(dialogParent)
{
}

// The mute path comes before the local output is locked, so a mute still reaches the model when
// the output view model is already gone.
void ZRMXDoubleMonitoringAlertService::checkLocalMicUnmute(bool muted)
{
    const std::shared_ptr<ZRMXDoubleMonitoringChannels> channels = mChannelList.lock();
    if (!channels)
        return;
    const std::shared_ptr<InputMixerViewModel> microphone = channels->mainMicrophoneInput();
    if (!microphone)
        return;
    // A mute can never double. With the alert suppressed, an unmute also goes straight through.
    if (muted || AlertSuppressed())
    {
        microphone->setLocalMuted(muted);
        return;
    }
    const std::shared_ptr<OutputViewModel> localOutput = mLocalOutput.lock();
    if (!localOutput)
        return;
    // A monitor mix playing to any other output cannot hear the direct monitoring, so the unmute
    // needs no question.
    if (!IsMicrophoneHeadphoneOutput(localOutput->output()))
    {
        microphone->setLocalMuted(false);
        return;
    }
    const std::shared_ptr<MicSettingsViewModel> micSettings = channels->micSettingsViewModel();
    if (!micSettings)
        return;
    // Short-circuit order matters here. With a balance of 100 no box appears and the unmute is
    // applied. With 70 the box appears, and only an accept applies it.
    if (!IsDirectMonitoringOn(*micSettings) || ask(Question::LocalUnmute))
    {
        microphone->setLocalMuted(false);
        return;
    }
    // Declined: the strip's box shows the channel muted again, without
    // reporting it back; the model never left the muted state.
    if (InputMixerViewBase* strip = microphone->view())
        strip->setLocalMuted(true);
}

void ZRMXDoubleMonitoringAlertService::checkHeadphoneMonitoring(const ZRMX_Settings::ZRMXOutputSelector& output)
{
    const std::shared_ptr<OutputViewModel> localOutput = mLocalOutput.lock();
    if (!localOutput)
        return;
    // The one place the chosen output is written. Every path that does not ask, and an accepted
    // question, end here.
    const auto apply = [&] { localOutput->setOutput(output, false); };
    const std::shared_ptr<ZRMXDoubleMonitoringChannels> channels = mChannelList.lock();
    if (!channels)
    {
        apply();
        return;
    }
    const std::shared_ptr<InputMixerViewModel> microphone = channels->mainMicrophoneInput();
    // Any of these makes doubling impossible or unwanted: no microphone channel, the microphone
    // already muted in the monitor mix, the alert suppressed, or an output other than the
    // microphone's headphone jack.
    if (!microphone || microphone->isLocalMuted() || AlertSuppressed() || !IsMicrophoneHeadphoneOutput(output))
    {
        apply();
        return;
    }
    const std::shared_ptr<MicSettingsViewModel> micSettings = channels->micSettingsViewModel();
    if (!micSettings)
        return;
    if (!IsDirectMonitoringOn(*micSettings) || ask(Question::HeadphoneOutput))
    {
        apply();
        return;
    }
    // Declined: the list marks the output the mix still plays to.
    if (const std::shared_ptr<ZRMXLocalMixOutputSelectionViewModel> selection = mOutputSelection.lock())
        selection->restorePreviousOutput();
}

void ZRMXDoubleMonitoringAlertService::checkDirectMonitoring(int newRatio, int oldRatio)
{
    const std::shared_ptr<ZRMXDoubleMonitoringChannels> channels = mChannelList.lock();
    if (!channels)
        return;
    const std::shared_ptr<ZRMXChannelListModel> channelModel = channels->channelListModel().lock();
    const std::shared_ptr<MicSettingsModel> micModel = channelModel ? channelModel->micSettingsModel() : nullptr;
    if (!micModel)
        return;
    // The panel works in percent and the model takes a ratio, so the value is converted only when
    // it is written.
    const auto apply = [&] { micModel->setDirectMonitorVolume(ZRMXAppHelpers::percentToRatio(newRatio, false)); };

    // Only a move from no direct monitoring to some can double.
    if (AlertSuppressed() || oldRatio < kNoDirectMonitoring || newRatio == kNoDirectMonitoring)
    {
        apply();
        return;
    }
    const std::shared_ptr<InputMixerViewModel> microphone = channels->mainMicrophoneInput();
    if (!microphone)
        return;
    // A microphone muted in the monitor mix cannot double, whatever the balance.
    if (microphone->isLocalMuted())
    {
        apply();
        return;
    }
    const std::shared_ptr<OutputViewModel> localOutput = mLocalOutput.lock();
    if (!localOutput)
        return;
    if (!IsMicrophoneHeadphoneOutput(localOutput->output()) || ask(Question::DirectMonitoring))
    {
        apply();
        return;
    }
    // Declined: the slider goes back; the microphone keeps its balance.
    if (const std::shared_ptr<MicSettingsViewModel> micSettings = channels->micSettingsViewModel())
        micSettings->setMicPcRatio(oldRatio, false);
}

bool ZRMXDoubleMonitoringAlertService::ask(Question question) const
{
    QString informativeText;
    QString acceptText;
    switch (question)
    {
    case Question::LocalUnmute:
        informativeText = QObject::tr("Unmuting this channel will result in audio doubling.");
        acceptText = QObject::tr("Unmute");
        break;
    case Question::HeadphoneOutput:
        informativeText = QObject::tr("Monitoring via the built-in headphone jack will result in audio doubling.");
        acceptText = QObject::tr("Monitor");
        break;
    case Question::DirectMonitoring:
        informativeText = QObject::tr("Enabling direct monitoring will result in audio doubling.");
        acceptText = QObject::tr("Enable");
        break;
    }
    bool dontAskAgain = false;
    // Modal. The nested event loop runs here, and the calling check resumes only after the box has
    // closed.
    const int answer = ZRMXMessageBox::showMessageBox(
        mDialogParent.data(), QObject::tr("Double monitoring detected"), informativeText, acceptText,
        QObject::tr("Cancel"), true, QObject::tr("Don't ask me again"), &dontAskAgain, false, kWarningIcon, false);
    // Cancel or closing the box both count as declined, and a tick on "Don't ask me again" is then
    // ignored.
    if (answer != QMessageBox::Yes)
        return false;
    if (dontAskAgain)
        ZRMXCoreCodeHelper::instance()->localMicUnmuteAlertSuppressed = true;
    return true;
}
