#pragma once

// The loopback HTTPS servers of the update tests: a test CA and two server
// certificates made with openssl at start, one server whose certificate the
// CA signed (the CA is added as the program's extra CA) and one with a
// self-signed certificate nobody trusts. Both serve the files of one
// temporary folder (see update_server.py). Made once per process.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace mixora::test
{

class UpdateTestServers
{
public:
    static UpdateTestServers& instance();

    bool ok() const { return mOk; }
    const QString& error() const { return mError; }
    QUrl trustedBase() const { return mTrustedBase; }
    QUrl untrustedBase() const { return mUntrustedBase; }
    // Writes a file the servers answer under "/<name>".
    void put(const QString& name, const QByteArray& bytes);
    QString rootFolder() const { return mDir.path() + QStringLiteral("/root"); }

    ~UpdateTestServers();

private:
    UpdateTestServers();
    bool run(const QStringList& arguments);
    QUrl startServer(std::unique_ptr<QProcess>& process, const QString& name);

    QTemporaryDir mDir;
    std::unique_ptr<QProcess> mTrusted;
    std::unique_ptr<QProcess> mUntrusted;
    QUrl mTrustedBase;
    QUrl mUntrustedBase;
    bool mOk = false;
    QString mError;
};

} // namespace mixora::test
