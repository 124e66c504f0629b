// The driver stand-in's devices, faults and start-up.

#include "UsbAudioDriver.h"

#include "MixoraUsbIds.h"
#include "SimUsbAudio.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace mixora::driver
{

// Every helper in this file reaches the one State through here. The start-up constructor makes the
// first call, and statics are destroyed in the reverse order in which their construction
// completed, which is what puts the state's destruction after the start-up object's.
State& TheState()
{
    // Made while the library starts (below), so it outlives the start-up
    // object, whose destructor leaves the machine first: no callback of the
    // machine reaches the state once it is destroyed with the library.
    static State state;
    return state;
}

// Ring of recent peaks: next wraps to 0 after the last slot, so with four slots the writes go 0,
// 1, 2, 3, 0.
void Meter::Add(float peak)
{
    peaks[next] = peak;
    next = (next + 1) % peaks.size();
}

// Returns the largest stored peak in hundredths of a decibel (2000·log10 is 100 × 20·log10). A
// peak of 0.5 gives round(-602.06) = -602, and 1.0 gives 0. Peaks of 1e-6 or less, and any result
// below kMeterFloor, give kMeterFloor. Large results are clamped to 32767.
int16_t Meter::Level() const
{
    float peak = 0.0f;
    for (float p : peaks)
        peak = p > peak ? p : peak;
    if (!(peak > 1e-6f))
        return kMeterFloor;
    const double centi = std::round(2000.0 * std::log10(static_cast<double>(peak)));
    if (centi < kMeterFloor)
        return kMeterFloor;
    return centi > 32767.0 ? int16_t(32767) : static_cast<int16_t>(centi);
}

// A family device in update mode reports its stored id plus one, so 110 becomes 111.
// AddDeviceLocked stores the normal-mode id even for a device added in update mode.
uint16_t Device::CurrentProductId() const
{
    return updateMode && IsFamilyModel() ? static_cast<uint16_t>(productId + 1) : productId;
}

bool Device::IsFamilyModel() const
{
    return productId == kProductIdModel1 || productId == kProductIdModel2 || productId == kProductIdModel3;
}

bool Device::IsAudioClass2() const
{
    return productId == kProductIdModel3;
}

// DefaultSettings sizes its block by this, so the product id must be set before the block is
// built.
size_t Device::SettingsSize() const
{
    return IsAudioClass2() ? 13 : 14;
}

// Builds the block zero-filled, then writes 16-bit values little-endian: bytes 0-1 hold 0x1400 =
// 5120, and bytes 10-11 hold 0x3200 = 12800.
std::vector<uint8_t> DefaultSettings(const Device& device)
{
    // Gain 0.5 (5120), output volume -3008 (half way on the volume curve),
    // direct monitor 12800 (half way), volume select 1 (gain); all switches off.
    std::vector<uint8_t> block(device.SettingsSize(), 0);
    block[0] = 0x00;
    block[1] = 0x14;
    const int16_t volume = -3008;
    // -3008 is 0xF440 in 16-bit two's complement, so byte 7 gets 0x40 and byte 8 gets 0xF4.
    block[7] = static_cast<uint8_t>(volume & 0xFF);
    block[8] = static_cast<uint8_t>((volume >> 8) & 0xFF);
    block[10] = 0x00;
    block[11] = 0x32;
    if (!device.IsAudioClass2())
        block[12] = 1;
    return block;
}

namespace
{

// Gives the default name, chosen from the normal-mode id, so a device in update mode gets its
// model's name; an unknown id gets a generic name.
std::string ModelName(uint16_t productId)
{
    switch (productId)
    {
    case kProductIdModel1:
        return "Tervane Tessel:1";
    case kProductIdModel2:
        return "Tervane Tessel:2";
    case kProductIdModel3:
        return "Tervane Tessel:3";
    default:
        return "Tervane USB Audio Device";
    }
}

} // namespace

// The caller holds s.mutex. Marking the target of an update absent during INITIALISING, PREPARING
// or IN_PROGRESS fails the update with TSTATUS_DEVICE_REMOVED. An arrival, or a removal in any
// other state, leaves the update untouched.
void SetPresentLocked(State& s, Device& device, bool present)
{
    device.present = present;
    if (!present && s.dfu.started && s.dfu.device == device.id && s.dfu.state >= TUSBAUDIO_DFU_INITIALISING &&
        s.dfu.state <= TUSBAUDIO_DFU_IN_PROGRESS)
    {
        s.dfu.state = TUSBAUDIO_DFU_FAILED;
        s.dfu.completion = TSTATUS_DEVICE_REMOVED;
    }
}

namespace
{

// The vendor and product id that a USB instance id names
// ("USB\VID_FFF1&PID_006E\..." or "USB\VID_FFF1&PID_006E&MI_00\...").
bool UsbIds(const std::string& instanceId, uint16_t& vendor, uint16_t& product)
{
    // "usb\vid_" plus four hex digits, "&pid_" and four more is exactly 21 characters. Lowering
    // the case lets either case match, and anything after the first 21 characters, such as
    // "&MI_00", is ignored.
    std::string id = instanceId.substr(0, 21);
    for (char& c : id)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto hex = [&id](size_t at, uint16_t& out)
    {
        unsigned value = 0;
        for (size_t i = at; i < at + 4; ++i)
        {
            const char c = id[i];
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
            // After tolower, hex letters are a-f, so "006e" reads as 0x006E = 110.
            value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        out = static_cast<uint16_t>(value);
        return true;
    };
    // "usb\vid_" vvvv "&pid_" pppp
    return id.size() == 21 && id.compare(0, 8, "usb\\vid_") == 0 && id.compare(12, 5, "&pid_") == 0 && hex(8, vendor) &&
           hex(17, product);
}

// Follows devices with the same vendor and either the stored id or the stored id plus one, so a
// device in update mode is matched too. Instance ids that don't parse are ignored.
void FollowUsbDevice(const std::string& instanceId, bool present)
{
    uint16_t vendor = 0;
    uint16_t product = 0;
    if (!UsbIds(instanceId, vendor, product))
        return;
    auto& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto& d : s.devices)
        if (d->vendorId == vendor && (d->productId == product || d->productId + 1 == product))
            SetPresentLocked(s, *d, present);
}

std::mutex& FollowMutex()
{
    // An object of the module itself (not a heap block that outlives it):
    // the module may be unloaded and loaded again within one process.
    static std::mutex mutex;
    return mutex;
}

// 0 means no listener is registered; it is read and written only under FollowMutex.
int& FollowListener()
{
    static int listener = 0;
    return listener;
}

} // namespace

void StartFollowingUsbDevices()
{
    std::lock_guard<std::mutex> lock(FollowMutex());
    if (FollowListener() == 0)
        FollowListener() = sim::AddDevicePresenceListener(&FollowUsbDevice);
}

void StopFollowingUsbDevices()
{
    int listener = 0;
    {
        std::lock_guard<std::mutex> lock(FollowMutex());
        // Taking the id out under the lock leaves 0 behind, so a repeated or concurrent stop
        // removes the listener only once; the removal itself runs after the lock is released.
        std::swap(listener, FollowListener());
    }
    // Waits for a call in progress, so none runs once the library is gone.
    if (listener != 0)
        sim::RemoveDevicePresenceListener(listener);
}

// The caller holds s.mutex. Ids come from s.nextDevice and are not reused. A zero vendor becomes
// the maker's id, and an update-mode id is stored one lower with updateMode set, so 113 becomes
// 112.
uint32_t AddDeviceLocked(State& s, const MXDRV_DeviceConfig& config)
{
    auto d = std::make_unique<Device>();
    d->id = s.nextDevice++;
    d->vendorId = config.vendorId != 0 ? config.vendorId : kMakerUsbVendorId;
    // An update-mode product id is the model's id in update mode.
    uint16_t product = config.productId;
    if (product == kProductIdModel1Update || product == kProductIdModel2Update || product == kProductIdModel3Update)
    {
        product = static_cast<uint16_t>(product - 1);
        d->updateMode = true;
    }
    d->productId = product;
    d->revision = config.revision;
    d->counted = config.counted != 0;
    d->productName = ToUtf16(config.productName != nullptr ? config.productName : ModelName(product));
    char serial[32];
    // Id 5 gives "MX0000005".
    std::snprintf(serial, sizeof serial, "MX%07u", d->id);
    d->serialNumber = ToUtf16(config.serialNumber != nullptr ? config.serialNumber : serial);
    // This must come after productId is set, because the block's size and contents depend on the
    // model.
    d->settings = DefaultSettings(*d);
    const uint32_t id = d->id;
    s.devices.push_back(std::move(d));
    s.listed.push_back(id);
    return id;
}

Device* FindDevice(State& s, uint32_t id)
{
    for (auto& d : s.devices)
        if (d->id == id)
            return d.get();
    return nullptr;
}

// Handle 0 and unmapped handles give TSTATUS_INVALID_HANDLE. A mapped handle whose device is gone
// or absent gives TSTATUS_DEVICE_REMOVED. Every path sets status.
Device* DeviceForHandle(State& s, TUsbAudioHandle handle, TSTATUS& status)
{
    auto it = s.handles.find(handle);
    if (handle == 0 || it == s.handles.end())
    {
        status = TSTATUS_INVALID_HANDLE;
        return nullptr;
    }
    Device* d = FindDevice(s, it->second);
    if (d == nullptr || !d->present)
    {
        status = TSTATUS_DEVICE_REMOVED;
        return nullptr;
    }
    status = TSTATUS_SUCCESS;
    return d;
}

// Counts every call by name, faulted or not. A fault first lets skip calls through, then fails
// times calls; a negative times never reaches 0. With skip 2 and times 1, calls 1 and 2 pass, call
// 3 fails and call 4 passes.
bool TakeFault(State& s, std::string_view call, TSTATUS& status)
{
    auto count = s.callCounts.find(call);
    if (count == s.callCounts.end())
        count = s.callCounts.emplace(std::string(call), 0).first;
    ++count->second;
    auto it = s.faults.find(call);
    if (it == s.faults.end())
        return false;
    Fault& f = it->second;
    if (f.skip > 0)
    {
        --f.skip;
        return false;
    }
    if (f.times == 0)
        return false;
    if (f.times > 0)
        --f.times;
    status = f.status;
    return true;
}

// The caller holds s.mutex. nextDevice is not reset, so ids issued after a reset never repeat
// earlier ones.
void ResetLocked(State& s)
{
    s.devices.clear();
    s.listed.clear();
    s.handles.clear();
    s.faults.clear();
    s.callCounts.clear();
    ClearDelaysLocked(s);
    s.transferLimit = 0;
    s.transferLimitTimes = 0;
    s.dfu = Dfu();
    for (auto& output : s.mixing.fifos)
        for (auto& fifo : output)
            fifo.clear();
    for (auto& mixed : s.mixing.mixed)
    {
        mixed.head = 0;
        mixed.size = 0;
        mixed.ahead = 0;
    }
    s.mixing.controlSignal = Signal();
}

// Returns the first device in add order that is present, in normal mode and a family model, or
// nullptr if there is none.
Device* MixingDevice(State& s)
{
    for (auto& d : s.devices)
        if (d->present && !d->updateMode && d->IsFamilyModel())
            return d.get();
    return nullptr;
}

void ClearDelaysLocked(State& s)
{
    s.delays.clear();
    s.anyDelays.store(false);
}

// The flag is read without the lock as a fast path. The sleep happens after the lock is released,
// so a delayed call does not hold up other calls. A name with no delay returns at once.
void DelayCall(std::string_view call)
{
    auto& s = TheState();
    if (!s.anyDelays.load())
        return;
    uint32_t ms = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.delays.find(call);
        if (it != s.delays.end())
            ms = it->second;
    }
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The command is the 32-bit word at bytes 4-7, in host byte order, or 0 for a null or shorter
// message. The name is cut so the colon and ten digits fit: "Get" with command 7 gives "Get:7"
// with mLength 5, and no terminating NUL.
DspCallName::DspCallName(const char* call, const void* message, uint32_t length)
{
    uint32_t command = 0;
    if (message != nullptr && length >= 8)
        std::memcpy(&command, static_cast<const uint8_t*>(message) + 4, 4);
    // The name, a colon and the command in decimal (at most ten digits),
    // without the cost of a formatted print on every meter fetch.
    const size_t callLength = std::min(std::strlen(call), sizeof mText - 12);
    std::memcpy(mText, call, callLength);
    mText[callLength] = ':';
    const std::to_chars_result end = std::to_chars(mText + callLength + 1, mText + sizeof mText, command);
    mLength = static_cast<size_t>(end.ptr - mText);
}

// The list is fetched before locking. An empty name passes nullptr so the model's name is used,
// and the serial is generated.
void LoadScenarioDevices()
{
    const auto microphones = sim::Microphones();
    auto& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const auto& m : microphones)
    {
        MXDRV_DeviceConfig c{};
        c.productId = m.productId;
        c.revision = m.revision;
        c.counted = m.counted ? 1 : 0;
        c.productName = m.productName.empty() ? nullptr : m.productName.c_str();
        AddDeviceLocked(s, c);
    }
}

