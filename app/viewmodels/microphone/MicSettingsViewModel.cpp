#include "MicSettingsViewModel.h"

#include "MicSettingsModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXConstants.h"
#include "ZRMXEngineHelpersFirmware.h"
#include "ZRMXFirmwareUpdateInterface.h"
#include "ZRMXFirmwareUpdateService.h"
#include "ZRMXFirmwareVersion.h"
#include "ZRMXInputSelector.h"
#include "ZRMXManager.h"
#include "ZRMXMicrophoneInterface.h"
#include "ZRMXTervaneMicHardwareSettingsReader.h"
#include "ZRQTKeyboardModifiers.h"
#include "ZRQTLevelmeterStereoViewModel.h"
#include "ZonFileIo.h"

#include <QDir>
#include <QFileDialog>
#include <QWidget>

namespace
{

bool isCtrlHeld()
{
    return ZRQTKeyboardModifiers::keyboardModifiers().testFlag(Qt::ControlModifier);
}

} // namespace

MicSettingsViewModel::MicSettingsViewModel(std::weak_ptr<MicSettingsModel> model, QWidget* parentWidget)
    : QObject(nullptr)
{
    if (model.expired())
        return;
    mModel = std::move(model);
    mParentWidget = parentWidget;
    if (ZRMXManager::GetZRMXManager()->IsMicrophoneConnected())
        ZRQTLevelmeterStereoViewModel::startTimer(33);

    // The engine calls this on its notifying thread. The view model may be
    // released before the posted work runs, so the work holds it weakly.
    QPointer<MicSettingsViewModel> self(this);
    mDeviceObserver.SetCallback(
        [self](void*, const std::string&, ZRAVPropertyKVPair pair, KVCProperty*)
        {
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
    mObserverAttached = true;
}

MicSettingsViewModel::~MicSettingsViewModel()
{
    // Detaching waits for a notification that is running, so none reaches
    // the observer once this returns.
    if (mObserverAttached)
        ZRMXManager::GetZRMXManager()->DetachDeviceChangeObserver(&mDeviceObserver);
    mDeviceObserver.SetCallback(nullptr, nullptr);
}

void MicSettingsViewModel::setParentWidget(QWidget* parentWidget)
{
    mParentWidget = parentWidget;
}

void MicSettingsViewModel::setHardwareReader(std::weak_ptr<ZRMXTervaneMicHardwareSettingsReader> reader)
{
    mHardwareReader = std::move(reader);
}

void MicSettingsViewModel::setFirmwareUpdateButtonHidden(bool hidden)
{
    mFirmwareButtonHidden = hidden;
}

bool MicSettingsViewModel::isFirmwareUpdateOffered() const
{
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
    std::shared_ptr<ZRMXMicrophoneInterface> microphone;
    if (!ZRMXManager::GetZRMXManager()
             ->GetMicrophoneInterface(ZRMX_Settings::ZRMXInputSelector(), &microphone)
             .Succeeded())
        return nullptr;
    return microphone;
}

void MicSettingsViewModel::selectDialFunction(int64_t function)
{
    const std::shared_ptr<ZRMXMicrophoneInterface> microphone = mainMicrophone();
    if (microphone && microphone->GetMicrophoneType() == ZRMXMicrophoneTypeModel2)
        microphone->SetMicrophoneVolumeSelect(function);
}

void MicSettingsViewModel::reloadMicrophone()
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    if (!model || !ZRMXManager::GetZRMXManager()->IsMicrophoneConnected())
        return;
    model->applySettingsToMicrophone();
    emit nameChanged(customName());
}

int MicSettingsViewModel::gain() const
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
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
    emit microphoneSettingsChanged();
}

void MicSettingsViewModel::setOutputVolume(int percent)
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    if (!model)
        return;
    model->setOutputVolume(ZRMXAppHelpers::percentToRatio(percent, false));
    emit microphoneSettingsChanged();
}

void MicSettingsViewModel::setLowcutOn(bool on)
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    if (!model)
        return;
    model->setLowCutOn(on);
    emit microphoneSettingsChanged();
}

void MicSettingsViewModel::setClipguardOn(bool on)
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    if (!model)
        return;
    model->setClipGuardOn(on);
    emit microphoneSettingsChanged();
}

void MicSettingsViewModel::setMicPcRatio(int percent, bool apply)
{
    if (apply)
    {
        const std::shared_ptr<MicSettingsModel> model = mModel.lock();
        if (!model)
            return;
        model->setDirectMonitorVolume(ZRMXAppHelpers::percentToRatio(percent, false));
    }
    selectDialFunction(3);
    emit microphoneSettingsChanged();
}

void MicSettingsViewModel::setDirectionalPattern(int percent)
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    if (!model)
        return;
    model->setPolarization(ZRMXAppHelpers::percentToRatio(percent, false));
}

void MicSettingsViewModel::setName(const QString& name)
{
    const std::shared_ptr<MicSettingsModel> model = mModel.lock();
    if (!model || name == customName())
        return;
    if (name.isEmpty())
    {
        const QString fallback = defaultName();
        model->setCustomName(fallback.toStdString());
        emit nameChanged(fallback);
        return;
    }
    model->setCustomName(name.toStdString());
    emit nameChanged(name);
}

void MicSettingsViewModel::onGainChanged(int percent)
{
    if (const std::shared_ptr<MicSettingsModel> model = mModel.lock())
    {
        model->setGain(ZRMXAppHelpers::percentToRatio(percent, false));
        emit microphoneSettingsChanged();
    }
    selectDialFunction(1);
}

void MicSettingsViewModel::onVolumeChanged(int percent)
{
    if (const std::shared_ptr<MicSettingsModel> model = mModel.lock())
    {
        model->setOutputVolume(ZRMXAppHelpers::percentToRatio(percent, false));
        emit microphoneSettingsChanged();
    }
    selectDialFunction(2);
}

void MicSettingsViewModel::onRatioMicPcChanged(int newValue, int oldValue)
{
    // The receiver writes the balance or puts the slider back before the
    // change is announced, so that controllers read the value that holds.
    selectDialFunction(3);
    emit ratioMicPcChangedByUI(newValue, oldValue);
    emit microphoneSettingsChanged();
}

void MicSettingsViewModel::onSampleRateChanged(int rate)
{
    const bool succeeded =
        rate > 0 && ZRMXManager::GetZRMXManager()->SetSampleRate(static_cast<unsigned>(rate)).Succeeded();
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
    updater->SetInputSelector(selector);

    QString path;
    if (isCtrlHeld())
    {
        path = selectFirmwareFile(mParentWidget);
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
    if (microphone && microphone->GetHardwareId() != hardwareId)
        return;
    if (const std::shared_ptr<MicSettingsModel> model = mModel.lock())
        model->updateFromHardwareSettings(values);
}
