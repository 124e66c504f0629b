/*
 * Presents the microphone's settings as a form that the owner builds with createUi, then fills
 * through setters, and forwards user edits as signals. Each control's forwarding connection is
 * kept in mConnections under its control number. setControlConnected drops and remakes that
 * connection, and the setters wrap each programmatic change in a disconnect and a reconnect. The
 * sample rate list keeps a kHz-to-index map beside the combo box. The LED colour goes through a
 * colour dialog created on demand, whose result updates mLedColor and the button. The remove
 * functions delete widgets and null the form's pointers, which later code checks.
 */
#include "MicSettingsView.h"

#include "ui_MicSettingsView.h"

#include "ZRMXAppHelpers.h"
#include "ZRMXManager.h"
#include "ZRMXStyle.h"
#include "ZRMXViewHelpers.h"
#include "ZRQTAppStyle.h"
#include "ZRQTLevelmeterHStereo.h"
#include "ZRQTSafeConnect.h"
#include "ZRQTSvgPainter.h"

#include <QCloseEvent>
#include <QColorDialog>

namespace
{

QPixmap whiteIcon(const char* name, int size)
{
    // The SVG is loaded from the views' image resources by bare name and rendered square, passing
    // white as the colour.
    return ZRQTSvgPainter::renderSvg(QStringLiteral(":/images/%1.svg").arg(QLatin1String(name)), QColor(Qt::white),
                                     QSize(size, size));
}

// The panel offers rates in whole kHz: 48000 is "48 kHz", 44100 "44 kHz".
QString sampleRateText(int rate)
{
    // Integer division truncates: 44100 gives 44 and 48000 gives 48.
    return QString::number(rate / 1000) + QStringLiteral(" kHz");
}

} // namespace

MicSettingsView::MicSettingsView(QWidget* parent) : QWidget(parent) {}

MicSettingsView::~MicSettingsView()
{
    // The colour dialog is a child of this panel and is deleted here, before the form structure.
    // The form's widgets are children of the panel and go with the QWidget base.
    delete mColorDialog;
    mColorDialog = nullptr;
    delete mUi;
    mUi = nullptr;
}

void MicSettingsView::createUi()
{
    if (mUi != nullptr)
        return;
    mUi = new Ui::MicSettingsView;
    mUi->setupUi(this);
    setStyleSheet(ZRMXStyle::selectionViewStyleSheet());

    mUi->levelmeter->setFixedHeight(20);
    // When reading the application settings fails, the meter keeps its default decay duration.
    ZRMX_Settings::ZRMXApplicationSettings settings;
    if (ZRMXManager::GetZRMXManager()->GetApplicationSettings(settings).Succeeded())
        mUi->levelmeter->setDecayAnimationDuration(static_cast<int>(settings.GetLevelMeterDecayAnimationDelay()));

    mUi->labelRatioMicPcLeft->setPixmap(whiteIcon("icons-16-x-16-inputs-mic", 16));
    mUi->labelRatioMicPcRight->setPixmap(whiteIcon("icons-16-x-16-inputs-system", 16));
    mUi->directionalPatternIconLeft->setPixmap(whiteIcon("directionalPattern_omnidirectional", 19));
    mUi->directionalPatternIconCenter->setPixmap(whiteIcon("directionalPattern_cardioid", 19));
    mUi->directionalPatternIconRight->setPixmap(whiteIcon("directionalPattern_bidirectional", 19));

    ZRMXViewHelpers::setPercentTooltip(mUi->sliderGain);
    ZRMXViewHelpers::setPercentTooltip(mUi->sliderVolume);
    ZRMXViewHelpers::setMicPcTooltip(mUi->sliderRatioMicPc);
    // The pattern slider's bubble uses the same three-band text as its tooltip.
    mUi->directionalPatternSlider->setTooltipTextFunction([](ZRMXTooltipSlider*, int value)
                                                          { return directionalPatternText(value); });

    if (mUi->ledColorButton != nullptr)
    {
        ZRQTAppStyle::applyColorButtonStyle(mUi->ledColorButton, mLedColor);
        ZRQTSafeConnect::connect(mUi->ledColorButton, &QPushButton::clicked, this, [this] { openColorDialog(); });
    }

    // Connects all seven forwarding controls; the pattern and sample rate cases do nothing when
    // their widgets are absent.
    for (int control = GainControl; control <= SampleRateControl; ++control)
        setControlConnected(control, true);
    ZRQTSafeConnect::connect(mUi->lineEditName, &QLineEdit::textChanged, this, &MicSettingsView::nameChanged);
    ZRQTSafeConnect::connect(mUi->buttonUpdateFirmware, &QPushButton::clicked, this,
                             &MicSettingsView::updateFirmwareClicked);
    // This tooltip connection is not kept in mConnections, so setDirectionalPattern's disconnect
    // leaves it in place; that setter also sets the tooltip itself.
    if (mUi->directionalPatternSlider != nullptr)
        ZRQTSafeConnect::connect(mUi->directionalPatternSlider, &QSlider::valueChanged, this,
                                 [this](int value)
                                 {
                                     if (mUi->directionalPatternSlider != nullptr)
                                         mUi->directionalPatternSlider->setToolTip(directionalPatternText(value));
                                 });

    // Seeds the previous mix value, so the first user move reports the slider's starting value as
    // the old one.
    mPreviousRatioMicPc = mUi->sliderRatioMicPc->value();
}

