/*
 * Implements the channel strip on top of its designer form. Each user edit of a fader, mute box,
 * link toggle or name button reaches the strip's signals through one connection, and mConnections
 * keeps that connection under its Control key. The setters cut that connection, set the widget,
 * then connect again, so a value set by the program never echoes back as a user change.
 * Availability, the link state and the name together decide the link toggle's icon, size and
 * tooltip. The paint handler draws only the card and leaves the bottom band of mBottomGap pixels
 * bare.
 */
#include "InputMixerView.h"

#include "ui_InputMixerView.h"

#include "ZRMXAppHelpers.h"
#include "ZRMXAudioDevicePopup.h"
#include "ZRMXManager.h"
#include "ZRMXPopoverButton.h"
#include "ZRMXStyle.h"
#include "ZRMXViewHelpers.h"
#include "ZRMXVolumeSlider.h"
#include "ZRQTRenderHints.h"
#include "ZRQTSVGIconButton.h"
#include "ZRQTSVGIconCheckbox.h"
#include "ZRQTSVGIconDescription.h"
#include "ZRQTSafeConnect.h"

#include <QPainter>
#include <QPainterPath>

InputMixerView::InputMixerView(QWidget* parent)
    : InputMixerViewBase(parent), mUi(std::make_unique<Ui::InputMixerView>())
{
    // The click signals carry the id by its name, also to queued
    // connections and signal spies.
    qRegisterMetaType<InputMixerId>("InputMixerId");
    mUi->setupUi(this);
    // Fixed at 20 px, whatever height the form gives the meter.
    mUi->levelmeter->setFixedHeight(20);

    // If the settings cannot be read, the meter keeps its own decay duration.
    ZRMX_Settings::ZRMXApplicationSettings settings;
    if (ZRMXManager::GetZRMXManager()->GetApplicationSettings(settings).Succeeded())
        mUi->levelmeter->setDecayAnimationDuration(static_cast<int>(settings.GetLevelMeterDecayAnimationDelay()));

    // The bottom margin keeps the layout out of the band that paintEvent leaves unpainted, so the
    // controls stay on the card.
    setContentsMargins(0, 0, 0, mBottomGap);
    mUi->linkSpacerLeft->changeSize(22, 20, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The layout caches item sizes, so it is invalidated to pick up the spacer's new 22 x 20 size.
    mUi->horizontalLayout_2->invalidate();

    // No channel strip ever offers the device button's remove page.
    disableRemoveButton();

    // Connects each forwarding connection once. mConnections keeps only the latest connection per
    // control, so later calls must alternate false and true; two trues in a row would leave an
    // older connection that can no longer be cut.
    for (Control control :
         {LocalGainControl, LocalMuteControl, StreamGainControl, StreamMuteControl, LinkControl, NameButtonControl})
        setControlConnected(control, true);
    // These two connections are not in mConnections and are never held back. They read mModelId
    // when the click happens, so a setModelId after construction still takes effect.
    ZRQTSafeConnect::connect(mUi->audioDevicePopup, &ZRMXAudioDevicePopup::inputIconButtonClicked, this,
                             [this] { emit inputIconButtonClicked(mModelId); });
    ZRQTSafeConnect::connect(mUi->audioDevicePopup, &ZRMXAudioDevicePopup::removeButtonClicked, this,
                             [this] { emit removeInputMixerClicked(mModelId); });
    // This is separate from LinkControl's connection, so the tooltip also switches between "Link"
    // and "Unlink" while setLinked has LinkControl cut.
    ZRQTSafeConnect::connect(mUi->checkBoxLinkGainsWarning, &QCheckBox::stateChanged, this,
                             [this](int) { updateLinkToolTip(); });

    ZRMXViewHelpers::setPercentTooltip(mUi->sliderLocal);
    ZRMXViewHelpers::setPercentTooltip(mUi->sliderStream);
    ZRMXViewHelpers::installMuteToolTip(mUi->checkBoxMuteLocal);
    ZRMXViewHelpers::installMuteToolTip(mUi->checkBoxMuteStream);

    // mAvailable starts true, so the toggle starts as the link icon with a link tooltip.
    updateLinkToolTip();
    updateLinkIcon();

    ZRQTSVGIconDescription muteLocal(QStringLiteral("muteLocal"), true);
    ZRMXStyle::channelIconColors(muteLocal);
    mUi->checkBoxMuteLocal->setIconDescription(muteLocal);
    ZRQTSVGIconDescription muteStream(QStringLiteral("muteStream"), true);
    ZRMXStyle::channelIconColors(muteStream);
    mUi->checkBoxMuteStream->setIconDescription(muteStream);
}

InputMixerView::~InputMixerView() = default;

// Disconnecting a control that has no stored connection first inserts an empty one; disconnecting
// that does nothing.
void InputMixerView::setControlConnected(Control control, bool connected)
{
    if (!connected)
    {
        QObject::disconnect(mConnections[control]);
        return;
    }
    QMetaObject::Connection connection;
    switch (control)
    {
    // Gains are forwarded as the slider's raw value, with no scaling.
    case LocalGainControl:
        connection = ZRQTSafeConnect::connect(mUi->sliderLocal, &QSlider::valueChanged, this,
                                              [this](int value) { emit localGainChanged(value); });
        break;
    case LocalMuteControl:
        connection = ZRQTSafeConnect::connect(mUi->checkBoxMuteLocal, &QCheckBox::stateChanged, this,
                                              [this](int state)
                                              { emit localMutedChanged(ZRMXAppHelpers::boolFromCheckState(state)); });
        break;
    case StreamGainControl:
        connection = ZRQTSafeConnect::connect(mUi->sliderStream, &QSlider::valueChanged, this,
                                              [this](int value) { emit streamGainChanged(value); });
        break;
    case StreamMuteControl:
        connection = ZRQTSafeConnect::connect(mUi->checkBoxMuteStream, &QCheckBox::stateChanged, this,
                                              [this](int state)
                                              { emit streamMutedChanged(ZRMXAppHelpers::boolFromCheckState(state)); });
        break;
    case LinkControl:
        connection = ZRQTSafeConnect::connect(mUi->checkBoxLinkGainsWarning, &QCheckBox::stateChanged, this,
                                              [this](int state)
                                              { emit linkGainsChanged(ZRMXAppHelpers::boolFromCheckState(state)); });
        break;
    case NameButtonControl:
        // Carries the id the same way as the unmanaged click connections, but sits in
        // mConnections, so it can be cut like the others.
        connection = ZRQTSafeConnect::connect(mUi->audioDevicePopup, &ZRMXAudioDevicePopup::nameButtonClicked, this,
                                              [this] { emit nameButtonClicked(mModelId); });
        break;
    }
    mConnections[control] = connection;
}

// Ignores gains outside the slider's own range and a gain the slider already shows. With a range
// of 0 to 100 and a value of 40, a gain of 120 or 40 changes nothing, while 55 moves the fader
// without localGainChanged or streamGainChanged.
void InputMixerView::setFader(ZRMXVolumeSlider* slider, Control control, int gain)
{
    if (gain < slider->minimum() || gain > slider->maximum() || gain == slider->value())
        return;
    setControlConnected(control, false);
    slider->setValue(gain);
    setControlConnected(control, true);
}

// Returns early on an unchanged state. Otherwise setCheckState still emits stateChanged, but only
// the held-back forwarding connection is cut, so other listeners on the box still react.
void InputMixerView::setBox(ZRQTSVGIconCheckbox* box, Control control, bool checked)
{
    if (checked == box->isChecked())
        return;
    setControlConnected(control, false);
    box->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    setControlConnected(control, true);
}

void InputMixerView::setLocalGain(int gain)
{
    setFader(mUi->sliderLocal, LocalGainControl, gain);
}

void InputMixerView::setStreamGain(int gain)
{
    setFader(mUi->sliderStream, StreamGainControl, gain);
}

void InputMixerView::setLocalMuted(bool muted)
{
    setBox(mUi->checkBoxMuteLocal, LocalMuteControl, muted);
}

void InputMixerView::setStreamMuted(bool muted)
{
    setBox(mUi->checkBoxMuteStream, StreamMuteControl, muted);
}

void InputMixerView::setLinked(bool linked)
{
    setBox(mUi->checkBoxLinkGainsWarning, LinkControl, linked);
}

// Returns at once when nothing changes. The link toggle and the device button are left enabled;
// only the meter, both faders and both mute boxes follow the flag.
void InputMixerView::setAvailable(bool available)
{
    if (available == mAvailable)
        return;
    // Set before the updates, because both update methods branch on mAvailable.
    mAvailable = available;
    updateLinkIcon();
    updateLinkToolTip();
    mUi->levelmeter->setEnabled(available);
    mUi->sliderLocal->setEnabled(available);
    mUi->sliderStream->setEnabled(available);
    mUi->checkBoxMuteLocal->setEnabled(available);
    mUi->checkBoxMuteStream->setEnabled(available);
}

void InputMixerView::setName(const QString& name)
{
    mUi->audioDevicePopup->setName(name);
    // An unavailable input's warning names it; its view model gives the
    // name after the availability.
    updateLinkToolTip();
}

void InputMixerView::setInputIcon(const ZRQTSVGIconDescription& description, const QColor& channelColor)
{
    // The icon is always drawn at 16 x 16 on the channel colour.
    mUi->audioDevicePopup->setIcon(description, channelColor, QSize(16, 16));
}

void InputMixerView::setInputIconVisible(bool visible)
{
    mUi->audioDevicePopup->iconButton()->setVisible(visible);
}

void InputMixerView::disableRemoveButton()
{
    mUi->audioDevicePopup->disableRemoveButton();
}

ZRQTLevelmeterHStereo* InputMixerView::levelmeter() const
{
    return mUi->levelmeter;
}

ZRMXPopoverButton* InputMixerView::nameButton() const
{
    return mUi->audioDevicePopup->nameButton();
}

// Leaves the caller's description untouched when there is no name button.
bool InputMixerView::nameButtonIconDescription(ZRQTSVGIconDescription& description) const
{
    ZRMXPopoverButton* button = nameButton();
    if (button == nullptr)
        return false;
    description = button->iconDescription();
    return true;
}

void InputMixerView::setNameButtonIconDescription(const ZRQTSVGIconDescription& description)
{
    if (ZRMXPopoverButton* button = nameButton())
        button->setIconDescription(description);
}

ZRMXAudioDevicePopup* InputMixerView::audioDevicePopup() const
{
    return mUi->audioDevicePopup;
}

ZRMXVolumeSlider* InputMixerView::localSlider() const
{
    return mUi->sliderLocal;
}

ZRMXVolumeSlider* InputMixerView::streamSlider() const
{
    return mUi->sliderStream;
}

ZRQTSVGIconCheckbox* InputMixerView::localMuteCheckBox() const
{
    return mUi->checkBoxMuteLocal;
}

ZRQTSVGIconCheckbox* InputMixerView::streamMuteCheckBox() const
{
    return mUi->checkBoxMuteStream;
}

ZRQTSVGIconCheckbox* InputMixerView::linkCheckBox() const
{
    return mUi->checkBoxLinkGainsWarning;
}

// An available input shows the coloured link icon at 16 x 16. An unavailable one shows the warning
// file at 24 x 24, and the box is resized to match the icon.
void InputMixerView::updateLinkIcon()
{
    ZRQTSVGIconCheckbox* box = mUi->checkBoxLinkGainsWarning;
    const QSize size = mAvailable ? QSize(16, 16) : QSize(24, 24);
    box->setFixedSize(size);
    box->setIconSize(size);
    if (mAvailable)
    {
        ZRQTSVGIconDescription link(QStringLiteral("linkChannel"), true);
        ZRMXStyle::toggleIconColors(link);
        box->setIconDescription(link);
    }
    else
    {
        box->setIconDescription(ZRQTSVGIconDescription(QStringLiteral("channelWarning.svg"), false));
    }
}

// Picks one of three texts. When available, it follows the box: checked gives "Unlink faders".
// When unavailable, it names the input if it has a name, so an input named "Mic" gives: Input
// "Mic" is not available.
void InputMixerView::updateLinkToolTip()
{
    QString text;
    if (mAvailable)
        text = mUi->checkBoxLinkGainsWarning->isChecked() ? tr("Unlink faders") : tr("Link faders");
    else if (mUi->audioDevicePopup->name().isEmpty())
        text = tr("Input is not available.");
    else
        text = tr("Input \"%1\" is not available.").arg(mUi->audioDevicePopup->name());
    mUi->checkBoxLinkGainsWarning->setToolTip(text);
}

void InputMixerView::enterEvent(QEvent* event)
{
    // The device button ignores this while locked, which a strip always is.
    mUi->audioDevicePopup->setHoverPage(true, true);
    InputMixerViewBase::enterEvent(event);
}

// Mirrors enterEvent: the device button leaves its hover page when the pointer leaves the strip.
void InputMixerView::leaveEvent(QEvent* event)
{
    mUi->audioDevicePopup->setHoverPage(false, true);
    InputMixerViewBase::leaveEvent(event);
}

// Draws only the card, without calling the base paint. For a strip 300 px high, the card covers
// the top 292 px with 4 px corners, and the bottom 8 px stay transparent.
void InputMixerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(ZRQTRenderHints);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect().adjusted(0, 0, 0, -mBottomGap)), 4, 4, Qt::AbsoluteSize);
    painter.fillPath(card, ZRMXStyle::panelBackgroundColor());
}
