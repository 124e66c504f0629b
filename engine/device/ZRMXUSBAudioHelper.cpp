/*
 * Wraps the USB audio driver's API: binds the driver at construction, finds and opens the single
 * counted device, maps the maker's virtual channels to Windows audio endpoints, and runs firmware
 * downloads from a temporary image. One recursive mutex guards the handle, device info, endpoint
 * list and upgrade state. Public methods lock it and call the *Locked forms, which locked methods
 * also call directly so nested steps run under one hold. GetInstance runs the first UpdateDevices,
 * which fills the handle and endpoints. While a download runs, UpdateDevices refuses and marks an
 * update pending, and closing the device stops the download first.
 */
#include "ZRMXUSBAudioHelper.h"

#include "CZonScopeTrace.h"
#include "MixoraUsbIds.h"
#include "ZRAVDevicePropertiesWASAPI.h"
#include "ZonLog.h"
#include "ZonString.h"

#include "WinCom.h"
#include "WinFileHandles.h"
#include "WinFormatMessage.h"
#include "WinLoader.h"
#include "WinShell.h"
#include "WinSync.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

ZON_LOG_CHANNEL("ZRMXMicrophoneHelper");

namespace
{

// One virtual channel: the display name used as the map key, its mixer node (-1 for rows without
// one), and the substring that identifies its endpoint in a device interface path.
struct ChannelRow
{
    const char* name;
    int mixerNodeId;
    const char* channelId;
};

// Order matters: GetChannelList takes the first 4, 8 or 12 rows, so the eight render rows with
// nodes 0 to 7 must stay first, and added rows must go at the end or change those counts.
const ChannelRow kChannelRows[] = {
    {"Mixora System", 0, "pcm_out_01_v_00_sd2"},     {"Mixora Music", 1, "pcm_out_01_v_02_sd3"},
    {"Mixora Browser", 2, "pcm_out_01_v_04_sd4"},    {"Mixora Voice Chat", 3, "pcm_out_01_v_06_sd5"},
    {"Mixora SFX", 4, "pcm_out_01_v_08_sd6"},        {"Mixora Game", 5, "pcm_out_01_v_10_sd7"},
    {"Mixora Aux 1", 6, "pcm_out_01_v_12_sd8"},      {"Mixora Aux 2", 7, "pcm_out_01_v_14_sd9"},
    {"Mixora Mic In", 8, "pcm_in_01_c_00_sd1"},      {"Mixora Headphone", -1, "pcm_out_01_c_00_sd1"},
    {"Mixora Monitor", -1, "pcm_in_01_v_02_sd3"},    {"Mixora Stream", -1, "pcm_in_01_v_00_sd2"},
};

// These are the maker's firmware-update-mode ids, which ZRMXMicrophoneTypeForProductId maps to
// types 4, 5 and 6.
bool IsFirmwareUpdateProductId(uint16_t productId)
{
    return productId == 111 || productId == 113 || productId == 115;
}

// The DFU suffix at the end of a firmware file, which is not sent.
constexpr uint64_t kDfuSuffixBytes = 16;
// Size of the path buffers below; a path that does not fit is treated as a failure.
constexpr DWORD kPathUnits = 260;

// Full path of the running executable, or empty when the call fails or the path would not fit.
// GetModuleFileNameW returns the buffer size when it truncates, hence the >= test.
std::u16string ExecutablePath()
{
    WCHAR buffer[kPathUnits] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, kPathUnits);
    if (length == 0 || length >= kPathUnits)
        return std::u16string();
    return std::u16string(buffer, length);
}

// Closes a file handle if it is open; false when closing failed.
bool CloseFile(HANDLE& file)
{
    if (file == INVALID_HANDLE_VALUE)
        return true;
    const BOOL closed = CloseHandle(file);
    // The handle is reset even when CloseHandle fails, so a later call, such as the fail path in
    // StartFimrwareUpgrade, does not close it a second time.
    file = INVALID_HANDLE_VALUE;
    return closed != FALSE;
}

} // namespace

