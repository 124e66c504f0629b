/*
 * Builds the test data source's view models over real models and puts an output question in front
 * of the monitor-mix selection. Each selection change reaches the question synchronously; with
 * `ask` set it spins a nested event loop until answer() is called, then takes back a declined
 * choice. addChannel draws channels from the mixer configuration service's inputs, so that
 * configuration must be loaded before channels are added. FillReadState sets the known read state
 * through these objects.
 */
#include "TestDataSource.h"

#include "ZRMXMixerConfigurationService.h"

#include <QEventLoop>
#include <algorithm>

namespace dispatchertest
{

OutputQuestion::OutputQuestion(ZRMXLocalMixOutputSelectionViewModel& selection) : mSelection(selection)
{
    // A direct connection runs onSelected inside the emit, so whoever changed the selection stays
    // blocked until the question is answered.
    connect(&selection, &ZRMXLocalMixOutputSelectionViewModel::selectedOutputChanged, this, &OutputQuestion::onSelected,
            Qt::DirectConnection);
}

void OutputQuestion::onSelected(const ZRMX_Settings::ZRMXOutputSelector& output)
{
    // The path is recorded for every choice, asked about or not.
    selectedPaths.push_back(output.GetDevicePath());
    if (!ask)
        return;
    // processEvents below can deliver another selection change, which re-enters here while a
    // question is still open.
    if (mAsking)
        stacked = true;
    ++questions;
    mAsking = true;
    mAnswered = false;
    QEventLoop loop;
    while (!mAnswered)
    {
        // Each turn handles events for at most 5 ms, then gives whileAsking a chance to answer.
        loop.processEvents(QEventLoop::AllEvents, 5);
        if (whileAsking && !mAnswered)
            whileAsking(*this);
    }
    mAsking = false;
    if (!mAccepted)
        mSelection.restorePreviousOutput();
}

void OutputQuestion::answer(bool accept)
{
    // The choice is stored before mAnswered is set, so the loop already sees it when it ends.
    mAccepted = accept;
    mAnswered = true;
}

TestDataSource::TestDataSource()
    : localOutputModel(std::make_shared<OutputModel>(1)), streamOutputModel(std::make_shared<OutputModel>(2)),
      localOutput(std::make_shared<OutputViewModel>(localOutputModel, nullptr)),
      streamOutput(std::make_shared<OutputViewModel>(streamOutputModel, nullptr)),
      microphoneModel(std::make_shared<MicSettingsModel>()),
      microphone(std::make_shared<MicSettingsViewModel>(microphoneModel, nullptr)),
      selection(std::make_shared<ZRMXLocalMixOutputSelectionViewModel>(nullptr)),
      question(std::make_unique<OutputQuestion>(*selection))
{
}

TestDataSource::~TestDataSource() = default;

void TestDataSource::setOutputType(MonitorOutputType type)
{
    // With switches off, both the type and the signal are skipped.
    if (!switches)
        return;
    outputType = type;
    emit outputTypeChanged(type);
}

std::shared_ptr<InputMixerViewModel> TestDataSource::addChannel(const std::string& namePrefix)
{
    for (const ZRMX_Settings::ZRMXInputSelector& input : ZRMXMixerConfigurationService::instance()->getInputs())
    {
        // rfind at position 0 is a starts-with test, so an empty prefix matches every input.
        if (input.GetName().rfind(namePrefix, 0) != 0)
            continue;
        // Inputs already used, matched by input id, are skipped, so repeated calls with one prefix
        // return successive inputs.
        const bool taken = std::any_of(channelModels.begin(), channelModels.end(),
                                       [&](const std::shared_ptr<InputMixerModel>& model)
                                       { return model->inputSelector().GetInputID() == input.GetInputID(); });
        if (taken)
            continue;
        auto model = std::make_shared<InputMixerModel>(input);
        auto channel = std::make_shared<InputMixerViewModel>(model, nullptr);
        // Both lists grow together before the announcement, so index i of one always pairs with
        // index i of the other.
        channelModels.push_back(model);
        channels.push_back(channel);
        emit channelsUpdated(this);
        return channel;
    }
    return nullptr;
}

std::shared_ptr<InputMixerModel> TestDataSource::modelOf(const std::shared_ptr<InputMixerViewModel>& channel) const
{
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i] == channel)
            return channelModels[i];
    return nullptr;
}

std::string InputIdOf(const InputMixerViewModel& channel)
{
    return channel.inputSelector().GetInputID();
}

bool FillReadState(TestDataSource& source)
{
    auto mic = source.addChannel("Tessel");
    auto music = source.addChannel("Mixora Music");
    if (!mic || !music)
        return false;
    // Unlinked while the two volumes are set, so each one takes its own value (75 and 60), then
    // linked again.
    mic->setLinked(false);
    mic->setLocalVolume(75);
    mic->setStreamVolume(60);
    mic->setLinked(true);
    mic->setLocalMuted(true);
    mic->setStreamMuted(false);
    music->setLinked(false);
    music->setLocalVolume(0);
    music->setStreamVolume(100);
    music->setLocalMuted(false);
    music->setStreamMuted(false);
    ZRMX_Settings::ZRMXInputSelector gone = music->inputSelector();
    gone.SetIsAvailable(false);
    source.modelOf(music)->setInputSelector(gone, true);
    source.localOutput->setVolume(35);
    source.localOutput->setMuted(true);
    source.streamOutput->setVolume(64);
    source.streamOutput->setMuted(false);
    source.microphone->setGain(70);
    source.microphone->setOutputVolume(40);
    source.microphone->setMicPcRatio(25, true);
    source.microphone->setLowcutOn(true);
    source.microphone->setClipguardOn(false);
    return true;
}

} // namespace dispatchertest
