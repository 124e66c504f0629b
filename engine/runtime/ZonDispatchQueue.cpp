/*
 * Runs queued tasks on a fixed set of worker threads. Dispatch calls Push, which appends under the
 * mutex and wakes the workers. Each worker's Run loop pops the front task and runs it with the
 * mutex released. The queue and its workers share one Impl through shared_ptr copies; the
 * destructor sets quit, joins or detaches each worker, then drops the tasks that remain.
 */
#include "ZonDispatchQueue.h"

#include "CZonThread.h"
#include "ZonLog.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

ZON_LOG_CHANNEL("ZRAVManager");

struct ZonDispatchQueue::Impl
{
    // workers starts as threadCount threads that run nothing; the constructor replaces each with a
    // running one.
    Impl(const std::string& queueName, unsigned threadCount) : name(queueName), workers(threadCount) {}

    void Run();
    void Push(std::function<void()>&& task);

    const std::string name;
    std::mutex mutex;
    std::vector<std::thread> workers;
    std::deque<std::function<void()>> tasks;
    std::condition_variable wake;
    bool quit = false;
};

void ZonDispatchQueue::Impl::Run()
{
    ZonThread_SetName(name.c_str());
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        // quit is checked before the deque, so once it is set no further queued task starts.
        if (quit)
        {
            return;
        }
        if (tasks.empty())
        {
            // The loop re-checks both conditions after every wake-up, so spurious wake-ups, or
            // tasks another worker took first, do no harm.
            wake.wait(lock);
            continue;
        }
        std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        // The lock is released while the task runs, so other workers can proceed and the task can
        // dispatch to this queue.
        lock.unlock();
        task();
        // The task object goes before the lock is taken again: its
        // destructor may dispatch.
        task = nullptr;
        lock.lock();
    }
}

void ZonDispatchQueue::Impl::Push(std::function<void()>&& task)
{
    if (!task)
    {
        ZON_WRN("ZonDispatchQueue::Dispatch", "Empty task for %s refused", name.c_str());
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        tasks.push_back(std::move(task));
    }
    // The notification comes after the lock is released; each woken worker re-checks the deque.
    wake.notify_all();
}

ZonDispatchQueue::ZonDispatchQueue(const std::string& name, unsigned threadCount)
    : m_impl(std::make_shared<Impl>(name, threadCount))
{
    ZON_INF("ZonDispatchQueue::ZonDispatchQueue", "Creating dispatch queue for %s: threads: %ld", name.c_str(),
            static_cast<long>(threadCount));
    for (std::thread& worker : m_impl->workers)
    {
        // Each worker holds its own reference, so a detached worker keeps Impl alive after the
        // queue is gone.
        std::shared_ptr<Impl> impl = m_impl;
        worker = std::thread([impl] { impl->Run(); });
    }
}

ZonDispatchQueue::~ZonDispatchQueue()
{
    Impl& impl = *m_impl;
    ZON_INF("ZonDispatchQueue::~ZonDispatchQueue", "Destructor for %s: destroying dispatch threads...",
            impl.name.c_str());
    {
        // quit is set under the mutex so that a worker between its quit check and its wait cannot
        // miss the notification.
        std::lock_guard<std::mutex> lock(impl.mutex);
        impl.quit = true;
    }
    impl.wake.notify_all();

    const std::thread::id self = std::this_thread::get_id();
    for (size_t slot = 0; slot < impl.workers.size(); ++slot)
    {
        std::thread& worker = impl.workers[slot];
        if (!worker.joinable())
        {
            continue;
        }
        if (worker.get_id() == self)
        {
            // A worker cannot wait for itself to end. It leaves once the
            // running task returns and holds the shared state until then.
            ZON_ERR("ZonDispatchQueue::~ZonDispatchQueue",
                    "Destructor for %s called on its own thread %ld: thread detached", impl.name.c_str(),
                    static_cast<long>(slot));
            worker.detach();
            continue;
        }
        ZON_INF("ZonDispatchQueue::~ZonDispatchQueue", "Destructor for %s: joining thread %ld until completion",
                impl.name.c_str(), static_cast<long>(slot));
        worker.join();
    }

    // Queued tasks are dropped unrun, here and outside the lock.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(impl.mutex);
        // The tasks are swapped out under the lock and destroyed at scope end without it, since a
        // task's destructor may dispatch and take the mutex.
        dropped.swap(impl.tasks);
    }
}

void ZonDispatchQueue::Dispatch(const std::function<void()>& task)
{
    // The const reference is copied into a new function object, which Push then moves into the
    // deque.
    m_impl->Push(std::function<void()>(task));
}

void ZonDispatchQueue::Dispatch(std::function<void()>&& task)
{
    m_impl->Push(std::move(task));
}

const std::string& ZonDispatchQueue::GetName() const
{
    return m_impl->name;
}