ZRQTLevelmeterHStereo* MicSettingsView::levelmeter() const
{
    return mUi != nullptr ? mUi->levelmeter : nullptr;
}

QString MicSettingsView::name() const
{
    return mUi != nullptr ? mUi->lineEditName->text() : QString();
}

void MicSettingsView::setName(const QString& name)
{
    if (mUi == nullptr || mUi->lineEditName->text() == name)
        return;
    mUi->lineEditName->setText(name);
}

void MicSettingsView::setDefaultName(const QString& name)
{
    if (mUi == nullptr)
        return;
    mUi->lineEditName->setPlaceholderText(name);
    mUi->labelDefaultName->setText(name);
}

void MicSettingsView::setFirmwareVersion(const QString& version)
{
    if (mUi != nullptr)
        mUi->labelFirmware->setText(version);
}

namespace
{

// Whether the slider would take the value as a change.
bool takesValue(const QSlider* slider, int value)
{
    // A value out of range is ignored rather than clamped. The value already shown is ignored too,
    // so no set happens at all.
    return slider != nullptr && value >= slider->minimum() && value <= slider->maximum() && value != slider->value();
}

} // namespace

void MicSettingsView::setGain(int value)
{
    if (mUi == nullptr || !takesValue(mUi->sliderGain, value))
        return;
    // Without the disconnect, setValue would emit valueChanged, and gainChanged would report the
    // program's own value as a user change.
    setControlConnected(GainControl, false);
    mUi->sliderGain->setValue(value);
    setControlConnected(GainControl, true);
}

void MicSettingsView::setVolume(int value)
{
    if (mUi == nullptr || !takesValue(mUi->sliderVolume, value))
        return;
    setControlConnected(VolumeControl, false);
    mUi->sliderVolume->setValue(value);
    setControlConnected(VolumeControl, true);
}

void MicSettingsView::setRatioMicPc(int value)
{
    if (mUi == nullptr || !takesValue(mUi->sliderRatioMicPc, value))
        return;
    setControlConnected(RatioMicPcControl, false);
    mUi->sliderRatioMicPc->setValue(value);
    // Keeps the old value that the next user move reports in step: after setRatioMicPc(40),
    // dragging to 70 emits ratioMicPcChanged(70, 40).
    mPreviousRatioMicPc = value;
    setControlConnected(RatioMicPcControl, true);
}

