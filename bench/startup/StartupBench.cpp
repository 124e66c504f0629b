// Start-up of the real program on the default simulated machine, offscreen:
// each repetition starts the program in a private home whose settings an
// earlier start saved (a normal start, not the first one), and measures on
// the machine's steady clock from just before the process is made to the
// first paint of its filled main window (the program's start-up mark,
// MIXORA_STARTUP_MARKS) and, when the program runs its control server, to
// the first answer a controller gets to "getAllChannelInfo" (counter
// server_ms). SIGTERM then ends each start. The aggregates give the median
// and the worst start (max); the aim is a window in under a second.

#include "support/LoopbackPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QWebSocket>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace
{

// Bounds every wait; only a start that never comes ends on it.
constexpr int kWaitMs = 60000;

long long SteadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A private home for the program, and the program under a file name of its
// own (a start that finds a running executable of its name hands over to
// it and ends).
class Home
{
public:
    bool Prepare()
    {
        QDir root(mRoot.path());
        if (!mRoot.isValid() || !root.mkpath("home") || !root.mkpath("config") || !root.mkpath("runtime") ||
            !root.mkpath("bin"))
            return false;
        QFile::setPermissions(root.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        mProgram = root.filePath(QStringLiteral("bin/Mixora.startupbench"));
        if (::link(MIXORA_PROGRAM, QFile::encodeName(mProgram).constData()) != 0 &&
            !QFile::copy(QStringLiteral(MIXORA_PROGRAM), mProgram))
            return false;
        const quint16 port = mixora::apptest::FreeLoopbackPort();
        if (port == 0)
            return false;
        mEnvironment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"MIXORA_SIMULATION", "MIXORA_SIMULATION_CONTROL", "MIXORA_MESSAGE_BOX_ANSWERS",
                                 "MIXORA_USER_INPUT", "DISPLAY", "WAYLAND_DISPLAY"})
            mEnvironment.remove(name);
        mEnvironment.insert("MIXORA_IPC_PORT", QString::number(port));
        mEnvironment.insert("MIXORA_STARTUP_MARKS", "1");
        mEnvironment.insert("HOME", root.filePath("home"));
        mEnvironment.insert("XDG_CONFIG_HOME", root.filePath("config"));
        mEnvironment.insert("XDG_DATA_HOME", root.filePath("home/.local/share"));
        mEnvironment.insert("XDG_CACHE_HOME", root.filePath("home/.cache"));
        mEnvironment.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
        mEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
        return true;
    }

    QString Program() const { return mProgram; }
    QProcessEnvironment Environment() const { return mEnvironment; }
    QString Log() const { return ReadAll(mRoot.filePath(QStringLiteral("config/Tervane/Mixora/logs/Mixora0.log"))); }

private:
    QTemporaryDir mRoot;
    QString mProgram;
    QProcessEnvironment mEnvironment;
};

struct Start
{
    bool ok = false;
    double windowMs = 0;
    bool serverRuns = false;
    double serverMs = 0;
    QString failure;
};

// Reads the program's standard error until the start-up mark; its value, or
// -1.
long long WaitForMark(QProcess& process)
{
    static const QRegularExpression mark(QStringLiteral("^mixora-startup window-painted (\\d+)"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kWaitMs)
    {
        while (process.canReadLine())
        {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            const QRegularExpressionMatch match = mark.match(line);
            if (match.hasMatch())
                return match.captured(1).toLongLong();
        }
        if (process.state() == QProcess::NotRunning)
            return -1;
        process.waitForReadyRead(100);
    }
    return -1;
}

// The first answer of the control server to a controller that asks as soon
// as the program names its port; the steady time of it, or -1.
long long WaitForServerAnswer(const Home& home, QProcess& process)
{
    static const QRegularExpression listening(QStringLiteral("ZRMXWebsocketServer: Listening on port (\\d+)"));
    QElapsedTimer clock;
    clock.start();
    int port = 0;
    while (port == 0 && clock.elapsed() < kWaitMs && process.state() != QProcess::NotRunning)
    {
        const QRegularExpressionMatch match = listening.match(home.Log());
        if (match.hasMatch())
            port = match.captured(1).toInt();
        else
            QThread::msleep(2);
    }
    if (port == 0)
        return -1;
    QWebSocket socket;
    long long answered = -1;
    QObject::connect(
        &socket, &QWebSocket::connected,
        [&socket]
        { socket.sendTextMessage(QStringLiteral(R"({"jsonrpc":"2.0","method":"getAllChannelInfo","id":1})")); });
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [&answered](const QString& text)
                     {
                         if (answered < 0 && text.contains(QStringLiteral("\"id\":1")) &&
                             text.contains(QStringLiteral("\"result\"")))
                             answered = SteadyMicroseconds();
                     });
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    while (answered < 0 && clock.elapsed() < kWaitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    socket.abort();
    return answered;
}

Start StartOnce(const Home& home)
{
    Start result;
    QProcess process;
    process.setProcessEnvironment(home.Environment());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    const long long started = SteadyMicroseconds();
    process.start(home.Program(), QStringList());
    const long long painted = WaitForMark(process);
    if (painted < 0)
        result.failure = QStringLiteral("no first paint of the main window");
    else
    {
        result.ok = true;
        result.windowMs = static_cast<double>(painted - started) / 1000.0;
        // The server starts with the main view model, before the window.
        result.serverRuns = home.Log().contains(QStringLiteral("ZRMXWebsocketServer::init"));
        if (result.serverRuns)
        {
            const long long answered = WaitForServerAnswer(home, process);
            if (answered < 0)
            {
                result.ok = false;
                result.failure = QStringLiteral("the control server never answered");
            }
            else
                result.serverMs = static_cast<double>(answered - started) / 1000.0;
        }
    }
    process.terminate();
    if (!process.waitForFinished(kWaitMs))
    {
        process.kill();
        process.waitForFinished(kWaitMs);
    }
    return result;
}

void BM_ProgramStartUp(benchmark::State& state)
{
    // One home for every repetition. Its first start is the first run (it
    // saves the settings the next starts find); it is not measured.
    static Home home;
    static const QString prepared = []
    {
        if (!home.Prepare())
            return QStringLiteral("cannot make the program's home");
        const Start first = StartOnce(home);
        return first.ok ? QString() : first.failure;
    }();
    if (!prepared.isEmpty())
    {
        state.SkipWithError(prepared.toUtf8().constData());
        return;
    }
    bool serverRuns = false;
    for (auto _ : state)
    {
        const Start start = StartOnce(home);
        if (!start.ok)
        {
            state.SkipWithError(start.failure.toUtf8().constData());
            return;
        }
        state.SetIterationTime(start.windowMs / 1000.0);
        serverRuns = start.serverRuns;
        if (start.serverRuns)
            state.counters["server_ms"] = start.serverMs;
        state.counters["window_ms"] = start.windowMs;
    }
    if (!serverRuns)
        state.SetLabel("the program starts no control server");
}

double Worst(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

BENCHMARK(BM_ProgramStartUp)
    ->Iterations(1)
    ->Repetitions(12)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("max", Worst)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
