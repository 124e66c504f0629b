/*
 * Runs the microphone settings popover. It holds the settings model weakly, builds a fresh panel
 * and popover each time one is shown, and forwards the panel's edits to the model and the
 * microphone. Panel signals go through the lambdas in connectView to setters that write the model,
 * echo the converted value back to the panel and emit microphoneSettingsChanged. An engine
 * observer posts microphone notifications to the main thread and reapplies the model's settings.
 * The panel, popover and level meter live together: createView replaces all three, and closing
 * drops the panel and meter. Sample rate and firmware actions are announced by signals so the main
 * window can cover itself.
 */
#include "MicSettingsViewModel.h"

#include "MicSettingsModel.h"
#include "MicSettingsView.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXConstants.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXEngineHelpersFirmware.h"
#include "ZRMXFirmwareUpdateInterface.h"
#include "ZRMXFirmwareUpdateService.h"
#include "ZRMXFirmwareVersion.h"
#include "ZRMXInputSelector.h"
#include "ZRMXLevelmeterStereoModels.h"
#include "ZRMXManager.h"
#include "ZRMXMicrophoneInterface.h"
#include "ZRMXPopoverView.h"
#include "ZRMXTervaneMicHardwareSettingsReader.h"
#include "ZRMXViewHelpers.h"
#include "ZRQTKeyboardModifiers.h"
#include "ZRQTLevelmeterHStereo.h"
#include "ZRQTLevelmeterStereoViewModel.h"
#include "ZRQTSafeConnect.h"
#include "ZonFileIo.h"

#include <QDir>
#include <QFileDialog>
#include <QWidget>

namespace
{

bool isCtrlHeld()
{
    // The modifiers are read at the moment of the call. Holding Ctrl both forces the firmware
    // button to be offered and asks for a firmware file.
    return ZRQTKeyboardModifiers::keyboardModifiers().testFlag(Qt::ControlModifier);
}

} // namespace

MicSettingsViewModel::MicSettingsViewModel(std::weak_ptr<MicSettingsModel> model, QWidget* parentWidget)
    : QObject(nullptr)
{
    // With an expired model, the constructor returns before anything is stored or attached. mModel
    // stays empty, every getter then returns 0, false or an empty string, and every setter does
    // nothing.
    if (model.expired())
        return;
    mModel = std::move(model);
    mParentWidget = parentWidget;
    // The shared level meter timer starts at 33 ms only when a microphone is already connected.
    if (ZRMXManager::GetZRMXManager()->IsMicrophoneConnected())
        ZRQTLevelmeterStereoViewModel::startTimer(33);

    // The engine calls this on its notifying thread. The view model may be
    // released before the posted work runs, so the work holds it weakly.
    QPointer<MicSettingsViewModel> self(this);
    mDeviceObserver.SetCallback(
        [self](void*, const std::string&, ZRAVPropertyKVPair pair, KVCProperty*)
        {
            // Only microphone device notifications pass. Every other key or value is dropped on
            // the engine thread before anything is posted.
            if (pair.key != kZRMXKeyDeviceObserverNotification || pair.GetInt() != ZRMXDeviceNotificationMicrophone)
                return;
            ZRMXAppHelpers::runOnMainThread(
                [self]()
                {
                    if (self)
                        self->reloadMicrophone();
                });
        },
        this);
    ZRMXManager::GetZRMXManager()->AttachDeviceChangeObserver(&mDeviceObserver, ZRMXDeviceNotificationMicrophone);
    // The destructor detaches only when this flag is set, so an early return in the constructor
    // leaves nothing to detach.
    mObserverAttached = true;
}

MicSettingsViewModel::~MicSettingsViewModel()
{
    // Detaching waits for a notification that is running, so none reaches
    // the observer once this returns.
    if (mObserverAttached)
        ZRMXManager::GetZRMXManager()->DetachDeviceChangeObserver(&mDeviceObserver);
    // The callback is cleared after detaching, so no notification can reach it after this point.
    mDeviceObserver.SetCallback(nullptr, nullptr);
    if (mLevelmeter)
        mLevelmeter->stop(false);
    mLevelmeter.reset();
    // Both members are QPointers, so a panel or popover already destroyed elsewhere gives null
    // here, and deleting null does nothing.
    delete mPanel.data();
    // The popover is this view model's too: it would stay empty otherwise.
    delete mPopover.data();
}

void MicSettingsViewModel::setParentWidget(QWidget* parentWidget)
{
    // Only stored. An open popover keeps its parent; the next createView uses the new one.
    mParentWidget = parentWidget;
}

