#include "ZRMXUSBAudioHelper.h"

#include "MixoraUsbIds.h"
#include "ZonLog.h"
#include "ZonString.h"

#include <cctype>
#include <cstdio>
#include <cstring>

ZON_LOG_CHANNEL("ZRMXMicrophoneHelper");

namespace
{

struct ChannelRow
{
    const char* name;
    int mixerNodeId;
    const char* channelId;
};

const ChannelRow kChannelRows[] = {
    {"Mixora System", 0, "pcm_out_01_v_00_sd2"},     {"Mixora Music", 1, "pcm_out_01_v_02_sd3"},
    {"Mixora Browser", 2, "pcm_out_01_v_04_sd4"},    {"Mixora Voice Chat", 3, "pcm_out_01_v_06_sd5"},
    {"Mixora SFX", 4, "pcm_out_01_v_08_sd6"},        {"Mixora Game", 5, "pcm_out_01_v_10_sd7"},
    {"Mixora Aux 1", 6, "pcm_out_01_v_12_sd8"},      {"Mixora Aux 2", 7, "pcm_out_01_v_14_sd9"},
    {"Mixora Mic In", 8, "pcm_in_01_c_00_sd1"},      {"Mixora Headphone", -1, "pcm_out_01_c_00_sd1"},
    {"Mixora Monitor", -1, "pcm_in_01_v_02_sd3"},    {"Mixora Stream", -1, "pcm_in_01_v_00_sd2"},
};

bool IsFirmwareUpdateProductId(uint16_t productId)
{
    return productId == 111 || productId == 113 || productId == 115;
}

} // namespace

ZRMXUSBAudioHelper& ZRMXUSBAudioHelper::GetInstance()
{
    // Created once, thread-safely, and never destroyed.
    static ZRMXUSBAudioHelper* instance = [] {
        auto* created = new ZRMXUSBAudioHelper();
        created->UpdateDevices(false);
        return created;
    }();
    return *instance;
}

ZRMXUSBAudioHelper::ZRMXUSBAudioHelper()
{
    const uint32_t status = mApi.LoadByClsid(kTUsbAudioDriverClassId, true);
    if (status != 0)
    {
        const std::string classId = ZonString_Utf16ToUtf8(kTUsbAudioDriverClassId);
        ZON_ERR("ZRMXUSBAudioHelper::ZRMXUSBAudioHelper", "Couldn't load TUSBAudio API with key (%s), WNERR<%x>",
                classId.c_str(), status);
        return;
    }
    for (const ChannelRow& row : kChannelRows)
        mChannels[row.name] = ZRMXVirtualChannelInfo{row.mixerNodeId, row.channelId};
}

ZRMXUSBAudioHelper::~ZRMXUSBAudioHelper() = default;

ZRAVResult ZRMXUSBAudioHelper::UpdateDevices(bool listsOnly)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (!listsOnly)
    {
        if (mUpgradeRunning)
        {
            ZON_WRN("ZRMXUSBAudioHelper::UpdateDevices",
                    "UpdateDevices is delayed because a firmware download is currently running");
            mUpdatePending = true;
            return ZRAVResult(ZRAVResult::ErrInvalidState);
        }
        CloseDeviceLocked();
        const TSTATUS status =
            mApi.TUSBAUDIO_EnumerateDevices != nullptr ? mApi.TUSBAUDIO_EnumerateDevices() : kTUsbAudioStatusNotBound;
        if (status != 0)
        {
            ZON_ERR("ZRMXUSBAudioHelper::UpdateDevices", "TUSBAUDIO_EnumerateDevices failed with 0x%08X", status);
            return ZRAVResult(ZRAVResult::ErrNotFound);
        }
        unsigned count = 0;
        ZRAVResult result = GetDeviceCountLocked(count, false);
        if (!result.Succeeded())
        {
            result.LogError("GetDeviceCount failed");
            return result;
        }
        mCountedDevices = count;
        if (count == 1 && !OpenDeviceLocked(0).Succeeded())
            return ZRAVResult(ZRAVResult::ErrUnknown);
    }
    // The endpoint list of the virtual devices is not kept yet.
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXUSBAudioHelper::GetDeviceCount(unsigned& count, bool raw)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return GetDeviceCountLocked(count, raw);
}

