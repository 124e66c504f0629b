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
// taken on the GUI thread after the warm-up cycles and after each measured
// cycle. The warm-up lasts at least 5 cycles, and on until the driver
// stand-in's journal of DSP changes holds as many entries as it keeps (it
// keeps the last 4096; every restart of the mixer adds over a hundred), so
// that what is made once, and stores that reach their working size, are not
// counted. The counters are the growth over the measured cycles, in bytes
// and per cycle (from the first and the last count, and the slope of a
// straight line through all of them), and the process's resident memory
// beside it. The reference is the same program with the same controller
// left alone afterwards for as long as the measured cycles took: what the
// running program does by the clock (level polls, meter ticks, hardware
// settings polls) rather than by the microphone's coming and going.
//
// Every rebuild of the channel strips (after each overlay) makes new icons,
// and Qt's pixmap cache keeps a rendering of each icon painted: up to its
// limit (10,240 KB by default) of renderings, and the key of every rendering
// it has dropped until its own timer lets the keys go (every 30 s). The case
// qt_pixmap_cache:0 runs with that cache off (limit 0 before the window is
// made), so that its figure is the program's own; qt_pixmap_cache:1 runs
// with Qt's default limit, as the program runs, after it.
//
// The pause of the main view model before it reconfigures the mixer after
// a notification (and before the loading overlay goes) is shortened from
// 2.5 s, so that a cycle takes a fraction of a second; every wait is on the
// state the program reaches. The benchmark and its controller run on
// threads of their own; the GUI thread runs the program's event loop.

#include "BenchBlockingClient.h"
#include "BenchDriverStandIn.h"
#include "BenchGuiThreadMain.h"
#include "BenchHeapInUse.h"
#include "BenchProgram.h"
#include "MainViewModel.h"
#include "ZRMXApplication.h"
#include "ZRMXManager.h"

#include "SimControlChannel.h"

#include <QPixmapCache>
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
using mixora::bench::MicrophoneDevice;
using mixora::bench::RunOnTheGuiThread;

constexpr int kWarmUpCycles = 5;
// The driver stand-in keeps the last 4096 entries of its journal.
constexpr uint32_t kKeptJournalEntries = 4096;
constexpr int kMaxWarmUpCycles = 200;
constexpr int kSettleDelayMs = 50;
// Bounds every wait; only a program that never gets there ends on it.
constexpr auto kWaitLimit = std::chrono::seconds(60);

int gControlPort = 0;
// Qt's limit of its pixmap cache as the program would have it, in KB.
int gQtPixmapCacheLimit = 0;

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
    std::atomic<bool> mOpen{mClient.isOpen()};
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

// The warm-up (see the file's comment): its number of cycles, 0 when a
// cycle failed (the failure in `failed`).
int WarmUp(const MicrophoneFollower& controller, std::string& failed)
{
    for (int cycles = 1; cycles <= kMaxWarmUpCycles; ++cycles)
    {
        failed = Cycle(controller);
        if (!failed.empty())
            return 0;
        const bool journalFull =
            mixora::test::MachineDriver().MXDRV_GetJournalSize(MicrophoneDevice()) >= kKeptJournalEntries;
        if (cycles >= kWarmUpCycles && journalFull)
            return cycles;
    }
    return kMaxWarmUpCycles;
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
    const bool pixmapCache = state.range(1) != 0;
    RunOnTheGuiThread(
        [pixmapCache]
        {
            MainViewModel::setSettleDelayMs(kSettleDelayMs);
            QPixmapCache::setCacheLimit(pixmapCache ? gQtPixmapCacheLimit : 0);
        });
    MicrophoneFollower controller(gControlPort);
    if (!WaitUntil([&] { return controller.isReady() || !controller.isOpen(); }) || !controller.isReady())
    {
        state.SkipWithError("the control server did not answer the controller");
        return;
    }
    int warmUpCycles = 0;
    long long cycleGrowth = 0;
    long long referenceGrowth = 0;
    long long cycleResident = 0;
    long long referenceResident = 0;
    double slope = 0;
    double cycleSeconds = 0;
    for (auto _ : state)
    {
        std::string failed;
        warmUpCycles = WarmUp(controller, failed);
        if (warmUpCycles == 0)
        {
            state.SkipWithError(failed.c_str());
            return;
        }
        std::vector<long long> counts{HeapOnGui()};
        const long long residentBefore = ResidentBytes();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < cycles; ++i)
        {
            failed = Cycle(controller);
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
    state.counters["warm_up_cycles"] = warmUpCycles;
    state.counters["heap_measured"] = kHeapIsMeasured ? 1 : 0;
    state.counters["seconds_per_cycle"] = cycleSeconds;
    state.counters["cycles_growth_bytes"] = static_cast<double>(cycleGrowth);
    state.counters["cycles_bytes_per_cycle"] = static_cast<double>(cycleGrowth) * perCycle;
    state.counters["cycles_bytes_per_cycle_fit"] = slope;
    state.counters["cycles_resident_bytes_per_cycle"] = static_cast<double>(cycleResident) * perCycle;
    // The reference's growth over the same time, and per cycle's worth of it.
    state.counters["reference_growth_bytes"] = static_cast<double>(referenceGrowth);
    state.counters["reference_bytes_per_cycle"] = static_cast<double>(referenceGrowth) * perCycle;
    state.counters["reference_resident_bytes_per_cycle"] = static_cast<double>(referenceResident) * perCycle;
}
BENCHMARK(BM_ReplugHeapGrowth)
    ->ArgNames({"cycles", "qt_pixmap_cache"})
    ->Args({50, 0})
    ->Args({50, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Qt's pixmap cache is off from the start, so that it holds no keys of
    // the start's renderings either; the case that wants it sets its limit.
    auto* program = new mixora::bench::BenchProgram(argc, argv,
                                                    []
                                                    {
                                                        gQtPixmapCacheLimit = QPixmapCache::cacheLimit();
                                                        QPixmapCache::setCacheLimit(0);
                                                    });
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
