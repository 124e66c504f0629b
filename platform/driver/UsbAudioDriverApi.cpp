// The TUSBAUDIO_ entry points of the driver stand-in. Entry points that the
// engine does not use answer TSTATUS_NOT_SUPPORTED.

#include "UsbAudioDriver.h"

#include "SimRunJournal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>

using namespace mixora::driver;

// Takes the driver's lock for the rest of the function, after the call's
// configured delay, and answers an armed fault.
#define MXDRV_ENTER(call)                                                                                              \
    DelayCall(call);                                                                                                   \
    auto& s = TheState();                                                                                              \
    std::lock_guard<std::mutex> lock(s.mutex);                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        TSTATUS fault_ = 0;                                                                                            \
        if (TakeFault(s, call, fault_))                                                                                \
            return fault_;                                                                                             \
    } while (0)

// Defines an exported entry that still passes through the call's delay and fault hooks under its
// own name, so a test can arm a fault on it, and otherwise answers TSTATUS_NOT_SUPPORTED.
#define MXDRV_NOT_SUPPORTED(name, params) MXDRV_NOT_SUPPORTED_AS(MXDRV_EXPORT, name, params)
// The same, with the linkage given by the caller, so an entry can be compiled without being
// exported.
#define MXDRV_NOT_SUPPORTED_AS(linkage, name, params)                                                                  \
    linkage TSTATUS name params                                                                                        \
    {                                                                                                                  \
        MXDRV_ENTER(#name);                                                                                            \
        return TSTATUS_NOT_SUPPORTED;                                                                                  \
    }

namespace
{

// Copies a text with its terminator into a buffer of `capacity` units.
TSTATUS CopyText(const std::u16string& text, char16_t* buffer, uint32_t capacity)
{
    // A null buffer is refused before any size check, so a null buffer with zero capacity still
    // gives INVALID_PARAMETER.
    if (buffer == nullptr)
        return TSTATUS_INVALID_PARAMETER;
    // The terminator needs one more unit: a 127-unit text fits a capacity of 128 (127 + 1 = 128),
    // a 128-unit text does not, and the buffer is left untouched.
    if (text.size() + 1 > capacity)
        return TSTATUS_BUFFER_TOO_SMALL;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return TSTATUS_SUCCESS;
}

// A device that answers requests of its normal (application) firmware.
TSTATUS RequireApplicationMode(const Device& d)
{
    // While the device is in firmware update mode, requests meant for normal firmware answer
    // TSTATUS_INVALID_STATE.
    return d.updateMode ? TSTATUS_INVALID_STATE : TSTATUS_SUCCESS;
}

// Serves both settings-memory directions: a non-null `out` makes it a write and a non-null `in` a
// read. It takes no lock itself and relies on the entry point's MXDRV_ENTER holding the driver
// mutex for the whole call.
TSTATUS SettingsRequest(TUsbAudioHandle handle, uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel,
                        uint8_t* in, const uint8_t* out, uint32_t length, uint32_t* bytes)
{
    auto& s = TheState();
    TSTATUS st = 0;
    Device* d = DeviceForHandle(s, handle, st);
    if (d == nullptr)
        return st;
    // The counters go up before any check, so requests refused for mode, model, parameters or
    // length are still counted.
    if (out != nullptr)
        ++d->settingsSets;
    else
        ++d->settingsGets;
    if ((st = RequireApplicationMode(*d)) != 0)
        return st;
    if (!d->IsFamilyModel())
        return TSTATUS_REQUEST_FAILED;
    // Audio Class 2 devices use one request code for both directions; other devices need the get
    // or set code that matches the direction.
    const uint8_t expected =
        d->IsAudioClass2() ? kRequestMemUac2 : (out != nullptr ? kRequestSetMemUac1 : kRequestGetMemUac1);
    if (entity != kSettingsEntity || request != expected || selector != 0 || channel != 0 ||
        (in == nullptr && out == nullptr))
        return TSTATUS_INVALID_PARAMETER;
    // Only a transfer of the whole settings memory is accepted; there are no partial or offset
    // reads and writes.
    if (length != d->SettingsSize())
        return TSTATUS_INVALID_LENGTH;
    uint32_t moved = length;
    // A transfer limit of zero times is off; a positive count is spent one request at a time; a
    // negative count never runs out. For example, a limit of 64 bytes for 2 times on a 256-byte
    // memory moves 64, then 64, then 256.
    if (s.transferLimitTimes != 0)
    {
        moved = std::min(moved, s.transferLimit);
        if (s.transferLimitTimes > 0)
            --s.transferLimitTimes;
    }
    if (out != nullptr)
    {
        // A limited write changes only the first `moved` bytes, and the rest keep their old
        // values; `bytes` then reports the short count to the caller.
        std::memcpy(d->settings.data(), out, moved);
        if (mixora::sim::RunJournalEnabled())
        {
            // The whole settings memory as it now stands, in hexadecimal.
            std::string line = "settings ";
            // Two hex digits plus the terminator that snprintf writes.
            char byte[3];
            for (const uint8_t value : d->settings)
            {
                // Each byte gives exactly two lowercase digits, so a value of 10 appends "0a" and
                // the line's length is fixed by the memory size.
                std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>(value));
                line += byte;
            }
            mixora::sim::RunJournalLine(line);
        }
    }
    else
        std::memcpy(in, d->settings.data(), moved);
    // `bytes` may be null when the caller does not want the count.
    if (bytes != nullptr)
        *bytes = moved;
    return TSTATUS_SUCCESS;
}

// Fixed English texts for each known status; the A and W entry points both use this, and any other
// value gives "unknown status".
const char* StatusText(TSTATUS status)
{
    switch (status)
    {
    case TSTATUS_SUCCESS:
        return "success";
    case TSTATUS_NOT_SUPPORTED:
        return "not supported";
    case TSTATUS_INVALID_HANDLE:
        return "invalid handle";
    case TSTATUS_INVALID_PARAMETER:
        return "invalid parameter";
    case TSTATUS_INVALID_LENGTH:
        return "invalid length";
    case TSTATUS_INDEX_OUT_OF_RANGE:
        return "index out of range";
    case TSTATUS_DEVICE_REMOVED:
        return "device removed";
    case TSTATUS_REQUEST_FAILED:
        return "request failed";
    case TSTATUS_TIMEOUT:
        return "timeout";
    case TSTATUS_INVALID_STATE:
        return "invalid state";
    case TSTATUS_METERING_OFF:
        return "level metering is off";
    case TSTATUS_FILE_ERROR:
        return "file error";
    case TSTATUS_NO_IMAGE:
        return "no firmware image loaded";
    case TSTATUS_DFU_FAILED:
        return "firmware download failed";
    case TSTATUS_BUFFER_TOO_SMALL:
        return "buffer too small";
    default:
        return "unknown status";
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Version

#if defined(MXDRV_OMIT_GET_API_VERSION)
extern "C" uint32_t TUSBAUDIO_GetApiVersion(void)
#else
MXDRV_EXPORT uint32_t TUSBAUDIO_GetApiVersion(void)
#endif
{
    // The major version goes in the high 16 bits and the minor in the low 16, so major 5 with
    // minor 3 gives 0x00050003.
    return (static_cast<uint32_t>(MXDRV_API_MAJOR) << 16) | static_cast<uint32_t>(MXDRV_API_MINOR);
}

// A library of major version 5 serves every 5.x client.
MXDRV_EXPORT uint32_t TUSBAUDIO_CheckApiVersion(uint32_t major, uint32_t minor)
{
    (void)minor;
#if defined(MXDRV_REFUSE_API_53)
    (void)major;
    // Builds with MXDRV_REFUSE_API_53 refuse every version, whatever is asked.
    return 0;
#else
    // The minor version is not compared.
    return major == MXDRV_API_MAJOR ? 1u : 0u;
#endif
}

// ---------------------------------------------------------------------------
// Devices

MXDRV_NOT_SUPPORTED(TUSBAUDIO_RegisterPnpNotification, (void*, void*, void*, uint32_t, uint32_t))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_UnregisterPnpNotification, (void))

MXDRV_EXPORT TSTATUS TUSBAUDIO_EnumerateDevices(void)
{
    // The lock is held from here to the return, so enumeration cannot interleave with plug or
    // unplug changes.
    MXDRV_ENTER("TUSBAUDIO_EnumerateDevices");
    // Rebuilds the snapshot of present device ids. Indices passed to OpenDeviceByIndex and
    // StartDfuDownload refer to this snapshot until the next enumeration, even if devices come or
    // go in between.
    s.listed.clear();
    for (auto& d : s.devices)
        if (d->present)
            s.listed.push_back(d->id);
    return TSTATUS_SUCCESS;
}

// Expands MXDRV_ENTER by hand because this entry returns a count, not a status: an armed fault
// makes the count 0 instead of returning the fault's status.
MXDRV_EXPORT uint32_t TUSBAUDIO_GetDeviceCount(void)
{
    DelayCall("TUSBAUDIO_GetDeviceCount");
    auto& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    TSTATUS ignored = 0;
    if (TakeFault(s, "TUSBAUDIO_GetDeviceCount", ignored))
        return 0;
    return static_cast<uint32_t>(s.listed.size());
}

MXDRV_EXPORT TSTATUS TUSBAUDIO_OpenDeviceByIndex(uint32_t index, TUsbAudioHandle* handle)
{
    MXDRV_ENTER("TUSBAUDIO_OpenDeviceByIndex");
    // The handle is zeroed only after the pointer check, so any later failure leaves 0 in it.
    if (handle == nullptr)
        return TSTATUS_INVALID_PARAMETER;
    *handle = 0;
    if (index >= s.listed.size())
        return TSTATUS_INDEX_OUT_OF_RANGE;
    // A device listed at enumeration may since have been removed or unplugged; both cases answer
    // DEVICE_REMOVED.
    Device* d = FindDevice(s, s.listed[index]);
    if (d == nullptr || !d->present)
        return TSTATUS_DEVICE_REMOVED;
    // Handle numbers count upward; on wrap-around 0 is skipped because 0 is never a valid handle.
    const TUsbAudioHandle h = s.nextHandle++;
    if (s.nextHandle == 0)
        s.nextHandle = 1;
    // The handle maps to the device id, not a pointer, so each use looks the device up again.
    s.handles[h] = d->id;
    *handle = h;
    return TSTATUS_SUCCESS;
}

MXDRV_NOT_SUPPORTED(TUSBAUDIO_OpenDeviceByChannelIdString, (const char16_t*, TUsbAudioHandle*))

MXDRV_EXPORT TSTATUS TUSBAUDIO_CloseDevice(TUsbAudioHandle handle)
{
    MXDRV_ENTER("TUSBAUDIO_CloseDevice");
    auto it = s.handles.find(handle);
    // Handle 0 is always refused, even if the map somehow held it.
    if (handle == 0 || it == s.handles.end())
        return TSTATUS_INVALID_HANDLE;
    const uint32_t device = it->second;
    s.handles.erase(it);
    // Called after the handle is erased, with the device id, so the download bookkeeping sees the
    // close.
    DfuDeviceClosedLocked(s, device);
    return TSTATUS_SUCCESS;
}

MXDRV_EXPORT TSTATUS TUSBAUDIO_GetDeviceProperties(TUsbAudioHandle handle, TUsbAudioDeviceProperties* properties)
{
    MXDRV_ENTER("TUSBAUDIO_GetDeviceProperties");
    TSTATUS st = 0;
    Device* d = DeviceForHandle(s, handle, st);
    if (d == nullptr)
        return st;
    if (properties == nullptr)
        return TSTATUS_INVALID_PARAMETER;
    // Zeroing first leaves every field not set below as zero.
    std::memset(properties, 0, sizeof *properties);
    properties->usbVendorId = d->vendorId;
    properties->usbProductId = d->CurrentProductId();
    properties->usbRevision = d->revision;
    // Cutting the text to 127 units means CopyText always fits the 128-unit field, which is why
    // its status is not checked.
    CopyText(d->serialNumber.substr(0, 127), properties->serialNumber, 128);
    CopyText(u"Tervane", properties->manufacturer, 128);
    CopyText(d->productName.substr(0, 127), properties->productName, 128);
    // TUSBAUDIO_DEVICE_FLAG_COUNTED is the only flag this entry ever sets.
    properties->flags = d->counted ? TUSBAUDIO_DEVICE_FLAG_COUNTED : 0u;
    return TSTATUS_SUCCESS;
}

MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetDeviceInstanceIdString, (TUsbAudioHandle, char16_t*, uint32_t))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetDeviceContainerIdString, (TUsbAudioHandle, char16_t*, uint32_t))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetChannelIndexForChannelIdString,
                    (TUsbAudioHandle, const char16_t*, uint32_t*, uint32_t*))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetChannelIdString, (TUsbAudioHandle, uint32_t, uint32_t, char16_t*, uint32_t))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_RegisterDeviceNotification, (TUsbAudioHandle, uint32_t, void*, uint32_t))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_ReadDeviceNotification, (TUsbAudioHandle, uint32_t*, uint8_t*, uint32_t, uint32_t*))

