/*
 * Turns the channel list model's input models into InputMixerViewModel channels, each paired with
 * a strip of ZRMXChannelListView. It keeps mChannels, the strips and mInputsInUse in step on
 * rebuild, add, replace and remove. Clicks in the view open one of three popover view models
 * (microphone settings, input selection or add input), and their results flow back into the model
 * and the row. Channels of the maker's microphones observe the hardware settings reader, and
 * available channels run their level meters. The main-microphone channel takes its name from the
 * microphone settings and routes its unmute through the double-monitoring alert service.
 */
#include "ZRMXChannelListViewModel.h"

#include "InputMixerModel.h"
#include "InputMixerView.h"
#include "InputMixerViewModel.h"
#include "MicSettingsViewModel.h"
#include "OutputViewModel.h"
#include "ZRMXAddInputMixerViewModel.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXChannelListView.h"
#include "ZRMXDoubleMonitoringAlertService.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXInputMixerSelectionViewModel.h"
#include "ZRMXInputPlaceholderView.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"
#include "ZRMXPopoverButton.h"
#include "ZRMXTervaneMicHardwareSettingsReader.h"
#include "ZRQTLevelmeterStereoViewModel.h"
#include "ZRQTSVGIconButton.h"
#include "ZRQTSafeConnect.h"

#include <QLayout>
#include <algorithm>

ZRMX_LOG_CHANNEL("ZRMXChannelListViewModel");

namespace
{

// Only the main microphone type counts; the maker's other microphones are a separate type and give
// false.
bool isMainMicrophone(const ZRMX_Settings::ZRMXInputSelector& input)
{
    return input.GetType() == ZRMX_Settings::ZRMXInputTypeTervaneMicrophone;
}

// Inputs that can come and go while the program runs: the maker's other
// microphones and external capture devices.
bool canComeAndGo(const ZRMX_Settings::ZRMXInputSelector& input)
{
    return input.GetType() == ZRMX_Settings::ZRMXInputTypeTervaneMicrophoneOther ||
           input.GetType() == ZRMX_Settings::ZRMXInputTypeExternalDevice;
}

} // namespace

ZRMXChannelListViewModel::ZRMXChannelListViewModel(std::weak_ptr<ZRMXChannelListModel> model, ZRMXChannelListView* view,
                                                   std::shared_ptr<ZRMXTervaneMicHardwareSettingsReader> reader,
                                                   QObject* parent)
    : QObject(parent), mModel(std::move(model)), mView(view), mReader(std::move(reader))
{
    // The sub view models exist before any signal is wired to them; the microphone settings one
    // exists only if the model is alive at this point.
    createSubViewModels();
    if (mAddInputViewModel)
    {
        ZRQTSafeConnect::connect(mAddInputViewModel.get(), &ZRMXAddInputMixerViewModel::selectedDeviceChanged, this,
                                 &ZRMXChannelListViewModel::addChannelFromUI);
        // A cancelled pick comes back through this connection so that the clicked slot can drop
        // its highlight.
        ZRQTSafeConnect::connect(mAddInputViewModel.get(), &ZRMXAddInputMixerViewModel::popoverClosed, this,
                                 &ZRMXChannelListViewModel::onAddInputPopoverClosed);
    }
    connectViewSignals();
}

ZRMXChannelListViewModel::~ZRMXChannelListViewModel()
{
    // Every connection to the view and the popovers is cut before the channels go, so none of them
    // calls into this object once its destruction has begun.
    for (const QMetaObject::Connection& connection : mViewConnections)
        QObject::disconnect(connection);
    QObject::disconnect(mNameConnection);
    QObject::disconnect(mChoiceConnection);
    QObject::disconnect(mRemovalConnection);
    if (mAddInputViewModel)
        QObject::disconnect(mAddInputViewModel.get(), nullptr, this, nullptr);
    // The channels stop their meters themselves when they go.
    mChannels.clear();
}

