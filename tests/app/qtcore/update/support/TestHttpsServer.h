#pragma once

// The loopback server of the update tests (update_test_server.py) in a
// python3 child process: HTTPS with the fixtures' server certificate (or
// plain HTTP), serving the files of its folder. Ends with the object.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

namespace mixora::test
{

class TestHttpsServer
{
public:
    explicit TestHttpsServer(bool plain = false);
    ~TestHttpsServer();

    // False (with error()) when python3 or the fixtures are missing.
    bool ok() const { return mPort > 0; }
    QString error() const { return mError; }

    QUrl url(const QString& pathAndQuery) const;
    QUrl base() const;
    QString folder() const { return mFolder.path(); }
    // Writes a file the server serves under /file/NAME.
    bool put(const QString& name, const QByteArray& bytes) const;
    // The lines POSTed to /ci so far.
    QList<QByteArray> pings() const;

private:
    QTemporaryDir mFolder;
    QProcess mProcess;
    int mPort = 0;
    bool mPlain = false;
    QString mError;
};

} // namespace mixora::test
