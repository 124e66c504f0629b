#pragma once

// Per-thread event counters that count without allocating or locking, so
// that replacements of the C library's allocation and lock functions can
// call them (ThreadEventHooks.h makes such replacements for a program), and
// what a test or a benchmark reads from them: a thread's count, snapshots of
// every thread's, the threads whose counts moved in a window and their
// names. Header only; used by the tests and the benchmarks alike.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// The sanitizers bring an allocator and lock interceptors of their own:
// with them the C library's functions are not replaced and nothing is
// counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIXORA_SANITIZED_RUNTIME 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MIXORA_SANITIZED_RUNTIME 1
#endif
#endif
#ifndef MIXORA_SANITIZED_RUNTIME
#define MIXORA_SANITIZED_RUNTIME 0
#endif

namespace thread_events
{
constexpr bool kSanitized = MIXORA_SANITIZED_RUNTIME != 0;

inline long CurrentTid()
{
    return static_cast<long>(syscall(SYS_gettid));
}

// The kinds of event that ThreadEventHooks.h counts.
struct HeapAllocationEvents
{
};
struct LockEvents
{
};

// Counts of one kind of event, one slot per thread that ever had one. A
// slot is claimed on the thread's first event and written only by its
// thread; Tag tells the kinds apart (each has its own slots).
template <class Tag>
class PerThreadCounts
{
public:
    static constexpr int kSlots = 1024;

    static void Count() noexcept
    {
        Slot* slot = t_slot;
        if (slot == nullptr)
        {
            const int index = s_used.fetch_add(1, std::memory_order_relaxed);
            if (index >= kSlots)
                return;
            slot = &s_slots[index];
            slot->tid.store(CurrentTid(), std::memory_order_relaxed);
            t_slot = slot;
        }
        slot->count.fetch_add(1, std::memory_order_relaxed);
    }

    // The counts of every slot, read without allocating (the array is made
    // before the window opens).
    static void Snapshot(std::vector<int64_t>& counts)
    {
        for (int i = 0; i < kSlots; ++i)
            counts[static_cast<size_t>(i)] = s_slots[i].count.load(std::memory_order_relaxed);
    }

    static long TidOf(int slot) { return s_slots[slot].tid.load(std::memory_order_relaxed); }

    // The calling thread's count so far.
    static int64_t OfThisThread()
    {
        const Slot* slot = t_slot;
        return slot ? slot->count.load(std::memory_order_relaxed) : 0;
    }

    // The count so far of the thread with that id (0 when it had none).
    static int64_t OfThread(long tid)
    {
        const int used = s_used.load(std::memory_order_relaxed);
        for (int i = 0; i < used && i < kSlots; ++i)
            if (s_slots[i].tid.load(std::memory_order_relaxed) == tid)
                return s_slots[i].count.load(std::memory_order_relaxed);
        return 0;
    }

private:
    struct Slot
    {
        std::atomic<long> tid{0};
        std::atomic<int64_t> count{0};
    };
    static inline Slot s_slots[kSlots];
    static inline std::atomic<int> s_used{0};
    static inline thread_local Slot* t_slot = nullptr;
};

inline std::string ThreadName(long tid)
{
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? "(ended)" : name;
}

// The id of this process's thread with that name (the last one listed when
// several have it), 0 when it has none.
inline long ThreadNamed(const std::string& name)
{
    long found = 0;
    if (DIR* tasks = ::opendir("/proc/self/task"))
    {
        while (const dirent* entry = ::readdir(tasks))
        {
            if (entry->d_name[0] == '.')
                continue;
            const long tid = std::atol(entry->d_name);
            if (ThreadName(tid) == name)
                found = tid;
        }
        ::closedir(tasks);
    }
    return found;
}

// One thread's events in a window.
struct ThreadEvents
{
    long tid = 0;
    int64_t events = 0;
};

// The threads whose count moved between the two snapshots.
template <class Tag>
std::vector<ThreadEvents> Moved(const std::vector<int64_t>& before, const std::vector<int64_t>& after)
{
    std::vector<ThreadEvents> moved;
    for (int i = 0; i < PerThreadCounts<Tag>::kSlots; ++i)
    {
        const int64_t delta = after[static_cast<size_t>(i)] - before[static_cast<size_t>(i)];
        if (delta != 0)
            moved.push_back({PerThreadCounts<Tag>::TidOf(i), delta});
    }
    return moved;
}

inline std::string Describe(const ThreadEvents& thread, const char* what)
{
    std::ostringstream text;
    text << "thread " << thread.tid << " <" << ThreadName(thread.tid) << ">"
         << (thread.tid == getpid() ? " (test thread)" : "") << ": " << thread.events << " " << what << "\n";
    return text.str();
}

} // namespace thread_events