// ---------------------------------------------------------------------------
// Sample rates and clocks

MXDRV_EXPORT TSTATUS TUSBAUDIO_GetSupportedSampleRates(TUsbAudioHandle handle, uint32_t capacity, uint32_t* rates,
                                                       uint32_t* count)
{
    MXDRV_ENTER("TUSBAUDIO_GetSupportedSampleRates");
    TSTATUS st = 0;
    Device* d = DeviceForHandle(s, handle, st);
    if (d == nullptr)
        return st;
    if ((st = RequireApplicationMode(*d)) != 0)
        return st;
    // `rates` may be null only when capacity is 0.
    if (count == nullptr || (rates == nullptr && capacity > 0))
        return TSTATUS_INVALID_PARAMETER;
    // `count` reports how many rates were copied, not how many the device has, so a capacity of 0
    // yields 0.
    const uint32_t n = std::min<uint32_t>(capacity, static_cast<uint32_t>(d->rates.size()));
    std::copy(d->rates.begin(), d->rates.begin() + n, rates);
    *count = n;
    return TSTATUS_SUCCESS;
}

MXDRV_EXPORT TSTATUS TUSBAUDIO_GetCurrentSampleRate(TUsbAudioHandle handle, uint32_t* rate)
{
    MXDRV_ENTER("TUSBAUDIO_GetCurrentSampleRate");
    TSTATUS st = 0;
    Device* d = DeviceForHandle(s, handle, st);
    if (d == nullptr)
        return st;
    if ((st = RequireApplicationMode(*d)) != 0)
        return st;
    if (rate == nullptr)
        return TSTATUS_INVALID_PARAMETER;
    *rate = d->rate;
    return TSTATUS_SUCCESS;
}