void MicSettingsViewModel::setHardwareReader(std::weak_ptr<ZRMXTervaneMicHardwareSettingsReader> reader)
{
    mHardwareReader = std::move(reader);
}

void MicSettingsViewModel::setFirmwareUpdateButtonHidden(bool hidden)
{
    // Read only by isFirmwareUpdateOffered, which showPopover uses after the panel is built.
    mFirmwareButtonHidden = hidden;
}

bool MicSettingsViewModel::isFirmwareUpdateOffered() const
{
    // The checks run in order: hidden gives false; an unknown available version, no main
    // microphone or Ctrl held gives true. Otherwise the result is true only when the offered
    // version is newer. Example: 1.2 offered to a 1.2 microphone gives false, to a 1.1 microphone
    // true.
    if (mFirmwareButtonHidden)
        return false;
    const ZRMXFirmwareVersion offered = ZRMXEngineHelpers::availableFirmwareVersion();
    if (offered == ZRMXFirmwareVersion(ZRMXFirmwareVersion::Unknown))
        return true;
    const std::shared_ptr<ZRMXMicrophoneInterface> microphone = mainMicrophone();
    if (!microphone)
        return true;
    if (isCtrlHeld())
        return true;
    return !(offered <= microphone->GetFirmwareVersion());
}

std::shared_ptr<ZRMXMicrophoneInterface> MicSettingsViewModel::mainMicrophone()
{
    return ZRMXEngineHelpers::mainMicrophone();
}

void MicSettingsViewModel::selectDialFunction(int64_t function)
{
    const std::shared_ptr<ZRMXMicrophoneInterface> microphone = mainMicrophone();
    // Only a Model2 microphone gets the dial function. The handlers pass 1 for gain, 2 for volume
    // and 3 for the mic/PC balance.
    if (microphone && microphone->GetMicrophoneType() == ZRMXMicrophoneTypeModel2)
        microphone->SetMicrophoneVolumeSelect(function);
}

void MicSettingsViewModel::reloadMicrophone()
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    if (!model || !ZRMXManager::GetZRMXManager()->IsMicrophoneConnected())
        return;
    // After the microphone comes back, the model's values are written to it again and the name is
    // announced so listeners show the current one.
    model->applySettingsToMicrophone();
    emit nameChanged(customName());
}

int MicSettingsViewModel::gain() const
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    // Without a model, the getter gives 0.
    return model ? ZRMXAppHelpers::ratioToPercent(model->gain(), false) : 0;
}

int MicSettingsViewModel::outputVolume() const
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    return model ? ZRMXAppHelpers::ratioToPercent(model->outputVolume(), false) : 0;
}

int MicSettingsViewModel::micPcRatio() const
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    return model ? ZRMXAppHelpers::ratioToPercent(model->directMonitorVolume(), false) : 0;
}

bool MicSettingsViewModel::isLowcutOn() const
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    return model && model->isLowCutOn();
}

bool MicSettingsViewModel::isClipguardOn() const
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    return model && model->isClipGuardOn();
}

QString MicSettingsViewModel::customName() const
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    return model ? QString::fromStdString(model->customName()) : QString();
}

QString MicSettingsViewModel::defaultName() const
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    return model ? QString::fromStdString(model->defaultName()) : QString();
}

QString MicSettingsViewModel::firmwareVersion() const
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    return model ? QString::fromStdString(model->firmwareVersionText()) : QString();
}

void MicSettingsViewModel::setGain(int percent)
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    if (!model)
        return;
    model->setGain(ZRMXAppHelpers::percentToRatio(percent, false));
    // The panel gets the value read back through the model rather than the percent passed in, so
    // it shows what the model kept after conversion.
    if (mPanel)
        mPanel->setGain(gain());
    emit microphoneSettingsChanged();
}

void MicSettingsViewModel::setOutputVolume(int percent)
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    if (!model)
        return;
    model->setOutputVolume(ZRMXAppHelpers::percentToRatio(percent, false));
    if (mPanel)
        mPanel->setVolume(outputVolume());
    emit microphoneSettingsChanged();
}

void MicSettingsViewModel::setLowcutOn(bool on)
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    if (!model)
        return;
    model->setLowCutOn(on);
    if (mPanel)
        mPanel->setLowcut(on);
    emit microphoneSettingsChanged();
}

void MicSettingsViewModel::setClipguardOn(bool on)
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    if (!model)
        return;
    model->setClipGuardOn(on);
    if (mPanel)
        mPanel->setClipguard(on);
    emit microphoneSettingsChanged();
}

