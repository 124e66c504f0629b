#pragma once

// Certificates and signed packages of the update tests, made with the
// openssl command line on first use: with MIXORA_SIGNING_FIXTURES_DIR once a
// day in that folder for every test process of the build (they are only
// read), otherwise in a temporary folder kept for the process. A test root
// CA, two intermediates under it, code-signing leaves (RSA 2048 of the
// expected organisation, RSA 3072, EC, another organisation), a trusted
// self-signed code-signing certificate, a leaf of a root that is not
// trusted, an unrelated certificate, and a TLS server certificate for
// 127.0.0.1. The trusted roots file holds the test root and the self-signed
// certificate.

#include <QByteArray>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <string>

namespace mixora::test
{

struct SigningFixtures
{
    // Made once; false with a message when openssl failed.
    static const SigningFixtures& get();

    bool ok = false;
    QString error;
    QString folder;

    QString rootsFile;       // trusted roots (PEM)
    QString tlsCaFile;       // the root that issued the server certificate
    QString serverCertFile;  // 127.0.0.1, issued by the root
    QString serverKeyFile;

    // Paths (folder/<name>.pem and .key) of the certificates by name:
    // "root", "inter", "inter2", "leaf", "leaf3072", "leafEc", "leafOther",
    // "leafOrgOnly", "leafInter2", "self", "otherRoot", "foreign", "unrelated".
    QString cert(const QString& name) const { return folder + QLatin1Char('/') + name + QStringLiteral(".pem"); }
    QString key(const QString& name) const { return folder + QLatin1Char('/') + name + QStringLiteral(".key"); }
    QSslCertificate certificate(const QString& name) const;

    // Signs payload with the named leaf and adds the extra certificates to
    // the signature; writes the package file (payload, signature, length,
    // magic) to path. Empty on success, else the error.
    QString makePackage(const QString& path, const QByteArray& payload, const QString& signer,
                        const QStringList& extraCertificates) const;
};

// Runs a program with an argument list (no shell); empty on success, else
// its error output.
QString RunProgram(const QString& program, const QStringList& arguments);

} // namespace mixora::test
