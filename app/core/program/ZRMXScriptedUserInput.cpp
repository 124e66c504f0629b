#include "ZRMXScriptedUserInput.h"

#include "MainWindow.h"
#include "ZRMXLog.h"
#include "ZRMXSystemTrayActionsManager.h"

#include <QAction>
#include <QMetaObject>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef MIXORA_SCRIPTED_USER_INPUT
ZRMX_LOG_CHANNEL("main");
#endif

namespace
{
// A line without its end is kept only up to this size.
constexpr int kMaxPendingBytes = 4096;
} // namespace

ZRMXScriptedUserInput::ZRMXScriptedUserInput(QObject* parent) : QObject(parent)
{
#ifdef MIXORA_SCRIPTED_USER_INPUT
    const QByteArray path = qgetenv("MIXORA_USER_INPUT");
    if (path.isEmpty())
        return;
    // Opened for reading and writing: the FIFO never reports its end while
    // a writer comes and goes, and the open does not wait for one. Only a
    // FIFO is taken.
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode))
    {
        ::close(fd);
        return;
    }
    mFd = fd;
    mNotifier = new QSocketNotifier(mFd, QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &ZRMXScriptedUserInput::readLines);
    ZRMX_INF("ZRMXScriptedUserInput", "scripted user input enabled");
#endif
}

ZRMXScriptedUserInput::~ZRMXScriptedUserInput()
{
    delete mNotifier;
    if (mFd >= 0)
        ::close(mFd);
}

void ZRMXScriptedUserInput::readLines()
{
    char buffer[256];
    for (;;)
    {
        const ssize_t got = ::read(mFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        mPending.append(buffer, static_cast<int>(got));
    }
    for (int end = mPending.indexOf('\n'); end >= 0; end = mPending.indexOf('\n'))
    {
        const QByteArray line = mPending.left(end).trimmed();
        mPending.remove(0, end + 1);
        // An act may open a modal question, whose loop would read the next
        // lines inside this call: each act runs from the event loop instead.
        QMetaObject::invokeMethod(
            this, [line] { perform(line); }, Qt::QueuedConnection);
    }
    if (mPending.size() > kMaxPendingBytes)
        mPending.clear();
}

bool ZRMXScriptedUserInput::perform(const QByteArray& line)
{
    if (line == "close window")
    {
        if (MainWindow* window = MainWindow::instance())
            window->close();
        return true;
    }
    if (line == "tray quit")
    {
        if (QAction* quit = ZRMXSystemTrayActionsManager::instance()->quitAction())
            quit->trigger();
        return true;
    }
#ifdef MIXORA_SCRIPTED_USER_INPUT
    if (line == "log channels")
    {
        int count = 0;
        for (int channel = 0; channel < kZonLogChannelCount; ++channel)
        {
            const char* name = ZonLog_ChannelName(channel);
            if (name[0] == '\0')
                continue;
            ZRMX_INF("ZRMXScriptedUserInput::perform", "log channel %d %s", channel, name);
            ++count;
        }
        ZRMX_INF("ZRMXScriptedUserInput::perform", "log channels: %d", count);
        return true;
    }
#endif
    return false;
}
