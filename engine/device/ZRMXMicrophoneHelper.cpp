/*
 * Implements the helpers for the two microphone families and the process-wide current helper. A
 * read copies the device's settings block into the cache through a USB audio control get, and a
 * write sends the cache through a set. GetMicrophoneHelperForDevice creates, keeps or drops the
 * single shared helper from the USB helper's connection state and product id.
 */
#include "ZRMXMicrophoneHelper.h"

#include "ZRMXUSBAudioHelper.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXMicrophoneHelper");

namespace
{

// Every settings transfer addresses this unit, with control selector 0 and a 500 ms timeout.
constexpr uint8_t kSettingsUnit = 0x33;
constexpr uint32_t kTransferTimeoutMs = 500;

// Function-local statics: one current helper for the process, and the mutex that guards replacing
// it.
std::mutex& CurrentHelperMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ZRMXMicrophoneInterface>& CurrentHelper()
{
    static std::shared_ptr<ZRMXMicrophoneInterface> helper;
    return helper;
}

} // namespace

template <typename T>
ZRMXMicrophoneHelper<T>::~ZRMXMicrophoneHelper()
{
    // The device stays open while a helper lives; destroying the helper closes it.
    ZRMXUSBAudioHelper::GetInstance().CloseDevice();
}

template <typename T>
bool ZRMXMicrophoneHelper<T>::IsMicrophoneConnected()
{
    return ZRMXUSBAudioHelper::GetInstance().IsMicrophoneConnected(false);
}

template <typename T>
int ZRMXMicrophoneHelper<T>::ReadDeviceMemory(void* buffer, uint32_t length, uint8_t channel, bool isAudioClass2)
{
    ZRMXUSBAudioHelper& usb = ZRMXUSBAudioHelper::GetInstance();
    // Returns -1 without a transfer when no microphone is reported or the driver lacks the get
    // entry. Otherwise it returns the byte count moved, or -1 on a nonzero status.
    if (!IsMicrophoneConnected() || usb.Api().TUSBAUDIO_AudioControlRequestGet == nullptr)
        return -1;
    uint32_t moved = 0;
    const TSTATUS status = usb.Api().TUSBAUDIO_AudioControlRequestGet(
        usb.GetDeviceHandle(), kSettingsUnit, isAudioClass2 ? 0x03 : 0x85, 0, channel, buffer, length, &moved,
        kTransferTimeoutMs);
    return status == 0 ? static_cast<int>(moved) : -1;
}

template <typename T>
int ZRMXMicrophoneHelper<T>::WriteDeviceMemory(const void* buffer, uint32_t length, uint8_t channel,
                                               bool isAudioClass2)
{
    ZRMXUSBAudioHelper& usb = ZRMXUSBAudioHelper::GetInstance();
    if (!IsMicrophoneConnected() || usb.Api().TUSBAUDIO_AudioControlRequestSet == nullptr)
        return -1;
    uint32_t moved = 0;
    const TSTATUS status = usb.Api().TUSBAUDIO_AudioControlRequestSet(
        usb.GetDeviceHandle(), kSettingsUnit, isAudioClass2 ? 0x03 : 0x05, 0, channel, buffer, length, &moved,
        kTransferTimeoutMs);
    return status == 0 ? static_cast<int>(moved) : -1;
}

template <typename T>
ZRAVResult ZRMXMicrophoneHelper<T>::ReadMicrophoneConfiguration()
{
    Guard g(mMutex);
    ZRAVResult result(ZRAVResult::ErrNotInitialized);
    if (!IsMicrophoneConnected())
        return result;
    ZRAVResult step(ZRAVResult::ErrNotInitialized);
    if (IsMicrophoneConnected())
    {
        // Read into a scratch copy so that a failed transfer leaves the cache alone.
        ZRMXMicrophoneSettingsBlock scratch = this->mBlock;
        // Any non-negative count, including one shorter than BlockSize, counts as success and
        // replaces the cache.
        const int moved = ReadDeviceMemory(scratch.bytes, this->BlockSize(), 0, this->isAudioClass2);
        step = moved >= 0 ? ZRAVResult::Ok : ZRAVResult::ErrNoData;
        if (moved >= 0)
            this->mBlock = scratch;
        // The log's text is made only for a failure: the program reads the
        // block on every poll.
        if (step.Failed())
            step.LogError("ReadMicrophoneConfiguration");
    }
    result = step;
    if (result.Failed())
        result.LogError("ReadMicrophoneConfiguration");
    return result;
}

