/*
 * Links one input strip's view to its input mixer model, held weakly. View signals go to setters,
 * which clamp the value, write the model and then the view, and emit inputMixerChanged with the
 * input id. Getters give fallbacks once the model is gone. When the two gains are linked, they
 * keep the gap recorded at link time. Holding exactly Ctrl flips whether the partner gain follows.
 * The icon and colour come from tables keyed by the mixer node id. The icon also follows the
 * microphone mute reported by hardware settings.
 */
#include "InputMixerViewModel.h"

#include "InputMixerModel.h"
#include "InputMixerViewBase.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXLevelmeterStereoModels.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXStyle.h"
#include "ZRQTKeyboardModifiers.h"
#include "ZRQTLevelmeterStereoViewModel.h"
#include "ZRQTSVGIconDescription.h"
#include "ZRQTSafeConnect.h"

#include <algorithm>

namespace
{

const QString kAuxIcon = QStringLiteral("inputs-aux.svg");
const QString kMicMutedIcon = QStringLiteral("inputs-mic-muted.svg");
// The node whose icon switches to kMicMutedIcon while the hardware microphone is muted.
constexpr int kMicrophoneNode = 8;
constexpr char kMicrophoneMuteKey[] = "Microphone Mute";

// Exactly the Control modifier: Ctrl with Shift (or any other key) does not
// count.
bool exactlyCtrlHeld()
{
    return ZRQTKeyboardModifiers::queryKeyboardModifiers() == Qt::ControlModifier;
}

} // namespace

InputMixerViewModel::InputMixerViewModel(std::weak_ptr<InputMixerModel> model, InputMixerViewBase* view,
                                         QObject* parent)
    : QObject(parent)
{
    // The change signal can also be queued (and spied on).
    static const int kInputIdType = qRegisterMetaType<ZRAVUTF8String>("ZRAVUTF8String");
    (void)kInputIdType;
    // If the model is already gone, no levelmeter is made, the view is never filled or connected,
    // and every getter returns its fallback.
    const std::shared_ptr<InputMixerModel> alive = model.lock();
    if (!alive)
        return;
    mModel = model;
    mView = view;
    mLevelmeterViewModel = std::make_shared<ZRQTLevelmeterStereoViewModel>(
        alive->levelmeterModel(), view != nullptr ? view->levelmeter() : nullptr);
    // Tables are filled first, because refreshView reaches iconName and color through
    // updateInputIcon.
    fillNodeTables();
    refreshView();
    // Connected last, so the values pushed into the view by refreshView are not handled by the
    // setters.
    connectView();
}

InputMixerViewModel::~InputMixerViewModel()
{
    // The levelmeter view model is stopped before it is released.
    if (mLevelmeterViewModel)
        mLevelmeterViewModel->stop(false);
    mLevelmeterViewModel.reset();
}

void InputMixerViewModel::fillNodeTables()
{
    const struct
    {
        int node;
        const char* icon;
        QColor color;
    } rows[] = {
        {0, "inputs-system.svg", ZRMXStyle::channelColorIndigo()},
        {1, "inputs-music.svg", ZRMXStyle::channelColorMagenta()},
        {2, "inputs-browser.svg", ZRMXStyle::channelColorPurple()},
        {3, "inputs-voicechat.svg", ZRMXStyle::channelColorLime()},
        {4, "inputs-soundeffect.svg", ZRMXStyle::channelColorOrange()},
        {5, "inputs-game.svg", ZRMXStyle::channelColorRed()},
        {6, "inputs-aux.svg", ZRMXStyle::channelColorGreen()},
        {7, "inputs-aux.svg", ZRMXStyle::channelColorTurquoise()},
        {8, "inputs-mic.svg", ZRMXStyle::channelColorBlue()},
    };
    // Node ids missing from the tables get a transparent colour and the aux icon.
    for (const auto& row : rows)
    {
        mIconTable[row.node] = QString::fromLatin1(row.icon);
        mColorTable[row.node] = row.color;
    }
}