ZRAVResult ZRMXUSBAudioHelper::GetDeviceCountLocked(unsigned& count, bool raw)
{
    count = mApi.TUSBAUDIO_GetDeviceCount != nullptr ? mApi.TUSBAUDIO_GetDeviceCount() : 0;
    if (raw)
        return ZRAVResult(ZRAVResult::Ok);
    const unsigned listed = count;
    unsigned counted = 0;
    for (unsigned i = 0; i < listed; ++i)
    {
        TUsbAudioHandle handle = 0;
        TSTATUS status = mApi.TUSBAUDIO_OpenDeviceByIndex != nullptr ? mApi.TUSBAUDIO_OpenDeviceByIndex(i, &handle)
                                                                      : kTUsbAudioStatusNotBound;
        if (status != 0)
        {
            ZON_ERR("ZRMXUSBAudioHelper::GetDeviceCount", "TUSBAUDIO_OpenDeviceByIndex( %u ) failed with 0x%08X", i,
                    status);
            return ZRAVResult(ZRAVResult::ErrNotFound);
        }
        TUsbAudioDeviceProperties properties;
        std::memset(&properties, 0, sizeof(properties));
        status = mApi.TUSBAUDIO_GetDeviceProperties != nullptr ? mApi.TUSBAUDIO_GetDeviceProperties(handle, &properties)
                                                                : kTUsbAudioStatusNotBound;
        if (status != 0)
        {
            ZON_ERR("ZRMXUSBAudioHelper::GetDeviceCount", "TUSBAUDIO_GetDeviceProperties failed with 0x%08X", status);
            if (mApi.TUSBAUDIO_CloseDevice != nullptr)
                mApi.TUSBAUDIO_CloseDevice(handle);
            return ZRAVResult(ZRAVResult::ErrInvalidState);
        }
        if ((properties.flags & TUSBAUDIO_DEVICE_FLAG_COUNTED) != 0)
            ++counted;
        if (mApi.TUSBAUDIO_CloseDevice != nullptr)
            mApi.TUSBAUDIO_CloseDevice(handle);
    }
    count = counted;
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXUSBAudioHelper::OpenDevice(unsigned n)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return OpenDeviceLocked(n);
}

ZRAVResult ZRMXUSBAudioHelper::OpenDeviceLocked(unsigned n)
{
    if (mHandle != 0)
    {
        ZON_WRN("ZRMXUSBAudioHelper::OpenDevice", "Another device is already open.\n");
        return ZRAVResult(ZRAVResult::ErrInvalidOperation);
    }
    const unsigned listed = mApi.TUSBAUDIO_GetDeviceCount != nullptr ? mApi.TUSBAUDIO_GetDeviceCount() : 0;
    unsigned counted = 0;
    TUsbAudioDeviceProperties properties;
    for (unsigned i = 0; i < listed; ++i)
    {
        std::memset(&properties, 0, sizeof(properties));
        TUsbAudioHandle handle = 0;
        TSTATUS status = mApi.TUSBAUDIO_OpenDeviceByIndex != nullptr ? mApi.TUSBAUDIO_OpenDeviceByIndex(i, &handle)
                                                                      : kTUsbAudioStatusNotBound;
        if (status != 0)
        {
            ZON_ERR("ZRMXUSBAudioHelper::OpenDevice", "TUSBAUDIO_OpenDeviceByIndex( %u ) failed with 0x%08X", i, status);
            return ZRAVResult(ZRAVResult::ErrInvalidState);
        }
        status = mApi.TUSBAUDIO_GetDeviceProperties != nullptr ? mApi.TUSBAUDIO_GetDeviceProperties(handle, &properties)
                                                                : kTUsbAudioStatusNotBound;
        if (status != 0)
        {
            ZON_ERR("ZRMXUSBAudioHelper::OpenDevice", "TUSBAUDIO_GetDeviceProperties failed with 0x%08X", status);
            if (mApi.TUSBAUDIO_CloseDevice != nullptr)
                mApi.TUSBAUDIO_CloseDevice(handle);
            return ZRAVResult(ZRAVResult::ErrInvalidState);
        }
        if ((properties.flags & TUSBAUDIO_DEVICE_FLAG_COUNTED) != 0)
        {
            if (counted == n)
            {
                mHandle = handle;
                mDevice.index = static_cast<int>(i);
                break;
            }
            ++counted;
        }
        if (mApi.TUSBAUDIO_CloseDevice != nullptr)
            mApi.TUSBAUDIO_CloseDevice(handle);
    }
    if (mHandle == 0)
    {
        ZON_ERR("ZRMXUSBAudioHelper::OpenDevice", "DFU device with index %d not found", static_cast<int>(n));
        return ZRAVResult(ZRAVResult::Ok);
    }
    if (mApi.TUSBAUDIO_SetDeviceStreamingMode != nullptr)
        mApi.TUSBAUDIO_SetDeviceStreamingMode(mHandle, 2, 1);
    mDevice.vendorId = properties.usbVendorId;
    mDevice.productId = properties.usbProductId;
    mDevice.valid = true;
    mDevice.revision = properties.usbRevision;
    mDevice.firmwareFiles.clear();
    size_t length = 0;
    while (length < 128 && properties.productName[length] != 0)
        ++length;
    mProductName = ZonString_Utf16ToUtf8(std::u16string_view(properties.productName, length));
    return ZRAVResult(ZRAVResult::Ok);
}

void ZRMXUSBAudioHelper::CloseDevice()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    CloseDeviceLocked();
}

