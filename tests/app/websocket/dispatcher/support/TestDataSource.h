#pragma once

// A data source for the control server's tests that hands out the program's
// own view models over real models on the engine: channels of the mixer's
// configured inputs, both mix outputs, the microphone panel and the choice
// of the monitor mix's output device. None has a view. The main view
// model's part that the server relies on is played here: switching the
// monitored mix, and the question that a choice of the monitor-mix output
// may raise before it is taken (run as a modal question would be, in a
// nested event loop, with a declined choice taken back).

#include "ZRMXWebSocketDatasourceBase.h"

#include "InputMixerModel.h"
#include "InputMixerViewModel.h"
#include "MicSettingsModel.h"
#include "MicSettingsViewModel.h"
#include "OutputModel.h"
#include "OutputViewModel.h"
#include "ZRMXLocalMixOutputSelectionViewModel.h"

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dispatchertest
{

// Stands between the monitor-mix output's selection and its consequences,
// as the double-monitoring question does: with `ask` set, every choice
// waits until answer() is called; a declined choice puts the previous
// output back. Connected to the selection before anything else is.
class OutputQuestion : public QObject
{
    Q_OBJECT
public:
    explicit OutputQuestion(ZRMXLocalMixOutputSelectionViewModel& selection);

    // Ends the question that the choice waits in.
    void answer(bool accept);
    bool isAsking() const { return mAsking; }

    bool ask = false;
    // Run at every turn of the question's event loop (the user's part).
    std::function<void(OutputQuestion&)> whileAsking;
    int questions = 0;
    // The device paths of the outputs chosen, in order.
    std::vector<std::string> selectedPaths;
    // Set when a question was opened while another was open.
    bool stacked = false;

private:
    void onSelected(const ZRMX_Settings::ZRMXOutputSelector& output);

    ZRMXLocalMixOutputSelectionViewModel& mSelection;
    bool mAsking = false;
    bool mAnswered = false;
    bool mAccepted = false;
};

class TestDataSource : public ZRMXWebSocketDatasourceBase
{
    Q_OBJECT
public:
    TestDataSource();
    ~TestDataSource() override;

    std::vector<std::shared_ptr<InputMixerViewModel>> inputMixerViewModels() const override { return channels; }
    std::shared_ptr<OutputViewModel> localOutputViewModel() const override { return localOutput; }
    std::shared_ptr<OutputViewModel> streamOutputViewModel() const override { return streamOutput; }
    std::shared_ptr<MicSettingsViewModel> micSettingsViewModel() const override { return microphone; }
    std::shared_ptr<ZRMXLocalMixOutputSelectionViewModel> localMixOutputSelectionViewModel() const override
    {
        return selection;
    }
    MonitorOutputType monitorOutputType() const override { return outputType; }
    void setOutputType(MonitorOutputType type) override;

    // A channel of the configured input whose name starts with the text (the
    // first one not yet a channel), announced with the new list; null when
    // there is none.
    std::shared_ptr<InputMixerViewModel> addChannel(const std::string& namePrefix);
    // The model under a channel, for setting values without the view model.
    std::shared_ptr<InputMixerModel> modelOf(const std::shared_ptr<InputMixerViewModel>& channel) const;

    std::vector<std::shared_ptr<InputMixerModel>> channelModels;
    std::vector<std::shared_ptr<InputMixerViewModel>> channels;
    std::shared_ptr<OutputModel> localOutputModel;
    std::shared_ptr<OutputModel> streamOutputModel;
    std::shared_ptr<OutputViewModel> localOutput;
    std::shared_ptr<OutputViewModel> streamOutput;
    std::shared_ptr<MicSettingsModel> microphoneModel;
    std::shared_ptr<MicSettingsViewModel> microphone;
    std::shared_ptr<ZRMXLocalMixOutputSelectionViewModel> selection;
    std::unique_ptr<OutputQuestion> question;
    MonitorOutputType outputType = MonitorOutputTypeLocalMix;
    // False: setOutputType does nothing, as the first-start wizard's does.
    bool switches = true;
};

// The channel's input id, as the protocol's "mixId".
std::string InputIdOf(const InputMixerViewModel& channel);

// The state that the read requests report: the channels of the microphone
// (75/60, linked, muted in the monitor mix) and of the driver's music channel
// (0/100, its input not available), in that order; the monitor-mix output at
// 35 (muted), the stream output at 64; the microphone panel at gain 70,
// output volume 40, balance 25, low cut on, clip guard off. False when the
// machine lacks either channel's input.
bool FillReadState(TestDataSource& source);

} // namespace dispatchertest