void ZRMXChannelListViewModel::createSubViewModels()
{
    if (const std::shared_ptr<ZRMXChannelListModel> model = mModel.lock())
    {
        // Without a live model there is no microphone settings view model; the microphone channel
        // then keeps the model's name and its name button opens nothing.
        mMicSettingsViewModel = std::make_shared<MicSettingsViewModel>(model->micSettingsModel(), mView.data());
        mMicSettingsViewModel->setHardwareReader(mReader);
        // Registered with the reader so that the settings popover receives hardware setting
        // changes.
        if (mReader)
            mReader->addObserver(mMicSettingsViewModel);
    }
    // The selection and add-input view models are created even without a model and are given the
    // current view.
    mInputSelectionViewModel = std::make_shared<ZRMXInputMixerSelectionViewModel>(mView.data());
    mAddInputViewModel = std::make_shared<ZRMXAddInputMixerViewModel>(mView.data());
}

void ZRMXChannelListViewModel::connectViewSignals()
{
    // Old connections are cut first so that setView never leaves a second set wired to a former
    // view.
    for (const QMetaObject::Connection& connection : mViewConnections)
        QObject::disconnect(connection);
    mViewConnections.clear();
    if (mView.isNull())
        return;
    mViewConnections << ZRQTSafeConnect::connect(mView.data(), &ZRMXChannelListView::addInputButtonClicked, this,
                                                 &ZRMXChannelListViewModel::onAddInputClicked);
    mViewConnections << ZRQTSafeConnect::connect(mView.data(), &ZRMXChannelListView::inputIconButtonClicked, this,
                                                 &ZRMXChannelListViewModel::onInputIconClicked);
    mViewConnections << ZRQTSafeConnect::connect(mView.data(), &ZRMXChannelListView::nameButtonClicked, this,
                                                 &ZRMXChannelListViewModel::onNameButtonClicked);
}

void ZRMXChannelListViewModel::setView(ZRMXChannelListView* view)
{
    // The popovers get the new view as their parent widget before the view's signals are rewired.
    mView = view;
    if (mMicSettingsViewModel)
        mMicSettingsViewModel->setParentWidget(view);
    if (mInputSelectionViewModel)
        mInputSelectionViewModel->setParentWidget(view);
    if (mAddInputViewModel)
        mAddInputViewModel->setParentWidget(view);
    connectViewSignals();
}

void ZRMXChannelListViewModel::createAlertService(std::weak_ptr<OutputViewModel> localOutput, QWidget* dialogParent)
{
    // weak_from_this is empty unless this object is already owned by a std::shared_ptr, so this
    // must be called after that. No local mix output selection view model is given.
    mAlertService = std::make_shared<ZRMXDoubleMonitoringAlertService>(
        std::weak_ptr<ZRMXDoubleMonitoringChannels>(weak_from_this()), std::move(localOutput),
        std::weak_ptr<ZRMXLocalMixOutputSelectionViewModel>(), dialogParent);
}

void ZRMXChannelListViewModel::setFirmwareUpdateButtonHidden(bool hidden)
{
    if (mMicSettingsViewModel)
        mMicSettingsViewModel->setFirmwareUpdateButtonHidden(hidden);
}

std::shared_ptr<InputMixerViewModel> ZRMXChannelListViewModel::findViewModel(InputMixerId modelId) const
{
    // Linear search by model id; null when no channel has that id.
    const auto it = std::find_if(mChannels.begin(), mChannels.end(),
                                 [modelId](const std::shared_ptr<InputMixerViewModel>& channel)
                                 { return channel->modelId() == modelId; });
    return it != mChannels.end() ? *it : nullptr;
}

std::shared_ptr<InputMixerViewModel> ZRMXChannelListViewModel::mainMicrophoneInput() const
{
    if (mChannels.empty())
    {
        ZRMX_WRN("ZRMXChannelListViewModel::mainMicrophoneInput", "Channel list empty.");
        return nullptr;
    }
    // Returns the first channel whatever its input type; reloadMainMicrophone checks the type
    // itself.
    return mChannels.front();
}

