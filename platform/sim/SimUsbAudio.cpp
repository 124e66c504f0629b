// The scenario's microphones, the driver's class registration and the
// endpoint-set listeners.

#include "SimUsbAudio.h"

#include "SimEndpointSetListeners.h"
#include "SimRegistry.h"

#include <dlfcn.h>
#include <map>
#include <mutex>

namespace mixora::sim
{

const char* const kUsbAudioDriverClassId = "{670C5B8C-DB88-42EF-BD44-37660E6B29FA}";

namespace
{

// The microphone list is guarded by mutex. Both listener maps and the shared id counter are
// guarded by listenerMutex.
struct State
{
    std::mutex mutex;
    std::vector<MicrophoneConfig> microphones;
    // Listeners run under their own lock, so that removal waits for a
    // listener in progress.
    std::recursive_mutex listenerMutex;
    std::map<int, std::function<void()>> listeners;
    std::map<int, std::function<void(const std::string&, bool)>> presenceListeners;
    // Shared by both maps, so endpoint-set and presence listeners draw ids from one sequence; the
    // first id handed out is 1.
    int nextListener = 1;
};

State& TheState()
{
    static State* state = new State; // never destroyed: used from other libraries' destructors
    return *state;
}

} // namespace

void SetMicrophones(const std::vector<MicrophoneConfig>& microphones)
{
    auto& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.microphones = microphones;
}

// Returns a copy, so callers can walk the list without holding the lock.
std::vector<MicrophoneConfig> Microphones()
{
    auto& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.microphones;
}

// Uses dladdr to find the file that holds this function and takes its folder, falling back to "."
// when dladdr fails or the name has no slash. For /opt/lib/libp.so the result is /opt/lib/
// followed by the driver file name.
std::string UsbAudioDriverPath()
{
    Dl_info info{};
    std::string folder = ".";
    if (::dladdr(reinterpret_cast<void*>(&UsbAudioDriverPath), &info) != 0 && info.dli_fname != nullptr)
    {
        const std::string self = info.dli_fname;
        const auto slash = self.find_last_of('/');
        if (slash != std::string::npos)
            folder = self.substr(0, slash);
    }
    // A relative folder, or an empty one from a file directly under the root, goes through
    // realpath; if realpath fails, the folder is kept as it is.
    if (folder.empty() || folder[0] != '/')
    {
        char* real = ::realpath(folder.c_str(), nullptr);
        if (real != nullptr)
        {
            folder = real;
            ::free(real);
        }
    }
    return folder + "/" + MIXORA_USB_AUDIO_DRIVER_FILE;
}

void RegisterUsbAudioDriver(const std::string& path)
{
    RegistrySetString(RegRoot::ClassesRoot, std::string("CLSID\\") + kUsbAudioDriverClassId + "\\InprocServer32", "",
                      path);
}

int AddEndpointSetListener(std::function<void()> listener)
{
    auto& s = TheState();
    // The lock is recursive, so a listener running inside a notification on the same thread can
    // add or remove listeners without deadlocking.
    std::lock_guard<std::recursive_mutex> lock(s.listenerMutex);
    const int id = s.nextListener++;
    s.listeners[id] = std::move(listener);
    return id;
}

void RemoveEndpointSetListener(int listener)
{
    auto& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.listenerMutex);
    s.listeners.erase(listener);
}

int AddDevicePresenceListener(std::function<void(const std::string& instanceId, bool present)> listener)
{
    auto& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.listenerMutex);
    const int id = s.nextListener++;
    s.presenceListeners[id] = std::move(listener);
    return id;
}

void RemoveDevicePresenceListener(int listener)
{
    auto& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.listenerMutex);
    s.presenceListeners.erase(listener);
}

} // namespace mixora::sim

namespace mixora::platform
{

void NotifyEndpointSetListeners()
{
    auto& s = sim::TheState();
    std::lock_guard<std::recursive_mutex> lock(s.listenerMutex);
    // Iterating a copy keeps the loop valid when a listener changes the map. The count check skips
    // a listener removed earlier in the same pass, and listeners added during the pass are not
    // called until the next notification.
    auto copy = s.listeners;
    for (auto& [id, listener] : copy)
        if (s.listeners.count(id) != 0 && listener)
            listener();
}

// Same copy-and-recheck pattern as above, passing each presence listener the instance id and the
// new presence state.
void NotifyDevicePresenceListeners(const std::string& instanceId, bool present)
{
    auto& s = sim::TheState();
    std::lock_guard<std::recursive_mutex> lock(s.listenerMutex);
    auto copy = s.presenceListeners;
    for (auto& [id, listener] : copy)
        if (s.presenceListeners.count(id) != 0 && listener)
            listener(instanceId, present);
}

} // namespace mixora::platform
