// mixora: no-unity-build (replaces the C library's allocation and lock functions for the whole program)
// The idle program: started as the program's entry starts it (engine with
// its log file and dispatcher, application object, the engine's window
// messages pumped from the event loop, mixers configured from the saved
// settings, main view model, window shown), on the built-in simulated
// machine with the full settings file (a filled mixer: the microphone and
// the driver's channels), offscreen, mixing and level polling running and
// nobody at the controls. Every heap allocation and every mutex or
// read-write lock taken through the C library is counted for its thread.
//
// - BM_IdleProgram: the event loop runs for one second per iteration, from
//   seven seconds after the start on (the first paints, the first level
//   passes and the first update check are over by then). The
//   counters are the GUI thread's allocations and locks per tick of the
//   meters' shared timer and per second (everything the GUI thread did in
//   that second, the ticks and the rest), and the CPU time that the GUI
//   thread and the engine's "levels" thread took per second of the idle
//   program, in percent of one core (from /proc/self/task/<tid>/schedstat),
//   with the levels thread's allocations and locks per pass (passes counted
//   by its meter fetches from the driver stand-in: four a pass; the
//   stand-in's own allocations, three a fetch, are in that figure). Beside
//   them, as references in the same seconds, the CPU time of two threads
//   that wake as these do and do nothing: an event loop with a 33 ms and a
//   200 ms timer (the meters' timer and the microphone poll's) and a thread
//   that pauses 33 ms at a time as the level loop does; what the program's
//   two threads take above them is their work.
// - BM_MeterTick: one tick of the shared timer alone (its timeout emitted as
//   the running timer emits it) on the same window: allocations and locks
//   of the tick, and its CPU time.
// - BM_MicrophonePoll: one poll of the microphone's hardware settings alone,
//   as its timer runs it, on the same program with nothing changed on the
//   microphone: allocations and locks of the poll, and its CPU time.
//
// Run by hand: build/bench/idle/bench_idle
//   --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#define MIXORA_COUNT_LOCK_EVENTS
#include "support/ThreadEventHooks.h"

