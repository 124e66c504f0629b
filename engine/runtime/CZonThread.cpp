/*
 * Wraps a std::thread whose entry function runs one callback and shares a Control block with the
 * CZonThread that started it. Start makes a new Control for each run and waits up to a second for
 * the thread to enter. It then marks the start done, and the thread waits for that mark before
 * finishing. ReleaseThread cuts the Control's link to the object, joining a finished thread and
 * detaching any other. With autoDelete the thread deletes its own object after the callback.
 * ZonThread_SetName and ZonThread_GetName keep a per-thread name apart from the class.
 */
#include "CZonThread.h"

#include "ZonLog.h"
#include "ZonSystem.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>

namespace
{
// How long Start waits for the new thread to enter. Start still succeeds when this time passes.
constexpr int64_t kStartWaitMs = 1000;
constexpr int64_t kDestructorWaitMs = 10000;
// The wait used for a negative StopThread timeout.
constexpr int64_t kLongestWaitMs = 0x7FFFFFFF;

// Per-thread name written by ZonThread_SetName; empty until then.
thread_local char t_threadName[128];
} // namespace

// The block a thread shares with its object. It outlives the object when
// the thread does, so a thread that was let go never writes to freed memory.
struct CZonThread::Control
{
    std::mutex mutex;
    std::condition_variable changed;
    // The object the thread reports to; null once the object let go of it.
    CZonThread* owner = nullptr;
    bool entered = false;
    // Set when Start has returned: an auto-deleting thread waits for it, so
    // Start never writes to an object its thread already deleted.
    bool startDone = false;
    // Set after the callback returned and the object's state was updated; ThreadAlive and
    // WaitForThread read it.
    bool finished = false;
    ZonThreadCallback callback = nullptr;
    void* user = nullptr;
};

CZonThread::CZonThread(bool autoDelete) : m_autoDelete(autoDelete), m_control(std::make_shared<Control>()) {}

CZonThread::~CZonThread()
{
    if (ThreadAlive())
    {
        m_stopRequested = true;
        if (m_thread.get_id() == std::this_thread::get_id())
        {
            // Destroyed by its own callback: the thread cannot wait for itself.
            const int32_t id = m_threadId;
            dbgprintf_(ZON_LOG_WRN, "zon", "", "CZonThread::~CZonThread",
                       "ZON thread %d (0x%04X) (%s) destroyed on its own thread: detached.", id,
                       static_cast<unsigned>(id), m_name.c_str());
        }
        else if (!WaitForThread(kDestructorWaitMs))
        {
            LogNotStopped("CZonThread::~CZonThread");
        }
    }
    ReleaseThread();
    m_started = false;
}

bool CZonThread::Start(ZonThreadCallback callback, void* user, const char* name)
{
    if (callback == nullptr)
    {
        return false;
    }
    // A previous thread that finished but was never joined is joined here before the restart.
    if (m_thread.joinable())
    {
        if (ThreadAlive())
        {
            const int32_t id = m_threadId;
            dbgprintf_(ZON_LOG_ERR, "zon", "", "CZonThread::Start",
                       "ZON thread %d (0x%04X) (%s) is still running: not started again.", id,
                       static_cast<unsigned>(id), m_name.c_str());
            return false;
        }
        ReleaseThread();
    }

    m_callback = callback;
    m_user = user;
    m_name = name != nullptr ? name : "";
    m_stopRequested = false;

    // A fresh block for each run, so a thread released earlier keeps its own block with no owner.
    auto control = std::make_shared<Control>();
    control->owner = this;
    control->callback = callback;
    control->user = user;
    m_control = control;

    try
    {
        // The thread holds its own reference to control, which keeps the block alive after the
        // object is gone.
        m_thread = std::thread(&CZonThread::Entry, control);
    }
    catch (const std::system_error& error)
    {
        dbgprintf_(ZON_LOG_ERR, "zon", "", "CZonThread::Start", "Cannot create thread (%s): %s", m_name.c_str(),
                   error.what());
        m_started = false;
        return false;
    }

    {
        std::unique_lock<std::mutex> lock(control->mutex);
        control->changed.wait_for(lock, std::chrono::milliseconds(kStartWaitMs), [&] { return control->entered; });
    }
    m_started = true;
    {
        std::lock_guard<std::mutex> lock(control->mutex);
        control->startDone = true;
    }
    control->changed.notify_all();
    return true;
}

void CZonThread::RequestStop()
{
    m_stopRequested = true;
}

