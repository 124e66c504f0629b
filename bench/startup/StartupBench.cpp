// Start-up of the real program on the default simulated machine, offscreen:
// each repetition starts the program in a private home that holds the
// settings of a mixer with the microphone and two of the driver's playback
// channels (a normal start, not the first one, which runs the first-start
// wizard), and measures on the machine's steady clock from just before the
// process is made to the first paint of its filled main window (the
// program's start-up mark, MIXORA_STARTUP_MARKS) and to the first answer a
// controller gets to "getAllChannelInfo" when it asks as soon as the control
// port accepts (counter server_ms; both are followed side by side). SIGTERM
// then ends each start. The aggregates give the median and the worst start
// (max); the aim is a window in under a second. A reference start of the
// same executable that ends at once is measured beside it.

#include "support/LoopbackPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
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
        mControlPort = mixora::apptest::FreeLoopbackPort();
        if (port == 0 || mControlPort == 0 || mControlPort == port)
            return false;
        // The settings file of a program that ran before; its start shows
        // the mixer (without one, a start is the first and shows the wizard).
        const QString appData = root.filePath(QStringLiteral("config/Tervane/Mixora"));
        const QString settings = appData + QStringLiteral("/Settings.json");
        if (!root.mkpath(appData) || !QFile::copy(QStringLiteral(MIXORA_SETTINGS_FILE), settings) ||
            !QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner))
            return false;
        mEnvironment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"MIXORA_SIMULATION", "MIXORA_SIMULATION_CONTROL", "MIXORA_MESSAGE_BOX_ANSWERS",
                                 "MIXORA_USER_INPUT", "DISPLAY", "WAYLAND_DISPLAY"})
            mEnvironment.remove(name);
        mEnvironment.insert("MIXORA_IPC_PORT", QString::number(port));
        mEnvironment.insert("MIXORA_CONTROL_PORT", QString::number(mControlPort));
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
    quint16 ControlPort() const { return mControlPort; }
    QProcessEnvironment Environment() const { return mEnvironment; }
    QString Log() const { return ReadAll(mRoot.filePath(QStringLiteral("config/Tervane/Mixora/logs/Mixora0.log"))); }

private:
    QTemporaryDir mRoot;
    QString mProgram;
    quint16 mControlPort = 0;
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

// Follows one start: the program's standard error for its start-up mark,
// and a controller that connects to the control port as soon as it accepts
// and asks "getAllChannelInfo" at once. Both run side by side, so that
// neither time waits on the other.
class StartWatch
{
public:
    StartWatch(const Home& home, QProcess& process) : mHome(home), mProcess(process), mPort(home.ControlPort())
    {
        QObject::connect(
            &mSocket, &QWebSocket::connected, &mSocket,
            [this]
            { mSocket.sendTextMessage(QStringLiteral(R"({"jsonrpc":"2.0","method":"getAllChannelInfo","id":1})")); });
        QObject::connect(&mSocket, &QWebSocket::textMessageReceived, &mSocket,
                         [this](const QString& text)
                         {
                             if (mAnswered < 0 && text.contains(QStringLiteral("\"id\":1")) &&
                                 text.contains(QStringLiteral("\"result\"")))
                                 mAnswered = SteadyMicroseconds();
                         });
    }

    // Runs until the mark and the answer came (or the window painted and no
    // server started), the program ended or the bound passed.
    void Run()
    {
        static const QRegularExpression mark(QStringLiteral("^mixora-startup window-painted (\\d+)"));
        static const QRegularExpression listening(QStringLiteral("ZRMXWebsocketServer: Listening on port (\\d+)"));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kWaitMs && (mPainted < 0 || (mAnswered < 0 && !ServerAbsent())))
        {
            while (mProcess.canReadLine())
            {
                const QRegularExpressionMatch match = mark.match(QString::fromUtf8(mProcess.readLine()).trimmed());
                if (match.hasMatch() && mPainted < 0)
                    mPainted = match.captured(1).toLongLong();
            }
            if (mProcess.state() == QProcess::NotRunning)
                break;
            if (mAnswered < 0 && mSocket.state() == QAbstractSocket::UnconnectedState)
            {
                // A program built without the tests keeps a port of its own
                // choice; its log names it.
                const QRegularExpressionMatch named = listening.match(mHome.Log());
                if (named.hasMatch())
                    mPort = static_cast<quint16>(named.captured(1).toUInt());
                // Refused until the server listens: asked again at once.
                mSocket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(mPort)));
            }
            mProcess.waitForReadyRead(1);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        mSocket.abort();
    }

    long long Painted() const { return mPainted; }
    long long Answered() const { return mAnswered; }
    // The window painted and the log tells that no server started with it.
    bool ServerAbsent() const
    {
        return mPainted >= 0 && !mHome.Log().contains(QStringLiteral("ZRMXWebsocketServer::init"));
    }

private:
    const Home& mHome;
    QProcess& mProcess;
    QWebSocket mSocket;
    quint16 mPort = 0;
    long long mPainted = -1;
    long long mAnswered = -1;
};

Start StartOnce(const Home& home)
{
    Start result;
    QProcess process;
    process.setProcessEnvironment(home.Environment());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    StartWatch watch(home, process);
    const long long started = SteadyMicroseconds();
    process.start(home.Program(), QStringList());
    watch.Run();
    if (watch.Painted() < 0)
        result.failure = QStringLiteral("no first paint of the main window");
    else
    {
        result.ok = true;
        result.windowMs = static_cast<double>(watch.Painted() - started) / 1000.0;
        result.serverRuns = !watch.ServerAbsent();
        if (result.serverRuns)
        {
            if (watch.Answered() < 0)
            {
                result.ok = false;
                result.failure = QStringLiteral("the control server never answered");
            }
            else
                result.serverMs = static_cast<double>(watch.Answered() - started) / 1000.0;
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
    // One home for every repetition. Its first start warms the caches of the
    // machine; it is not measured.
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

// The reference of the same run: the same executable started with
// "-close_all_instances" while no instance runs, from process start to its
// exit. It loads the same libraries and ends before the engine, the window
// or the server is made, so the start-up times above read as ratios to it.
void BM_ProgramProcessReference(benchmark::State& state)
{
    static Home home;
    static const bool prepared = home.Prepare();
    if (!prepared)
    {
        state.SkipWithError("cannot make the program's home");
        return;
    }
    for (auto _ : state)
    {
        QProcess process;
        process.setProcessEnvironment(home.Environment());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        const long long started = SteadyMicroseconds();
        process.start(home.Program(), {QStringLiteral("-close_all_instances")});
        if (!process.waitForFinished(kWaitMs) || process.exitCode() != 0)
        {
            state.SkipWithError("the reference start did not end with 0");
            return;
        }
        state.SetIterationTime(static_cast<double>(SteadyMicroseconds() - started) / 1e6);
    }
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

BENCHMARK(BM_ProgramProcessReference)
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