MXDRV_EXPORT TSTATUS TUSBAUDIO_SetSampleRate(TUsbAudioHandle handle, uint32_t rate)
{
    MXDRV_ENTER("TUSBAUDIO_SetSampleRate");
    TSTATUS st = 0;
    Device* d = DeviceForHandle(s, handle, st);
    if (d == nullptr)
        return st;
    if ((st = RequireApplicationMode(*d)) != 0)
        return st;
    // Only a rate in the device's list is accepted; the current rate is unchanged on refusal.
    if (std::find(d->rates.begin(), d->rates.end(), rate) == d->rates.end())
        return TSTATUS_INVALID_PARAMETER;
    d->rate = rate;
    return TSTATUS_SUCCESS;
}

MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetSupportedClockSources, (TUsbAudioHandle, uint32_t, void*, uint32_t*))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetClockSourceStatus, (TUsbAudioHandle, uint32_t, uint32_t*))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetCurrentClockSource, (TUsbAudioHandle, void*))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_SetCurrentClockSource, (TUsbAudioHandle, uint32_t))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetSupportedStreamFormats, (TUsbAudioHandle, uint32_t, uint32_t, void*, uint32_t*))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetCurrentStreamFormat, (TUsbAudioHandle, uint32_t, void*))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_SetCurrentStreamFormat, (TUsbAudioHandle, uint32_t, uint32_t))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetStreamFormatSelectionMode, (TUsbAudioHandle, uint32_t*))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetChannelProperties, (TUsbAudioHandle, uint32_t, uint32_t, void*, uint32_t*))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetChannelInfo, (TUsbAudioHandle, uint32_t, uint32_t, void*))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetVolumeMuteInfo, (TUsbAudioHandle, uint32_t, uint32_t, void*))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetVolume, (TUsbAudioHandle, uint32_t, uint32_t, int16_t*))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_SetVolume, (TUsbAudioHandle, uint32_t, uint32_t, int16_t))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetMute, (TUsbAudioHandle, uint32_t, uint32_t, uint32_t*))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_SetMute, (TUsbAudioHandle, uint32_t, uint32_t, uint32_t))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetUsbConfigDescriptor, (TUsbAudioHandle, uint8_t*, uint32_t, uint32_t*))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetUsbStringDescriptorString, (TUsbAudioHandle, uint8_t, uint16_t, char16_t*, uint32_t))

