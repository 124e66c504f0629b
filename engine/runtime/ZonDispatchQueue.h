#pragma once

// A first-in, first-out queue of tasks run by a fixed set of worker threads
// that the queue owns. With one worker, tasks run strictly one after another
// in dispatch order; with several they start in order and may overlap.
//
// Any thread may dispatch at any time. A task runs without the queue's lock
// held, so it may dispatch further tasks to its own queue. Tasks handle their
// own failures and let no exception escape.

#include <functional>
#include <memory>
#include <string>

class ZonDispatching
{
public:
    virtual void Dispatch(const std::function<void()>& task) = 0;
    virtual void Dispatch(std::function<void()>&& task) = 0;
    virtual ~ZonDispatching() = default;
};

class ZonDispatchQueue : public ZonDispatching
{
public:
    // Starts threadCount workers. A queue with 0 workers accepts tasks and
    // never runs them.
    ZonDispatchQueue(const std::string& name, unsigned threadCount);
    // Waits for the running tasks to return; tasks still queued are dropped
    // without being run. Called on one of the queue's own workers (from a
    // task), it lets that worker go instead of waiting for it: the worker
    // ends once its task returns.
    ~ZonDispatchQueue() override;
    ZonDispatchQueue(const ZonDispatchQueue&) = delete;
    ZonDispatchQueue& operator=(const ZonDispatchQueue&) = delete;

    // Appends the task and returns at once. An empty function object is
    // refused (logged), since running it would fail on the worker.
    void Dispatch(const std::function<void()>& task) override;
    void Dispatch(std::function<void()>&& task) override;

    const std::string& GetName() const;

private:
    struct Impl;
    // Shared with the workers, so a worker that was let go still finds it.
    std::shared_ptr<Impl> m_impl;
};
