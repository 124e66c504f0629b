/*
 * Implements the output strip. Its widget tree is built in code by Form instead of a designer
 * file. Program values for volume and mute are applied with their forwarding connection cut, the
 * same way the channel strip does it, and they refresh the volume icon. The mixer type (1 or 2)
 * and the stored output selector together decide the title, device name, device icon and listen
 * tooltip. The listen switch reports only a switch into state 0. monitorSwitched then sets each
 * strip's switch from the type that is being listened to.
 */
#include "OutputView.h"

#include "ZRMXAudioDevicePopup.h"
#include "ZRMXManager.h"
#include "ZRMXMonitorSwitchCheckbox.h"
#include "ZRMXPopoverButton.h"
#include "ZRMXStyle.h"
#include "ZRMXViewHelpers.h"
#include "ZRMXVolumeSlider.h"
#include "ZRQTLevelmeterHStereo.h"
#include "ZRQTSVGIconCheckbox.h"
#include "ZRQTSVGIconDescription.h"
#include "ZRQTSafeConnect.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace
{
// These are the keys under which mConnections keeps the volume and mute forwarding connections.
constexpr int VolumeControl = 0;
constexpr int MuteControl = 1;
} // namespace

// Holds the child widgets and builds them. Each widget is parented to the view, so Qt deletes them
// with it and the struct owns only raw pointers.
struct OutputView::Form
{
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* outputLabel = nullptr;
    ZRMXAudioDevicePopup* devicePopoverButton = nullptr;
    ZRQTLevelmeterHStereo* levelmeter = nullptr;
    ZRQTSVGIconCheckbox* checkBoxMute = nullptr;
    ZRMXVolumeSlider* sliderVolume = nullptr;
    ZRMXMonitorSwitchCheckbox* monitorTypeSwitch = nullptr;

    void setupUi(QWidget* view)
    {
        view->setObjectName(QStringLiteral("OutputView"));
        // This is only the starting size. The fixed vertical policy keeps the strip's height at
        // what the layout asks for.
        view->resize(898, 57);
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        view->setWindowTitle(QStringLiteral("Form"));

        horizontalLayout = new QHBoxLayout(view);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(12);
        // The layout sets the view's minimum and maximum size from its contents, so the fixed-size
        // children bound the strip.
        horizontalLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
        horizontalLayout->setContentsMargins(16, 8, 12, 8);

        outputLabel = new QLabel(view);
        outputLabel->setObjectName(QStringLiteral("outputLabel"));
        outputLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        outputLabel->setMinimumWidth(78);
        QFont labelFont = outputLabel->font();
        labelFont.setPointSize(11);
        outputLabel->setFont(labelFont);
        // This is a placeholder; updateTitleAndDevice replaces it during construction.
        outputLabel->setText(QStringLiteral("LOCAL MIX"));
        horizontalLayout->addWidget(outputLabel);

        devicePopoverButton = new ZRMXAudioDevicePopup(view);
        devicePopoverButton->setObjectName(QStringLiteral("devicePopoverButton"));
        devicePopoverButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        devicePopoverButton->setMinimumSize(250, 32);
        // Minimum and maximum are equal, so the device button stays 250 x 32 at any window width.
        devicePopoverButton->setMaximumSize(250, 32);
        horizontalLayout->addWidget(devicePopoverButton);

        levelmeter = new ZRQTLevelmeterHStereo(view);
        levelmeter->setObjectName(QStringLiteral("levelmeter"));
        levelmeter->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        levelmeter->setMinimumSize(216, 20);
        // The constructor then fixes the meter at 20 px, overriding this 64 px limit.
        levelmeter->setMaximumHeight(64);
        horizontalLayout->addWidget(levelmeter);

        checkBoxMute = new ZRQTSVGIconCheckbox(view);
        checkBoxMute->setObjectName(QStringLiteral("checkBoxMute"));
        checkBoxMute->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        checkBoxMute->setMinimumSize(24, 24);
        checkBoxMute->setMaximumSize(24, 24);
        checkBoxMute->setIconSize(QSize(24, 24));
        checkBoxMute->setText(QString());
        // The mute box and the slider both get stretch 1, so together they share the width left
        // over by the fixed items.
        horizontalLayout->addWidget(checkBoxMute, 1);

        sliderVolume = new ZRMXVolumeSlider(view);
        sliderVolume->setObjectName(QStringLiteral("sliderVolume"));
        sliderVolume->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        sliderVolume->setMinimumSize(120, 26);
        sliderVolume->setMaximumSize(300, 26);
        // The volume runs from the slider's default minimum to 100; setVolume ignores values
        // outside that range.
        sliderVolume->setMaximum(100);
        sliderVolume->setOrientation(Qt::Horizontal);
        horizontalLayout->addWidget(sliderVolume, 1);

        monitorTypeSwitch = new ZRMXMonitorSwitchCheckbox(view);
        monitorTypeSwitch->setObjectName(QStringLiteral("monitorTypeSwitch"));
        monitorTypeSwitch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        monitorTypeSwitch->setMinimumSize(24, 24);
        monitorTypeSwitch->setMaximumSize(24, 24);
        monitorTypeSwitch->setFocusPolicy(Qt::NoFocus);
        // These are set by property name, because the switch is only known here through its
        // header.
        monitorTypeSwitch->setProperty("iconSize", QSize(16, 16));
        monitorTypeSwitch->setProperty("text", QString());
        horizontalLayout->addWidget(monitorTypeSwitch);

        QMetaObject::connectSlotsByName(view);
    }
};