void InputMixerViewModel::connectView()
{
    InputMixerViewBase* view = mView.data();
    if (view == nullptr)
        return;
    // In this order: a strip's local mute is applied before
    // localMutedChangedByUI reaches its listeners.
    ZRQTSafeConnect::connect(view, &InputMixerViewBase::localGainChanged, this, &InputMixerViewModel::setLocalVolume);
    // Kept separately, so disconnectLocalMute can cut only the setter while localMutedChangedByUI
    // still reaches its listeners.
    mLocalMuteConnection = ZRQTSafeConnect::connect(view, &InputMixerViewBase::localMutedChanged, this,
                                                    &InputMixerViewModel::setLocalMuted);
    ZRQTSafeConnect::connect(view, &InputMixerViewBase::localMutedChanged, this,
                             &InputMixerViewModel::localMutedChangedByUI);
    ZRQTSafeConnect::connect(view, &InputMixerViewBase::streamGainChanged, this, &InputMixerViewModel::setStreamVolume);
    ZRQTSafeConnect::connect(view, &InputMixerViewBase::streamMutedChanged, this, &InputMixerViewModel::setStreamMuted);
    ZRQTSafeConnect::connect(view, &InputMixerViewBase::linkGainsChanged, this, &InputMixerViewModel::setLinked);
}

void InputMixerViewModel::disconnectLocalMute()
{
    QObject::disconnect(mLocalMuteConnection);
    mLocalMuteConnection = QMetaObject::Connection();
}

int InputMixerViewModel::modelId() const
{
    // Every getter below locks the weak model for the call and returns a fallback once it has
    // expired.
    const std::shared_ptr<InputMixerModel> model = mModel.lock();
    return model ? model->modelId() : -1;
}

ZRMX_Settings::ZRMXInputSelector InputMixerViewModel::inputSelector() const
{
    const std::shared_ptr<InputMixerModel> model = mModel.lock();
    return model ? model->inputSelector() : ZRMX_Settings::ZRMXInputSelector();
}

bool InputMixerViewModel::isAvailable() const
{
    const std::shared_ptr<InputMixerModel> model = mModel.lock();
    return model ? model->isAvailable() : false;
}

bool InputMixerViewModel::isLinked() const
{
    const std::shared_ptr<InputMixerModel> model = mModel.lock();
    return model ? model->isLinked() : false;
}

int InputMixerViewModel::linkedDelta() const
{
    const std::shared_ptr<InputMixerModel> model = mModel.lock();
    // Linked deltas are converted with true and gains with false throughout this file.
    return model ? ZRMXAppHelpers::ratioToPercent(model->linkedDelta(), true) : 0;
}

int InputMixerViewModel::localVolume() const
{
    const std::shared_ptr<InputMixerModel> model = mModel.lock();
    return model ? ZRMXAppHelpers::ratioToPercent(model->localGain(), false) : 0;
}

int InputMixerViewModel::streamVolume() const
{
    const std::shared_ptr<InputMixerModel> model = mModel.lock();
    return model ? ZRMXAppHelpers::ratioToPercent(model->streamGain(), false) : 0;
}

bool InputMixerViewModel::isLocalMuted() const
{
    const std::shared_ptr<InputMixerModel> model = mModel.lock();
    return model ? model->isLocalMuted() : false;
}

bool InputMixerViewModel::isStreamMuted() const
{
    const std::shared_ptr<InputMixerModel> model = mModel.lock();
    return model ? model->isStreamMuted() : false;
}

QString InputMixerViewModel::name() const
{
    const std::shared_ptr<InputMixerModel> model = mModel.lock();
    return model ? QString::fromStdString(model->name()) : QString();
}

int InputMixerViewModel::nodeId() const
{
    // Looked up from the configuration service on every call, so the node id is not cached.
    return ZRMXMixerConfigurationService::instance()->getInternalMixerNodeID(inputSelector());
}

QColor InputMixerViewModel::color() const
{
    const auto row = mColorTable.find(nodeId());
    return row != mColorTable.end() ? row->second : QColor(Qt::transparent);
}