ZRMXUSBAudioHelper& ZRMXUSBAudioHelper::GetInstance()
{
    // Created once, thread-safely, and never destroyed.
    static ZRMXUSBAudioHelper* instance = [] {
        auto* created = new ZRMXUSBAudioHelper();
        // The first device scan runs inside the one-time initialisation. Every caller therefore
        // sees a helper that has already enumerated and, with exactly one counted device, opened
        // it.
        created->UpdateDevices(false);
        return created;
    }();
    return *instance;
}

ZRMXUSBAudioHelper::ZRMXUSBAudioHelper()
{
    // If the driver cannot be bound, the constructor returns with an empty channel map, so
    // GetChannelInfo answers default entries. Every API pointer is tested before each call for the
    // same reason.
    const uint32_t status = mApi.LoadByClsid(kTUsbAudioDriverClassId, true);
    if (status != 0)
    {
        const std::string classId = ZonString_Utf16ToUtf8(kTUsbAudioDriverClassId);
        ZON_ERR("ZRMXUSBAudioHelper::ZRMXUSBAudioHelper", "Couldn't load TUSBAudio API with key (%s), WNERR<%x>",
                classId.c_str(), status);
        return;
    }
    // Fills the name-keyed map that GetChannelInfo reads; of two rows with the same name, only the
    // last would be kept.
    for (const ChannelRow& row : kChannelRows)
        mChannels[row.name] = ZRMXVirtualChannelInfo{row.mixerNodeId, row.channelId};
}

ZRMXUSBAudioHelper::~ZRMXUSBAudioHelper() = default;

// With listsOnly false, rescans the driver: closes the current device, re-enumerates, recounts,
// and opens device 0 only when exactly one counted device is present. With listsOnly true it only
// refreshes the endpoint list. In both cases mEndpoints is rebuilt from render endpoints followed
// by capture endpoints.
ZRAVResult ZRMXUSBAudioHelper::UpdateDevices(bool listsOnly)
{
    ZON_SCOPE_TRACE("ZRMXUSBAudioHelper::UpdateDevices");
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (!listsOnly)
    {
        // Closing now would end the download, since CloseDeviceLocked stops it. The request is
        // only recorded: IsUpdatePending reports it, and stopping the upgrade clears it again.
        if (mUpgradeRunning)
        {
            ZON_WRN("ZRMXUSBAudioHelper::UpdateDevices",
                    "UpdateDevices is delayed because a firmware download is currently running");
            mUpdatePending = true;
            return ZRAVResult(ZRAVResult::ErrInvalidState);
        }
        // Closes first because OpenDeviceLocked refuses to open while a handle is held.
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
        // Stored before the open, so IsMicrophoneConnected reflects the count even when the open
        // below fails.
        mCountedDevices = count;
        // With zero or several counted devices, nothing is opened and mHandle stays 0. A failed
        // open returns ErrUnknown without refreshing the endpoint list.
        if (count == 1 && !OpenDeviceLocked(0).Succeeded())
            return ZRAVResult(ZRAVResult::ErrUnknown);
    }
    // Render endpoints first, then capture. IsVirtualDeviceInitialized compares the combined size
    // against all twelve channel rows.
    std::vector<ZRAVDeviceDescriptor> endpoints = GetVirtualDeviceEndpoints(false, eRender);
    std::vector<ZRAVDeviceDescriptor> capture = GetVirtualDeviceEndpoints(false, eCapture);
    endpoints.insert(endpoints.end(), capture.begin(), capture.end());
    mEndpoints = std::move(endpoints);
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXUSBAudioHelper::GetDeviceCount(unsigned& count, bool raw)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return GetDeviceCountLocked(count, raw);
}