void ZRMXChannelListViewModel::eraseInputInUse(const ZRMX_Settings::ZRMXInputSelector& input)
{
    // Removes one entry only, so an input listed twice stays listed once.
    const auto it = std::find(mInputsInUse.begin(), mInputsInUse.end(), input);
    if (it != mInputsInUse.end())
        mInputsInUse.erase(it);
}

void ZRMXChannelListViewModel::buildChannel(const std::shared_ptr<InputMixerModel>& inputModel, bool autoScroll)
{
    // Callers check that the view is alive. The strip comes first so that the channel view model
    // can be built around it.
    InputMixerView* strip = mView->addChannel(autoScroll);
    if (strip != nullptr)
        strip->setModelId(inputModel->modelId());
    auto channel = std::make_shared<InputMixerViewModel>(inputModel, strip);
    const ZRMX_Settings::ZRMXInputSelector input = inputModel->inputSelector();
    // Only the main microphone gets the custom name, the locked remove button and the guarded
    // unmute.
    if (isMainMicrophone(input))
        setUpMicrophoneChannel(channel);
    mChannels.push_back(channel);
    if (input.IsTervaneMicrophone() && mReader)
        mReader->addObserver(channel);
    // An unavailable input keeps its meter stopped until updateAvailability finds it present
    // again.
    if (channel->isAvailable() && channel->levelmeterViewModel())
        channel->levelmeterViewModel()->start();
}

void ZRMXChannelListViewModel::setUpMicrophoneChannel(const std::shared_ptr<InputMixerViewModel>& channel)
{
    if (mMicSettingsViewModel)
    {
        // The custom name replaces the model's name now and again on every later change in the
        // microphone settings.
        channel->setName(mMicSettingsViewModel->customName());
        ZRQTSafeConnect::connect(mMicSettingsViewModel.get(), &MicSettingsViewModel::nameChanged, channel.get(),
                                 &InputMixerViewModel::setName);
    }
    // view() returns the base type; the cast reaches disableRemoveButton and leaves a strip that
    // is gone or of another type alone.
    if (auto* strip = qobject_cast<InputMixerView*>(channel->view()))
        strip->disableRemoveButton();
    // The strip's mute box no longer unmutes the microphone channel by
    // itself: the alert service applies a mute at once and asks before an
    // unmute that would send the microphone twice to the headphones.
    channel->disconnectLocalMute();
    ZRQTSafeConnect::connect(channel.get(), &InputMixerViewModel::localMutedChangedByUI, this,
                             [this](bool muted)
                             {
                                 // Without an alert service, the strip's mute request is dropped
                                 // and the channel keeps its mute, so createAlertService must run
                                 // for the box to act.
                                 if (mAlertService)
                                     mAlertService->checkLocalMicUnmute(muted);
                             });
}

void ZRMXChannelListViewModel::rebuildChannels(bool reloadModel)
{
    // Both the model and the view are needed; otherwise nothing is rebuilt and no signal is
    // emitted.
    const std::shared_ptr<ZRMXChannelListModel> model = mModel.lock();
    if (!model || mView.isNull())
        return;
    if (reloadModel)
        model->rebuild();
    // The old channels go before the view resets. Strips and mInputsInUse are then rebuilt in the
    // model's order, so the first channel is the model's first input, and the row does not follow
    // its end.
    mChannels.clear();
    mView->reset();
    mInputsInUse.clear();
    for (const std::shared_ptr<InputMixerModel>& inputModel : model->inputModels())
    {
        mInputsInUse.push_back(inputModel->inputSelector());
        buildChannel(inputModel, false);
    }
    emit channelsUpdated();
}