OutputView::OutputView(QWidget* parent) : OutputViewBase(parent), mForm(std::make_unique<Form>())
{
    // The listen signal carries the type by name, also across threads and
    // to signal spies.
    qRegisterMetaType<MonitorOutputType>("MonitorOutputType");
    mForm->setupUi(this);

    updateListenToolTip();
    // The fixed height overrides the form's 20 to 64 px range.
    mForm->levelmeter->setFixedHeight(20);

    ZRMX_Settings::ZRMXApplicationSettings settings;
    // If the settings cannot be read, the meter keeps its own decay duration.
    if (ZRMXManager::GetZRMXManager()->GetApplicationSettings(settings).Succeeded())
        mForm->levelmeter->setDecayAnimationDuration(static_cast<int>(settings.GetLevelMeterDecayAnimationDelay()));

    mForm->devicePopoverButton->disableRemoveButton();
    mForm->devicePopoverButton->setBackgroundColor(ZRMXStyle::darkColor());
    mForm->devicePopoverButton->setNameAlignment(Qt::AlignLeft);

    // Both strips' titles take the width of the wider one, so the rows align
    // in any language.
    const int fontSize = ZRMXStyle::defaultFontSize();
    mForm->outputLabel->setStyleSheet(
        QStringLiteral("QLabel { font-size: %1px; font: normal; background: transparent }").arg(fontSize));
    QFont titleFont = mForm->outputLabel->font();
    titleFont.setPixelSize(fontSize);
    const QFontMetrics metrics(titleFont);
    mForm->outputLabel->setFixedWidth(
        std::max(metrics.horizontalAdvance(tr("MONITOR MIX")), metrics.horizontalAdvance(tr("STREAM MIX"))));

    // Each control is connected once here; later the setters alternate disconnect and connect.
    setControlConnected(VolumeControl, true);
    setControlConnected(MuteControl, true);
    // Every switch refreshes the tooltip, but a signal goes out only when the switch lands in
    // state 0. That signal carries this strip's own type, so a monitor strip (type 1) reports 1.
    ZRQTSafeConnect::connect(mForm->monitorTypeSwitch, &ZRMXMonitorSwitchCheckbox::buttonSwitched, this,
                             [this]
                             {
                                 updateListenToolTip();
                                 if (mForm->monitorTypeSwitch->switchState() == 0)
                                     emit outputTypeListenedToChanged(static_cast<MonitorOutputType>(mType));
                             });
    // The name button is passed along as the anchor for a popover.
    ZRQTSafeConnect::connect(mForm->devicePopoverButton, &ZRMXAudioDevicePopup::nameButtonClicked, this,
                             [this] { emit devicePopoverButtonClicked(mForm->devicePopoverButton->nameButton()); });
    ZRMXViewHelpers::setPercentTooltip(mForm->sliderVolume);
    ZRMXViewHelpers::installMuteToolTip(mForm->checkBoxMute);

    // mType starts as 2 and setOutputMixerType returns early on an equal type, so these calls are
    // what first draw the stream-mix title, name and icons.
    updateVolumeIcon();
    updateTitleAndDevice();
}