QString InputMixerViewModel::iconName() const
{
    if (inputSelector().GetType() == ZRMX_Settings::ZRMXInputTypeExternalDevice)
        return kAuxIcon;
    const int node = nodeId();
    // Node 8 switches to the muted icon only after hardwareSettingsChanged has recorded a mute.
    if (node == kMicrophoneNode && mMicrophoneMuted)
        return kMicMutedIcon;
    const auto row = mIconTable.find(node);
    return row != mIconTable.end() ? row->second : kAuxIcon;
}

bool InputMixerViewModel::partnerFollows(InputMixerModel& model) const
{
    // Exactly Ctrl flips the link for one move. Linked with Ctrl held means the partner stays put;
    // unlinked with Ctrl held means the partner follows.
    return model.isLinked() != exactlyCtrlHeld();
}

void InputMixerViewModel::emitChanged()
{
    emit inputMixerChanged(inputSelector().GetInputID());
}

void InputMixerViewModel::setLocalVolume(int percent)
{
    // This equality check ends the linked recursion: the partner's setter calls back with the
    // value already held.
    if (percent == localVolume())
        return;
    const std::shared_ptr<InputMixerModel> model = mModel.lock();
    if (!model)
        return;
    int value = ZRMXAppHelpers::clampPercent(percent, false);
    const int delta = ZRMXAppHelpers::ratioToPercent(model->linkedDelta(), true);
    // The partner must stay inside 0..100 as well.
    if (partnerFollows(*model))
    {
        // The delta is stream minus local, so local is limited to keep local plus delta in 0..100.
        // With delta 20, local is at most 80; with delta -30, it is at least 30.
        if (delta > 0)
            value = std::min(value, 100 - delta);
        else if (delta < 0)
            value = std::max(value, -delta);
    }
    model->setLocalGain(ZRMXAppHelpers::percentToRatio(value, false));
    if (InputMixerViewBase* view = mView.data())
        view->setLocalGain(value);
    // The partner's setter ends the recursion: this fader holds its value
    // already.
    if (partnerFollows(*model))
    {
        const int partnerDelta = ZRMXAppHelpers::ratioToPercent(model->linkedDelta(), true);
        // Example: delta 20 and local set to 70 sets stream to 90. The stream setter calls back
        // with 70, which returns at once, and it emits on its own, so a linked move emits
        // inputMixerChanged twice.
        setStreamVolume(ZRMXAppHelpers::clampPercent(value + partnerDelta, false));
    }
    emitChanged();
}

void InputMixerViewModel::setStreamVolume(int percent)
{
    if (percent == streamVolume())
        return;
    const std::shared_ptr<InputMixerModel> model = mModel.lock();
    if (!model)
        return;
    int value = ZRMXAppHelpers::clampPercent(percent, false);
    const int delta = ZRMXAppHelpers::ratioToPercent(model->linkedDelta(), true);
    if (partnerFollows(*model))
    {
        // Stream minus delta must stay in 0..100. With delta 20, stream is at least 20; with delta
        // -30, it is at most 70.
        if (delta > 0)
            value = std::max(value, delta);
        else if (delta < 0)
            value = std::min(value, 100 + delta);
    }
    model->setStreamGain(ZRMXAppHelpers::percentToRatio(value, false));
    if (InputMixerViewBase* view = mView.data())
        view->setStreamGain(value);
    if (partnerFollows(*model))
    {
        const int partnerDelta = ZRMXAppHelpers::ratioToPercent(model->linkedDelta(), true);
        setLocalVolume(ZRMXAppHelpers::clampPercent(value - partnerDelta, false));
    }
    emitChanged();
}

void InputMixerViewModel::setLinked(bool linked)
{
    const std::shared_ptr<InputMixerModel> model = mModel.lock();
    // Setting the current link state again changes nothing and emits nothing.
    if (!model || model->isLinked() == linked)
        return;
    model->setLinked(linked);
    if (InputMixerViewBase* view = mView.data())
        view->setLinked(linked);
    // Linking records the current gap, for example local 40 and stream 65 give a delta of 25;
    // unlinking resets the delta to 0.
    if (linked)
        model->setLinkedDelta(ZRMXAppHelpers::percentToRatio(streamVolume() - localVolume(), true));
    else
        model->setLinkedDelta(0.0);
    emitChanged();
}