void ZRMXChannelListViewModel::addChannelFromUI()
{
    const std::shared_ptr<ZRMXChannelListModel> model = mModel.lock();
    if (!model || mView.isNull() || !mAddInputViewModel)
        return;
    // The clicked slot is the first free one, which addChannel deletes. Clearing the pointer here
    // keeps onAddInputPopoverClosed from touching it.
    mClickedPlaceholder.clear();
    const ZRMX_Settings::ZRMXInputSelector input = mAddInputViewModel->selectedInput();
    // A pick that names no offered input (the list changed under it) adds
    // nothing rather than an empty input to both mixes.
    if (input.GetInputID().empty())
    {
        ZRMX_WRN("ZRMXChannelListViewModel::addChannelFromUI", "No input selected.");
        return;
    }
    mInputsInUse.push_back(input);
    const std::shared_ptr<InputMixerModel> inputModel = model->addInput(input);
    if (inputModel)
    {
        buildChannel(inputModel, true);
        // Only an input the model accepted gets a strip, yet channelsUpdated and
        // addedChannelFromUI are emitted either way.
        showNewChannel(inputModel->modelId());
    }
    emit channelsUpdated();
    emit addedChannelFromUI();
}

void ZRMXChannelListViewModel::showNewChannel(InputMixerId modelId)
{
    // The row follows its end only when its width changes; a strip that
    // takes the place of a free slot leaves the width alone and may stand
    // beyond the edge (a tenth channel). The new strip is shown and laid out
    // once the events already posted have run, so it is brought into view
    // then.
    QPointer<InputMixerView> strip = mView->channelView(modelId);
    // Nothing happens when the view has no strip with that id.
    if (strip.isNull())
        return;
    QPointer<ZRMXChannelListView> view = mView;
    // The queued call runs after the events already posted. Both pointers are checked again
    // inside, because the view or the strip may be deleted meanwhile.
    QMetaObject::invokeMethod(
        view.data(),
        [view, strip]()
        {
            if (view.isNull() || strip.isNull())
                return;
            // Activating the layout first gives the strip its final geometry, so
            // ensureWidgetVisible scrolls to where the strip really is; zero margins bring it just
            // inside the edge.
            if (view->widget() != nullptr && view->widget()->layout() != nullptr)
                view->widget()->layout()->activate();
            view->ensureWidgetVisible(strip, 0, 0);
        },
        Qt::QueuedConnection);
}

void ZRMXChannelListViewModel::onAddInputClicked(ZRMXInputPlaceholderView* placeholder)
{
    if (placeholder == nullptr || !mAddInputViewModel)
        return;
    mClickedPlaceholder = placeholder;
    // The slot stays highlighted while the popover is open, and a cancel undoes this in
    // onAddInputPopoverClosed.
    placeholder->setKeepHighlighted(true);
    // Below the slot's "Add audio input", which the popover's arrow would
    // cover below the add button itself.
    mAddInputViewModel->showPopover(placeholder->popoverAnchor(), mInputsInUse);
}

void ZRMXChannelListViewModel::onAddInputPopoverClosed(const ZRMXInputID& selectedInput)
{
    // An empty selection means the popover closed without a pick: the slot drops its forced
    // highlight and stays highlighted only while it has focus.
    if (selectedInput.empty() && !mClickedPlaceholder.isNull())
    {
        mClickedPlaceholder->setKeepHighlighted(false);
        mClickedPlaceholder->setHighlighted(mClickedPlaceholder->hasFocus());
    }
    mClickedPlaceholder.clear();
}

void ZRMXChannelListViewModel::onInputIconClicked(InputMixerId modelId)
{
    const std::shared_ptr<InputMixerViewModel> channel = findViewModel(modelId);
    // Microphone channels of the maker ignore the icon.
    if (!channel || channel->inputSelector().IsTervaneMicrophone())
        return;
    // Both mutes follow one state: differing mutes mute both, equal ones
    // flip together.
    const bool local = channel->isLocalMuted();
    const bool stream = channel->isStreamMuted();
    // Example: local muted and stream not gives both muted; both unmuted gives both muted; both
    // muted gives both unmuted.
    const bool muted = local != stream ? true : !local;
    channel->setLocalMuted(muted);
    channel->setStreamMuted(muted);
}

