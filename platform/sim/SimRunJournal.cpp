#include "SimRunJournal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace mixora::sim
{

namespace
{

// Opened once, on first use, for the life of the process.
int JournalFd()
{
    static const int fd = []
    {
        const char* path = std::getenv("MIXORA_SIMULATION_JOURNAL");
        if (path == nullptr || path[0] == '\0')
            return -1;
        const int opened = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (opened < 0)
            std::fprintf(stderr, "Mixora simulation: cannot open the journal %s\n", path);
        return opened;
    }();
    return fd;
}

} // namespace

bool RunJournalEnabled()
{
    return JournalFd() >= 0;
}

void RunJournalLine(const std::string& line)
{
    const int fd = JournalFd();
    if (fd < 0)
        return;
    const std::string text = line + '\n';
    // One write per line: with O_APPEND the lines of several threads (and of
    // the driver stand-in) stay whole.
    ssize_t written;
    do
        written = ::write(fd, text.data(), text.size());
    while (written < 0 && errno == EINTR);
}

} // namespace mixora::sim
