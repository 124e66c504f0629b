// Heap growth of the running program while its microphone is unplugged and
// plugged in again, over and over: the program started as its entry starts
// it (engine, models, view models, window shown offscreen, control server)
// on the simulated machine with the full settings file, mixing, with one
// controller connected to its control server that follows the microphone.
// A cycle pulls the microphone's USB device off the machine and puts it
// back, as the machine's control channel does for a program that runs as a
// process of its own ("unplug", "plug"), and waits for what the program
// does in answer: unplugged, the controller has heard
// "microphoneStateChanged" false, mixing has stopped and the no-microphone
// overlay covers the window; plugged in, the controller has heard true,
// every reconfiguration queued after the engine's notifications has been
// applied, the overlay has gone and the program mixes again.
//
//   build/bench/replugmemory/bench_replugmemory
//
// Heap in use is the C library's count (mallinfo2, BenchHeapInUse.h),
// taken on the GUI thread after the warm-up cycles (so that what is made
// once, and buffers that reach their working size, are not counted) and
// after each measured cycle. The counters are the growth over the measured
// cycles, in bytes and per cycle (from the first and the last count, and
// the slope of a straight line through all of them), and the process's
// resident memory beside it. The reference is the same program with the
// same controller left alone afterwards for as long as the measured cycles
// took: what the running program does by the clock (level polls, meter
// ticks, hardware settings polls) rather than by the microphone's coming
// and going. What stays under a few kilobytes over a run is allocator
// noise.
//
// The pause of the main view model before it reconfigures the mixer after
// a notification (and before the loading overlay goes) is shortened from
// 2.5 s, so that a cycle takes a fraction of a second; every wait is on the
// state the program reaches. The benchmark and its controller run on
// threads of their own; the GUI thread runs the program's event loop.

#include "BenchBlockingClient.h"
#include "BenchGuiThreadMain.h"
#include "BenchHeapInUse.h"
#include "BenchProgram.h"
#include "MainViewModel.h"
#include "ZRMXApplication.h"
#include "ZRMXManager.h"

#include "SimControlChannel.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using mixora::bench::HeapInUse;
using mixora::bench::kHeapIsMeasured;
using mixora::bench::RunOnTheGuiThread;

constexpr int kWarmUpCycles = 5;
constexpr int kSettleDelayMs = 50;
// Bounds every wait; only a program that never gets there ends on it.
constexpr auto kWaitLimit = std::chrono::seconds(60);

int gControlPort = 0;

// Polls until `done` answers true; false when the limit passed first.
bool WaitUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The process's resident memory in bytes.
long long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    long long resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// A controller on the control server that asks for the microphone's state
// once and then reads everything the server sends, on a thread of its own,
// counting the "microphoneStateChanged" notifications by their state.
class MicrophoneFollower
{
public:
    explicit MicrophoneFollower(int port) : mClient(port)
    {
        if (!mClient.isOpen())
            return;
        mClient.sendText(R"({"jsonrpc":"2.0","method":"getMicrophoneState","id":1})");
        mReader = std::thread([this] { read(); });
    }
    ~MicrophoneFollower()
    {
        mClient.shutdown();
        if (mReader.joinable())
            mReader.join();
    }
    MicrophoneFollower(const MicrophoneFollower&) = delete;
    MicrophoneFollower& operator=(const MicrophoneFollower&) = delete;

    bool isReady() const { return mReady.load(); }
    bool isOpen() const { return mOpen.load(); }
    int heardGone() const { return mGone.load(); }
    int heardBack() const { return mBack.load(); }

private:
    void read()
    {
        std::string frame;
        frame.reserve(64 * 1024);
        while (mClient.readFrame(frame))
        {
            if (frame.find("\"id\":1") != std::string::npos)
                mReady = true;
            if (frame.find("\"microphoneStateChanged\"") == std::string::npos)
                continue;
            if (frame.find("\"isMicrophoneConnected\":true") != std::string::npos)
                ++mBack;
            else
                ++mGone;
        }
        mOpen = false;
    }

    BlockingClient mClient;
    std::thread mReader;
    std::atomic<bool> mReady{false};
    std::atomic<bool> mOpen{true};
    std::atomic<int> mGone{0};
    std::atomic<int> mBack{0};
};

// What the program shows of the microphone, read on the GUI thread.
struct ProgramState
{
    bool mixing = false;
    bool noMicrophoneOverlay = false;
    bool anyOverlay = false;
    int reconfigurationsQueued = 0;
    int reconfigurationsDone = 0;
};

ProgramState ReadState()
{
    ProgramState state;
    RunOnTheGuiThread(
        [&state]
        {
            MainViewModel* viewModel = MainViewModel::instance();
            state.mixing = ZRMXManager::GetZRMXManager()->IsMixing();
            state.noMicrophoneOverlay = viewModel->overlayPresenter().isNoMicrophoneOverlay();
            state.anyOverlay = viewModel->overlayPresenter().hasOverlay();
            state.reconfigurationsQueued = viewModel->reconfigurationsQueued();
            state.reconfigurationsDone = viewModel->reconfigurationsDone();
        });
    return state;
}

long long HeapOnGui()
{
    long long bytes = 0;
    RunOnTheGuiThread([&bytes] { bytes = HeapInUse(); });
    return bytes;
}