void MicSettingsView::setDirectionalPattern(int value)
{
    if (mUi == nullptr || !takesValue(mUi->directionalPatternSlider, value))
        return;
    setControlConnected(DirectionalPatternControl, false);
    mUi->directionalPatternSlider->setValue(value);
    mUi->directionalPatternSlider->setToolTip(directionalPatternText(value));
    setControlConnected(DirectionalPatternControl, true);
}

void MicSettingsView::setLowcut(bool on)
{
    if (mUi == nullptr || mUi->checkBoxLowcut->isChecked() == on)
        return;
    setControlConnected(LowcutControl, false);
    mUi->checkBoxLowcut->setChecked(on);
    setControlConnected(LowcutControl, true);
}

void MicSettingsView::setClipguard(bool on)
{
    if (mUi == nullptr || mUi->checkBoxClipguard->isChecked() == on)
        return;
    setControlConnected(ClipguardControl, false);
    mUi->checkBoxClipguard->setChecked(on);
    setControlConnected(ClipguardControl, true);
}

void MicSettingsView::setSupportedSampleRates(std::vector<int> rates)
{
    if (mUi == nullptr || mUi->sampleRateComboBox == nullptr)
        return;
    ZRMXComboBox* combo = mUi->sampleRateComboBox;
    combo->setStyleSheet(ZRMXStyle::menuButtonStyleSheet(combo));
    for (const int rate : rates)
    {
        // Indexes count from the items the box holds already.
        const int index = combo->count();
        // Rates are keyed by whole kHz, so 44100 and 44000 both become 44, and the later item's
        // index stays in the map.
        const int kHz = rate / 1000;
        combo->addItem(sampleRateText(rate), kHz);
        mSampleRateIndexes[kHz] = index;
    }
    // With no 48 kHz item, index 0 is selected; that is the box's first item, even one added
    // before this call.
    const auto preferred = mSampleRateIndexes.find(48);
    combo->setCurrentIndex(preferred != mSampleRateIndexes.end() ? preferred->second : 0);
}

void MicSettingsView::setSampleRate(int rate)
{
    if (mUi == nullptr || mUi->sampleRateComboBox == nullptr)
        return;
    // Looked up by whole kHz, so 48000 finds the item added for 48; a rate the list lacks leaves
    // the box unchanged.
    const int kHz = rate / 1000;
    const auto found = mSampleRateIndexes.find(kHz);
    if (found == mSampleRateIndexes.end())
        return;
    ZRMXComboBox* combo = mUi->sampleRateComboBox;
    const QVariant current = combo->itemData(combo->currentIndex());
    // When the selected item already holds this kHz, there is nothing to set.
    if (current.isValid() && current.toInt() == kHz)
        return;
    // When this point is reached, the reconnect below also restores the connection that
    // onSampleRateChosen dropped after a user choice.
    setControlConnected(SampleRateControl, false);
    combo->setCurrentIndex(found->second);
    setControlConnected(SampleRateControl, true);
}

void MicSettingsView::removeDirectionalPatternControls()
{
    if (mUi == nullptr)
        return;
    // The stored connection is dropped before the slider goes. Every pattern widget and both
    // layouts are deleted and nulled, so the setters and setControlConnected see nullptr.
    setControlConnected(DirectionalPatternControl, false);
    delete mUi->directionalPatternLabel;
    mUi->directionalPatternLabel = nullptr;
    delete mUi->directionalPatternSlider;
    mUi->directionalPatternSlider = nullptr;
    delete mUi->directionalPatternIconLeft;
    mUi->directionalPatternIconLeft = nullptr;
    delete mUi->directionalPatternIconCenter;
    mUi->directionalPatternIconCenter = nullptr;
    delete mUi->directionalPatternIconRight;
    mUi->directionalPatternIconRight = nullptr;
    delete mUi->directionalPatternIconLayout;
    mUi->directionalPatternIconLayout = nullptr;
    delete mUi->directionalPatternLayout;
    mUi->directionalPatternLayout = nullptr;
}