template <typename T>
ZRAVResult ZRMXMicrophoneHelper<T>::WriteMicrophoneConfiguration()
{
    Guard g(mMutex);
    ZRAVResult result(ZRAVResult::ErrNotInitialized);
    if (!IsMicrophoneConnected())
        return result;
    ZRAVResult step(ZRAVResult::ErrNotInitialized);
    if (IsMicrophoneConnected())
    {
        // Sends the cached block as it stands, with whatever fields the setters changed since the
        // last read.
        const int moved = WriteDeviceMemory(this->mBlock.bytes, this->BlockSize(), 0, this->isAudioClass2);
        step = moved >= 0 ? ZRAVResult::Ok : ZRAVResult::ErrNoData;
        step.LogError("SetMicrophoneSettings");
    }
    result = step;
    result.LogError("SetMicrophoneSettings");
    return result;
}

template <typename T>
std::vector<ZRMX_Settings::ZRMXInputSelector> ZRMXMicrophoneHelper<T>::EnumerateMicrophones()
{
    std::vector<ZRMX_Settings::ZRMXInputSelector> microphones;
    ZRMXUSBAudioHelper& usb = ZRMXUSBAudioHelper::GetInstance();
    // Returns at most one selector, and none when the USB helper reports no microphone for the
    // false argument.
    if (!usb.IsMicrophoneConnected(false))
        return microphones;
    const ZRMXUSBAudioDeviceInfo info = usb.GetDeviceInfo();
    ZRMX_Settings::ZRMXInputSelector selector;
    selector.SetType(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone);
    selector.SetName(usb.GetProductName());
    selector.SetProductId(info.productId);
    // The hardware id is the channel id of the named input channel; the firmware version is the
    // device revision.
    selector.SetHardwareId(usb.GetChannelInfo("Mixora Mic In").channelId);
    selector.SetMixerNodeID(0);
    selector.SetFWVersion(info.revision);
    ZON_INF("ZRMXMicrophoneHelper::EnumerateMicrophones", "Found Microphone %s", selector.GetName().c_str());
    microphones.push_back(std::move(selector));
    return microphones;
}

// Explicit instantiations, so that other files can use both helper types whose members are defined
// here.
template class ZRMXMicrophoneHelper<ZRMXMicrophoneTessel>;
template class ZRMXMicrophoneHelper<ZRMXMicrophoneTesselPro>;

int32_t ZRMXMicrophoneTypeForProductId(uint16_t productId)
{
    switch (productId)
    {
    // Maps the six known product ids to types 1 to 6 and anything else to 0, which yields no
    // helper below.
    case 110: return 1;
    case 111: return 4;
    case 112: return 2;
    case 113: return 5;
    case 114: return 3;
    case 115: return 6;
    default: return 0;
    }
}

std::weak_ptr<ZRMXMicrophoneInterface> GetMicrophoneHelperForDevice()
{
    ZRMXUSBAudioHelper& usb = ZRMXUSBAudioHelper::GetInstance();
    std::shared_ptr<ZRMXMicrophoneInterface> released;
    // released is declared before the lock, so a dropped helper is destroyed, and the device
    // closed, only after the mutex is unlocked.
    std::lock_guard<std::mutex> lock(CurrentHelperMutex());
    std::shared_ptr<ZRMXMicrophoneInterface>& current = CurrentHelper();
    // During a download the USB audio helper reports no microphone at all;
    // the helper (and with it the open device) stays.
    if (usb.IsUpgradeRunning())
        return current;
    // The helper is dropped only when the USB helper reports no microphone for either argument.
    if (!usb.IsMicrophoneConnected(false) && !usb.IsMicrophoneConnected(true))
    {
        released.swap(current);
    }
    else if (!current)
    {
        const ZRMXUSBAudioDeviceInfo info = usb.GetDeviceInfo();
        const int32_t type = info.valid ? ZRMXMicrophoneTypeForProductId(info.productId) : 0;
        // Example: product id 114 gives type 3 and a TesselPro helper with first argument true;
        // 110 gives a Tessel helper with false. An existing helper is kept without rechecking the
        // product.
        if (type == 3 || type == 6)
            current = std::make_shared<ZRMXMicrophoneHelper<ZRMXMicrophoneTesselPro>>(true, type);
        else if (type != 0)
            current = std::make_shared<ZRMXMicrophoneHelper<ZRMXMicrophoneTessel>>(false, type);
    }
    return current;
}