// ---------------------------------------------------------------------------
// Settings memory

MXDRV_EXPORT TSTATUS TUSBAUDIO_AudioControlRequestSet(TUsbAudioHandle handle, uint8_t entity, uint8_t request,
                                                      uint8_t selector, uint8_t channel, const void* buffer,
                                                      uint32_t length, uint32_t* bytes, uint32_t timeoutMs)
{
    (void)timeoutMs;
    // The timeout is ignored. MXDRV_ENTER keeps the lock held across SettingsRequest, which
    // depends on it.
    MXDRV_ENTER("TUSBAUDIO_AudioControlRequestSet");
    return SettingsRequest(handle, entity, request, selector, channel, nullptr, static_cast<const uint8_t*>(buffer),
                           length, bytes);
}

MXDRV_EXPORT TSTATUS TUSBAUDIO_AudioControlRequestGet(TUsbAudioHandle handle, uint8_t entity, uint8_t request,
                                                      uint8_t selector, uint8_t channel, void* buffer, uint32_t length,
                                                      uint32_t* bytes, uint32_t timeoutMs)
{
    (void)timeoutMs;
    // As for the set request, with the buffer passed as the read target.
    MXDRV_ENTER("TUSBAUDIO_AudioControlRequestGet");
    return SettingsRequest(handle, entity, request, selector, channel, static_cast<uint8_t*>(buffer), nullptr, length,
                           bytes);
}

