/*
 * Implements Windows events, waits, the last error, tick counts, multimedia task registration and
 * timer periods on Linux. Each event is a non-blocking eventfd stored in the shared handle table.
 * Waits poll the descriptors and then claim them through TryAcquire, which consumes an auto-reset
 * event's counter but only inspects a manual-reset one. Task registrations and timer periods have
 * no effect beyond counters that mixora::sim reads back. Several calls first consult MIXORA_FAULT
 * under their own name and fail with its value.
 */
#include "WinSync.h"

#include "PlatformFaults.h"
#include "PlatformWait.h"
#include "SimSystem.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace mixora::platform;

namespace
{

// Per thread, so an error set on one thread never shows on another; it starts at 0.
thread_local DWORD tLastError = 0;

// Owns its eventfd, which is closed only when the last shared_ptr to the object goes. A waiter
// that still holds one keeps the descriptor open after CloseHandle.
class EventObject final : public WaitableObject
{
public:
    EventObject(int fd, bool manual) : WaitableObject(HandleKind::Event), mFd(fd), mManual(manual) {}
    ~EventObject() override { ::close(mFd); }
    int Fd() const override { return mFd; }
    // Manual reset: a zero-timeout poll leaves the counter as it is. Auto reset: read returns and
    // zeroes the whole counter, so exactly one of several racing waiters gets it and the others
    // see EAGAIN.
    bool TryAcquire() override
    {
        if (mManual)
        {
            pollfd p{mFd, POLLIN, 0};
            return ::poll(&p, 1, 0) == 1;
        }
        uint64_t value = 0;
        return ::read(mFd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
    }
    // Puts back an auto-reset signal that TryAcquire consumed. A manual-reset event consumed
    // nothing, so nothing is done for it.
    void Undo() override
    {
        if (!mManual)
            Set();
    }
    // Adds 1 to the counter and makes the descriptor readable. Setting an auto-reset event twice
    // still releases one waiter, because the read takes the whole count.
    void Set()
    {
        const uint64_t one = 1;
        // EAGAIN means the counter is full, which is signalled as well.
        (void)!::write(mFd, &one, sizeof one);
    }
    // Draining an already empty counter gives EAGAIN, which is ignored.
    void Reset()
    {
        uint64_t value = 0;
        (void)!::read(mFd, &value, sizeof value);
    }

private:
    int mFd;
    bool mManual;
};

// Carries no state. Its handle exists so that AvRevertMmThreadCharacteristics can check the kind
// and keep the count.
class MmcssTask final : public HandleObject
{
public:
    MmcssTask() : HandleObject(HandleKind::MmcssTask) {}
};

using Clock = std::chrono::steady_clock;

// For INFINITE, returns -1, which makes poll block. With a timeout of 100 ms, an elapsed 30 ms
// gives 70, and an elapsed 130 ms gives 0.
int RemainingMs(DWORD timeout, Clock::time_point start)
{
    if (timeout == INFINITE)
        return -1;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const long long left = static_cast<long long>(timeout) - elapsed;
    return left > 0 ? static_cast<int>(left) : 0;
}

// gTimerPeriods counts all outstanding timeBeginPeriod calls, and gTimerRequests counts them per
// period under gTimerMutex. The two atomics are read by the sim functions without the lock.
std::atomic<int> gTimerPeriods{0};
std::mutex gTimerMutex;
std::map<UINT, int> gTimerRequests;
std::atomic<int> gMmcssTasks{0};

} // namespace

namespace mixora::platform
{

// Loops because another waiter may take the signal between poll and TryAcquire. Interrupted polls
// (EINTR) retry with the time that is left.
uint32_t WaitableObject::Wait(uint32_t milliseconds)
{
    const auto start = Clock::now();
    const int fd = Fd();
    if (fd < 0)
        return WAIT_FAILED;
    for (;;)
    {
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, RemainingMs(milliseconds, start));
        if (n < 0 && errno != EINTR)
            return WAIT_FAILED;
        if (n > 0 && TryAcquire())
            return WAIT_OBJECT_0;
        // Checked after the attempt, so a timeout of 0 still makes one poll and one acquire try.
        if (milliseconds != INFINITE && RemainingMs(milliseconds, start) == 0)
            return WAIT_TIMEOUT;
    }
}

} // namespace mixora::platform

namespace mixora::sim
{

int TimerPeriodRequests()
{
    return gTimerPeriods.load();
}

int MmcssRegistrations()
{
    return gMmcssTasks.load();
}

} // namespace mixora::sim

