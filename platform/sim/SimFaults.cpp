/*
 * Keeps a process-wide table of armed faults keyed by call name. Test code arms and clears entries
 * with SetFault, ClearFault and ClearAllFaults. The platform layer asks TakeFault at each
 * faultable call, and TakeFault hands out the code and counts the hit. An atomic count of entries
 * that can still fire lets TakeFault skip the mutex while nothing is armed. Spent entries stay in
 * the table, so FaultHits can still report them until they are cleared.
 */
#include "SimFaults.h"

#include "PlatformFaults.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace mixora::sim
{
namespace
{

struct FaultEntry
{
    // remaining is -1 for a fault that never runs out, a positive count for a limited one, and 0
    // for a spent one. hits counts how often the fault has fired.
    uint32_t code = 0;
    int remaining = -1;
    int hits = 0;
};

struct FaultTable
{
    std::mutex mutex;
    std::map<std::string, FaultEntry> entries;
    // The number of entries whose remaining is not 0. It is read without the mutex by TakeFault.
    std::atomic<int> armed{0};
};

FaultTable& Table()
{
    // A function-local static, created on first use; C++ makes that initialisation thread-safe.
    static FaultTable table;
    return table;
}

// Called with the mutex held after every change to the table. The release store pairs with the
// acquire load in TakeFault. For example, entries with remaining -1, 0 and 3 give 2.
void Recount(FaultTable& t)
{
    int n = 0;
    for (auto& [name, e] : t.entries)
        if (e.remaining != 0)
            ++n;
    t.armed.store(n, std::memory_order_release);
}

// The names returned by FaultableCalls. SetFault does not check names against this list.
const char* const kFaultableCalls[] = {
    "CoInitializeEx",
    "CoCreateInstance",
    "CoTaskMemAlloc",
    "StringFromCLSID",
    "PropVariantToString",
    "CreateEventExW",
    "SetEvent",
    "ResetEvent",
    "WaitForSingleObject",
    "WaitForMultipleObjects",
    "AvSetMmThreadCharacteristicsW",
    "AvRevertMmThreadCharacteristics",
    "timeBeginPeriod",
    "RegOpenKeyExW",
    "RegCreateKeyExW",
    "RegQueryValueExW",
    "RegSetValueExW",
    "RegDeleteValueW",
    "GetFileAttributesW",
    "LoadLibraryW",
    "GetProcAddress",
    "GetModuleFileNameW",
    "SHGetKnownFolderPath",
    "GetTempPathW",
    "GetTempFileNameW",
    "CreateFileW",
    "ReadFile",
    "WriteFile",
    "GetFileSize",
    "DeleteFileW",
    "FormatMessageW",
    "IMMDeviceEnumerator::EnumAudioEndpoints",
    "IMMDeviceEnumerator::GetDefaultAudioEndpoint",
    "IMMDeviceEnumerator::GetDevice",
    "IMMDeviceEnumerator::RegisterEndpointNotificationCallback",
    "IMMDeviceCollection::Item",
    "IMMDevice::Activate",
    "IMMDevice::GetId",
    "IMMDevice::OpenPropertyStore",
    "IPropertyStore::GetValue",
    "IPropertyStore::SetValue",
    "IPropertyStore::Commit",
    "IAudioClient::IsFormatSupported",
    "IAudioClient::GetMixFormat",
    "IAudioClient::Initialize",
    "IAudioClient::SetEventHandle",
    "IAudioClient::Start",
    "IAudioClient::Stop",
    "IAudioClient::GetBufferSize",
    "IAudioClient::GetCurrentPadding",
    "IAudioClient::GetService",
    "IAudioRenderClient::GetBuffer",
    "IAudioRenderClient::ReleaseBuffer",
    "IAudioCaptureClient::GetNextPacketSize",
    "IAudioCaptureClient::GetBuffer",
    "IAudioCaptureClient::ReleaseBuffer",
    "IAudioEndpointVolume::GetChannelVolumeLevelScalar",
    "IAudioEndpointVolume::SetChannelVolumeLevelScalar",
    "IAudioEndpointVolume::RegisterControlChangeNotify",
    "RegisterClassExW",
    "CreateWindowExW",
    "DestroyWindow",
    "PostMessageW",
    "RegisterDeviceNotificationW",
    "SetupDiCreateDeviceInfoList",
    "SetupDiOpenDeviceInfoW",
    "SetupDiGetDeviceRegistryPropertyW",
    "SetupDiGetDeviceInstanceIdW",
    "CM_Get_Parent",
    "CM_Get_Device_IDW",
    "waveOutOpen",
    "waveOutPrepareHeader",
    "waveOutWrite",
    "waveOutUnprepareHeader",
    "waveOutReset",
    "waveOutClose",
    "CreateFileMappingW",
    "MapViewOfFile",
    "CreateMutexW",
};

} // namespace

void SetFault(const std::string& call, uint32_t code, int times)
{
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // A count of 0 removes the entry and its hit count, and any negative count becomes -1.
    // Re-arming a call replaces its entry and resets its hits to 0.
    if (times == 0)
        t.entries.erase(call);
    else
        t.entries[call] = FaultEntry{code, times < 0 ? -1 : times, 0};
    Recount(t);
}

void ClearFault(const std::string& call)
{
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.entries.erase(call);
    Recount(t);
}

void ClearAllFaults()
{
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.entries.clear();
    Recount(t);
}

int FaultHits(const std::string& call)
{
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.entries.find(call);
    return it == t.entries.end() ? 0 : it->second.hits;
}

std::vector<std::string> FaultableCalls()
{
    return {std::begin(kFaultableCalls), std::end(kFaultableCalls)};
}

} // namespace mixora::sim

namespace mixora::platform
{

std::optional<uint32_t> TakeFault(const char* call)
{
    auto& t = sim::Table();
    // The fast path: with nothing armed, no lock is taken.
    if (t.armed.load(std::memory_order_acquire) == 0)
        return std::nullopt;
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.entries.find(call);
    if (it == t.entries.end() || it->second.remaining == 0)
        return std::nullopt;
    auto& e = it->second;
    // With SetFault("X", c, 2), the first two calls return c, remaining goes 2 to 1 to 0 and hits
    // reaches 2. The third call finds remaining 0 and returns nothing.
    if (e.remaining > 0)
        --e.remaining;
    ++e.hits;
    const uint32_t code = e.code;
    sim::Recount(t);
    return code;
}

} // namespace mixora::platform
