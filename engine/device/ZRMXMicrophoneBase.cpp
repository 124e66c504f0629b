/*
 * Implements the microphone control object: it registers the microphone keys on top of the input
 * table and forwards every hardware getter and setter to the helper that the engine factory
 * returns. Getters hold the helper's block lock across a block read and the field read. Setters
 * hold it across the field change and the block write, so the device block stays the one store of
 * values. Names and the firmware version come from the input selector. The initialised flag, type
 * and hardware id are kept locally under atomics or a mutex.
 */
#include "ZRMXMicrophoneBase.h"

#include <mutex>

#include "KVCMap.h"
#include "KVCProperty.h"
#include "ZRMXConstants.h"
#include "ZRMXFactory.h"
#include "ZRMXMicrophoneHelper.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXMicrophoneBase");

namespace
{

// Holds the helper's block lock, when the helper has one, for one
// read-and-get or set-and-write.
class HelperHold
{
public:
    // The dynamic_cast gives null for a helper that does not also derive from
    // ZRMXMicrophoneHelperLock; such a helper is then used with no lock held.
    explicit HelperHold(ZRMXMicrophoneInterface* helper)
        : m_lock(dynamic_cast<ZRMXMicrophoneHelperLock*>(helper))
    {
        if (m_lock != nullptr)
            m_lock->Lock().lock();
    }
    // Unlocks only what the constructor locked; copying is deleted so that the unlock happens
    // exactly once.
    ~HelperHold()
    {
        if (m_lock != nullptr)
            m_lock->Lock().unlock();
    }
    HelperHold(const HelperHold&) = delete;
    HelperHold& operator=(const HelperHold&) = delete;

private:
    ZRMXMicrophoneHelperLock* m_lock;
};

} // namespace

ZRMXMicrophoneBase::ZRMXMicrophoneBase(const std::string& name, ZRMXMicrophoneType type)
    : ZRMXInputBase(name, GetMyObjectProperties()), m_type(type)
{
}

ZRMXMicrophoneBase::~ZRMXMicrophoneBase()
{
    m_initialized.store(false);
}

// Built once, on first call, from the input base's table plus thirteen microphone keys; every
// object shares the same map pointer.
KVCMap* ZRMXMicrophoneBase::GetMyObjectProperties()
{
    using Self = ZRMXMicrophoneBase;
    static KVCMap* table = KVCMap::Derive(
        ZRMXInputBase::GetMyObjectProperties(),
        [](KVCMap& map)
        {
            map.Add(new KVCDoubleProperty<Self>(kZRMXKeyMicrophoneGain, KVCAccessReadWrite, &Self::SetMicrophoneGain,
                                                &Self::GetMicrophoneGain));
            map.Add(new KVCBoolProperty<Self>(kZRMXKeyMicrophoneMute, KVCAccessReadWrite, &Self::SetMicrophoneMute,
                                              &Self::GetMicrophoneMute));
            map.Add(new KVCDoubleProperty<Self>(kZRMXKeyMicrophoneOutputVolume, KVCAccessReadWrite,
                                                &Self::SetMicrophoneOutputVolume, &Self::GetMicrophoneOutputVolume));
            map.Add(new KVCBoolProperty<Self>(kZRMXKeyMicrophoneOutputMute, KVCAccessReadWrite,
                                              &Self::SetMicrophoneOutputMute, &Self::GetMicrophoneOutputMute));
            map.Add(new KVCDoubleProperty<Self>(kZRMXKeyMicrophoneDirectMonitorVolume, KVCAccessReadWrite,
                                                &Self::SetMicrophoneDirectMonitorVolume,
                                                &Self::GetMicrophoneDirectMonitorVolume));
            map.Add(new KVCBoolProperty<Self>(kZRMXKeyMicrophoneClipGuard, KVCAccessReadWrite,
                                              &Self::SetMicrophoneClipGuard, &Self::GetMicrophoneClipGuard));
            map.Add(new KVCBoolProperty<Self>(kZRMXKeyMicrophoneLowCut, KVCAccessReadWrite, &Self::SetMicrophoneLowCut,
                                              &Self::GetMicrophoneLowCut));
            map.Add(new KVCDoubleProperty<Self>(kZRMXKeyMicrophonePolarization, KVCAccessReadWrite,
                                                &Self::SetMicrophonePolarization, &Self::GetMicrophonePolarization));
            map.Add(new KVCIntProperty<Self>(kZRMXKeyMicrophoneVolumeSelect, KVCAccessReadWrite,
                                             &Self::SetMicrophoneVolumeSelect, &Self::GetMicrophoneVolumeSelect));
            // The two meter keys and the default name are read-only with no setter. The
            // all-LED-off field has no key at all and is reachable only through the interface.
            map.Add(new KVCDoubleProperty<Self>(kZRMXKeyMicrophoneVULevelChannel1, KVCAccessReadOnly, nullptr,
                                                &Self::GetMicrophoneVULevelChannel1));
            map.Add(new KVCDoubleProperty<Self>(kZRMXKeyMicrophoneVULevelChannel2, KVCAccessReadOnly, nullptr,
                                                &Self::GetMicrophoneVULevelChannel2));
            map.Add(new KVCStringProperty<Self>(kZRMXKeyMicrophoneDefaultName, KVCAccessReadOnly, nullptr,
                                                &Self::GetMicrophoneDefaultName));
            map.Add(new KVCStringProperty<Self>(kZRMXKeyMicrophoneCustomName, KVCAccessReadWrite,
                                                &Self::SetMicrophoneCustomName, &Self::GetMicrophoneCustomName));
        });
    return table;
}