// Decodes by the lead byte's high bits without checking continuation bytes. A bad lead byte, or
// one with too few bytes after it, yields U+FFFD and consumes one byte. U+1F600 becomes 0xF600
// after the subtraction, and so the pair 0xD83D 0xDE00.
std::u16string ToUtf16(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80)
            cp = c;
        else if ((c >> 5) == 0x6 && i + 1 < text.size())
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu), n = 2;
        else if ((c >> 4) == 0xE && i + 2 < text.size())
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3Fu),
            n = 3;
        else if ((c >> 3) == 0x1E && i + 3 < text.size())
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(text[i + 3]) & 0x3Fu),
            n = 4;
        i += n;
        if (cp >= 0x10000 && cp <= 0x10FFFF)
        {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(cp > 0xFFFF ? 0xFFFD : cp));
    }
    return out;
}

// A high surrogate followed by a low one is joined, so 0xD83D 0xDE00 gives 0x1F600 and the bytes
// F0 9F 98 80. Any lone surrogate becomes U+FFFD.
std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp < 0xE000)
            cp = 0xFFFD;
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp < 0x800)
            out += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        else if (cp < 0x10000)
            out += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (cp & 0x3F))};
        else
            out += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    }
    return out;
}

namespace
{

// Loading the library plugs in the scenario's microphones and, in the
// machine's own driver build, joins the machine's audio; unloading leaves it
// (any build that was attached through the control API, too).
struct Startup
{
    // TheState runs first so the state finishes construction, and is destroyed, outside this
    // object's lifetime. Devices are loaded before presence following starts.
    Startup()
    {
        TheState();
        PrepareMachineLink();
        LoadScenarioDevices();
        StartFollowingUsbDevices();
#if defined(MXDRV_ATTACH_ON_LOAD)
        AttachToMachine();
#endif
    }
    ~Startup()
    {
        // The listener is removed first, which waits for a call in progress, and only then is the
        // machine left.
        StopFollowingUsbDevices();
        DetachFromMachine();
    }
};

const Startup gStartup;

} // namespace

} // namespace mixora::driver
