#include "ProgramProcess.h"

#include "../../../support/LoopbackPort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

namespace programtest
{

namespace
{

bool Listening(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool connected = socket.waitForConnected(500);
    socket.abort();
    return connected;
}

} // namespace

ProgramSandbox::ProgramSandbox(QString program) : mBuiltProgram(std::move(program)) {}

bool ProgramSandbox::Prepare(QString* reason)
{
    auto fail = [reason](const QString& why)
    {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    if (!mRoot.isValid())
        return fail(QStringLiteral("no temporary folder"));
    QDir root(mRoot.path());
    if (!root.mkpath("home") || !root.mkpath("config") || !root.mkpath("runtime"))
        return fail(QStringLiteral("cannot make the home folders"));
    QFile::setPermissions(root.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    mPort = mixora::apptest::FreeLoopbackPort();
    if (mPort == 0)
        return fail(QStringLiteral("no free loopback port"));

    // The program under a file name of its own: it tells a second start by
    // the file name of a running executable, so runs of other sandboxes (and
    // a Mixora of the machine) never meet this one. The name differs only in
    // its extension, which the program drops where it names its folders (as
    // it drops ".exe"). A hard link keeps the program's file; a copy serves
    // where no link can be made.
    const QString tag = QFileInfo(mRoot.path()).fileName().remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
    mProgramName = QStringLiteral("Mixora.") + tag;
    if (!root.mkpath("bin"))
        return fail(QStringLiteral("cannot make the program folder"));
    mProgram = root.filePath(QStringLiteral("bin/") + mProgramName);
    if (::link(QFile::encodeName(mBuiltProgram).constData(), QFile::encodeName(mProgram).constData()) != 0 &&
        !QFile::copy(mBuiltProgram, mProgram))
        return fail(QStringLiteral("cannot place the program at ") + mProgram);

    // The program's own settings store (ini file).
    const QString store = root.filePath(QStringLiteral("config/") + QStringLiteral(MIXORA_COMPANY_NAME));
    if (!QDir().mkpath(store))
        return fail(QStringLiteral("cannot make the settings store folder"));
    mStoreFile = store + QStringLiteral("/Mixora.conf");

    // The settings a first run on the default simulated machine saved: each
    // start is a later one, with the mixer shown, unless a test removes the
    // file for a first start (which runs the first-start wizard and saves
    // nothing before the wizard ends).
    if (!QDir().mkpath(AppData()) ||
        !QFile::copy(QStringLiteral(MIXORA_SOURCE_DIR "/tests/app/core/program/data/FirstRunSettings.json"),
                     SettingsFile()) ||
        !QFile::setPermissions(SettingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(QStringLiteral("cannot write the settings file ") + SettingsFile());

    mEnvironment = QProcessEnvironment::systemEnvironment();
    mEnvironment.remove("MIXORA_SIMULATION");
    mEnvironment.remove("MIXORA_SIMULATION_CONTROL");
    mEnvironment.remove("MIXORA_MESSAGE_BOX_ANSWERS");
    // The IPC port of this sandbox (honoured by builds with the tests).
    mEnvironment.insert("MIXORA_IPC_PORT", QString::number(mPort));
    // The control server of the program listens on a port of this test's
    // own, outside the program's default range.
    mEnvironment.insert("MIXORA_CONTROL_PORT", QString::number(mixora::apptest::FreeLoopbackPort()));
    mEnvironment.insert("MIXORA_SIMULATION_JOURNAL", JournalFile());
    mEnvironment.insert("HOME", root.filePath("home"));
    mEnvironment.insert("XDG_CONFIG_HOME", root.filePath("config"));
    mEnvironment.insert("XDG_DATA_HOME", root.filePath("home/.local/share"));
    mEnvironment.insert("XDG_CACHE_HOME", root.filePath("home/.cache"));
    mEnvironment.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
    mEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
    // The program keeps its singletons (view model, window, tray) until the
    // process ends; in sanitizer builds the leak checker would report the Qt
    // objects they hold at exit, so it is off for the program's own
    // processes (the test's process keeps it).
    const QString asanOptions = mEnvironment.value("ASAN_OPTIONS");
    mEnvironment.insert("ASAN_OPTIONS", asanOptions.isEmpty() ? QStringLiteral("detect_leaks=0")
                                                              : asanOptions + QStringLiteral(":detect_leaks=0"));
    return true;
}

void ProgramSandbox::Start(QProcess& process, const QStringList& arguments) const
{
    process.setProcessEnvironment(mEnvironment);
    if (mErrorFile.isEmpty())
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        process.setStandardErrorFile(mErrorFile, QIODevice::Append);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(mProgram, arguments);
}

int ProgramSandbox::Run(const QStringList& arguments) const
{
    QProcess process;
    Start(process, arguments);
    if (!process.waitForFinished(kProcessWaitMs))
    {
        process.kill();
        process.waitForFinished(kProcessWaitMs);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool ProgramSandbox::WaitListening(QProcess& process) const
{
    // Waiting on the process also notices when it ended early.
    bool ended = false;
    const bool listening = WaitUntil(
        [this, &process, &ended]
        {
            ended = process.state() == QProcess::NotRunning || process.waitForFinished(20);
            return ended || Listening(mPort);
        });
    return listening && !ended;
}

quint16 ProgramSandbox::WaitControlServer(QProcess& process) const
{
    if (!WaitListening(process))
        return 0;
    const quint16 port = static_cast<quint16>(mEnvironment.value(QStringLiteral("MIXORA_CONTROL_PORT")).toUInt());
    const QString listening = QStringLiteral("ZRMXWebsocketServer: Listening on port %1").arg(port);
    const bool mixing = WaitUntil(
        [&]
        {
            const QString log = Log();
            return log.contains(listening) && log.contains(QStringLiteral("start level metering"));
        });
    return mixing ? port : 0;
}

int ProgramSandbox::CloseAll(QProcess& running) const
{
    if (Run({QStringLiteral("-close_all_instances")}) != 0)
        return -1;
    if (!running.waitForFinished(kProcessWaitMs))
        return -1;
    return running.exitStatus() == QProcess::NormalExit ? running.exitCode() : -1;
}

QString ProgramSandbox::AppData(const QString& relative) const
{
    const QString folder = mRoot.filePath(QStringLiteral("config/Tervane/Mixora"));
    return relative.isEmpty() ? folder : folder + QLatin1Char('/') + relative;
}

QStringList ProgramSandbox::Journal() const
{
    return ReadText(JournalFile()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString ProgramSandbox::Log() const
{
    return ReadText(LogFile());
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done())
    {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

bool Ended(QProcess& program)
{
    return program.state() == QProcess::NotRunning || program.waitForFinished(1);
}

QString ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString IniValue(const QString& path, const QString& key)
{
    QSettings settings(path, QSettings::IniFormat);
    return settings.value(key).toString();
}

} // namespace programtest