void MicSettingsView::removeFirmwareUpdateButton()
{
    if (mUi == nullptr)
        return;
    // After this, no click can raise updateFirmwareClicked.
    delete mUi->buttonUpdateFirmware;
    mUi->buttonUpdateFirmware = nullptr;
    delete mUi->horizontalLayoutFirmware;
    mUi->horizontalLayoutFirmware = nullptr;
}

void MicSettingsView::removeLedColorControls()
{
    if (mUi == nullptr)
        return;
    // Without the button, openColorDialog cannot be reached; onColorDialogFinished checks the
    // pointer before restyling.
    delete mUi->ledColorLabel;
    mUi->ledColorLabel = nullptr;
    delete mUi->ledColorButton;
    mUi->ledColorButton = nullptr;
}

void MicSettingsView::removeSampleRateControls()
{
    if (mUi == nullptr)
        return;
    setControlConnected(SampleRateControl, false);
    delete mUi->sampleRateComboBox;
    mUi->sampleRateComboBox = nullptr;
    delete mUi->sampleRateLabel;
    mUi->sampleRateLabel = nullptr;
    // The map is emptied with the box, so no entry refers to an item of a deleted box.
    mSampleRateIndexes.clear();
}

QString MicSettingsView::directionalPatternText(int value)
{
    // Three bands: 0 to 25 is omnidirectional, 75 and up is bidirectional, and anything between,
    // such as 50, is cardioid.
    if (value <= 25)
        return tr("Omnidirectional");
    if (value >= 75)
        return tr("Bidirectional");
    return tr("Cardioid");
}

void MicSettingsView::closeEvent(QCloseEvent* event)
{
    if (mColorDialog != nullptr)
    {
        QColorDialog* dialog = mColorDialog;
        // The member is cleared before close, so a rejected signal raised by closing finds no
        // dialog in onColorDialogFinished and returns.
        mColorDialog = nullptr;
        dialog->close();
        dialog->deleteLater();
    }
    QWidget::closeEvent(event);
}

void MicSettingsView::setControlConnected(int control, bool connect)
{
    // Never two forwarding connections for one control.
    QObject::disconnect(mConnections[control]);
    // Passing false, or having no form, leaves the control unconnected. By then,
    // mConnections[control] has created an empty entry if there was none, and disconnecting that
    // does nothing.
    if (!connect || mUi == nullptr)
        return;
    QMetaObject::Connection connection;
    switch (control)
    {
    case GainControl:
        connection =
            ZRQTSafeConnect::connect(mUi->sliderGain, &QSlider::valueChanged, this, &MicSettingsView::gainChanged);
        break;
    case VolumeControl:
        connection =
            ZRQTSafeConnect::connect(mUi->sliderVolume, &QSlider::valueChanged, this, &MicSettingsView::volumeChanged);
        break;
    case RatioMicPcControl:
        // The mix slider goes through onRatioMicPcMoved so that the signal carries the old value
        // too.
        connection = ZRQTSafeConnect::connect(mUi->sliderRatioMicPc, &QSlider::valueChanged, this,
                                              [this](int value) { onRatioMicPcMoved(value); });
        break;
    case DirectionalPatternControl:
        if (mUi->directionalPatternSlider == nullptr)
            return;
        connection = ZRQTSafeConnect::connect(mUi->directionalPatternSlider, &QSlider::valueChanged, this,
                                              &MicSettingsView::directionalPatternChanged);
        break;
    case LowcutControl:
        // The checkbox's int state is turned into a bool by boolFromCheckState before it is
        // forwarded.
        connection = ZRQTSafeConnect::connect(mUi->checkBoxLowcut, &QCheckBox::stateChanged, this,
                                              [this](int state)
                                              { emit lowcutChanged(ZRMXAppHelpers::boolFromCheckState(state)); });
        break;
    case ClipguardControl:
        connection = ZRQTSafeConnect::connect(mUi->checkBoxClipguard, &QCheckBox::stateChanged, this,
                                              [this](int state)
                                              { emit clipguardChanged(ZRMXAppHelpers::boolFromCheckState(state)); });
        break;
    case SampleRateControl:
        if (mUi->sampleRateComboBox == nullptr)
            return;
        // Queued: the choice is handled once the menu has closed.
        connection = ZRQTSafeConnect::connect(
            mUi->sampleRateComboBox, &ZRMXComboBox::currentIndexChanged, this,
            [this](int index) { onSampleRateChosen(index); }, Qt::QueuedConnection);
        break;
    // Unknown control numbers are only disconnected; nothing is stored for them.
    default:
        return;
    }
    mConnections[control] = connection;
}