// One unplug/plug cycle, each half waited for (see the file's comment);
// empty when the program got there, otherwise what it did not do.
std::string Cycle(const MicrophoneFollower& controller)
{
    const int gone = controller.heardGone();
    mixora::sim::RunControlCommand("unplug");
    if (!WaitUntil(
            [&]
            {
                const ProgramState state = ReadState();
                return controller.heardGone() > gone && state.noMicrophoneOverlay && !state.mixing;
            }))
        return "the program did not follow the microphone's unplugging";
    const int back = controller.heardBack();
    const int queued = ReadState().reconfigurationsQueued;
    mixora::sim::RunControlCommand("plug");
    if (!WaitUntil(
            [&]
            {
                const ProgramState state = ReadState();
                return controller.heardBack() > back && state.reconfigurationsQueued > queued &&
                       state.reconfigurationsDone == state.reconfigurationsQueued && !state.anyOverlay &&
                       state.mixing;
            }))
        return "the program did not follow the microphone's plugging in";
    return std::string();
}

// The slope of the straight line through the counts (least squares), per
// cycle.
double Slope(const std::vector<long long>& counts)
{
    const double n = static_cast<double>(counts.size());
    double sumX = 0;
    double sumY = 0;
    double sumXX = 0;
    double sumXY = 0;
    for (size_t i = 0; i < counts.size(); ++i)
    {
        const double x = static_cast<double>(i);
        const double y = static_cast<double>(counts[i] - counts.front());
        sumX += x;
        sumY += y;
        sumXX += x * x;
        sumXY += x * y;
    }
    const double divisor = n * sumXX - sumX * sumX;
    return divisor != 0 ? (n * sumXY - sumX * sumY) / divisor : 0.0;
}

void BM_ReplugHeapGrowth(benchmark::State& state)
{
    const int cycles = static_cast<int>(state.range(0));
    RunOnTheGuiThread([] { MainViewModel::setSettleDelayMs(kSettleDelayMs); });
    MicrophoneFollower controller(gControlPort);
    if (!WaitUntil([&] { return controller.isReady() || !controller.isOpen(); }) || !controller.isReady())
    {
        state.SkipWithError("the control server did not answer the controller");
        return;
    }
    long long cycleGrowth = 0;
    long long referenceGrowth = 0;
    long long cycleResident = 0;
    long long referenceResident = 0;
    double slope = 0;
    double cycleSeconds = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kWarmUpCycles; ++i)
        {
            const std::string failed = Cycle(controller);
            if (!failed.empty())
            {
                state.SkipWithError(failed.c_str());
                return;
            }
        }
        std::vector<long long> counts{HeapOnGui()};
        const long long residentBefore = ResidentBytes();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < cycles; ++i)
        {
            const std::string failed = Cycle(controller);
            if (!failed.empty())
            {
                state.SkipWithError(failed.c_str());
                return;
            }
            counts.push_back(HeapOnGui());
        }
        const auto took = std::chrono::steady_clock::now() - start;
        cycleResident = ResidentBytes() - residentBefore;
        cycleGrowth = counts.back() - counts.front();
        slope = Slope(counts);
        cycleSeconds = std::chrono::duration<double>(took).count() / cycles;

        // The reference: the same program, left alone as long.
        const long long referenceBefore = HeapOnGui();
        const long long referenceResidentBefore = ResidentBytes();
        std::this_thread::sleep_for(took);
        referenceGrowth = HeapOnGui() - referenceBefore;
        referenceResident = ResidentBytes() - referenceResidentBefore;
    }
    if (!controller.isOpen())
    {
        state.SkipWithError("the control server closed the controller's connection");
        return;
    }
    const double perCycle = 1.0 / cycles;
    state.counters["cycles"] = cycles;
    state.counters["heap_measured"] = kHeapIsMeasured ? 1 : 0;
    state.counters["seconds_per_cycle"] = cycleSeconds;
    state.counters["cycles_growth_bytes"] = static_cast<double>(cycleGrowth);
    state.counters["cycles_bytes_per_cycle"] = static_cast<double>(cycleGrowth) * perCycle;
    state.counters["cycles_bytes_per_cycle_fit"] = slope;
    state.counters["cycles_resident_bytes_per_cycle"] = static_cast<double>(cycleResident) * perCycle;
    // The reference's growth over the same time, per cycle's worth of it.
    state.counters["reference_growth_bytes"] = static_cast<double>(referenceGrowth);
    state.counters["reference_bytes_per_cycle"] = static_cast<double>(referenceGrowth) * perCycle;
    state.counters["reference_resident_bytes_per_cycle"] = static_cast<double>(referenceResident) * perCycle;
}
BENCHMARK(BM_ReplugHeapGrowth)
    ->ArgName("cycles")
    ->Arg(50)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    auto* program = new mixora::bench::BenchProgram(argc, argv);
    if (!program->failure().empty())
    {
        std::fprintf(stderr, "%s\n", program->failure().c_str());
        return 1;
    }
    gControlPort = program->controlPort();
    mixora::bench::RunBesideTheEventLoop(*program->application());
    benchmark::Shutdown();
    // Ends without the shutdown of the program: the measurement is over.
    std::fflush(stdout);
    std::_Exit(0);
}
