/*
 * Holds the simulated machine's non-audio settings in one process-wide object: an administrator
 * flag, three folder overrides and accumulated debug text. The sim-side setters and
 * TakeDebugOutput work on that object from the test side, while FolderOverride and
 * AppendDebugOutput are the platform-side reader and writer. All string fields share one mutex,
 * and the administrator flag is atomic, so its getter and setter take no lock.
 */
#include "SimSystem.h"

#include "PlatformSystem.h"

#include <atomic>
#include <mutex>

namespace mixora::platform
{
namespace
{

struct SystemState
{
    std::mutex mutex;
    std::atomic<bool> administrator{false};
    std::string roaming;
    std::string local;
    std::string temp;
    std::string debugOutput;
};

SystemState& State()
{
    // Allocated once and never deleted, so the state stays usable while other static objects are
    // being destroyed.
    static SystemState* state = new SystemState;
    return *state;
}

} // namespace

std::string FolderOverride(FolderKind kind)
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    switch (kind)
    {
    case FolderKind::RoamingAppData:
        return s.roaming;
    case FolderKind::LocalAppData:
        return s.local;
    case FolderKind::Temp:
        return s.temp;
    }
    // Reached only for a kind outside the three cases, which gets an empty string.
    return {};
}

void AppendDebugOutput(const std::string& text)
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Keep the captured text bounded when nobody collects it.
    if (s.debugOutput.size() > (1u << 20))
        s.debugOutput.erase(0, s.debugOutput.size() / 2);
    // Trimming happens before the append. With 1,200,000 bytes held, the first 600,000 are
    // dropped, so the newest half plus the new text remain.
    s.debugOutput += text;
}

} // namespace mixora::platform

namespace mixora::sim
{

using platform::State;

void SetAdministrator(bool administrator)
{
    State().administrator = administrator;
}

bool IsAdministrator()
{
    return State().administrator;
}

void SetRoamingAppDataFolder(const std::string& path)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().roaming = path;
}

void SetLocalAppDataFolder(const std::string& path)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().local = path;
}

void SetTempFolder(const std::string& path)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().temp = path;
}

std::string TakeDebugOutput()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    std::string text;
    // Swapping leaves the stored text empty, so each call returns only what was appended since the
    // previous call.
    text.swap(State().debugOutput);
    return text;
}

} // namespace mixora::sim