MXDRV_NOT_SUPPORTED(TUSBAUDIO_ClassVendorRequestOut,
                    (TUsbAudioHandle, uint8_t, uint8_t, uint8_t, uint16_t, uint16_t, const void*, uint32_t, uint32_t*,
                     uint32_t))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_ClassVendorRequestIn,
                    (TUsbAudioHandle, uint8_t, uint8_t, uint8_t, uint16_t, uint16_t, void*, uint32_t, uint32_t*,
                     uint32_t))

// ---------------------------------------------------------------------------
// Driver, ASIO and streaming

MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetDriverInfo, (void*))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetASIOInstanceInfo, (uint32_t, void*, uint32_t*))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_SetASIOBufferPreferredSize, (uint32_t))
// Builds that leave out an entry keep it defined but not exported.
#if defined(MXDRV_OMIT_ASIO_PREFERENCE)
#define MXDRV_ASIO_EXPORT extern "C"
#else
#define MXDRV_ASIO_EXPORT MXDRV_EXPORT
#endif
MXDRV_NOT_SUPPORTED_AS(MXDRV_ASIO_EXPORT, TUSBAUDIO_SetPreferredASIODevice, (TUsbAudioHandle))
MXDRV_NOT_SUPPORTED_AS(MXDRV_ASIO_EXPORT, TUSBAUDIO_ClearPreferredASIODevice, (void))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetDeviceUsbMode, (TUsbAudioHandle, uint32_t*))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetClientInfo, (uint32_t, void*, uint32_t*))