void MicSettingsViewModel::setMicPcRatio(int percent, bool apply)
{
    // With apply false the model is not written, yet the dial function is still selected and the
    // change is still announced. With apply true and no model, the method returns before either.
    if (apply)
    {
        const std::shared_ptr<MicSettingsModel> model = mModel.lock();
        if (!model)
            return;
        model->setDirectMonitorVolume(ZRMXAppHelpers::percentToRatio(percent, false));
    }
    // Applied, the slider shows what holds (a value beyond the range is
    // clamped); put back, the value the microphone still has.
    if (mPanel)
        mPanel->setRatioMicPc(apply ? micPcRatio() : percent);
    // The balance uses dial function 3, as in onRatioMicPcChanged.
    selectDialFunction(3);
    emit microphoneSettingsChanged();
}

void MicSettingsViewModel::setDirectionalPattern(int percent)
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    if (!model)
        return;
    // Unlike the other setters, this one emits no microphoneSettingsChanged. It also echoes the
    // given percent rather than re-reading the model.
    model->setPolarization(ZRMXAppHelpers::percentToRatio(percent, false));
    if (mPanel)
        mPanel->setDirectionalPattern(percent);
}

void MicSettingsViewModel::setName(const QString& name)
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    // A name equal to the current custom name changes nothing. This also stops the panel's echo
    // from coming back as a second change.
    if (!model || name == customName())
        return;
    if (name.isEmpty())
    {
        const QString fallback = defaultName();
        // An emptied name stores the default name as the custom name, and listeners are told that
        // default name.
        model->setCustomName(fallback.toStdString());
        // The emptied field shows the default name as its placeholder.
        setPanelName(QString());
        emit nameChanged(fallback);
        return;
    }
    model->setCustomName(name.toStdString());
    setPanelName(name);
    emit nameChanged(name);
}

void MicSettingsViewModel::onGainChanged(int percent)
{
    if (const std::shared_ptr<MicSettingsModel> model = mModel.lock())
    {
        model->setGain(ZRMXAppHelpers::percentToRatio(percent, false));
        if (mPanel)
            mPanel->setGain(gain());
        emit microphoneSettingsChanged();
    }
    // The dial function is selected even when the model has gone.
    selectDialFunction(1);
}

void MicSettingsViewModel::onVolumeChanged(int percent)
{
    if (const std::shared_ptr<MicSettingsModel> model = mModel.lock())
    {
        model->setOutputVolume(ZRMXAppHelpers::percentToRatio(percent, false));
        if (mPanel)
            mPanel->setVolume(outputVolume());
        emit microphoneSettingsChanged();
    }
    selectDialFunction(2);
}

void MicSettingsViewModel::onRatioMicPcChanged(int newValue, int oldValue)
{
    // The receiver writes the balance or puts the slider back before the
    // change is announced, so that controllers read the value that holds.
    selectDialFunction(3);
    // This method does not write the model itself; the receiver of ratioMicPcChangedByUI does
    // that, typically through setMicPcRatio.
    emit ratioMicPcChangedByUI(newValue, oldValue);
    emit microphoneSettingsChanged();
}

void MicSettingsViewModel::onSampleRateChanged(int rate)
{
    // A non-positive rate is never sent to the engine and counts as failed.
    const bool succeeded =
        rate > 0 && ZRMXManager::GetZRMXManager()->SetSampleRate(static_cast<unsigned>(rate)).Succeeded();
    // This signal always comes first. MainViewModel::onSampleRateChangedByUI stops the meters and
    // shows the loading overlay. On failure the second signal makes onSampleRateChangeFailed rerun
    // the overlay decision and restart the meters. The other order would leave the loading overlay
    // up.
    emit sampleRateChangedByUI(rate);
    if (!succeeded)
        emit sampleRateChangeFailed(rate);
}

void MicSettingsViewModel::startFirmwareUpdate()
{
    if (!mParentWidget)
        return;
    const std::shared_ptr<ZRMXMicrophoneInterface> microphone = mainMicrophone();
    const std::shared_ptr<ZRMXFirmwareUpdateInterface> updater =
        ZRMXManager::GetZRMXManager()->GetFirmwareUpdater(std::string()).lock();
    if (!microphone || !updater)
        return;
    ZRMX_Settings::ZRMXInputSelector selector;
    selector.SetHardwareId(microphone->GetHardwareId());
    // The updater is bound to the main microphone's hardware id before any file is chosen.
    updater->SetInputSelector(selector);

    QString path;
    if (isCtrlHeld())
    {
        path = selectFirmwareFile(mParentWidget);
        // Cancelling the file dialog returns before the hardware reader is stopped, so nothing has
        // changed. Without Ctrl, the path stays empty.
        if (path.isEmpty())
            return;
    }
    if (const std::shared_ptr<ZRMXTervaneMicHardwareSettingsReader> reader = mHardwareReader.lock())
        reader->stopReader();

    ZRMXFirmwareUpdateService service;
    service.firmwarePath = path;
    service.microphoneType = microphone->GetMicrophoneType();
    service.updater = updater;
    // The started signal comes before the run's dialog takes the event loop,
    // so the window is covered while the update runs.
    QPointer<QWidget> parent = mParentWidget;
    emit firmwareUpdateStarted();
    if (parent)
        service.start(parent, weak_from_this());
}

