#pragma once

// The servers and trust anchors of the update road, the help links and the
// usage ping. Each value starts from the build's setting (CMake cache
// variables of app/qtcore/update) and can be changed at run time (tests
// point them at a loopback server). GUI thread only.
//
// - update server and link server: base URLs (scheme, host, optional port;
//   https in a release build). Paths are appended to them.
// - extra CA file: PEM certificates that are added to
//   QSslConfiguration::defaultConfiguration() for every TLS connection of
//   the program (a private deployment's own CA); empty adds nothing.
// - installer trust CA file: the roots that installer signatures must chain
//   to; empty means the system bundle.
// - expected signer: the publisher's RSA modulus (hex text), its
//   organisation name, and the SHA-256 of the issuing CA's public key
//   (hex text) under which the organisation alone is accepted.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace ZRQTUpdateSettings
{

QUrl updateServerBaseUrl();
void setUpdateServerBaseUrl(const QUrl& url);

QUrl linkServerBaseUrl();
void setLinkServerBaseUrl(const QUrl& url);

// The base URL with the path (starting with "/") and query appended.
QUrl serverUrl(const QUrl& base, const QString& pathAndQuery);

// True for an https URL, or for a URL with the scheme and host of the given
// base (the loopback test server may speak http).
bool isAllowedDownloadUrl(const QUrl& url, const QUrl& base);

QString extraCaFile();
// Stores the file and adds its certificates to the default TLS
// configuration; false (nothing added) when the file holds none.
bool setExtraCaFile(const QString& path);

QString installerTrustCaFile();
// Stores the file and hands it to the system's signature check.
void setInstallerTrustCaFile(const QString& path);

QByteArray expectedSignerModulus();
QString expectedSignerOrganization();
QByteArray expectedIssuerKeyHash();
void setExpectedSigner(const QByteArray& modulus, const QString& organization, const QByteArray& issuerKeyHash);

// Back to the build's values (tests).
void resetToBuildDefaults();

} // namespace ZRQTUpdateSettings