MXDRV_EXPORT TSTATUS TUSBAUDIO_GetDeviceStreamingMode(TUsbAudioHandle handle, uint32_t* mode)
{
    // Unlike the sample-rate calls, this entry does not check application mode.
    MXDRV_ENTER("TUSBAUDIO_GetDeviceStreamingMode");
    TSTATUS st = 0;
    Device* d = DeviceForHandle(s, handle, st);
    if (d == nullptr)
        return st;
    if (mode == nullptr)
        return TSTATUS_INVALID_PARAMETER;
    *mode = d->streamingMode;
    return TSTATUS_SUCCESS;
}

MXDRV_EXPORT TSTATUS TUSBAUDIO_SetDeviceStreamingMode(TUsbAudioHandle handle, uint32_t mode, uint32_t flags)
{
    (void)flags;
    MXDRV_ENTER("TUSBAUDIO_SetDeviceStreamingMode");
    TSTATUS st = 0;
    Device* d = DeviceForHandle(s, handle, st);
    if (d == nullptr)
        return st;
    // Any mode value is stored without checking, and `flags` has no effect.
    d->streamingMode = mode;
    return TSTATUS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Firmware

MXDRV_NOT_SUPPORTED(TUSBAUDIO_LoadFirmwareImageFromBuffer, (const uint8_t*, uint32_t, uint32_t))

MXDRV_EXPORT TSTATUS TUSBAUDIO_LoadFirmwareImageFromFile(const char16_t* path, uint32_t flags)
{
    (void)flags;
    MXDRV_ENTER("TUSBAUDIO_LoadFirmwareImageFromFile");
    if (path == nullptr)
        return TSTATUS_INVALID_PARAMETER;
    // An image cannot be replaced while a download is under way, that is, started and not yet back
    // to idle.
    if (s.dfu.started && s.dfu.state != TUSBAUDIO_DFU_IDLE)
        return TSTATUS_INVALID_STATE;
    std::u16string wide;
    // The path is copied up to its terminator or 4096 units, whichever comes first, so a longer
    // path is cut short.
    for (const char16_t* p = path; *p != 0 && wide.size() < 4096; ++p)
        wide.push_back(*p);
    // The UTF-16 path is converted to UTF-8 to open the file with std::ifstream.
    std::ifstream in(ToUtf8(wide), std::ios::binary);
    if (!in)
        return TSTATUS_FILE_ERROR;
    // Images are small; a file above 16 MiB is not a firmware image.
    constexpr size_t kMaxImage = 16u << 20;
    std::vector<uint8_t> image;
    char chunk[4096];
    // The final short read sets the fail flag but still reports its bytes through gcount, so the
    // loop keeps it; for a 10000-byte file the chunks are 4096, 4096 and 1808.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
    {
        image.insert(image.end(), chunk, chunk + in.gcount());
        // The check runs after each chunk, so memory used never exceeds the limit plus one chunk.
        if (image.size() > kMaxImage)
            return TSTATUS_FILE_ERROR;
    }
    // An empty file is refused, and the image loaded before stays as it was.
    if (image.empty())
        return TSTATUS_FILE_ERROR;
    // A new image replaces any earlier one only once the whole file has been read.
    s.dfu.image = std::move(image);
    s.dfu.imageLoaded = true;
    return TSTATUS_SUCCESS;
}

MXDRV_EXPORT TSTATUS TUSBAUDIO_GetFirmwareImageSize(uint32_t* size)
{
    MXDRV_ENTER("TUSBAUDIO_GetFirmwareImageSize");
    if (size == nullptr)
        return TSTATUS_INVALID_PARAMETER;
    // Without a loaded image, `size` is left unchanged.
    if (!s.dfu.imageLoaded)
        return TSTATUS_NO_IMAGE;
    *size = static_cast<uint32_t>(s.dfu.image.size());
    return TSTATUS_SUCCESS;
}

MXDRV_EXPORT TSTATUS TUSBAUDIO_UnloadFirmwareImage(void)
{
    MXDRV_ENTER("TUSBAUDIO_UnloadFirmwareImage");
    if (!s.dfu.imageLoaded)
        return TSTATUS_NO_IMAGE;
    // The same download check as loading, so the image under download is never freed.
    if (s.dfu.started && s.dfu.state != TUSBAUDIO_DFU_IDLE)
        return TSTATUS_INVALID_STATE;
    s.dfu.image.clear();
    s.dfu.imageLoaded = false;
    return TSTATUS_SUCCESS;
}

MXDRV_NOT_SUPPORTED(TUSBAUDIO_GetFirmwareImage, (uint8_t*, uint32_t))

MXDRV_EXPORT TSTATUS TUSBAUDIO_StartDfuDownload(uint32_t deviceIndex, uint32_t flags, uint32_t reserved)
{
    (void)flags;
    (void)reserved;
    MXDRV_ENTER("TUSBAUDIO_StartDfuDownload");
    if (!s.dfu.imageLoaded)
        return TSTATUS_NO_IMAGE;
    // Only one download at a time: TUSBAUDIO_EndDfuProc must be called before another can start,
    // even after the first has finished.
    if (s.dfu.started)
        return TSTATUS_INVALID_STATE;
    // The index refers to the snapshot from the last TUSBAUDIO_EnumerateDevices, as for opening a
    // device.
    if (deviceIndex >= s.listed.size())
        return TSTATUS_INDEX_OUT_OF_RANGE;
    Device* d = FindDevice(s, s.listed[deviceIndex]);
    if (d == nullptr || !d->present)
        return TSTATUS_DEVICE_REMOVED;
    s.dfu.started = true;
    s.dfu.device = d->id;
    // Only the starting state is set here; the total is the image size and the current count
    // starts at 0.
    s.dfu.state = TUSBAUDIO_DFU_INITIALISING;
    s.dfu.current = 0;
    s.dfu.total = static_cast<uint32_t>(s.dfu.image.size());
    s.dfu.completion = TSTATUS_SUCCESS;
    return TSTATUS_SUCCESS;
}

MXDRV_NOT_SUPPORTED(TUSBAUDIO_StartDfuUpload, (uint32_t, uint32_t, uint32_t))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_StartDfuRevertToFactoryImage, (uint32_t, uint32_t, uint32_t))