QString MicSettingsViewModel::selectFirmwareFile(QWidget* parent)
{
    if (parent == nullptr)
        return QString();
    const QString lastFolder = ZRMXAppHelpers::lastSelectedFirmwarePath();
    // The dialog opens in the last remembered folder if it is still a directory, otherwise in the
    // home folder. The chosen file's parent folder becomes the new remembered one.
    const QString startFolder = ZonFileIo_IsDirectory(lastFolder.toStdString()) ? lastFolder : QDir::homePath();
    const QString file = QFileDialog::getOpenFileName(parent, tr("Select Firmware File"), startFolder, QString());
    if (file.isEmpty())
        return QString();
    ZRMXAppHelpers::setLastSelectedFirmwarePath(QString::fromStdString(ZonFileIo_GetParentPath(file.toStdString())));
    return file;
}

void MicSettingsViewModel::hardwareSettingsChanged(const std::string& hardwareId, const ZRMXMicHardwareSettings& values,
                                                   const std::vector<std::string>& /*changedKeys*/)
{
    const std::shared_ptr<ZRMXMicrophoneInterface> microphone = mainMicrophone();
    // Settings for another hardware id are ignored. With no main microphone, any id is accepted.
    if (microphone && microphone->GetHardwareId() != hardwareId)
        return;
    if (const std::shared_ptr<MicSettingsModel> model = mModel.lock())
        model->updateFromHardwareSettings(values);
    // A name field the user has emptied is left alone while they type.
    refreshView(!mPanel || !mPanel->name().isEmpty());
}

MicSettingsView* MicSettingsViewModel::panel() const
{
    return mPanel.data();
}

ZRMXPopoverView* MicSettingsViewModel::popover() const
{
    return mPopover.data();
}

void MicSettingsViewModel::showPopover(QWidget* anchor)
{
    // The panel is rebuilt on every show, so controls removed last time are present again. That is
    // why they are removed anew below.
    if (!createView())
        return;
    refreshView(true);
    if (mPanel && !isFirmwareUpdateOffered())
        mPanel->removeFirmwareUpdateButton();
    updateModelSpecificControls();
    if (mPanel)
    {
        const std::shared_ptr<ZRMXMicrophoneInterface> microphone = mainMicrophone();
        unsigned rate = 0;
        // Sample rate controls stay only for a Model2 microphone whose current rate can be read;
        // otherwise they are removed.
        if (microphone && microphone->GetMicrophoneType() == ZRMXMicrophoneTypeModel2 &&
            ZRMXManager::GetZRMXManager()->GetCurrentSampleRate(rate).Succeeded())
            mPanel->setSampleRate(static_cast<int>(rate));
        else
            mPanel->removeSampleRateControls();
    }
    // Without an anchor, the popover is built and filled but not shown.
    if (mPopover && anchor != nullptr)
        mPopover->showAt(anchor);
}

bool MicSettingsViewModel::createView()
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    if (!model)
        return false;
    // A panel of an earlier popover that is still open goes with it.
    if (mLevelmeter)
        mLevelmeter->stop(false);
    mLevelmeter.reset();
    // The panel has no parent and becomes the popover's content widget.
    mPanel = new MicSettingsView(nullptr);
    if (mPopover)
    {
        // Its end must not be taken for the new panel's.
        QObject::disconnect(mPopover.data(), nullptr, this, nullptr);
        delete mPopover.data();
    }
    if (!mParentWidget)
    {
        // Without a parent widget, the new panel is deleted and false is returned. The old popover
        // has already been deleted, so mPopover is null too.
        delete mPanel.data();
        return false;
    }
    mPopover = new ZRMXPopoverView(mParentWidget);
    mPopover->setContentWidget(mPanel);
    mPopover->setDirection(ZRQTPopup::DirectionBelow);
    ZRQTSafeConnect::connect(mPopover.data(), &ZRMXPopoverView::closed, this, [this] { onPopoverClosed(); });

    // createUi must run before the level meter is given mPanel->levelmeter() and before the
    // signals are connected.
    mPanel->createUi();
    std::vector<unsigned> rates;
    if (ZRMXManager::GetZRMXManager()->GetSupportedSamplerates(rates).Succeeded())
        mPanel->setSupportedSampleRates(std::vector<int>(rates.begin(), rates.end()));

    mLevelmeter = std::make_shared<ZRQTLevelmeterStereoViewModel>(model->levelmeterModel(), mPanel->levelmeter());
    mLevelmeter->start();
    connectView();
    return true;
}

