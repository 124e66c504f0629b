#include "SimControlChannel.h"

#include "SimDevices.h"
#include "SimRunJournal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace mixora::sim
{

bool RunControlCommand(const std::string& command)
{
    if (command != "suspend" && command != "resume")
        return false;
    // The line goes first: the program handles the power change on its own
    // thread, and what it does in answer must come after the line.
    RunJournalLine("control " + command);
    if (command == "suspend")
        Suspend();
    else
        Resume();
    return true;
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
