/*
 * Sets up a test CA and two server certificates with the openssl command line, registers the CA as
 * the update settings' extra CA, then starts two python3 HTTPS servers on 127.0.0.1. One server
 * presents the CA-signed certificate and the other a self-signed one. The constructor does every
 * step in order; the first failure stores mError and leaves mOk false. instance() keeps the single
 * object, tests add response files with put() to the root folder both servers serve, and the
 * destructor stops both servers.
 */
#include "UpdateTestServer.h"

#include "ZRQTUpdateSettings.h"

#include <QDir>
#include <QFile>

namespace mixora::test
{

UpdateTestServers& UpdateTestServers::instance()
{
    static UpdateTestServers servers;
    return servers;
}

bool UpdateTestServers::run(const QStringList& arguments)
{
    // openssl runs inside the temporary folder, so the relative file names in the arguments are
    // created there. Its stdout and stderr are merged so the error message carries both.
    QProcess process;
    process.setWorkingDirectory(mDir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    {
        mError = QStringLiteral("openssl %1: %2").arg(arguments.join(' '), QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

UpdateTestServers::UpdateTestServers()
{
    if (!mDir.isValid())
    {
        mError = QStringLiteral("no temporary folder");
        return;
    }
    QDir(mDir.path()).mkpath(QStringLiteral("root"));
    QFile ext(mDir.filePath(QStringLiteral("server.ext")));
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
    ext.close();
    // The && chain stops at the first failing step, whose message run() has already stored. The
    // "stranger" certificate has the same subject and IP as the server certificate, so the two
    // differ only in who signed them.
    const bool made =
        run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
             "-subj", "/CN=Mixora Update Test CA"}) &&
        run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
             "/CN=127.0.0.1"}) &&
        run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
             "server.pem", "-days", "2", "-extfile", "server.ext"}) &&
        run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "stranger.key", "-out", "stranger.pem",
             "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!made)
        return;
    if (!ZRQTUpdateSettings::setExtraCaFile(mDir.filePath(QStringLiteral("ca.pem"))))
    {
        mError = QStringLiteral("the test CA was not taken");
        return;
    }
    mTrustedBase = startServer(mTrusted, QStringLiteral("server"));
    mUntrustedBase = startServer(mUntrusted, QStringLiteral("stranger"));
    mOk = mTrustedBase.isValid() && mUntrustedBase.isValid();
}

QUrl UpdateTestServers::startServer(std::unique_ptr<QProcess>& process, const QString& name)
{
    process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(MIXORA_TEST_PYTHON3), {QStringLiteral(MIXORA_UPDATE_SERVER_SCRIPT), rootFolder(),
                                                         mDir.filePath(name + ".pem"), mDir.filePath(name + ".key")});
    if (!process->waitForStarted(30000))
    {
        mError = QStringLiteral("python3 did not start");
        return {};
    }
    // Waits for a whole line so a partly received port number is never parsed; each wait may take
    // up to 30 seconds.
    while (!process->canReadLine())
    {
        if (!process->waitForReadyRead(30000))
        {
            mError = QStringLiteral("the server told no port");
            return {};
        }
    }
    const int port = process->readLine().trimmed().toInt();
    if (port <= 0)
        return {};
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port));
}

void UpdateTestServers::put(const QString& name, const QByteArray& bytes)
{
    QFile file(rootFolder() + "/" + name);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// Each started server first gets its stdin closed and five seconds to end, then is killed; a null
// process, left when the constructor returned early, is skipped.
UpdateTestServers::~UpdateTestServers()
{
    for (auto* process : {mTrusted.get(), mUntrusted.get()})
    {
        if (!process)
            continue;
        process->closeWriteChannel();
        if (!process->waitForFinished(5000))
        {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

} // namespace mixora::test