void MicSettingsViewModel::connectView()
{
    MicSettingsView* panel = mPanel.data();
    if (panel == nullptr)
        return;
    ZRQTSafeConnect::connect(panel, &MicSettingsView::nameChanged, this,
                             [this](const QString& name)
                             {
                                 // While setPanelName is writing the field, its nameChanged is
                                 // ignored, so a programmatic name never goes back through
                                 // setName.
                                 if (!mSettingPanelName)
                                     setName(name);
                             });
    ZRQTSafeConnect::connect(panel, &MicSettingsView::gainChanged, this, [this](int value) { onGainChanged(value); });
    ZRQTSafeConnect::connect(panel, &MicSettingsView::volumeChanged, this,
                             [this](int value) { onVolumeChanged(value); });
    ZRQTSafeConnect::connect(panel, &MicSettingsView::ratioMicPcChanged, this,
                             [this](int newValue, int oldValue) { onRatioMicPcChanged(newValue, oldValue); });
    ZRQTSafeConnect::connect(panel, &MicSettingsView::lowcutChanged, this, [this](bool on) { setLowcutOn(on); });
    ZRQTSafeConnect::connect(panel, &MicSettingsView::clipguardChanged, this, [this](bool on) { setClipguardOn(on); });
    ZRQTSafeConnect::connect(panel, &MicSettingsView::updateFirmwareClicked, this, [this] { startFirmwareUpdate(); });
    ZRQTSafeConnect::connect(panel, &MicSettingsView::directionalPatternChanged, this,
                             [this](int value) { setDirectionalPattern(value); });
    ZRQTSafeConnect::connect(panel, &MicSettingsView::sampleRateChanged, this,
                             [this](int rate) { onSampleRateChanged(rate); });
}

void MicSettingsViewModel::refreshView(bool updateName)
{
    if (!mPanel)
        return;
    if (updateName)
        setPanelName(customName());
    mPanel->setDefaultName(defaultName());
    mPanel->setGain(gain());
    mPanel->setVolume(outputVolume());
    mPanel->setRatioMicPc(micPcRatio());
    // Called again after the value setters; it only removes controls.
    updateModelSpecificControls();
    mPanel->setLowcut(isLowcutOn());
    mPanel->setClipguard(isClipguardOn());
    mPanel->setFirmwareVersion(firmwareVersion());
}

void MicSettingsViewModel::updateModelSpecificControls()
{
    if (!mPanel)
        return;
    const std::shared_ptr<ZRMXMicrophoneInterface> microphone = mainMicrophone();
    // When there is no microphone or it is not a Model3, the directional pattern and LED colour
    // controls are removed. Nothing adds them back on the same panel.
    if (!microphone || microphone->GetMicrophoneType() != ZRMXMicrophoneTypeModel3)
    {
        mPanel->removeDirectionalPatternControls();
        mPanel->removeLedColorControls();
    }
}

void MicSettingsViewModel::onPopoverClosed()
{
    // The popover itself is not deleted here. The next createView, closePopover or the destructor
    // does that.
    mPanel = nullptr;
    if (mLevelmeter)
        mLevelmeter->stop(true);
    mLevelmeter.reset();
}

void MicSettingsViewModel::closePopover()
{
    if (mLevelmeter)
        mLevelmeter->stop(true);
    mLevelmeter.reset();
    // The level meter is stopped before the popover is hidden and deleted. Clearing mPanel first
    // means no later call writes to the panel once it is gone.
    ZRMXViewHelpers::hideIfVisible(mPopover.data());
    mPanel = nullptr;
    delete mPopover.data();
}

void MicSettingsViewModel::setPanelName(const QString& name)
{
    if (!mPanel)
        return;
    // The flag is set only for the duration of the call, so any nameChanged the panel emits from
    // inside setName is skipped by the lambda in connectView.
    mSettingPanelName = true;
    mPanel->setName(name);
    mSettingPanelName = false;
}