void ZRMXUSBAudioHelper::CloseDeviceLocked()
{
    if (mHandle == 0)
    {
        ZON_WRN("ZRMXUSBAudioHelper::CloseDevice", "No open device");
        return;
    }
    // A running download ends with the device (the firmware update is not built yet).
    mUpgradeRunning = false;
    mUpdatePending = false;
    const TSTATUS status =
        mApi.TUSBAUDIO_CloseDevice != nullptr ? mApi.TUSBAUDIO_CloseDevice(mHandle) : kTUsbAudioStatusNotBound;
    if (status != 0)
        ZON_ERR("ZRMXUSBAudioHelper::CloseDevice", "TUSBAUDIO_CloseDevice failed with 0x%08X", status);
    mDevice = ZRMXUSBAudioDeviceInfo{};
    mHandle = 0;
}

bool ZRMXUSBAudioHelper::IsMicrophoneConnected(bool firmwareUpdateMode)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mUpgradeRunning || mCountedDevices == 0)
        return false;
    const bool normal = !(mDevice.vendorId == mixora::kMakerUsbVendorId && IsFirmwareUpdateProductId(mDevice.productId));
    return firmwareUpdateMode ? !normal : normal;
}

std::vector<ZRMXVirtualChannelInfo> ZRMXUSBAudioHelper::GetChannelList(bool virtualOnly, bool firstFourOnly) const
{
    std::vector<ZRMXVirtualChannelInfo> list;
    const size_t rows = firstFourOnly ? 4 : (virtualOnly ? 8 : 12);
    for (size_t k = 0; k < rows; ++k)
        list.push_back(GetChannelInfo(kChannelRows[k].name));
    return list;
}

ZRMXVirtualChannelInfo ZRMXUSBAudioHelper::GetChannelInfo(const std::string& name) const
{
    // The map is filled in the constructor and read-only afterwards.
    const auto it = mChannels.find(name);
    return it != mChannels.end() ? it->second : ZRMXVirtualChannelInfo{};
}

bool ZRMXUSBAudioHelper::IsMakerDevicePath(const std::string& path)
{
    char pattern[16];
    std::snprintf(pattern, sizeof(pattern), "vid_%04x", static_cast<unsigned>(mixora::kMakerUsbVendorId));
    std::string lower = path;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(pattern) != std::string::npos;
}

ZRAVResult ZRMXUSBAudioHelper::GetSupportedSampleRates(std::vector<uint32_t>& rates)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    rates.clear();
    ZRAVResult result(ZRAVResult::Ok);
    if (mHandle == 0)
        result = ZRAVResult::ErrNotInitialized;
    else if (!mApi.IsApiVersionAtLeast(5, 5))
        result = ZRAVResult::ErrNotSupported;
    else
    {
        uint32_t array[64] = {};
        uint32_t count = 0;
        const TSTATUS status = mApi.TUSBAUDIO_GetSupportedSampleRates != nullptr
                                   ? mApi.TUSBAUDIO_GetSupportedSampleRates(mHandle, 64, array, &count)
                                   : kTUsbAudioStatusNotBound;
        if (status != 0)
            result = ZRAVResult::ErrNoData;
        else
            for (uint32_t k = 0; k < count && k < 64; ++k)
                rates.push_back(array[k]);
    }
    result.LogError("GetSupportedSampleRates");
    return result;
}

ZRAVResult ZRMXUSBAudioHelper::GetCurrentSampleRate(uint32_t& rate)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    rate = 0;
    ZRAVResult result(ZRAVResult::Ok);
    if (mHandle == 0)
        result = ZRAVResult::ErrNotInitialized;
    else if (!mApi.IsApiVersionAtLeast(5, 5))
        result = ZRAVResult::ErrNotSupported;
    else if (mApi.TUSBAUDIO_GetCurrentSampleRate == nullptr || mApi.TUSBAUDIO_GetCurrentSampleRate(mHandle, &rate) != 0)
        result = ZRAVResult::ErrNoData;
    result.LogError("GetCurrentSampleRate");
    return result;
}

ZRAVResult ZRMXUSBAudioHelper::SetSampleRate(uint32_t rate)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    ZRAVResult result(ZRAVResult::Ok);
    if (mHandle == 0)
        result = ZRAVResult::ErrNotInitialized;
    else if (!mApi.IsApiVersionAtLeast(5, 5))
        result = ZRAVResult::ErrNotSupported;
    else if (mApi.TUSBAUDIO_SetSampleRate == nullptr || mApi.TUSBAUDIO_SetSampleRate(mHandle, rate) != 0)
        result = ZRAVResult::ErrNoData;
    result.LogError("SetSampleRate");
    return result;
}

ZRMXUSBAudioDeviceInfo ZRMXUSBAudioHelper::GetDeviceInfo() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mDevice;
}

TUsbAudioHandle ZRMXUSBAudioHelper::GetDeviceHandle() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mHandle;
}

std::string ZRMXUSBAudioHelper::GetProductName() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mProductName;
}

unsigned ZRMXUSBAudioHelper::GetCountedDevices() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mCountedDevices;
}

bool ZRMXUSBAudioHelper::IsUpdatePending() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mUpdatePending;
}

void ZRMXUSBAudioHelper::SetUpgradeRunning(bool running)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mUpgradeRunning = running;
}