void ZRMXChannelListViewModel::onNameButtonClicked(InputMixerId modelId)
{
    const std::shared_ptr<ZRMXChannelListModel> model = mModel.lock();
    if (!model || mView.isNull())
        return;
    const std::shared_ptr<InputMixerModel> inputModel = model->findInputModel(modelId);
    if (!inputModel)
        return;
    // The name button anchors the popover; it is null when no strip shows the channel.
    InputMixerView* strip = mView->channelView(modelId);
    QWidget* nameButton = strip != nullptr ? strip->nameButton() : nullptr;
    // The main microphone opens the microphone settings popover instead of the input selection
    // popover.
    if (isMainMicrophone(inputModel->inputSelector()))
    {
        if (mMicSettingsViewModel)
            mMicSettingsViewModel->showPopover(nameButton);
        return;
    }
    const std::shared_ptr<InputMixerViewModel> channel = findViewModel(modelId);
    if (!mInputSelectionViewModel || !channel)
        return;
    // One channel at a time is wired to the input selection popover.
    QObject::disconnect(mNameConnection);
    mNameConnection =
        ZRQTSafeConnect::connect(mInputSelectionViewModel.get(), &ZRMXInputMixerSelectionViewModel::nameChanged,
                                 channel.get(), &InputMixerViewModel::setName);
    QObject::disconnect(mChoiceConnection);
    // Each lambda captures modelId, so after rewiring, the popover's name, choice and remove
    // results go only to the channel that was clicked last; a checked input is applied with
    // reconfiguration.
    mChoiceConnection = ZRQTSafeConnect::connect(
        mInputSelectionViewModel.get(), &ZRMXInputMixerSelectionViewModel::checkedInputChanged, this,
        [this, modelId]() { replaceChannelInput(modelId, mInputSelectionViewModel->checkedInput(), false); });
    QObject::disconnect(mRemovalConnection);
    mRemovalConnection = ZRQTSafeConnect::connect(mInputSelectionViewModel.get(),
                                                  &ZRMXInputMixerSelectionViewModel::removeChannelButtonClicked, this,
                                                  [this, modelId]()
                                                  {
                                                      // The channel is removed with reconfiguration before
                                                      // the popover closes.
                                                      removeChannel(modelId, false);
                                                      mInputSelectionViewModel->closePopover();
                                                  });
    // The popover receives the inputs that are in use, this channel's own input included.
    mInputSelectionViewModel->showPopover(inputModel, nameButton, mInputsInUse);
}

void ZRMXChannelListViewModel::replaceChannelInput(InputMixerId modelId, const ZRMX_Settings::ZRMXInputSelector& input,
                                                   bool skipReconfiguration)
{
    const std::shared_ptr<ZRMXChannelListModel> model = mModel.lock();
    if (!model || mView.isNull())
        return;
    const std::shared_ptr<InputMixerModel> inputModel = model->findInputModel(modelId);
    if (!inputModel)
        return;
    // An empty selector would leave the channel fed from nothing in both
    // mixes; the channel keeps its input.
    if (input.GetInputID().empty())
    {
        ZRMX_WRN("ZRMXChannelListViewModel::replaceChannelInput", "No input to replace channel %d with.", modelId);
        return;
    }
    // The old input leaves mInputsInUse before the new one enters, so the list keeps one entry per
    // channel.
    eraseInputInUse(inputModel->inputSelector());
    mInputsInUse.push_back(input);
    // skipReconfiguration is passed straight to the model; reloadMainMicrophone sets it, while
    // popover picks do not.
    model->replaceInput(modelId, input, skipReconfiguration);
    if (const std::shared_ptr<InputMixerViewModel> channel = findViewModel(modelId))
        channel->refreshView();
    if (mInputSelectionViewModel)
        mInputSelectionViewModel->reloadInputs();
    emit channelsUpdated();
}

