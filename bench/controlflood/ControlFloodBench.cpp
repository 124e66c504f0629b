// The running program's control server against one hostile local client, on
// the real program: the default simulated machine, offscreen, in a sandbox
// of the program tests (a home, ports and a program file name of its own).
// Each case starts the program, waits until it mixes with its control
// server listening, lets it settle for 2 s and takes its resident memory
// (VmRSS) as the idle program's: the reference of that run, which the
// memory figures are growths over. The peak is the kernel's (VmHWM, reset
// after the idle figure was taken). The quit is "2" on the single-instance
// channel, timed from its send to the end of the program, which must end
// with 0.
//
// - BM_IdleQuit: the idle program alone: its resident memory, its peak
//   growth over 3 s of idling, and the quit.
// - BM_PingFlood/controller:<c>: a client completes its handshake, sends
//   pings of 125 bytes as fast as the loopback takes them, up to 100 MiB,
//   and never reads. With controller:1 another controller asks
//   "getApplicationInfo" one request after the other meanwhile; with
//   controller:0 nobody else talks. Counters: the MiB of pings sent, whether
//   the program closed the connection before all were sent (closed), the
//   peak resident growth during the pings, the resident growth 1 s after the
//   pinging client went, the other controller's answers and its slowest.
// - BM_RequestFlood/quit_after:<n>: a client pipelines 2,000,000
//   "getSwitchState" requests without pacing (one thread sends them in
//   batches of 1,000, another reads the answers); "2" goes once <n> answers
//   came, or with quit_after:0 right after the last request was sent.
//   Counters: the quit time, the peak resident growth until the quit, the
//   requests sent and answered, the most that were ever sent and not
//   answered, the answers after the quit, and whether every answer came in
//   order (in_order).
//
// Run by hand: build/bench/controlflood/bench_controlflood

#include "BenchBlockingClient.h"
#include "BenchGuiThreadMain.h"

#include "support/ControlSocket.h"
#include "support/IpcFrames.h"
#include "support/LoopbackPort.h"
#include "support/ProgramProcess.h"

#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;
using programtest::kProcessWaitMs;