MXDRV_EXPORT TSTATUS TUSBAUDIO_GetDfuStatus(uint32_t* state, uint32_t* currentBytes, uint32_t* totalBytes,
                                            TSTATUS* completionStatus)
{
    MXDRV_ENTER("TUSBAUDIO_GetDfuStatus");
    // The status is read with the lock held by MXDRV_ENTER.
    return DfuStatusLocked(s, state, currentBytes, totalBytes, completionStatus);
}

MXDRV_EXPORT TSTATUS TUSBAUDIO_EndDfuProc(void)
{
    MXDRV_ENTER("TUSBAUDIO_EndDfuProc");
    // Ending when no download was started answers INVALID_STATE.
    if (!s.dfu.started)
        return TSTATUS_INVALID_STATE;
    // The image stays loaded, so the same image can be downloaded again without reloading it.
    s.dfu.started = false;
    s.dfu.state = TUSBAUDIO_DFU_IDLE;
    s.dfu.device = 0;
    return TSTATUS_SUCCESS;
}

// ---------------------------------------------------------------------------
// DSP mixer

MXDRV_EXPORT TSTATUS TUSBAUDIO_GetDspProperty(TUsbAudioHandle handle, void* buffer, uint32_t length)
{
    // The detailed name is built from the request bytes, so delays and faults can aim at one kind
    // of DSP request. The detailed delay runs first, before the lock is taken, then the plain
    // name's delay, lock and fault, and last the detailed fault.
    const DspCallName detailed("TUSBAUDIO_GetDspProperty", buffer, length);
    DelayCall(detailed.View());
    MXDRV_ENTER("TUSBAUDIO_GetDspProperty");
    TSTATUS fault = 0;
    if (TakeFault(s, detailed.View(), fault))
        return fault;
    TSTATUS st = 0;
    Device* d = DeviceForHandle(s, handle, st);
    if (d == nullptr)
        return st;
    if ((st = RequireApplicationMode(*d)) != 0)
        return st;
    // The buffer and length go to HandleDspGet unchecked here.
    return HandleDspGet(*d, static_cast<uint8_t*>(buffer), length);
}