// Locked form; callers hold mMutex. With raw true it returns the driver's listed count. Otherwise
// it opens each listed device and counts only those flagged TUSBAUDIO_DEVICE_FLAG_COUNTED; for
// example, three listed with two flagged gives 2. Any open or property failure aborts with an
// error and leaves count at the listed number.
ZRAVResult ZRMXUSBAudioHelper::GetDeviceCountLocked(unsigned& count, bool raw)
{
    count = mApi.TUSBAUDIO_GetDeviceCount != nullptr ? mApi.TUSBAUDIO_GetDeviceCount() : 0;
    if (raw)
        return ZRAVResult(ZRAVResult::Ok);
    const unsigned listed = count;
    unsigned counted = 0;
    for (unsigned i = 0; i < listed; ++i)
    {
        // Each device is probed through its own temporary handle, which is closed again; mHandle
        // is not touched.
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
    ZON_SCOPE_TRACE("ZRMXUSBAudioHelper::OpenDevice");
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return OpenDeviceLocked(n);
}

// Opens the n-th counted device, counting zero-based among flagged devices rather than all listed
// ones. It keeps the handle in mHandle and the driver's listed index in mDevice.index for the DFU
// download. Example: with A unflagged and B, C flagged, n = 1 opens C with index 2.
ZRAVResult ZRMXUSBAudioHelper::OpenDeviceLocked(unsigned n)
{
    if (mHandle != 0)
    {
        ZON_WRN("ZRMXUSBAudioHelper::OpenDevice", "Another device is already open.\n");
        return ZRAVResult(ZRAVResult::ErrInvalidOperation);
    }
    const unsigned listed = mApi.TUSBAUDIO_GetDeviceCount != nullptr ? mApi.TUSBAUDIO_GetDeviceCount() : 0;
    unsigned counted = 0;
    // Declared outside the loop because the device info below is read from the last properties
    // filled, which after the break are the matched device's.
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
            // The matched handle stays open, because the break skips the close at the end of the
            // loop.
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
    // mHandle stays 0 when n is at or beyond the counted total, and the sample-rate calls then
    // answer ErrNotInitialized.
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
    // A newly opened device starts with no firmware file, so SetFirmwareFile has to be called
    // after opening.
    mDevice.firmwareFiles.clear();
    size_t length = 0;
    // Scans productName for its terminator up to 128 units, so a name that fills the field without
    // one still ends at 128.
    while (length < 128 && properties.productName[length] != 0)
        ++length;
    mProductName = ZonString_Utf16ToUtf8(std::u16string_view(properties.productName, length));
    return ZRAVResult(ZRAVResult::Ok);
}

void ZRMXUSBAudioHelper::CloseDevice()
{
    ZON_SCOPE_TRACE("ZRMXUSBAudioHelper::CloseDevice");
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    CloseDeviceLocked();
}

// Ends a running download first, then closes the handle. It resets mDevice to defaults (not valid,
// no firmware files) and mHandle to 0, even when the driver's close reports an error.
void ZRMXUSBAudioHelper::CloseDeviceLocked()
{
    if (mHandle == 0)
    {
        ZON_WRN("ZRMXUSBAudioHelper::CloseDevice", "No open device");
        return;
    }
    // A running download ends with the device.
    if (mUpgradeRunning)
        StopFirmwareUpgradeLocked();
    const TSTATUS status =
        mApi.TUSBAUDIO_CloseDevice != nullptr ? mApi.TUSBAUDIO_CloseDevice(mHandle) : kTUsbAudioStatusNotBound;
    if (status != 0)
        ZON_ERR("ZRMXUSBAudioHelper::CloseDevice", "TUSBAUDIO_CloseDevice failed with 0x%08X", status);
    mDevice = ZRMXUSBAudioDeviceInfo{};
    mHandle = 0;
}

// Answers from cached state only, without asking the driver. It returns false during a download or
// when the last scan counted no device. Otherwise it tests whether the open device has the maker's
// vendor id and an update-mode product id, compared with firmwareUpdateMode. Example: the maker's
// vendor with product 113 gives true for update mode and false for normal mode.
bool ZRMXUSBAudioHelper::IsMicrophoneConnected(bool firmwareUpdateMode)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mUpgradeRunning || mCountedDevices == 0)
        return false;
    const bool normal = !(mDevice.vendorId == mixora::kMakerUsbVendorId && IsFirmwareUpdateProductId(mDevice.productId));
    return firmwareUpdateMode ? !normal : normal;
}