void MicSettingsView::onRatioMicPcMoved(int value)
{
    // -1 means no previous value is known, and then the old and new values are reported equal.
    const int previous = mPreviousRatioMicPc == -1 ? value : mPreviousRatioMicPc;
    mPreviousRatioMicPc = value;
    emit ratioMicPcChanged(value, previous);
}

void MicSettingsView::onSampleRateChosen(int index)
{
    if (mUi == nullptr || mUi->sampleRateComboBox == nullptr)
        return;
    // The item's data is the whole kHz stored by setSupportedSampleRates. An index with no data,
    // such as -1 when the box empties, is ignored.
    const QVariant kHz = mUi->sampleRateComboBox->itemData(index);
    if (!kHz.isValid())
        return;
    // The panel reports one choice: the rate change rebuilds the audio
    // set-up, and a new choice waits for the rate that then holds.
    setControlConnected(SampleRateControl, false);
    // A choice is reported in whole kHz, as the panel lists it.
    emit sampleRateChanged(kHz.toInt() * 1000);
}

void MicSettingsView::openColorDialog()
{
    // The dialog is created once and reused while it is open; both accepted and rejected end in
    // onColorDialogFinished.
    if (mColorDialog == nullptr)
    {
        mColorDialog = new QColorDialog(mLedColor, this);
        ZRQTSafeConnect::connect(mColorDialog, &QDialog::accepted, this, [this] { onColorDialogFinished(); });
        ZRQTSafeConnect::connect(mColorDialog, &QDialog::rejected, this, [this] { onColorDialogFinished(); });
    }
    else
    {
        // A dialog opened again first shows the parent again.
        showParentWidget();
    }
    mColorDialog->show();
    // Activating and raising bring an already open dialog to the front.
    mColorDialog->activateWindow();
    mColorDialog->raise();
}

void MicSettingsView::onColorDialogFinished()
{
    if (mColorDialog == nullptr)
        return;
    QColorDialog* dialog = mColorDialog;
    // Cleared first, for the same reason as in closeEvent: closing below must not run this
    // function again on the same dialog.
    mColorDialog = nullptr;
    if (dialog->result() == QDialog::Accepted)
    {
        const QColor chosen = dialog->selectedColor();
        // An invalid selection keeps the old colour, yet the button is still restyled and
        // ledColorChanged is emitted with it.
        if (chosen.isValid())
            mLedColor = chosen;
        if (mUi != nullptr && mUi->ledColorButton != nullptr)
            ZRQTAppStyle::applyColorButtonStyle(mUi->ledColorButton, mLedColor);
        emit ledColorChanged(mLedColor);
    }
    dialog->close();
    // deleteLater rather than delete, as this runs from the dialog's own signal.
    dialog->deleteLater();
    // The parent is shown after every finish, whether accepted or rejected.
    showParentWidget();
}

void MicSettingsView::showParentWidget()
{
    // Nothing happens for a panel without a parent.
    if (QWidget* parent = parentWidget())
        parent->show();
}