void InputMixerViewModel::setLocalMuted(bool muted)
{
    // The mute setters have no equality check, so they write and emit even when the value is
    // unchanged.
    const std::shared_ptr<InputMixerModel> model = mModel.lock();
    if (!model)
        return;
    model->setLocalMuted(muted);
    if (InputMixerViewBase* view = mView.data())
        view->setLocalMuted(muted);
    emitChanged();
}

void InputMixerViewModel::setStreamMuted(bool muted)
{
    const std::shared_ptr<InputMixerModel> model = mModel.lock();
    if (!model)
        return;
    model->setStreamMuted(muted);
    if (InputMixerViewBase* view = mView.data())
        view->setStreamMuted(muted);
    emitChanged();
}

void InputMixerViewModel::setAvailable(bool available)
{
    const std::shared_ptr<InputMixerModel> model = mModel.lock();
    if (!model)
        return;
    model->setAvailable(available);
    if (InputMixerViewBase* view = mView.data())
    {
        view->setAvailable(available);
        // Availability decides whether the input icon is shown at all.
        updateInputIcon();
    }
    emitChanged();
}

void InputMixerViewModel::setName(const QString& name)
{
    const std::shared_ptr<InputMixerModel> model = mModel.lock();
    if (!model)
        return;
    model->setName(name.toStdString());
    if (InputMixerViewBase* view = mView.data())
        view->setName(name);
    emitChanged();
}

void InputMixerViewModel::refreshView()
{
    InputMixerViewBase* view = mView.data();
    if (view == nullptr)
        return;
    // Pushes every model value into the view. This is used once at construction, before the view's
    // signals are connected.
    view->setLocalGain(localVolume());
    view->setLocalMuted(isLocalMuted());
    view->setStreamGain(streamVolume());
    view->setStreamMuted(isStreamMuted());
    view->setLinked(isLinked());
    view->setAvailable(isAvailable());
    view->setName(name());
    updateInputIcon();
}

void InputMixerViewModel::updateInputIcon()
{
    InputMixerViewBase* view = mView.data();
    if (view == nullptr)
        return;
    // An unavailable input hides its icon; no description is built.
    if (!isAvailable())
    {
        view->setInputIconVisible(false);
        return;
    }
    view->setInputIconVisible(true);
    ZRQTSVGIconDescription description(iconName(), false);
    // A Tervane microphone gets the light icon colour in its normal, hovered and pressed states;
    // other inputs get the channel icon colours.
    if (inputSelector().GetType() == ZRMX_Settings::ZRMXInputTypeTervaneMicrophone)
    {
        for (const int state :
             {ZRQTSVGIconDescription::Normal, ZRQTSVGIconDescription::Hovered, ZRQTSVGIconDescription::Pressed})
            description.setColor(ZRMXStyle::iconColorLight(), state, 0);
    }
    else
    {
        ZRMXStyle::channelIconColors(description);
    }
    view->setInputIcon(description, color());
}

void InputMixerViewModel::hardwareSettingsChanged(const std::string& hardwareId, const ZRMXMicHardwareSettings& values,
                                                  const std::vector<std::string>& changedKeys)
{
    // Only updates for this input's hardware that include the mute key are acted on.
    if (hardwareId != inputSelector().GetHardwareId())
        return;
    if (std::find(changedKeys.begin(), changedKeys.end(), kMicrophoneMuteKey) == changedKeys.end())
        return;
    mMicrophoneMuted = values.mute;
    // Stored first, because iconName reads mMicrophoneMuted when choosing the icon.
    updateInputIcon();
    InputMixerViewBase* view = mView.data();
    if (view == nullptr)
        return;
    ZRQTSVGIconDescription description;
    // The name button is recoloured only if the view reports an icon description for it.
    if (!view->nameButtonIconDescription(description))
        return;
    if (mMicrophoneMuted)
        ZRMXStyle::mutedIconColors(description);
    else
        ZRMXStyle::popoverIconColors(description);
    view->setNameButtonIconDescription(description);
}
