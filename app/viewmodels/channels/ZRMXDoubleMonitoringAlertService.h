#pragma once

// Stands between three user actions and their effect when together with the
// microphone's direct monitoring they would send the microphone twice to its
// headphone jack: unmuting the microphone channel in the monitor mix,
// choosing the microphone's headphone output for the monitor mix, and
// turning direct monitoring on (the mic/PC balance below 100). When the
// action would double the microphone it asks first, with a modal
// "Double monitoring detected" box; a declined action is put back. One
// "Don't ask me again" choice, shared by the three questions and every
// instance, lasts for the rest of the run
// (ZRMXCoreCodeHelper::localMicUnmuteAlertSuppressed) and is saved with the
// application settings.
//
// The service keeps only its references: every check that finds one of them
// gone ends without effect. GUI thread only; a question runs a nested modal
// event loop and the check finishes after the box has closed.

#include "ZRMXOutputSelector.h"

#include <QPointer>
#include <memory>

class OutputViewModel;
class QWidget;
class ZRMXDoubleMonitoringChannels;
class ZRMXLocalMixOutputSelectionViewModel;

class ZRMXDoubleMonitoringAlertService
{
public:
    // The output selection may be empty (nothing to restore then).
    ZRMXDoubleMonitoringAlertService(std::weak_ptr<ZRMXDoubleMonitoringChannels> channelList,
                                     std::weak_ptr<OutputViewModel> localOutput,
                                     std::weak_ptr<ZRMXLocalMixOutputSelectionViewModel> outputSelection,
                                     QWidget* dialogParent);

    // The microphone channel's monitor-mix mute from its strip: a mute is
    // applied at once, an unmute after the question when it would double.
    // Declined, the strip shows the channel muted again.
    void checkLocalMicUnmute(bool muted);
    // A monitor-mix output chosen by the user: applied (and the mixer
    // reconfigured), or, when it is the microphone's headphone output and
    // would double, asked first. Declined, the output selection shows the
    // previous output again and the mix keeps its output.
    void checkHeadphoneMonitoring(const ZRMX_Settings::ZRMXOutputSelector& output);
    // A move of the mic/PC balance (percent) from the panel: written to the
    // microphone, or, for a move from 100 to below 100 that would double,
    // asked first. Declined, the slider goes back to the old value and
    // nothing is written.
    void checkDirectMonitoring(int newRatio, int oldRatio);

    // The three questions: the informative text and accept button of each.
    enum class Question
    {
        LocalUnmute,
        HeadphoneOutput,
        DirectMonitoring,
    };

private:
    // Asks; true when accepted. A ticked "Don't ask me again" on an
    // accepted question sets the shared suppression flag.
    bool ask(Question question) const;

    std::weak_ptr<ZRMXDoubleMonitoringChannels> mChannelList;
    std::weak_ptr<OutputViewModel> mLocalOutput;
    std::weak_ptr<ZRMXLocalMixOutputSelectionViewModel> mOutputSelection;
    QPointer<QWidget> mDialogParent;
};