constexpr int kRequests = 2000000;
constexpr int kRequestsPerSend = 1000;
constexpr long long kPingBytes = 100LL * 1024 * 1024;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// A figure of /proc/<pid>/status in kB, -1 when it cannot be read.
long long StatusKb(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The program under measurement, from its start to its quit.
class RunningProgram
{
public:
    ~RunningProgram()
    {
        if (mProcess.state() != QProcess::NotRunning)
        {
            mProcess.kill();
            mProcess.waitForFinished(kProcessWaitMs);
        }
    }

    // Starts it and waits until it is idle; then takes the idle figure and
    // resets the peak. The reason of a failure in failure().
    bool Start()
    {
        QString reason;
        if (!mSandbox.Prepare(&reason))
            return Fail(reason);
        mSandbox.SetErrorFile(mSandbox.RootPath(QStringLiteral("stderr.txt")));
        mSandbox.Start(mProcess, {});
        mControlPort = mProcess.waitForStarted(kProcessWaitMs) ? mSandbox.WaitControlServer(mProcess) : 0;
        if (mControlPort == 0)
            return Fail(QStringLiteral("the program never mixed with its control server listening"));
        Pause(2000);
        mIdleKb = StatusKb(mProcess.processId(), "VmRSS");
        QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(mProcess.processId()));
        if (mIdleKb < 0 || !clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            return Fail(QStringLiteral("the program's memory cannot be read"));
        return true;
    }

    int ControlPort() const { return mControlPort; }
    const QString& failure() const { return mFailure; }
    double IdleMb() const { return static_cast<double>(mIdleKb) / 1024.0; }
    // The resident memory now and at its peak since the idle figure, less
    // the idle figure.
    double GrowthMb() const { return Growth("VmRSS"); }
    double PeakGrowthMb() const { return Growth("VmHWM"); }

    // Asks it to quit and waits for its end: the milliseconds from the
    // request to the end, -1 when it did not end with 0.
    double Quit()
    {
        const int ipc = mixora::apptest::ConnectToLoopback(mSandbox.Port());
        if (ipc < 0)
            return -1;
        const QByteArray quit = programtest::Message("2");
        const Clock::time_point asked = Clock::now();
        const bool sent = ::send(ipc, quit.constData(), static_cast<size_t>(quit.size()), MSG_NOSIGNAL) == quit.size();
        const bool ended = sent && mProcess.waitForFinished(kProcessWaitMs);
        const double ms = MsSince(asked);
        ::close(ipc);
        return ended && mProcess.exitStatus() == QProcess::NormalExit && mProcess.exitCode() == 0 ? ms : -1;
    }

private:
    bool Fail(const QString& reason)
    {
        mFailure = reason;
        return false;
    }

    double Growth(const char* field) const
    {
        return static_cast<double>(StatusKb(mProcess.processId(), field) - mIdleKb) / 1024.0;
    }

    programtest::ProgramSandbox mSandbox{QStringLiteral(MIXORA_PROGRAM)};
    QProcess mProcess;
    quint16 mControlPort = 0;
    long long mIdleKb = -1;
    QString mFailure;
};

// Ends the case with the quit's figures (or a skip when it failed).
void QuitAndReport(benchmark::State& state, RunningProgram& program)
{
    const double quitMs = program.Quit();
    if (quitMs < 0)
    {
        state.SkipWithError("the program did not end with 0 after the quit");
        return;
    }
    state.SetIterationTime(quitMs / 1000.0);
    state.counters["quit_ms"] = quitMs;
    state.counters["idle_rss_mb"] = program.IdleMb();
}

void BM_IdleQuit(benchmark::State& state)
{
    for (auto _ : state)
    {
        RunningProgram program;
        if (!program.Start())
        {
            state.SkipWithError(program.failure().toUtf8().constData());
            return;
        }
        Pause(3000);
        state.counters["peak_growth_mb"] = program.PeakGrowthMb();
        QuitAndReport(state, program);
    }
}
BENCHMARK(BM_IdleQuit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// count masked pings with 125 bytes of payload, back to back.
std::string PingFrames(int count)
{
    std::string one;
    one.push_back(static_cast<char>(0x89));
    one.push_back(static_cast<char>(0x80 | 125));
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    one.append(mask, 4);
    for (int i = 0; i < 125; ++i)
        one.push_back(static_cast<char>('p' ^ mask[i % 4]));
    std::string all;
    all.reserve(one.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        all += one;
    return all;
}

void BM_PingFlood(benchmark::State& state)
{
    const bool withController = state.range(0) != 0;
    for (auto _ : state)
    {
        RunningProgram program;
        if (!program.Start())
        {
            state.SkipWithError(program.failure().toUtf8().constData());
            return;
        }
        // A small receive buffer: what the client does not read waits in
        // the program, not in the client's kernel buffer.
        auto pinger = std::make_unique<BlockingClient>(program.ControlPort(), 4096);
        BlockingClient controller(program.ControlPort());
        if (!pinger->isOpen() || !controller.isOpen())
        {
            state.SkipWithError("no connection");
            return;
        }
        std::atomic<bool> pinging{true};
        long long answers = 0;
        double slowestMs = 0;
        std::thread asking(
            [&]
            {
                std::string answer;
                for (int id = 1; withController && pinging; ++id)
                {
                    const std::string expected = "\"id\":" + std::to_string(id) + ",";
                    const Clock::time_point asked = Clock::now();
                    controller.sendText(R"({"jsonrpc":"2.0","method":"getApplicationInfo","id":)" +
                                        std::to_string(id) + "}");
                    do
                    {
                        if (!controller.readFrame(answer))
                            return;
                    } while (answer.find(expected) == std::string::npos);
                    slowestMs = std::max(slowestMs, MsSince(asked));
                    ++answers;
                }
            });
        const std::string chunk = PingFrames(1024 * 1024 / 131);
        long long sent = 0;
        bool closed = false;
        while (sent < kPingBytes && !closed)
        {
            closed = !pinger->sendRaw(chunk);
            sent += closed ? 0 : static_cast<long long>(chunk.size());
        }
        pinging = false;
        state.counters["peak_growth_mb"] = program.PeakGrowthMb();
        asking.join();
        pinger.reset();
        Pause(1000);
        state.counters["growth_after_mb"] = program.GrowthMb();
        state.counters["sent_mib"] = static_cast<double>(sent) / (1024.0 * 1024.0);
        state.counters["closed"] = closed ? 1 : 0;
        state.counters["controller_answers"] = static_cast<double>(answers);
        state.counters["controller_slowest_ms"] = slowestMs;
        QuitAndReport(state, program);
    }
}
BENCHMARK(BM_PingFlood)
    ->ArgName("controller")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_RequestFlood(benchmark::State& state)
{
    const long long quitAfter = state.range(0);
    for (auto _ : state)
    {
        RunningProgram program;
        if (!program.Start())
        {
            state.SkipWithError(program.failure().toUtf8().constData());
            return;
        }
        BlockingClient flooder(program.ControlPort());
        if (!flooder.isOpen())
        {
            state.SkipWithError("no connection");
            return;
        }
        std::atomic<long long> sent{0};
        std::atomic<long long> answered{0};
        std::atomic<long long> mostInFlight{0};
        std::atomic<bool> sending{true};
        std::atomic<bool> inOrder{true};
        std::thread sender(
            [&]
            {
                std::string batch;
                for (int first = 0; first < kRequests; first += kRequestsPerSend)
                {
                    batch.clear();
                    for (int id = first; id < first + kRequestsPerSend; ++id)
                        batch += programtest::TextFrame(
                                     QByteArray::fromStdString(R"({"jsonrpc":"2.0","method":"getSwitchState","id":)" +
                                                               std::to_string(id) + "}"))
                                     .toStdString();
                    if (!flooder.sendRaw(batch))
                        break;
                    sent = first + kRequestsPerSend;
                    mostInFlight = std::max(mostInFlight.load(), sent.load() - answered.load());
                }
                sending = false;
            });
        std::thread reader(
            [&]
            {
                std::string text;
                while (flooder.readFrame(text))
                {
                    const size_t id = text.find("\"id\":");
                    if (id == std::string::npos || text.find("\"result\"") == std::string::npos)
                        continue;
                    if (std::atoll(text.c_str() + id + 5) != answered.load())
                        inOrder = false;
                    ++answered;
                }
            });
        while (sending && (quitAfter == 0 || answered.load() < quitAfter))
            Pause(1);
        const long long answeredAtQuit = answered.load();
        const long long sentAtQuit = sent.load();
        state.counters["peak_growth_mb"] = program.PeakGrowthMb();
        QuitAndReport(state, program);
        flooder.shutdown();
        sender.join();
        reader.join();
        state.counters["sent_at_quit"] = static_cast<double>(sentAtQuit);
        state.counters["answered_at_quit"] = static_cast<double>(answeredAtQuit);
        state.counters["answered_after_quit"] = static_cast<double>(answered.load() - answeredAtQuit);
        state.counters["most_in_flight"] = static_cast<double>(mostInFlight.load());
        state.counters["in_order"] = inOrder ? 1 : 0;
    }
}
BENCHMARK(BM_RequestFlood)
    ->ArgName("quit_after")
    ->Arg(200000)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return mixora::bench::RunBenchmarksOnTheGuiThread(argc, argv);
}
