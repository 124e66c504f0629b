/*
 * Binds one output strip to its model. The constructor starts a level meter on the model's meter
 * data, fills the strip and connects its volume and mute signals. From then on, strip moves flow
 * through setVolume and setMuted into the model and out as outputMixerChanged. setView rewires the
 * same chain to another strip, cutting the stored connections first so the old strip no longer
 * drives this view model. Volumes pass through ZRMXAppHelpers' percent and ratio conversions,
 * called with false in both directions.
 */
#include "OutputViewModel.h"

#include "OutputModel.h"
#include "OutputViewBase.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXLevelmeterStereoModels.h"
#include "ZRQTLevelmeterStereoViewModel.h"
#include "ZRQTSafeConnect.h"

namespace
{

// The mixer type whose strip also shows the output device selector; refreshView compares the
// model's mixerType() with it.
constexpr int kMonitorMix = 1;

} // namespace

OutputViewModel::OutputViewModel(std::weak_ptr<OutputModel> model, OutputViewBase* view, QObject* parent)
    : QObject(parent)
{
    // Without a live model the constructor returns before storing the model or the view. The
    // getters then answer their defaults, and no meter exists.
    const std::shared_ptr<OutputModel> alive = model.lock();
    if (!alive)
        return;
    mModel = model;
    mView = view;
    // The meter gets the strip's levelmeter widget, or none when built without a strip. It starts
    // before refreshView and connectView, which both need mModel and mView already set.
    mLevelmeterViewModel = std::make_shared<ZRQTLevelmeterStereoViewModel>(
        alive->levelmeterModel(), view != nullptr ? view->levelmeter() : nullptr);
    mLevelmeterViewModel->start();
    refreshView();
    connectView();
}

OutputViewModel::~OutputViewModel()
{
    // The meter is stopped explicitly because callers of levelmeterViewModel() may still hold it
    // after this reset.
    if (mLevelmeterViewModel)
        mLevelmeterViewModel->stop(true);
    mLevelmeterViewModel.reset();
}

int OutputViewModel::volume() const
{
    const std::shared_ptr<OutputModel> model = mModel.lock();
    // Answers 0 when the model is gone, the same as the empty state the constructor leaves.
    return model ? ZRMXAppHelpers::ratioToPercent(model->volume(), false) : 0;
}

bool OutputViewModel::isMuted() const
{
    const std::shared_ptr<OutputModel> model = mModel.lock();
    return model ? model->isMuted() : false;
}

ZRMX_Settings::ZRMXOutputSelector OutputViewModel::output() const
{
    const std::shared_ptr<OutputModel> model = mModel.lock();
    return model ? model->output() : ZRMX_Settings::ZRMXOutputSelector();
}

void OutputViewModel::setVolume(int percent)
{
    const std::shared_ptr<OutputModel> model = mModel.lock();
    if (!model)
        return;
    // The model is written first, then the strip is given the same percent, so a change made from
    // code also shows on the slider.
    model->setVolume(ZRMXAppHelpers::percentToRatio(percent, false));
    if (OutputViewBase* view = mView.data())
        view->setVolume(percent);
    emit outputMixerChanged();
}

void OutputViewModel::setMuted(bool muted)
{
    const std::shared_ptr<OutputModel> model = mModel.lock();
    if (!model)
        return;
    model->setMuted(muted);
    if (OutputViewBase* view = mView.data())
        view->setMuted(muted);
    emit outputMixerChanged();
}

void OutputViewModel::setOutput(const ZRMX_Settings::ZRMXOutputSelector& output, bool skipReconfiguration)
{
    if (const std::shared_ptr<OutputModel> model = mModel.lock())
        model->setOutput(ZRMX_Settings::ZRMXOutputSelector(output), skipReconfiguration);
    showOutput(output);
}

void OutputViewModel::showOutput(const ZRMX_Settings::ZRMXOutputSelector& output)
{
    if (OutputViewBase* view = mView.data())
        view->setOutputSelector(output);
}

void OutputViewModel::setView(OutputViewBase* view)
{
    // mView is set before connectView and refreshView because both read it. With a null view, both
    // return after the old connections are cut.
    mView = view;
    connectView();
    refreshView();
    // Without a strip the meter writes to none: the strip it left may
    // belong to another view model now. A view model built without a model
    // has no meter.
    if (mLevelmeterViewModel)
        mLevelmeterViewModel->setView(view != nullptr ? view->levelmeter() : nullptr);
}

void OutputViewModel::connectView()
{
    // Disconnecting an empty connection does nothing, so this also works on the first call. The
    // handles are then cleared.
    QObject::disconnect(mVolumeConnection);
    QObject::disconnect(mMuteConnection);
    mVolumeConnection = QMetaObject::Connection();
    mMuteConnection = QMetaObject::Connection();
    OutputViewBase* view = mView.data();
    if (view == nullptr)
        return;
    // A slider move reaches setVolume, which writes the model, sends the value back to the strip
    // and emits outputMixerChanged.
    mVolumeConnection =
        ZRQTSafeConnect::connect(view, &OutputViewBase::volumeChanged, this, &OutputViewModel::setVolume);
    mMuteConnection = ZRQTSafeConnect::connect(view, &OutputViewBase::mutedChanged, this, &OutputViewModel::setMuted);
}

void OutputViewModel::refreshView()
{
    OutputViewBase* view = mView.data();
    const std::shared_ptr<OutputModel> model = mModel.lock();
    // Needs both a strip and a live model; volume() and isMuted() each lock the model again on
    // their own.
    if (view == nullptr || !model)
        return;
    view->setVolume(volume());
    view->setMuted(isMuted());
    // Only the monitor mix shows its device; a stream-mix strip's selector is left as it is.
    if (model->mixerType() == kMonitorMix)
        view->setOutputSelector(model->output());
}