void ZRMXChannelListViewModel::removeChannel(InputMixerId modelId, bool skipReconfiguration)
{
    const std::shared_ptr<ZRMXChannelListModel> model = mModel.lock();
    if (!model || mView.isNull())
        return;
    // The input leaves mInputsInUse while the model still knows it, before removeInput.
    if (const std::shared_ptr<InputMixerModel> inputModel = model->findInputModel(modelId))
        eraseInputInUse(inputModel->inputSelector());
    const auto it = std::find_if(mChannels.begin(), mChannels.end(),
                                 [modelId](const std::shared_ptr<InputMixerViewModel>& channel)
                                 { return channel->modelId() == modelId; });
    if (it != mChannels.end())
    {
        // The reader observer and the meter are stopped before the channel view model is erased.
        if (mReader)
            mReader->removeObserver(*it);
        if ((*it)->levelmeterViewModel())
            (*it)->levelmeterViewModel()->stop(true);
        mChannels.erase(it);
    }
    // The strip and the model's input are removed even when no channel view model matched.
    mView->removeChannel(modelId);
    model->removeInput(modelId, skipReconfiguration);
    emit channelsUpdated();
}

void ZRMXChannelListViewModel::closePopovers()
{
    if (mInputSelectionViewModel)
        mInputSelectionViewModel->closePopover();
    if (mMicSettingsViewModel)
        mMicSettingsViewModel->closePopover();
    if (mAddInputViewModel)
        mAddInputViewModel->closePopover();
}

bool ZRMXChannelListViewModel::updateAvailability()
{
    const std::shared_ptr<ZRMXChannelListModel> model = mModel.lock();
    // Without a model nothing is checked, no signal is emitted, and true reports no change.
    if (!model)
        return true;
    const std::vector<ZRMX_Settings::ZRMXInputSelector> available = ZRMXEngineHelpers::availableInputs();
    bool changed = false;
    for (const std::shared_ptr<InputMixerModel>& inputModel : model->inputModels())
    {
        const ZRMX_Settings::ZRMXInputSelector input = inputModel->inputSelector();
        // Only inputs that can come and go are checked; the main microphone is handled by
        // reloadMainMicrophone.
        if (!canComeAndGo(input))
            continue;
        const std::shared_ptr<InputMixerViewModel> channel = findViewModel(inputModel->modelId());
        if (!channel)
            continue;
        // Presence is compared with the model's own flag, so only transitions act. Example: an
        // available external device is unplugged, so present is false and wasAvailable is true;
        // the channel becomes unavailable, leaves the reader and stops its meter, and the method
        // returns false.
        const bool present = std::find(available.begin(), available.end(), input) != available.end();
        const bool wasAvailable = inputModel->isAvailable();
        if (!present && wasAvailable)
        {
            channel->setAvailable(false);
            if (mReader)
                mReader->removeObserver(channel);
            if (channel->levelmeterViewModel())
                channel->levelmeterViewModel()->stop(true);
            changed = true;
        }
        else if (present && !wasAvailable)
        {
            channel->setAvailable(true);
            if (mReader)
                mReader->addObserver(channel);
            if (channel->levelmeterViewModel())
                channel->levelmeterViewModel()->start();
            changed = true;
        }
    }
    // Emitted even when nothing changed.
    emit channelsUpdated();
    return !changed;
}

void ZRMXChannelListViewModel::reloadMainMicrophone()
{
    // Without a connected microphone, both the channel and the settings keep their state.
    if (!ZRMXManager::GetZRMXManager()->IsMicrophoneConnected())
        return;
    // Only a microphone channel takes the new microphone: a list that
    // starts with another channel (a configuration without the microphone)
    // keeps that channel's input.
    const std::shared_ptr<InputMixerViewModel> first = mainMicrophoneInput();
    if (first && isMainMicrophone(first->inputSelector()))
        replaceChannelInput(first->modelId(), ZRMXManager::GetZRMXManager()->GetMainMicrophoneInput(), true);
    if (mMicSettingsViewModel)
        mMicSettingsViewModel->reloadMicrophone();
}