// Returns a prefix of kChannelRows: 4 rows when firstFourOnly, else 8 when virtualOnly, else all
// 12, so firstFourOnly wins over virtualOnly. Entries are looked up through the map, so an unbound
// driver yields default entries.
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

// Case-insensitive test for the maker's vendor id, written as vid_ plus four hex digits. The path
// is lowered to match the lowercase digits that %04x produces.
bool ZRMXUSBAudioHelper::IsMakerDevicePath(const std::string& path)
{
    char pattern[16];
    std::snprintf(pattern, sizeof(pattern), "vid_%04x", static_cast<unsigned>(mixora::kMakerUsbVendorId));
    std::string lower = path;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(pattern) != std::string::npos;
}

// For each channel row in order, takes the first active endpoint whose path is the maker's and
// contains the channel id. Channels without such an endpoint are skipped, so the result can be
// shorter than the row list.
std::vector<ZRAVDeviceDescriptor> ZRMXUSBAudioHelper::GetVirtualDeviceEndpoints(bool virtualOnly, EDataFlow flow) const
{
    const std::vector<ZRAVDeviceDescriptor> active = ZRAVDevicePropertiesWASAPI::EnumDeviceDescriptors(flow, false);
    std::vector<ZRAVDeviceDescriptor> endpoints;
    for (const ZRMXVirtualChannelInfo& channel : GetChannelList(virtualOnly, false))
    {
        const auto match = std::find_if(active.begin(), active.end(), [&](const ZRAVDeviceDescriptor& d) {
            return IsMakerDevicePath(d.deviceInterfacePath) &&
                   d.deviceInterfacePath.find(channel.channelId) != std::string::npos;
        });
        if (match == active.end())
            continue;
        ZRAVDeviceDescriptor endpoint = *match;
        // The field that the enumeration leaves 0 carries the mixer node.
        endpoint.reserved = channel.mixerNodeId;
        endpoints.push_back(std::move(endpoint));
    }
    return endpoints;
}

// True when the path is the maker's, contains one of the chosen rows' channel ids and, if a name
// is given, also contains that name's channel id. Example: a Music path asked with name "Mixora
// Game" fails the last test.
bool ZRMXUSBAudioHelper::IsVirtualDevice(const std::string& path, bool virtualOnly, bool firstFourOnly,
                                         const std::string& name) const
{
    if (!IsMakerDevicePath(path))
        return false;
    const std::vector<ZRMXVirtualChannelInfo> channels = GetChannelList(virtualOnly, firstFourOnly);
    const bool listed = std::any_of(channels.begin(), channels.end(), [&](const ZRMXVirtualChannelInfo& channel) {
        return path.find(channel.channelId) != std::string::npos;
    });
    if (!listed)
        return false;
    return name.empty() || path.find(GetChannelInfo(name).channelId) != std::string::npos;
}

