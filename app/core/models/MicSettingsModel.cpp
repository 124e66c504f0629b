/*
 * Keeps the microphone settings record read from the engine's manager and pushes it to the main
 * microphone: getters read the local copy, setters update the copy and then set one property on
 * the microphone through withMainMicrophone. The constructor loads and then applies the whole
 * record, so the microphone present at construction gets the stored values; reload only rereads
 * the copy and writes nothing to the hardware.
 */
#include "MicSettingsModel.h"

#include "ZRAVObject.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXConstants.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXFirmwareVersion.h"
#include "ZRMXLevelmeterStereoModels.h"
#include "ZRMXManager.h"
#include "ZRMXMicrophoneInterface.h"

namespace
{

// Asks with a default-constructed input selector; a failed lookup gives null, which callers take
// as no microphone.
std::shared_ptr<ZRMXMicrophoneInterface> MainMicrophoneInterface()
{
    std::shared_ptr<ZRMXMicrophoneInterface> microphone;
    if (ZRMXManager::GetZRMXManager()
            ->GetMicrophoneInterface(ZRMX_Settings::ZRMXInputSelector(), &microphone)
            .Failed())
        return nullptr;
    return microphone;
}

void WriteDouble(const std::string& key, double value)
{
    ZRMXEngineHelpers::withMainMicrophone(
        [&](const std::shared_ptr<ZRAVObject>& microphone) { microphone->SetDoubleProperty(key, value, false); });
}

void WriteBool(const std::string& key, bool value)
{
    ZRMXEngineHelpers::withMainMicrophone(
        [&](const std::shared_ptr<ZRAVObject>& microphone) { microphone->SetBoolProperty(key, value, false); });
}

} // namespace

MicSettingsModel::MicSettingsModel() : mLevelmeterModel(std::make_shared<ZRMXLevelmeterStereoMicModel>())
{
    // mLoaded only records whether the engine gave the record; the next line applies it to the
    // microphone even when the read failed.
    mLoaded = ZRMXManager::GetZRMXManager()->GetMicrophoneSettings(mSettings).Succeeded();
    applySettingsToMicrophone();
}

void MicSettingsModel::reload()
{
    // Unlike the constructor, rereading does not write the values back to the microphone.
    mLoaded = ZRMXManager::GetZRMXManager()->GetMicrophoneSettings(mSettings).Succeeded();
}

double MicSettingsModel::gain() const
{
    return mSettings.GetGain();
}

double MicSettingsModel::outputVolume() const
{
    return mSettings.GetOutputVolume();
}

double MicSettingsModel::directMonitorVolume() const
{
    return mSettings.GetDirectMonitorVolume();
}

double MicSettingsModel::polarization() const
{
    return mSettings.GetPolarization();
}

bool MicSettingsModel::isLowCutOn() const
{
    return mSettings.GetLowCut();
}

bool MicSettingsModel::isClipGuardOn() const
{
    return mSettings.GetClipGuard();
}

bool MicSettingsModel::isMuted() const
{
    return mSettings.GetMute();
}

void MicSettingsModel::setGain(double gain)
{
    mSettings.SetGain(gain);
    // The copy changes first and regardless of the write, so the getter reports the new value even
    // when no microphone takes it.
    WriteDouble(kZRMXKeyMicrophoneGain, gain);
}

void MicSettingsModel::setOutputVolume(double volume)
{
    mSettings.SetOutputVolume(volume);
    WriteDouble(kZRMXKeyMicrophoneOutputVolume, volume);
}

void MicSettingsModel::setDirectMonitorVolume(double volume)
{
    mSettings.SetDirectMonitorVolume(volume);
    WriteDouble(kZRMXKeyMicrophoneDirectMonitorVolume, volume);
}

void MicSettingsModel::setPolarization(double polarization)
{
    mSettings.SetPolarization(polarization);
    WriteDouble(kZRMXKeyMicrophonePolarization, polarization);
}

void MicSettingsModel::setLowCutOn(bool on)
{
    mSettings.SetLowCut(on);
    WriteBool(kZRMXKeyMicrophoneLowCut, on);
}

void MicSettingsModel::setClipGuardOn(bool on)
{
    mSettings.SetClipGuard(on);
    WriteBool(kZRMXKeyMicrophoneClipGuard, on);
}

std::string MicSettingsModel::customName() const
{
    const std::string name = mSettings.GetCustomName();
    // An empty stored name falls back to the default, so setCustomName("") makes customName return
    // the default name again.
    return name.empty() ? defaultName() : name;
}

void MicSettingsModel::setCustomName(const std::string& name)
{
    // Only the copy changes: no microphone property is written for the name.
    mSettings.SetCustomName(name);
}

std::string MicSettingsModel::defaultName() const
{
    return ZRMXEngineHelpers::mainMicrophoneStringValue(kZRMXKeyMicrophoneDefaultName);
}

std::string MicSettingsModel::firmwareVersionText() const
{
    const std::shared_ptr<ZRMXMicrophoneInterface> microphone = MainMicrophoneInterface();
    // Without a microphone the text is empty, not the text of an unknown version.
    return microphone ? microphone->GetFirmwareVersion().ToString() : std::string();
}

void MicSettingsModel::applySettingsToMicrophone()
{
    const std::shared_ptr<ZRMXMicrophoneInterface> microphone = MainMicrophoneInterface();
    if (!microphone)
        return;
    const ZRMXMicrophoneType type = microphone->GetMicrophoneType();
    // Another model of microphone does not inherit the old one's name.
    if (type != mSettings.GetType())
        mSettings.SetCustomName(defaultName());
    // Must follow the type comparison above; set earlier, the comparison would always match and
    // the name would never be reset.
    mSettings.SetType(type);
    // Writes the six written-through values in turn; mute is not written, so the microphone keeps
    // its own mute state.
    WriteDouble(kZRMXKeyMicrophoneGain, mSettings.GetGain());
    WriteDouble(kZRMXKeyMicrophoneOutputVolume, mSettings.GetOutputVolume());
    WriteDouble(kZRMXKeyMicrophoneDirectMonitorVolume, mSettings.GetDirectMonitorVolume());
    WriteDouble(kZRMXKeyMicrophonePolarization, mSettings.GetPolarization());
    WriteBool(kZRMXKeyMicrophoneLowCut, mSettings.GetLowCut());
    WriteBool(kZRMXKeyMicrophoneClipGuard, mSettings.GetClipGuard());
}

void MicSettingsModel::updateFromHardwareSettings(const ZRMXMicHardwareSettings& values)
{
    // Polarization and the name are not taken here and keep what the copy held.
    mSettings.SetGain(ZRMXAppHelpers::clampRatio(values.gain, false));
    mSettings.SetOutputVolume(ZRMXAppHelpers::clampRatio(values.outputVolume, false));
    mSettings.SetDirectMonitorVolume(ZRMXAppHelpers::clampRatio(values.directMonitorVolume, false));
    // Mute comes only from the hardware here, since no setter of this model changes it.
    mSettings.SetMute(values.mute);
    mSettings.SetClipGuard(values.clipGuard);
    mSettings.SetLowCut(values.lowCut);
}