DWORD GetLastError()
{
    return tLastError;
}

void SetLastError(DWORD dwErrCode)
{
    tLastError = dwErrCode;
}

DWORD GetCurrentThreadId()
{
    // The kernel thread id, not the pthread handle.
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}

HANDLE GetCurrentProcess()
{
    // CloseHandle accepts this value and does nothing with it.
    return INVALID_HANDLE_VALUE;
}

HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES /*lpEventAttributes*/, LPCWSTR lpName, DWORD dwFlags,
                      DWORD /*dwDesiredAccess*/)
{
    if (auto fault = MIXORA_FAULT("CreateEventExW"))
    {
        SetLastError(*fault);
        return nullptr;
    }
    // An empty name counts as no name.
    if (lpName != nullptr && lpName[0] != 0)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if ((dwFlags & ~(CREATE_EVENT_MANUAL_RESET | CREATE_EVENT_INITIAL_SET)) != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Non-blocking, so the reads in TryAcquire and Reset return EAGAIN instead of blocking on an
    // empty counter.
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto event = std::make_shared<EventObject>(fd, (dwFlags & CREATE_EVENT_MANUAL_RESET) != 0);
    // The event is signalled before its handle is published, so no wait can observe it unset.
    if (dwFlags & CREATE_EVENT_INITIAL_SET)
        event->Set();
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(std::move(event));
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName)
{
    // Maps the two BOOLs to the Ex flags; the access mask is ignored there.
    const DWORD flags = (bManualReset ? CREATE_EVENT_MANUAL_RESET : 0) | (bInitialState ? CREATE_EVENT_INITIAL_SET : 0);
    return CreateEventExW(lpEventAttributes, lpName, flags, EVENT_ALL_ACCESS);
}

BOOL SetEvent(HANDLE hEvent)
{
    if (auto fault = MIXORA_FAULT("SetEvent"))
    {
        SetLastError(*fault);
        return FALSE;
    }
    auto event = LookupAs<EventObject>(hEvent, HandleKind::Event);
    if (!event)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE hEvent)
{
    if (auto fault = MIXORA_FAULT("ResetEvent"))
    {
        SetLastError(*fault);
        return FALSE;
    }
    auto event = LookupAs<EventObject>(hEvent, HandleKind::Event);
    if (!event)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->Reset();
    return TRUE;
}

BOOL CloseHandle(HANDLE hObject)
{
    if (hObject == INVALID_HANDLE_VALUE) // the process pseudo handle
        return TRUE;
    auto object = LookupHandle(hObject);
    // Only handles of other kinds are removed here. Removal drops the table's reference; the
    // object lives on while a caller still holds it.
    if (!object || object->Kind() == HandleKind::RegistryKey || object->Kind() == HandleKind::DeviceInfoList ||
        object->Kind() == HandleKind::DeviceNotify || object->Kind() == HandleKind::WaveOut)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    RemoveHandle(hObject);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    if (auto fault = MIXORA_FAULT("WaitForSingleObject"))
    {
        SetLastError(*fault);
        return WAIT_FAILED;
    }
    // Handles that are not waitable, such as multimedia tasks, fail as invalid.
    auto object = std::dynamic_pointer_cast<WaitableObject>(LookupHandle(hHandle));
    if (!object)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    const DWORD result = object->Wait(dwMilliseconds);
    // Wait fails only for a missing descriptor or a poll error.
    if (result == WAIT_FAILED)
        SetLastError(ERROR_INVALID_HANDLE);
    return result;
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds)
{
    if (auto fault = MIXORA_FAULT("WaitForMultipleObjects"))
    {
        SetLastError(*fault);
        return WAIT_FAILED;
    }
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || lpHandles == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Fixed arrays: an audio thread waits once per period and must not
    // allocate for it.
    std::array<std::shared_ptr<WaitableObject>, MAXIMUM_WAIT_OBJECTS> objects;
    std::array<pollfd, MAXIMUM_WAIT_OBJECTS> fds;
    // Every handle is checked before any wait, so one bad handle fails the whole call and nothing
    // is acquired.
    for (DWORD i = 0; i < nCount; ++i)
    {
        auto object = std::dynamic_pointer_cast<WaitableObject>(LookupHandle(lpHandles[i]));
        if (!object)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (object->Fd() < 0)
        {
            SetLastError(ERROR_NOT_SUPPORTED);
            return WAIT_FAILED;
        }
        fds[i] = pollfd{object->Fd(), POLLIN, 0};
        objects[i] = std::move(object);
    }
    const auto start = Clock::now();
    for (;;)
    {
        for (DWORD i = 0; i < nCount; ++i)
            fds[i].revents = 0;
        const int n = ::poll(fds.data(), nCount, RemainingMs(dwMilliseconds, start));
        if (n < 0 && errno != EINTR)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        bool partial = false;
        // Any-mode: the lowest index that is readable and acquired wins. If indexes 0 and 2 are
        // signalled, the result is WAIT_OBJECT_0. A readable event lost to another waiter is
        // skipped.
        if (n > 0 && !bWaitAll)
        {
            for (DWORD i = 0; i < nCount; ++i)
                if ((fds[i].revents & POLLIN) && objects[i]->TryAcquire())
                    return WAIT_OBJECT_0 + i;
        }
        else if (n > 0 && static_cast<DWORD>(n) == nCount)
        {
            // All-mode: events are taken in order, and if one fails, those already taken are
            // undone in reverse. Either all signals are consumed or none are.
            DWORD taken = 0;
            while (taken < nCount && objects[taken]->TryAcquire())
                ++taken;
            if (taken == nCount)
                return WAIT_OBJECT_0;
            while (taken > 0)
                objects[--taken]->Undo();
        }
        else if (n > 0)
        {
            // Poll would return at once again while some are readable, hence the short sleep below
            // instead of spinning.
            partial = true;
        }
        // Checked before sleeping, so an expired timeout returns without the extra millisecond.
        if (dwMilliseconds != INFINITE && RemainingMs(dwMilliseconds, start) == 0)
            return WAIT_TIMEOUT;
        if (partial) // some are signalled, not all: look again shortly
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Sleep(DWORD dwMilliseconds)
{
    if (dwMilliseconds == INFINITE)
    {
        // An infinite sleep never returns.
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    if (dwMilliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

ULONGLONG GetTickCount64()
{
    // steady_clock's epoch is arbitrary, so only differences mean anything.
    return static_cast<ULONGLONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

DWORD GetTickCount()
{
    // Truncated to 32 bits, so the value wraps after 2^32 ms, about 49.7 days.
    return static_cast<DWORD>(GetTickCount64());
}

DWORD timeGetTime()
{
    return static_cast<DWORD>(GetTickCount64());
}

HANDLE AvSetMmThreadCharacteristicsW(LPCWSTR TaskName, LPDWORD TaskIndex)
{
    if (auto fault = MIXORA_FAULT("AvSetMmThreadCharacteristicsW"))
    {
        SetLastError(*fault);
        return nullptr;
    }
    if (TaskName == nullptr || TaskName[0] == 0)
    {
        SetLastError(ERROR_INVALID_TASK_NAME);
        return nullptr;
    }
    if (TaskIndex == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // An index of 0 is replaced by 1, and a nonzero index is kept.
    if (*TaskIndex == 0)
        *TaskIndex = 1;
    ++gMmcssTasks;
    return InsertHandle(std::make_shared<MmcssTask>());
}

BOOL AvRevertMmThreadCharacteristics(HANDLE AvrtHandle)
{
    if (auto fault = MIXORA_FAULT("AvRevertMmThreadCharacteristics"))
    {
        SetLastError(*fault);
        return FALSE;
    }
    // The kind check keeps an event handle from being reverted and uncounted.
    if (!LookupHandle(AvrtHandle, HandleKind::MmcssTask))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    RemoveHandle(AvrtHandle);
    --gMmcssTasks;
    return TRUE;
}

MMRESULT timeBeginPeriod(UINT uPeriod)
{
    if (auto fault = MIXORA_FAULT("timeBeginPeriod"))
        return *fault;
    // Period 0 is rejected before the lock and leaves the counts unchanged.
    if (uPeriod == 0)
        return TIMERR_NOCANDO;
    std::lock_guard<std::mutex> lock(gTimerMutex);
    // After timeBeginPeriod(1) twice, the entry for 1 holds 2 and gTimerPeriods rises by 2.
    ++gTimerRequests[uPeriod];
    ++gTimerPeriods;
    return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT uPeriod)
{
    std::lock_guard<std::mutex> lock(gTimerMutex);
    auto it = gTimerRequests.find(uPeriod);
    // An end without a matching begin for that period returns TIMERR_NOCANDO and changes no count.
    if (it == gTimerRequests.end())
        return TIMERR_NOCANDO;
    // The entry is erased at zero, so a later end for the same period fails.
    if (--it->second == 0)
        gTimerRequests.erase(it);
    --gTimerPeriods;
    return TIMERR_NOERROR;
}