OutputView::~OutputView() = default;

// Returns early when the type is unchanged. Otherwise it refreshes the volume icon, the listen
// tooltip, the title and the device.
void OutputView::setOutputMixerType(int type)
{
    if (type == mType)
        return;
    mType = type;
    updateVolumeIcon();
    updateListenToolTip();
    updateTitleAndDevice();
}

// The selector is stored and the title and icon are redrawn even when the selector is unchanged.
void OutputView::setOutputSelector(const ZRMX_Settings::ZRMXOutputSelector& output)
{
    mOutput = output;
    updateVolumeIcon();
    updateTitleAndDevice();
}

// Out-of-range volumes are ignored entirely. An equal volume skips the silent set but still
// refreshes the icon. With the slider at 30, a volume of 80 moves it without emitting
// volumeChanged and switches the icon to the full one.
void OutputView::setVolume(int volume)
{
    ZRMXVolumeSlider* slider = mForm->sliderVolume;
    if (volume < slider->minimum() || volume > slider->maximum())
        return;
    if (volume != slider->value())
    {
        setControlConnected(VolumeControl, false);
        slider->setValue(volume);
        setControlConnected(VolumeControl, true);
    }
    updateVolumeIcon();
}

// Returns early when the box already shows the state. Otherwise the state is set with the mute
// forwarding cut, so mutedChanged does not fire.
void OutputView::setMuted(bool muted)
{
    if (muted == mForm->checkBoxMute->isChecked())
        return;
    setControlConnected(MuteControl, false);
    mForm->checkBoxMute->setCheckState(muted ? Qt::Checked : Qt::Unchecked);
    setControlConnected(MuteControl, true);
}

void OutputView::setDeviceIconVisible(bool visible)
{
    mDeviceIconVisible = visible;
    updateTitleAndDevice();
}

// Enables or disables all five interactive children together; the title label is not affected.
void OutputView::setControlsEnabled(bool enabled)
{
    mForm->sliderVolume->setEnabled(enabled);
    mForm->checkBoxMute->setEnabled(enabled);
    mForm->levelmeter->setEnabled(enabled);
    mForm->devicePopoverButton->setEnabled(enabled);
    mForm->monitorTypeSwitch->setEnabled(enabled);
}

ZRMXAudioDevicePopup* OutputView::devicePopoverButton() const
{
    return mForm->devicePopoverButton;
}

ZRQTLevelmeterStereoBase* OutputView::levelmeter() const
{
    return mForm->levelmeter;
}

ZRQTLevelmeterHStereo* OutputView::levelmeterWidget() const
{
    return mForm->levelmeter;
}

QLabel* OutputView::outputLabel() const
{
    return mForm->outputLabel;
}

ZRQTSVGIconCheckbox* OutputView::muteCheckBox() const
{
    return mForm->checkBoxMute;
}

ZRMXVolumeSlider* OutputView::volumeSlider() const
{
    return mForm->sliderVolume;
}

ZRMXMonitorSwitchCheckbox* OutputView::monitorTypeSwitch() const
{
    return mForm->monitorTypeSwitch;
}

// Not const, because a name found by lookup is written back into mOutput, and later calls then
// skip the lookup. It asks the manager for outputs of any type and matches with the selector's
// equality. It returns the stored name if there is one. If there is none, or the selector is
// empty, or no output matches, it returns an empty string.
std::string OutputView::outputName()
{
    std::string name = mOutput.GetName();
    if (name.empty() && !mOutput.empty())
    {
        const auto outputs =
            ZRMXManager::GetZRMXManager()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string());
        const auto found = std::find(outputs.begin(), outputs.end(), mOutput);
        if (found != outputs.end())
        {
            mOutput.SetName(found->GetName());
            return found->GetName();
        }
    }
    return name;
}

// Switch state 0 marks the strip of the type that is listened to, and state 2 marks the other. If
// the monitor type is passed, the type-1 strip gets 0 and the type-2 strip gets 2.
void OutputView::monitorSwitched(MonitorOutputType type)
{
    mForm->monitorTypeSwitch->setSwitchState(type == mType ? 0 : 2, false);
}

