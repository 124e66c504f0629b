#pragma once

// A forked child of the test that runs under another user's ids (only root
// can start one), with a pipe each way, for tests of what the program does
// with another user's connections. The child runs only the body given (no
// Qt, no threads) and ends when it returns.

#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mixora::test
{

// "nobody" and "nogroup".
constexpr uid_t kNobodyUid = 65534;
constexpr gid_t kNoGroupGid = 65534;

// Whether this process may start a child under another user's ids.
inline bool CanRunAsOtherUser()
{
    return ::geteuid() == 0;
}

class OtherUserProcess
{
public:
    // Runs body(fromParent, toParent) in a child under the ids; the child
    // ends with 0 when it returns, with 3 when it could not take the ids.
    OtherUserProcess(uid_t uid, gid_t gid, const std::function<void(int fromParent, int toParent)>& body)
    {
        int toChild[2] = {-1, -1};
        int fromChild[2] = {-1, -1};
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0)
        {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(3);
            body(toChild[0], fromChild[1]);
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        mToChild = toChild[1];
        mFromChild = fromChild[0];
    }
    // Closes the child's input (which ends a body that reads it) and waits
    // for the child.
    ~OtherUserProcess()
    {
        if (mToChild >= 0)
            ::close(mToChild);
        if (mFromChild >= 0)
            ::close(mFromChild);
        if (mPid > 0)
            ::waitpid(mPid, nullptr, 0);
    }
    OtherUserProcess(const OtherUserProcess&) = delete;
    OtherUserProcess& operator=(const OtherUserProcess&) = delete;

    bool send(char command) { return mPid > 0 && ::write(mToChild, &command, 1) == 1; }
    // Reads `size` bytes the child wrote; false when they did not come within
    // the time (a generous bound) or the child ended.
    bool receive(void* into, size_t size, int timeoutMs)
    {
        auto* at = static_cast<char*>(into);
        while (mPid > 0 && size > 0)
        {
            pollfd ready{mFromChild, POLLIN, 0};
            if (::poll(&ready, 1, timeoutMs) != 1)
                return false;
            const ssize_t got = ::read(mFromChild, at, size);
            if (got <= 0)
                return false;
            at += got;
            size -= static_cast<size_t>(got);
        }
        return size == 0;
    }

private:
    pid_t mPid = -1;
    int mToChild = -1;
    int mFromChild = -1;
};

} // namespace mixora::test