#include "BenchProgram.h"
#include "MainViewModel.h"
#include "ZRMXApplication.h"
#include "ZRMXTervaneMicHardwareSettingsReader.h"
#include "ZRQTLevelmeterStereoViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaMethod>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace
{

using thread_events::HeapAllocationEvents;
using thread_events::LockEvents;
using thread_events::PerThreadCounts;

// The CPU time a thread of this process has run, in nanoseconds (0 when
// the thread is gone).
int64_t ThreadCpuNs(long tid)
{
    std::ifstream schedstat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    long long ns = 0;
    schedstat >> ns;
    return static_cast<int64_t>(ns);
}

// The driver stand-in's count of meter fetches (DSP property 301), reached
// in the loaded library itself: the engine loads the same path.
class MeterFetches
{
public:
    MeterFetches()
    {
        if (void* library = ::dlopen(MIXORA_USB_AUDIO_DRIVER, RTLD_NOW | RTLD_LOCAL))
            mCount = reinterpret_cast<uint32_t (*)(const char*)>(::dlsym(library, "MXDRV_GetCallCount"));
    }
    int64_t Count() const { return mCount ? mCount("TUSBAUDIO_GetDspProperty:301") : 0; }

private:
    uint32_t (*mCount)(const char*) = nullptr;
};

// What one thread did in a window: allocations, locks, CPU time. The counts
// are read apart from the CPU time, whose file read allocates.
struct ThreadWork
{
    int64_t allocations = 0;
    int64_t locks = 0;
    int64_t cpuNs = 0;

    void ReadCounts(long tid)
    {
        allocations = PerThreadCounts<HeapAllocationEvents>::OfThread(tid);
        locks = PerThreadCounts<LockEvents>::OfThread(tid);
    }
    ThreadWork operator-(const ThreadWork& before) const
    {
        return {allocations - before.allocations, locks - before.locks, cpuNs - before.cpuNs};
    }
    ThreadWork operator+(const ThreadWork& more) const
    {
        return {allocations + more.allocations, locks + more.locks, cpuNs + more.cpuNs};
    }
};

// The references for the CPU time, run beside the program in the same
// process: what a thread costs that only wakes as the measured threads wake,
// doing nothing. The GUI thread's: an event loop of the same kind with the
// meters' 33 ms timer and the microphone poll's 200 ms timer, empty slots.
class IdleEventLoop : public QThread
{
public:
    std::atomic<long> tid{0};

protected:
    void run() override
    {
        tid = thread_events::CurrentTid();
        QTimer meters;
        QTimer poll;
        QObject::connect(&meters, &QTimer::timeout, &meters, [] {});
        QObject::connect(&poll, &QTimer::timeout, &poll, [] {});
        meters.start(33);
        poll.start(200);
        exec();
    }
};

// The levels thread's: the level loop's pause of 33 ms between passes, and
// no pass.
long StartIdlePause()
{
    std::atomic<long> tid{0};
    std::thread(
        [&tid]
        {
            tid = thread_events::CurrentTid();
            std::mutex mutex;
            std::condition_variable wake;
            for (;;)
            {
                std::unique_lock<std::mutex> hold(mutex);
                wake.wait_for(hold, std::chrono::milliseconds(33), [] { return false; });
            }
        })
        .detach();
    while (tid.load() == 0)
        std::this_thread::yield();
    return tid.load();
}

// The program, started once for the whole run.
struct IdleProgram
{
    long guiThread = thread_events::CurrentTid();
    MeterFetches fetches;
    int64_t ticks = 0;
    QElapsedTimer sinceStart;
    IdleEventLoop guiReference;
    long levelsReference = 0;
};

IdleProgram* gProgram = nullptr;

void RunEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_IdleProgram(benchmark::State& state)
{
    IdleProgram& program = *gProgram;
    // The first seconds after the start (the window's first paints, the
    // first level passes, the first update check five seconds after the
    // start) are not the idle program yet.
    const qint64 settled = 7000 - program.sinceStart.elapsed();
    if (settled > 0)
        RunEventLoop(static_cast<int>(settled));
    RunEventLoop(1000);
    ThreadWork gui;
    ThreadWork levels;
    int64_t guiReferenceNs = 0;
    int64_t levelsReferenceNs = 0;
    int64_t ticks = 0;
    int64_t passes = 0;
    double wallNs = 0;
    // The runtime names its threads "ZON <queue>".
    const long levelsThread = thread_events::ThreadNamed("ZON levels");
    // The second's event loop and its end are made once; what the
    // measurement does itself in a second (arming the end, reading the CPU
    // times and the driver's count) lies outside the window of the counts.
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (auto _ : state)
    {
        end.start(1000);
        const int64_t fetchesBefore = program.fetches.Count();
        ThreadWork guiBefore;
        ThreadWork levelsBefore;
        guiBefore.cpuNs = ThreadCpuNs(program.guiThread);
        levelsBefore.cpuNs = ThreadCpuNs(levelsThread);
        const int64_t guiReferenceBefore = ThreadCpuNs(program.guiReference.tid);
        const int64_t levelsReferenceBefore = ThreadCpuNs(program.levelsReference);
        const int64_t ticksBefore = program.ticks;
        levelsBefore.ReadCounts(levelsThread);
        guiBefore.ReadCounts(program.guiThread);
        QElapsedTimer wall;
        wall.start();
        loop.exec();
        const double elapsedNs = static_cast<double>(wall.nsecsElapsed());
        ThreadWork guiAfter;
        ThreadWork levelsAfter;
        guiAfter.ReadCounts(program.guiThread);
        levelsAfter.ReadCounts(levelsThread);
        guiAfter.cpuNs = ThreadCpuNs(program.guiThread);
        levelsAfter.cpuNs = ThreadCpuNs(levelsThread);
        state.SetIterationTime(elapsedNs / 1e9);
        wallNs += elapsedNs;
        gui = gui + (guiAfter - guiBefore);
        levels = levels + (levelsAfter - levelsBefore);
        guiReferenceNs += ThreadCpuNs(program.guiReference.tid) - guiReferenceBefore;
        levelsReferenceNs += ThreadCpuNs(program.levelsReference) - levelsReferenceBefore;
        ticks += program.ticks - ticksBefore;
        passes += (program.fetches.Count() - fetchesBefore) / 4;
    }
    const double perSecond = 1e9 / wallNs;
    const auto per = [](int64_t value, int64_t count)
    { return count > 0 ? static_cast<double>(value) / static_cast<double>(count) : 0.0; };
    state.counters["ticks_per_s"] = static_cast<double>(ticks) * perSecond;
    state.counters["gui_allocs_per_tick"] = per(gui.allocations, ticks);
    state.counters["gui_locks_per_tick"] = per(gui.locks, ticks);
    state.counters["gui_allocs_per_s"] = static_cast<double>(gui.allocations) * perSecond;
    state.counters["gui_locks_per_s"] = static_cast<double>(gui.locks) * perSecond;
    const auto percent = [wallNs](int64_t ns) { return 100.0 * static_cast<double>(ns) / wallNs; };
    state.counters["gui_cpu_pct"] = percent(gui.cpuNs);
    state.counters["levels_cpu_pct"] = percent(levels.cpuNs);
    state.counters["both_cpu_pct"] = percent(gui.cpuNs + levels.cpuNs);
    state.counters["gui_reference_cpu_pct"] = percent(guiReferenceNs);
    state.counters["levels_reference_cpu_pct"] = percent(levelsReferenceNs);
    state.counters["both_above_reference_cpu_pct"] =
        percent(gui.cpuNs - guiReferenceNs + levels.cpuNs - levelsReferenceNs);
    state.counters["levels_passes_per_s"] = static_cast<double>(passes) * perSecond;
    state.counters["levels_allocs_per_pass"] = per(levels.allocations, passes);
    state.counters["levels_locks_per_pass"] = per(levels.locks, passes);
}

// The calling thread's allocations and locks from the object's making on,
// reported per event of a benchmark ("allocs_per_tick", "locks_per_tick").
class ThisThreadEvents
{
public:
    void Report(benchmark::State& state, const std::string& event, int64_t events) const
    {
        // Read before the counters' names are made.
        const int64_t allocations = PerThreadCounts<HeapAllocationEvents>::OfThisThread() - mAllocations;
        const int64_t locks = PerThreadCounts<LockEvents>::OfThisThread() - mLocks;
        const double count = events > 0 ? static_cast<double>(events) : 1.0;
        state.counters["allocs_per_" + event] = static_cast<double>(allocations) / count;
        state.counters["locks_per_" + event] = static_cast<double>(locks) / count;
    }

private:
    const int64_t mAllocations = PerThreadCounts<HeapAllocationEvents>::OfThisThread();
    const int64_t mLocks = PerThreadCounts<LockEvents>::OfThisThread();
};

void BM_MeterTick(benchmark::State& state)
{
    IdleProgram& program = *gProgram;
    const QMetaMethod timeout = QMetaMethod::fromSignal(&QTimer::timeout);
    QTimer* timer = ZRQTLevelmeterStereoViewModel::sharedTimer();
    // The levels arrive and the bars settle on them.
    for (int i = 0; i < 3; ++i)
    {
        timeout.invoke(timer, Qt::DirectConnection);
        QCoreApplication::processEvents();
    }
    const ThisThreadEvents events;
    const int64_t ticksBefore = program.ticks;
    for (auto _ : state)
        timeout.invoke(timer, Qt::DirectConnection);
    events.Report(state, "tick", program.ticks - ticksBefore);
    QCoreApplication::processEvents();
}

// The measured polls, apart from the first one that saw the microphone
// (callgrind collects this function alone: --toggle-collect='*MeasuredPolls*').
__attribute__((noinline)) int64_t MeasuredPolls(benchmark::State& state, ZRMXTervaneMicHardwareSettingsReader& reader)
{
    int64_t polls = 0;
    for (auto _ : state)
    {
        reader.poll();
        ++polls;
    }
    return polls;
}

void BM_MicrophonePoll(benchmark::State& state)
{
    ZRMXTervaneMicHardwareSettingsReader* reader = MainViewModel::instance()->hardwareSettingsReader();
    // The program's own polls have seen the microphone by now; one more
    // makes sure that the snapshot holds it.
    reader->poll();
    const ThisThreadEvents events;
    events.Report(state, "poll", MeasuredPolls(state, *reader));
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    gProgram = new IdleProgram();
    gProgram->sinceStart.start();
    auto* program = new mixora::bench::BenchProgram(argc, argv);
    if (!program->failure().empty())
    {
        std::fprintf(stderr, "%s\n", program->failure().c_str());
        return 1;
    }
    gProgram->guiReference.start();
    gProgram->levelsReference = StartIdlePause();
    while (gProgram->guiReference.tid.load() == 0)
        QThread::yieldCurrentThread();
    // Counts the ticks of the meters' timer (the counter's own cost is a
    // slot call per tick).
    QObject::connect(ZRQTLevelmeterStereoViewModel::sharedTimer(), &QTimer::timeout, program->application(),
                     [] { ++gProgram->ticks; });

    benchmark::RegisterBenchmark("BM_IdleProgram", BM_IdleProgram)
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MeterTick", BM_MeterTick);
    benchmark::RegisterBenchmark("BM_MicrophonePoll", BM_MicrophonePoll);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Ends without the shutdown of the program: the measurement is over.
    std::fflush(stdout);
    std::_Exit(0);
}