bool CZonThread::StopThread(int32_t timeoutMs, bool force)
{
    RequestStop();
    if (ThreadAlive())
    {
        WaitForThread(timeoutMs < 0 ? kLongestWaitMs : timeoutMs);
    }
    // True when the thread finished within the wait or had already ended. The handle is released
    // either way.
    bool result = !ThreadAlive();
    if (!result)
    {
        LogNotStopped("CZonThread::StopThread");
        if (force)
        {
            // There is no safe way to kill a thread here: report the failure.
            const int32_t id = m_threadId;
            dbgprintf_(ZON_LOG_WRN, "zon", "", "CZonThread::StopThread",
                       "ZON thread %d (0x%04X) (%s) could not be stopped. Force kill it", id, static_cast<unsigned>(id),
                       m_name.c_str());
            if (m_thread.joinable())
            {
                dbgprintf_(ZON_LOG_WRN, "zon", "", "CZonThread::StopThread", "%s",
                           "WARNING: TerminateThread is untested. Remove this message if it works as expected.");
                dbgprintf_(ZON_LOG_WRN, "zon", "", "CZonThread::StopThread",
                           "Force kill: TerminateThread() returned with %s", "FALSE");
            }
            result = false;
        }
    }
    ReleaseThread();
    m_started = false;
    return result;
}

bool CZonThread::IsRunning() const
{
    return m_running;
}

bool CZonThread::IsStopRequested() const
{
    return m_stopRequested;
}

bool CZonThread::ThreadAlive() const
{
    if (!m_thread.joinable())
    {
        return false;
    }
    // joinable only tells that the handle was not yet released; finished tells whether the run
    // ended.
    std::lock_guard<std::mutex> lock(m_control->mutex);
    return !m_control->finished;
}

bool CZonThread::WaitForThread(int64_t timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_control->mutex);
    // False when the timeout passes with the thread still running.
    return m_control->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_control->finished; });
}

void CZonThread::ReleaseThread()
{
    if (m_thread.joinable())
    {
        bool finished = false;
        {
            std::lock_guard<std::mutex> lock(m_control->mutex);
            finished = m_control->finished;
            // From here on the thread no longer writes to this object and, with autoDelete, no
            // longer deletes it.
            m_control->owner = nullptr;
        }
        // A thread still running, or the thread releasing itself during auto-delete or
        // self-destruction, is detached: join would block, and a thread cannot join itself.
        if (finished && m_thread.get_id() != std::this_thread::get_id())
        {
            m_thread.join();
        }
        else
        {
            m_thread.detach();
        }
    }
    m_running = false;
    m_threadId = -1;
}

void CZonThread::LogNotStopped(const char* functionName) const
{
    const int32_t id = m_threadId;
    dbgprintf_(ZON_LOG_WRN, "zon", "", functionName, "ZON thread %d (0x%04X) (%s) could not be stopped.", id,
               static_cast<unsigned>(id), m_name.c_str());
}

void CZonThread::Entry(std::shared_ptr<Control> control)
{
    {
        std::lock_guard<std::mutex> lock(control->mutex);
        if (control->owner != nullptr)
        {
            // Under the mutex, so an object releasing the thread at this moment is either updated
            // or already unlinked.
            control->owner->m_running = true;
            control->owner->m_threadId = ZonThread_GetCurrentThreadId();
        }
        control->entered = true;
    }
    control->changed.notify_all();

    if (control->callback != nullptr)
    {
        control->callback(control->user);
    }

    CZonThread* toDelete = nullptr;
    {
        std::unique_lock<std::mutex> lock(control->mutex);
        // Waits until Start has finished or the object let go, so the end of the run never
        // overtakes Start's last writes.
        control->changed.wait(lock, [&] { return control->startDone || control->owner == nullptr; });
        if (CZonThread* owner = control->owner)
        {
            owner->m_threadId = -1;
            owner->m_running = false;
            if (owner->m_autoDelete)
            {
                toDelete = owner;
                // The destructor then runs on this thread after finished is set, so it detaches
                // instead of joining or waiting.
                control->owner = nullptr;
            }
        }
        control->finished = true;
    }
    control->changed.notify_all();

    // The destructor finds the thread finished and does not wait.
    delete toDelete;
}

void ZonThread_SetName(const char* name)
{
    // Prefixes "ZON " and keeps at most 127 characters for this thread.
    std::snprintf(t_threadName, sizeof t_threadName, "ZON %s", name != nullptr ? name : "");
    // The system keeps 15 bytes and a terminator.
    char systemName[16];
    // Example: "AudioMixerWorker" becomes "ZON AudioMixerWorker", given to the system as "ZON
    // AudioMixerW".
    std::snprintf(systemName, sizeof systemName, "%.15s", t_threadName);
    pthread_setname_np(pthread_self(), systemName);
}

const char* ZonThread_GetName()
{
    // This thread's name; empty on a thread that never set one.
    return t_threadName;
}