MXDRV_EXPORT TSTATUS TUSBAUDIO_SetDspProperty(TUsbAudioHandle handle, const void* buffer, uint32_t length)
{
    // Same order of hooks as the get entry: detailed delay, plain delay, lock, plain fault,
    // detailed fault.
    const DspCallName detailed("TUSBAUDIO_SetDspProperty", buffer, length);
    DelayCall(detailed.View());
    MXDRV_ENTER("TUSBAUDIO_SetDspProperty");
    TSTATUS fault = 0;
    if (TakeFault(s, detailed.View(), fault))
        return fault;
    TSTATUS st = 0;
    Device* d = DeviceForHandle(s, handle, st);
    if (d == nullptr)
        return st;
    if ((st = RequireApplicationMode(*d)) != 0)
        return st;
    // The buffer and length go to HandleDspSet unchecked here.
    return HandleDspSet(*d, static_cast<const uint8_t*>(buffer), length);
}

// ---------------------------------------------------------------------------
// Statistics and status texts

MXDRV_NOT_SUPPORTED(TUSBAUDIO_QueryDriverStatistics, (void*, uint32_t))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_ResetDriverStatistics, (void))
MXDRV_NOT_SUPPORTED(TUSBAUDIO_QueryDeviceStatistics, (TUsbAudioHandle, void*, uint32_t))

MXDRV_EXPORT const char* TUSBAUDIO_StatusCodeStringA(TSTATUS status)
{
    // The returned text is a string literal, so the pointer stays valid for the life of the
    // program.
    return StatusText(status);
}

MXDRV_EXPORT const char16_t* TUSBAUDIO_StatusCodeStringW(TSTATUS status)
{
    // One UTF-16 copy of each text, made on first use and kept.
    static std::mutex mutex;
    // Keyed by the narrow text; entries are never erased and std::map nodes do not move, so each
    // returned pointer stays valid after later calls.
    static std::map<std::string, std::u16string> texts;
    // A mutex of its own, apart from the driver's, because this entry takes no driver lock.
    std::lock_guard<std::mutex> lock(mutex);
    const std::string text = StatusText(status);
    auto it = texts.find(text);
    if (it == texts.end())
        it = texts.emplace(text, std::u16string(text.begin(), text.end())).first;
    return it->second.c_str();
}

// Every entry has the type of the shared header.
#define MXDRV_CHECK_ENTRY_TYPE(name, ret, params)                                                                      \
    static_assert(std::is_same_v<decltype(&name), name##_t>, #name " has the header's type");
// Checks at compile time that each exported entry has exactly the function type declared in the
// shared header.
TUSBAUDIO_API_ENTRIES(MXDRV_CHECK_ENTRY_TYPE)
#undef MXDRV_CHECK_ENTRY_TYPE
