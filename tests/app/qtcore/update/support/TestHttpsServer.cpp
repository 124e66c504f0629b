/*
 * Runs one python3 test server per object, serving a fresh temporary folder over HTTPS with the
 * shared fixtures' server certificate, or over plain HTTP. The constructor starts it and reads the
 * port it prints, and ok() depends only on that port. Tests add files with put(), build addresses
 * with base() and url(), and read ci.log with pings(). The destructor stops the process.
 */
#include "TestHttpsServer.h"

#include "SigningFixtures.h"

#include <QFile>

namespace mixora::test
{

TestHttpsServer::TestHttpsServer(bool plain) : mPlain(plain)
{
    const SigningFixtures& fixtures = SigningFixtures::get();
    if (!fixtures.ok)
    {
        mError = QStringLiteral("fixtures: ") + fixtures.error;
        return;
    }
    QStringList arguments{QStringLiteral(MIXORA_UPDATE_TEST_SERVER), mFolder.path(), fixtures.serverCertFile,
                          fixtures.serverKeyFile};
    if (plain)
        arguments << QStringLiteral("--plain");
    mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mProcess.start(QStringLiteral(MIXORA_TEST_PYTHON3), arguments);
    if (!mProcess.waitForStarted(30000))
    {
        mError = QStringLiteral("python3 did not start");
        return;
    }
    QByteArray line;
    // Polls stdout in 100 ms steps, at most 300 times (about 30 seconds), until a newline arrives;
    // it stops early once the process is no longer running.
    for (int attempt = 0; attempt < 300 && !line.contains('\n'); ++attempt)
    {
        if (!mProcess.waitForReadyRead(100) && mProcess.state() != QProcess::Running)
            break;
        line += mProcess.readAllStandardOutput();
    }
    // For example, "8000\n" gives 8000; no output or non-numeric output gives 0, which leaves ok()
    // false.
    mPort = line.trimmed().toInt();
    if (mPort <= 0)
        mError = QStringLiteral("the test server gave no port");
}

TestHttpsServer::~TestHttpsServer()
{
    if (mProcess.state() == QProcess::NotRunning)
        return;
    mProcess.closeWriteChannel();
    if (!mProcess.waitForFinished(5000))
    {
        mProcess.kill();
        mProcess.waitForFinished(5000);
    }
}

QUrl TestHttpsServer::base() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(mPlain ? QStringLiteral("http") : QStringLiteral("https")).arg(mPort));
}

QUrl TestHttpsServer::url(const QString& pathAndQuery) const
{
    return QUrl(base().toString() + pathAndQuery);
}

bool TestHttpsServer::put(const QString& name, const QByteArray& bytes) const
{
    QFile file(mFolder.path() + QLatin1Char('/') + name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QList<QByteArray> TestHttpsServer::pings() const
{
    QFile file(mFolder.path() + QStringLiteral("/ci.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The empty piece after a final newline is dropped, so "a\nb\n" gives two lines.
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace mixora::test