// With an empty name, true only when the last scan found an endpoint for every one of the twelve
// rows. With a name, true when any stored endpoint path contains that channel's id.
bool ZRMXUSBAudioHelper::IsVirtualDeviceInitialized(const std::string& name) const
{
    // Looked up in place, without copying the list: the level loop asks
    // twice in every pass.
    if (name.empty())
    {
        // GetChannelList takes no lock, so it runs before mMutex is taken.
        const size_t channels = GetChannelList(false, false).size();
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        return !mEndpoints.empty() && mEndpoints.size() == channels;
    }
    // The static gives channelId a lasting object to bind to by reference in both branches,
    // without copying a string.
    static const std::string kUnknownChannel;
    const auto channel = mChannels.find(name);
    const std::string& channelId = channel != mChannels.end() ? channel->second.channelId : kUnknownChannel;
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return std::any_of(mEndpoints.begin(), mEndpoints.end(), [&](const ZRAVDeviceDescriptor& endpoint) {
        return endpoint.deviceInterfacePath.find(channelId) != std::string::npos;
    });
}

// Returns a copy, so callers can iterate after the lock is released.
std::vector<ZRAVDeviceDescriptor> ZRMXUSBAudioHelper::GetEndpointList() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mEndpoints;
}

// Once all twelve channels have endpoints, points the icon-path property of every maker endpoint
// at this executable, skipping those already set. It returns OkNoDataChanged when nothing was
// written; otherwise it returns the last write's result and stops at the first failure.
ZRAVResult ZRMXUSBAudioHelper::SetIconForVirtualDevices()
{
    ZON_SCOPE_TRACE("ZRMXUSBAudioHelper::SetIconForVirtualDevices");
    ZRAVResult result(ZRAVResult::OkNoDataChanged);
    const std::string executable = ZonString_Utf16ToUtf8(ExecutablePath());
    if (IsVirtualDeviceInitialized(std::string()))
    {
        // The property store needs COM on this thread.
        const HRESULT init = CoInitialize(nullptr);
        // Enumerates endpoints afresh here instead of using mEndpoints.
        std::vector<ZRAVDeviceDescriptor> endpoints = GetVirtualDeviceEndpoints(false, eRender);
        const std::vector<ZRAVDeviceDescriptor> capture = GetVirtualDeviceEndpoints(false, eCapture);
        endpoints.insert(endpoints.end(), capture.begin(), capture.end());
        for (const ZRAVDeviceDescriptor& endpoint : endpoints)
        {
            const std::string current =
                ZRAVDevicePropertiesWASAPI::GetPropertyStoreStringForKey(PKEY_DeviceClass_IconPath, endpoint.devicePath);
            if (current == executable)
                continue;
            result = ZRAVDevicePropertiesWASAPI::SetPropertyStoreStringForKey(PKEY_DeviceClass_IconPath, executable,
                                                                              endpoint.devicePath);
            if (!result.Succeeded())
                break;
        }
        // When CoInitialize fails, for example on a thread already in another apartment mode, no
        // CoUninitialize is owed. S_FALSE counts as success and still needs one.
        if (SUCCEEDED(init))
            CoUninitialize();
    }
    result.Log("SetIconForVirtualDevices");
    return result;
}

// Replaces the list with this one path. Opening and closing the device clear the list, so call
// this after the device is open and before StartFimrwareUpgrade.
void ZRMXUSBAudioHelper::SetFirmwareFile(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mDevice.firmwareFiles.assign(1, ZonString_Utf8ToUtf16(path));
}

// Set while a download runs and cleared when it stops.
std::u16string ZRMXUSBAudioHelper::GetTemporaryImagePath() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mTemporaryImage;
}