std::weak_ptr<ZRMXMicrophoneInterface> ZRMXMicrophoneBase::GetMicrophoneHelper()
{
    // The id goes along as it is stored, not copied: the getters run on
    // every poll of the program.
    CZonThreadMutexLock hold(m_hardwareIdLock);
    // The hardware id lock is held during the factory call, so SetHardwareId waits until the
    // lookup returns.
    return ZRMXFactory::GetMicrophoneHelper(m_hardwareId);
}

template <class V, class Get>
V ZRMXMicrophoneBase::ReadField(V none, Get get)
{
    // Locking the weak pointer keeps the helper alive for the whole call, even if the current
    // helper is dropped meanwhile.
    std::shared_ptr<ZRMXMicrophoneInterface> helper = GetMicrophoneHelper().lock();
    if (!helper)
        return none;
    HelperHold hold(helper.get());
    // The read's result is not checked: when the read fails, get answers from whatever block the
    // helper already holds.
    helper->ReadMicrophoneConfiguration();
    return get(*helper);
}

template <class Set>
void ZRMXMicrophoneBase::WriteField(Set set)
{
    std::shared_ptr<ZRMXMicrophoneInterface> helper = GetMicrophoneHelper().lock();
    if (!helper)
        return;
    // Set and write run under one hold, so no other read or write of the block falls between them;
    // the write's result is dropped.
    HelperHold hold(helper.get());
    set(*helper);
    helper->WriteMicrophoneConfiguration();
}

ZRAVResult ZRMXMicrophoneBase::UpdateConfigurationBySettings(const ZRMX_Settings::ZRMXMicrophoneSettings& settings,
                                                              bool applyGainAndVolume)
{
    std::shared_ptr<ZRMXMicrophoneInterface> helper = GetMicrophoneHelper().lock();
    if (!helper)
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    HelperHold hold(helper.get());
    // Reading first keeps the fields this method does not set at their device values in the
    // written block: mute, output mute, volume select, and gain and volume when they are skipped.
    helper->ReadMicrophoneConfiguration();
    if (applyGainAndVolume && settings.GetType() != ZRMXMicrophoneTypeNone)
    {
        helper->SetMicrophoneGain(settings.GetGain());
        helper->SetMicrophoneOutputVolume(settings.GetOutputVolume());
    }
    helper->SetMicrophoneDirectMonitorVolume(settings.GetDirectMonitorVolume());
    helper->SetMicrophoneClipGuard(settings.GetClipGuard());
    helper->SetMicrophoneLowCut(settings.GetLowCut());
    helper->SetMicrophonePolarization(settings.GetPolarization());
    // The lights are always switched on here, whatever the settings hold.
    helper->SetMicrophoneAllLEDOff(false);
    return helper->WriteMicrophoneConfiguration();
}

double ZRMXMicrophoneBase::GetMicrophoneVULevelChannel1()
{
    // A fixed midpoint; ZRMXMicrophone overrides both channels with metered levels.
    return 0.5;
}