void OutputView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath path;
    // Unlike the channel strip, the rounded fill covers the whole rect, with no unpainted band.
    path.addRoundedRect(QRectF(rect()), 4, 4, Qt::AbsoluteSize);
    painter.fillPath(path, ZRMXStyle::panelBackgroundColor());
}

// A key other than the two known controls stores an empty connection. The disconnect path uses
// operator[], so a key that is missing is first inserted empty.
void OutputView::setControlConnected(int control, bool connect)
{
    if (!connect)
    {
        QObject::disconnect(mConnections[control]);
        return;
    }
    QMetaObject::Connection connection;
    if (control == VolumeControl)
        connection =
            ZRQTSafeConnect::connect(mForm->sliderVolume, &QSlider::valueChanged, this, &OutputView::volumeChanged);
    else if (control == MuteControl)
        connection = ZRQTSafeConnect::connect(mForm->checkBoxMute, &QCheckBox::stateChanged, this,
                                              [this](int state) { emit mutedChanged(state != Qt::Unchecked); });
    mConnections[control] = connection;
}

void OutputView::updateTitleAndDevice()
{
    // Types other than 1 and 2 find no entry and clear the label. The texts are marked for
    // translation here and translated when looked up.
    static const std::map<int, const char*> titles = {{1, QT_TR_NOOP("MONITOR MIX")}, {2, QT_TR_NOOP("STREAM MIX")}};
    const auto title = titles.find(mType);
    mForm->outputLabel->setText(title != titles.end() ? tr(title->second) : QString());

    // Only the monitor mix shows the real device name; the stream mix shows a fixed translated
    // label. Other types leave the name as it was.
    if (mType == 1)
        mForm->devicePopoverButton->setName(QString::fromStdString(outputName()));
    else if (mType == 2)
        mForm->devicePopoverButton->setName(tr("Stream Output"));

    // By default the icon has no file name, and its colour is set for states 0 to 3. A device icon
    // replaces it only when icons are visible and the type is 1 or 2.
    ZRQTSVGIconDescription description(QString(), true);
    for (int state = 0; state < 4; ++state)
        description.setColor(QColor(QStringLiteral("#C8C8C8")), state, 0);
    if (mDeviceIconVisible && (mType == 1 || mType == 2))
    {
        // The monitor mix picks its icon from the output's terminal type; the stream mix always
        // uses the stream icon.
        const QString fileName = mType == 1 ? ZRMXViewHelpers::outputIconName(mOutput.GetTerminalType())
                                            : QStringLiteral("output-stream.svg");
        ZRQTSVGIconDescription named(fileName, false);
        for (int state = 0; state < 4; ++state)
            named.setColor(QColor(QStringLiteral("#C8C8C8")), state, 0);
        description = named;
    }
    // The icon is drawn at 24 x 24 on a transparent square, not on a channel colour.
    mForm->devicePopoverButton->setIcon(description, Qt::transparent, QSize(24, 24));
}

// Picks the icon by the slider's value: 0 gives vol-empty, 1 to 25 vol-less, 26 to 75 vol-medium,
// and 76 and up vol-full-filled. A value of 50 gives vol-medium. The name is kept in
// mVolumeIconName for volumeIconName().
void OutputView::updateVolumeIcon()
{
    if (!mForm->checkBoxMute)
        return;
    const int value = mForm->sliderVolume->value();
    if (value < 1)
        mVolumeIconName = QStringLiteral("vol-empty");
    else if (value <= 25)
        mVolumeIconName = QStringLiteral("vol-less");
    else if (value <= 75)
        mVolumeIconName = QStringLiteral("vol-medium");
    else
        mVolumeIconName = QStringLiteral("vol-full-filled");
    ZRQTSVGIconDescription description(mVolumeIconName, true);
    ZRMXStyle::channelIconColors(description);
    mForm->checkBoxMute->setIconDescription(description);
}

// Types other than 1 and 2 keep the previous tooltip.
void OutputView::updateListenToolTip()
{
    if (mType == 1)
        mForm->monitorTypeSwitch->setToolTip(tr("Click to listen to monitor mix"));
    else if (mType == 2)
        mForm->monitorTypeSwitch->setToolTip(tr("Click to listen to stream mix"));
}