// Copies the chosen firmware file, minus its trailing DFU suffix, into a temporary image, then
// hands that image to the driver and starts the download on the open device's driver index. The
// whole sequence runs under mMutex, so two starts cannot both pass the running check.
ZRAVResult ZRMXUSBAudioHelper::StartFimrwareUpgrade()
{
    ZON_SCOPE_TRACE("ZRMXUSBAudioHelper::StartFimrwareUpgrade");
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mUpgradeRunning)
    {
        ZON_WRN("ZRMXUSBAudioHelper::StartFimrwareUpgrade", "Upgrade is already in progress");
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    }
    // Only the first file in the list is used.
    if (mDevice.firmwareFiles.empty() || mDevice.firmwareFiles.front().empty())
    {
        ZON_WRN("ZRMXUSBAudioHelper::StartFimrwareUpgrade", "No firmware specified");
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    }
    const std::u16string firmwarePath = mDevice.firmwareFiles.front();

    // The temporary image: a fresh file that GetTempFileNameW creates for us
    // alone (mode 0600), else Firmware/Temp.dfu beside the program, created
    // anew and exclusively.
    std::u16string temporary;
    // GetTempFileNameW with 0 creates an empty file, so CREATE_ALWAYS is needed to reopen and
    // truncate it. The fallback path is deleted first and uses CREATE_NEW, so an open that finds
    // an existing file there fails.
    DWORD disposition = CREATE_ALWAYS;
    WCHAR folder[kPathUnits] = {};
    const DWORD folderLength = GetTempPathW(kPathUnits, folder);
    WCHAR unique[kPathUnits] = {};
    if (folderLength != 0 && folderLength < kPathUnits && GetTempFileNameW(folder, u"DEMO", 0, unique) != 0)
    {
        temporary = unique;
    }
    else
    {
        std::u16string executable = ExecutablePath();
        const size_t slash = executable.rfind(u'/');
        temporary = (slash == std::u16string::npos ? std::u16string() : executable.substr(0, slash + 1)) +
                    u"Firmware/Temp.dfu";
        DeleteFileW(temporary.c_str());
        disposition = CREATE_NEW;
    }
    HANDLE tempFile = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
    if (tempFile == INVALID_HANDLE_VALUE)
    {
        // Only the file made by GetTempFileNameW is removed here. With CREATE_NEW the open failed,
        // so no file of ours exists at that path.
        if (disposition == CREATE_ALWAYS)
            DeleteFileW(temporary.c_str());
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    }
    // Every failure from here on closes what is open and removes the copy.
    HANDLE file = INVALID_HANDLE_VALUE;
    auto fail = [&](const char16_t* text) {
        if (text != nullptr)
            PrintLastError(text);
        // CloseFile skips handles already reset, so fail is correct after either close has already
        // run.
        CloseFile(file);
        CloseFile(tempFile);
        DeleteFileW(temporary.c_str());
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    };
    file = CreateFileW(firmwarePath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail(u"First CreateFile failed");
    DWORD sizeHigh = 0;
    const DWORD sizeLow = GetFileSize(file, &sizeHigh);
    // INVALID_FILE_SIZE is also a valid low word for large files, so it counts as an error only
    // when GetLastError confirms one.
    if (sizeLow == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS)
        return fail(u"GetFileSize failed");
    // Example: high word 1 and low word 0 make 4294967296 bytes.
    const uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    // A file that is no more than its suffix holds no image: refused before
    // the driver is asked to load anything.
    if (size <= kDfuSuffixBytes)
    {
        ZON_WRN("ZRMXUSBAudioHelper::StartFimrwareUpgrade", "Firmware file holds no image (%llu bytes)",
                static_cast<unsigned long long>(size));
        return fail(nullptr);
    }
    // Example: a 1040-byte file gives 1024 image bytes, and the last 16 bytes are dropped.
    const uint64_t imageBytes = size - kDfuSuffixBytes;
    uint64_t written = 0;
    while (written < imageBytes)
    {
        uint8_t chunk[1024];
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr))
            return fail(u"ReadFile failed");
        // A file that shrinks during the copy ends the loop early, with fewer bytes written.
        if (got == 0)
            break;
        // Cuts the last chunk at the suffix: with 20 image bytes left and 1024 read, only 20 are
        // written.
        const DWORD keep = static_cast<DWORD>(std::min<uint64_t>(got, imageBytes - written));
        DWORD put = 0;
        if (!WriteFile(tempFile, chunk, keep, &put, nullptr))
            return fail(u"WriteFile failed");
        written += keep;
    }
    // Both handles were opened with no sharing, so both must be closed before the driver opens the
    // image by its path.
    if (!CloseFile(file))
        return fail(u"CloseHandle(hFile) failed");
    if (!CloseFile(tempFile))
        return fail(u"CloseHandle(hTempFile) failed");

    // Set before the driver calls so that StopFirmwareUpgradeLocked, used on both failures below,
    // finds a running upgrade and deletes this image.
    mUpgradeRunning = true;
    mTemporaryImage = temporary;
    TSTATUS status = mApi.TUSBAUDIO_LoadFirmwareImageFromFile != nullptr
                         ? mApi.TUSBAUDIO_LoadFirmwareImageFromFile(temporary.c_str(), 0)
                         : kTUsbAudioStatusNotBound;
    // A start that the driver refuses is undone here, under the same lock:
    // the caller's undo could otherwise end another caller's download.
    if (status != 0)
    {
        ZON_ERR("ZRMXUSBAudioHelper::StartFimrwareUpgrade", "TUSBAUDIO_LoadFirmwareImageFromFile failed with 0x%08X",
                status);
        StopFirmwareUpgradeLocked();
        return ZRAVResult(ZRAVResult::ErrNotFound);
    }
    // mDevice.index is the driver's listed index saved by OpenDeviceLocked, not the device's
    // counted position.
    status = mApi.TUSBAUDIO_StartDfuDownload != nullptr
                 ? mApi.TUSBAUDIO_StartDfuDownload(static_cast<uint32_t>(mDevice.index), 0, 0)
                 : kTUsbAudioStatusNotBound;
    if (status != 0)
    {
        ZON_ERR("ZRMXUSBAudioHelper::StartFimrwareUpgrade", "TUSBAUDIO_StartDfuDownload failed with 0x%08X", status);
        StopFirmwareUpgradeLocked();
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    }
    return ZRAVResult(ZRAVResult::Ok);
}