double ZRMXMicrophoneBase::GetMicrophoneVULevelChannel2()
{
    return 0.5;
}

std::string ZRMXMicrophoneBase::GetMicrophoneDefaultName()
{
    return CopyInputSelector().GetName();
}

std::string ZRMXMicrophoneBase::GetMicrophoneCustomName()
{
    return CopyInputSelector().GetCustomName();
}

void ZRMXMicrophoneBase::SetMicrophoneCustomName(const std::string& name)
{
    ChangeInputSelector([&name](ZRMX_Settings::ZRMXInputSelector& selector) { selector.SetCustomName(name); });
}

// Only sets the flag. ZRMXMicrophone::Init opens its metering client before calling this, and
// calls Deinit instead when that fails.
ZRAVResult ZRMXMicrophoneBase::Init()
{
    m_initialized.store(true);
    return ZRAVResult(ZRAVResult::Ok);
}

void ZRMXMicrophoneBase::Deinit()
{
    m_initialized.store(false);
}

ZRMXMicrophoneType ZRMXMicrophoneBase::GetMicrophoneType()
{
    // The type is atomic so that it can be changed on the manager's thread while properties are
    // read on others.
    return m_type.load();
}

void ZRMXMicrophoneBase::SetMicrophoneType(ZRMXMicrophoneType type)
{
    m_type.store(type);
}

// True exactly when the factory's weak pointer still locks to a helper; no transfer is made.
bool ZRMXMicrophoneBase::IsMicrophoneConnected()
{
    return static_cast<bool>(GetMicrophoneHelper().lock());
}

// Forwards without taking the helper's block lock, unlike the field getters and setters.
ZRAVResult ZRMXMicrophoneBase::ReadMicrophoneConfiguration()
{
    std::shared_ptr<ZRMXMicrophoneInterface> helper = GetMicrophoneHelper().lock();
    if (!helper)
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    return helper->ReadMicrophoneConfiguration();
}

ZRAVResult ZRMXMicrophoneBase::WriteMicrophoneConfiguration()
{
    std::shared_ptr<ZRMXMicrophoneInterface> helper = GetMicrophoneHelper().lock();
    if (!helper)
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    return helper->WriteMicrophoneConfiguration();
}

double ZRMXMicrophoneBase::GetMicrophoneGain()
{
    // Without a helper each getter returns a fixed default: 0.0 for levels, false for switches, 0
    // for volume select.
    return ReadField(0.0, [](ZRMXMicrophoneInterface& h) { return h.GetMicrophoneGain(); });
}

void ZRMXMicrophoneBase::SetMicrophoneGain(double ratio)
{
    WriteField([ratio](ZRMXMicrophoneInterface& h) { h.SetMicrophoneGain(ratio); });
}

bool ZRMXMicrophoneBase::GetMicrophoneMute()
{
    return ReadField(false, [](ZRMXMicrophoneInterface& h) { return h.GetMicrophoneMute(); });
}

void ZRMXMicrophoneBase::SetMicrophoneMute(bool on)
{
    WriteField([on](ZRMXMicrophoneInterface& h) { h.SetMicrophoneMute(on); });
}

double ZRMXMicrophoneBase::GetMicrophoneOutputVolume()
{
    return ReadField(0.0, [](ZRMXMicrophoneInterface& h) { return h.GetMicrophoneOutputVolume(); });
}

void ZRMXMicrophoneBase::SetMicrophoneOutputVolume(double ratio)
{
    WriteField([ratio](ZRMXMicrophoneInterface& h) { h.SetMicrophoneOutputVolume(ratio); });
}

bool ZRMXMicrophoneBase::GetMicrophoneOutputMute()
{
    return ReadField(false, [](ZRMXMicrophoneInterface& h) { return h.GetMicrophoneOutputMute(); });
}

void ZRMXMicrophoneBase::SetMicrophoneOutputMute(bool on)
{
    // Forwarded like every other setter: the property is read-write and the
    // block has the field.
    WriteField([on](ZRMXMicrophoneInterface& h) { h.SetMicrophoneOutputMute(on); });
}

double ZRMXMicrophoneBase::GetMicrophoneDirectMonitorVolume()
{
    return ReadField(0.0, [](ZRMXMicrophoneInterface& h) { return h.GetMicrophoneDirectMonitorVolume(); });
}

