#include "SimControlChannel.h"

#include "MixoraUsbIds.h"
#include "PlatformText.h"
#include "SimDeviceTree.h"
#include "SimDevices.h"
#include "SimRunJournal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mixora::sim
{

namespace
{

// The microphones' USB devices: the maker's devices on the USB bus whose
// parent is not one of the maker's (their functions and channels lie below
// them, and go and come with them).
std::vector<std::string> MicrophoneUsbDevices()
{
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "usb\\vid_%04x&", static_cast<unsigned>(kMakerUsbVendorId));
    const auto makers = [&prefix](const std::string& instanceId)
    { return platform::AsciiLower(instanceId).rfind(prefix, 0) == 0; };
    auto& tree = platform::Devices();
    std::lock_guard<std::mutex> lock(tree.mutex);
    std::vector<std::string> ids;
    for (const auto& device : tree.devices)
        if (makers(device->config.instanceId) && !makers(device->config.parent))
            ids.push_back(device->config.instanceId);
    return ids;
}

void UnplugMicrophones()
{
    for (const std::string& id : MicrophoneUsbDevices())
        UnplugDevice(id);
}

void PlugMicrophones()
{
    for (const std::string& id : MicrophoneUsbDevices())
        PlugDevice(id);
}

struct Command
{
    const char* name;
    void (*run)();
};

constexpr Command kCommands[] = {
    {"suspend", Suspend},          {"resume", Resume},        {"logoff", LogOff},
    {"unplug", UnplugMicrophones}, {"plug", PlugMicrophones},
};

} // namespace

bool RunControlCommand(const std::string& command)
{
    for (const Command& known : kCommands)
    {
        if (command != known.name)
            continue;
        // The line goes first: the program handles what the command sets off
        // on its own threads, and what it does in answer must come after the
        // line.
        RunJournalLine("control " + command);
        known.run();
        return true;
    }
    return false;
}

namespace
{

// Reads commands until the file ends; a FIFO is opened for reading and
// writing, so that it never ends and a writer may come and go.
void ReadCommands(int fd)
{
    std::string pending;
    char buffer[256];
    for (;;)
    {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n'))
        {
            std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!command.empty() && command.back() == '\r')
                command.pop_back();
            RunControlCommand(command);
        }
        // A line without its end is kept only up to a bound.
        if (pending.size() > 4096)
            pending.clear();
    }
    ::close(fd);
}

struct ControlStartup
{
    ControlStartup()
    {
        const char* path = std::getenv("MIXORA_SIMULATION_CONTROL");
        if (path == nullptr || path[0] == '\0')
            return;
        const int fd = ::open(path, O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return;
        // Lives until the process ends; it holds nothing that static
        // destruction takes away.
        std::thread(ReadCommands, fd).detach();
    }
};

const ControlStartup gControlStartup;

} // namespace

} // namespace mixora::sim