// Polls the driver's DFU progress and copies the four values into whichever out-pointers are
// non-null, skipping null ones. On any error the out values are left untouched.
ZRAVResult ZRMXUSBAudioHelper::ContinueFirmwareUpgrade(uint32_t* state, uint32_t* currentBytes,
                                                       uint32_t* totalBytes, uint32_t* completionStatus)
{
    // No lock: the flag is atomic and the binding does not change; the GUI
    // and the update thread must not wait for each other here.
    if (!mUpgradeRunning)
    {
        ZON_WRN("ZRMXUSBAudioHelper::ContinueFirmwareUpgrade", "No running firmware upgrade");
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    }
    uint32_t dfuState = 0;
    uint32_t current = 0;
    uint32_t total = 0;
    TSTATUS completion = 0;
    const TSTATUS status = mApi.TUSBAUDIO_GetDfuStatus != nullptr
                               ? mApi.TUSBAUDIO_GetDfuStatus(&dfuState, &current, &total, &completion)
                               : kTUsbAudioStatusNotBound;
    if (status != 0)
    {
        ZON_ERR("ZRMXUSBAudioHelper::ContinueFirmwareUpgrade", "TUSBAUDIO_GetDfuStatus failed with 0x%08X", status);
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    }
    ZON_INF("ZRMXUSBAudioHelper::ContinueFirmwareUpgrade",
            "Download status: 0x%08X, completion status: 0x%08X, current bytes: %d, total bytes: %d", dfuState,
            completion, static_cast<int>(current), static_cast<int>(total));
    if (state != nullptr)
        *state = dfuState;
    if (currentBytes != nullptr)
        *currentBytes = current;
    if (totalBytes != nullptr)
        *totalBytes = total;
    if (completionStatus != nullptr)
        *completionStatus = completion;
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXUSBAudioHelper::StopFirmwareUpgrade()
{
    ZON_SCOPE_TRACE("ZRMXUSBAudioHelper::StopFirmwareUpgrade");
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return StopFirmwareUpgradeLocked();
}

// Ends the DFU procedure and unloads the image, logging driver errors without stopping. It then
// clears both flags and deletes the temporary image, answering ErrInvalidState only when no
// download was running. Clearing mUpdatePending drops the record of a rescan refused during the
// download.
ZRAVResult ZRMXUSBAudioHelper::StopFirmwareUpgradeLocked()
{
    if (!mUpgradeRunning)
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    TSTATUS status = mApi.TUSBAUDIO_EndDfuProc != nullptr ? mApi.TUSBAUDIO_EndDfuProc() : kTUsbAudioStatusNotBound;
    if (status != 0)
        ZON_WRN("ZRMXUSBAudioHelper::StopFirmwareUpgrade", "TUSBAUDIO_EndDfuProc failed with 0x%08X", status);
    status = mApi.TUSBAUDIO_UnloadFirmwareImage != nullptr ? mApi.TUSBAUDIO_UnloadFirmwareImage()
                                                            : kTUsbAudioStatusNotBound;
    if (status != 0)
        ZON_WRN("ZRMXUSBAudioHelper::StopFirmwareUpgrade", "TUSBAUDIO_UnloadFirmwareImage failed with 0x%08X",
                status);
    mUpgradeRunning = false;
    mUpdatePending = false;
    DeleteTemporaryImageLocked();
    return ZRAVResult(ZRAVResult::Ok);
}

// A failed deletion is logged and the path forgotten anyway, so the file stays on disk and later
// stops do not try again.
void ZRMXUSBAudioHelper::DeleteTemporaryImageLocked()
{
    if (mTemporaryImage.empty())
        return;
    if (!DeleteFileW(mTemporaryImage.c_str()))
        ZON_WRN("ZRMXUSBAudioHelper::StopFirmwareUpgrade", "Couldn't delete the temporary image %s (error %u)",
                ZonString_Utf16ToUtf8(mTemporaryImage).c_str(), static_cast<unsigned>(GetLastError()));
    mTemporaryImage.clear();
}

// Prints text with the system message for the calling thread's last error to stdout, so it must
// run before anything else changes that error. FormatMessageW allocates the message, which
// LocalFree releases.
void PrintLastError(const std::u16string& text)
{
    const DWORD error = GetLastError();
    LPWSTR message = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, LANG_USER_DEFAULT, reinterpret_cast<LPWSTR>(&message), 0,
                                        nullptr);
    const std::string systemText =
        length != 0 && message != nullptr ? ZonString_Utf16ToUtf8(std::u16string_view(message, length)) : std::string();
    if (message != nullptr)
        LocalFree(message);
    std::printf("\n** ERROR ** %s: %s\n", ZonString_Utf16ToUtf8(text).c_str(), systemText.c_str());
    std::fflush(stdout);
}

// Needs an open device and driver API 5.5 or later. rates is cleared first, so it is empty on any
// error, and at most 64 rates are taken even if count reports more.
ZRAVResult ZRMXUSBAudioHelper::GetSupportedSampleRates(std::vector<uint32_t>& rates)
{
    ZON_SCOPE_TRACE("ZRMXUSBAudioHelper::GetSupportedSampleRates");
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
    ZON_SCOPE_TRACE("ZRMXUSBAudioHelper::GetCurrentSampleRate");
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // Set to 0 first, so rate reads 0 when the device is closed or the API is too old.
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
    ZON_SCOPE_TRACE("ZRMXUSBAudioHelper::SetSampleRate");
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // Same preconditions as the other sample-rate calls; a missing entry point or a refused call
    // maps to ErrNoData.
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
    // Copied under the lock, so the copy is never taken halfway through an open or close.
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
    // Answers without taking mMutex. The flag is set by a refused UpdateDevices and cleared when a
    // download stops.
    return mUpdatePending;
}