void ZRMXMicrophoneBase::SetMicrophoneDirectMonitorVolume(double ratio)
{
    WriteField([ratio](ZRMXMicrophoneInterface& h) { h.SetMicrophoneDirectMonitorVolume(ratio); });
}

bool ZRMXMicrophoneBase::GetMicrophoneClipGuard()
{
    return ReadField(false, [](ZRMXMicrophoneInterface& h) { return h.GetMicrophoneClipGuard(); });
}

void ZRMXMicrophoneBase::SetMicrophoneClipGuard(bool on)
{
    WriteField([on](ZRMXMicrophoneInterface& h) { h.SetMicrophoneClipGuard(on); });
}

bool ZRMXMicrophoneBase::GetMicrophoneLowCut()
{
    return ReadField(false, [](ZRMXMicrophoneInterface& h) { return h.GetMicrophoneLowCut(); });
}

void ZRMXMicrophoneBase::SetMicrophoneLowCut(bool on)
{
    WriteField([on](ZRMXMicrophoneInterface& h) { h.SetMicrophoneLowCut(on); });
}

double ZRMXMicrophoneBase::GetMicrophonePolarization()
{
    return ReadField(0.0, [](ZRMXMicrophoneInterface& h) { return h.GetMicrophonePolarization(); });
}

void ZRMXMicrophoneBase::SetMicrophonePolarization(double ratio)
{
    WriteField([ratio](ZRMXMicrophoneInterface& h) { h.SetMicrophonePolarization(ratio); });
}

bool ZRMXMicrophoneBase::GetMicrophoneAllLEDOff()
{
    return ReadField(false, [](ZRMXMicrophoneInterface& h) { return h.GetMicrophoneAllLEDOff(); });
}

void ZRMXMicrophoneBase::SetMicrophoneAllLEDOff(bool on)
{
    WriteField([on](ZRMXMicrophoneInterface& h) { h.SetMicrophoneAllLEDOff(on); });
}

int64_t ZRMXMicrophoneBase::GetMicrophoneVolumeSelect()
{
    // int64_t{0} fixes V as int64_t, so the fallback and the helper's value share one return type.
    return ReadField(int64_t{0}, [](ZRMXMicrophoneInterface& h) { return h.GetMicrophoneVolumeSelect(); });
}

void ZRMXMicrophoneBase::SetMicrophoneVolumeSelect(int64_t value)
{
    WriteField([value](ZRMXMicrophoneInterface& h) { h.SetMicrophoneVolumeSelect(value); });
}

std::string ZRMXMicrophoneBase::GetHardwareId() const
{
    CZonThreadMutexLock hold(m_hardwareIdLock);
    // Returns a copy taken under the lock, so it stays valid while another thread sets a new id.
    return m_hardwareId;
}

void ZRMXMicrophoneBase::SetHardwareId(const std::string& id)
{
    CZonThreadMutexLock hold(m_hardwareIdLock);
    m_hardwareId = id;
}

ZRMXMicrophoneHardwareValues ZRMXMicrophoneBase::GetMicrophoneHardwareValues()
{
    std::shared_ptr<ZRMXMicrophoneInterface> helper = GetMicrophoneHelper().lock();
    if (!helper)
        return ZRMXMicrophoneHardwareValues();
    HelperHold hold(helper.get());
    // All values are gathered after one block read under one hold, so they come from the same
    // read.
    helper->ReadMicrophoneConfiguration();
    // The helper's getters answer from the block just read.
    return helper->GetMicrophoneHardwareValues();
}

void ZRMXMicrophoneBase::CopyHardwareId(std::string& id) const
{
    CZonThreadMutexLock hold(m_hardwareIdLock);
    // Assigns into the caller's string under the lock, which lets a caller reuse its buffer across
    // polls.
    id.assign(m_hardwareId);
}

std::string ZRMXMicrophoneBase::GetSerialNumber() const
{
    return std::string();
}

ZRMXFirmwareVersion ZRMXMicrophoneBase::GetFirmwareVersion() const
{
    // Built from the number the input selector holds, with no device transfer.
    return ZRMXFirmwareVersion(CopyInputSelector().GetFWVersion());
}
