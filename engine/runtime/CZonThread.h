#pragma once

// A worker thread that runs one callback with one user pointer. The callback
// polls IsStopRequested; nothing interrupts it. Stops wait a bounded time.
//
// Start, StopThread and the destructor are called by the owner only, never
// concurrently with each other. IsRunning and IsStopRequested may be called
// from any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// The thread's callback: gets the user pointer, returns the exit code.
typedef uint32_t (*ZonThreadCallback)(void* user);

class IZonThread
{
public:
    virtual ~IZonThread() = default;
    virtual bool Start(ZonThreadCallback callback, void* user, const char* name) = 0;
    virtual void RequestStop() = 0;
    virtual bool StopThread(int32_t timeoutMs, bool force) = 0;
    virtual bool IsRunning() const = 0;
    virtual bool IsStopRequested() const = 0;
};

class CZonThread : public IZonThread
{
public:
    // With autoDelete the object destroys itself when its callback returns;
    // its owner must not touch it after that may have happened.
    explicit CZonThread(bool autoDelete = false);
    ~CZonThread() override;
    CZonThread(const CZonThread&) = delete;
    CZonThread& operator=(const CZonThread&) = delete;

    // Starts a thread running callback(user) and waits up to 1000 ms until
    // it runs. False for a null callback, when the thread cannot be created,
    // or while a thread started earlier is still executing its callback.
    bool Start(ZonThreadCallback callback, void* user, const char* name) override;
    // Sets the stop request; wakes nothing.
    void RequestStop() override;
    // Requests a stop and waits up to timeoutMs (negative: 0x7FFFFFFF ms)
    // for the callback to return. True when it returned. A thread that does
    // not end is let go: it keeps running but never touches this object
    // again, and the object is reset as stopped.
    bool StopThread(int32_t timeoutMs, bool force) override;
    bool IsRunning() const override;
    bool IsStopRequested() const override;

    // The id of the running thread (ZonThread_GetCurrentThreadId), -1 when
    // none runs.
    int32_t GetThreadId() const { return m_threadId.load(); }
    // True when the last Start created a thread that was not stopped since.
    bool IsStarted() const { return m_started; }
    const std::string& GetName() const { return m_name; }

private:
    struct Control;
    static void Entry(std::shared_ptr<Control> control);
    // True while the thread of the last Start has not finished its callback.
    bool ThreadAlive() const;
    // Waits up to timeoutMs for the thread to finish; true when it did.
    bool WaitForThread(int64_t timeoutMs) const;
    // Joins a finished thread or lets go of one that still runs; afterwards
    // no thread belongs to the object.
    void ReleaseThread();
    void LogNotStopped(const char* functionName) const;

    std::thread m_thread;
    ZonThreadCallback m_callback = nullptr;
    void* m_user = nullptr;
    const bool m_autoDelete;
    bool m_started = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<int32_t> m_threadId{-1};
    std::string m_name;
    // Shared with the thread of the last Start. The thread reaches the
    // object only through it, and only while it still names the object.
    std::shared_ptr<Control> m_control;
};

// Names the calling thread "ZON <name>" (cut to 127 characters) for
// debuggers. The system name holds only its first 15 bytes; the full name
// stays readable through ZonThread_GetName.
void ZonThread_SetName(const char* name);
// The full name given to the calling thread by ZonThread_SetName, or an
// empty text.
const char* ZonThread_GetName();
