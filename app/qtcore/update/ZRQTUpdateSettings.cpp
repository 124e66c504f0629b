/*
 * Keeps the update road's server URLs, CA files and expected signer in one process-wide Values
 * record, built once from build-time defines the first time Current() runs. That first build also
 * adds the extra CA certificates to Qt's default TLS configuration and hands the installer roots
 * file to the signature check. The setters change the record, and the two file setters repeat
 * their side effect. resetToBuildDefaults rebuilds the record but re-applies only the installer
 * roots, so CA certificates added earlier stay in the default TLS configuration.
 */
#include "ZRQTUpdateSettings.h"

#include "WinTrust.h"

#include <QSslCertificate>
#include <QSslConfiguration>

namespace
{

// signerModulus and issuerKeyHash hold raw bytes decoded from the build's hex text, not the hex
// itself.
struct Values
{
    QUrl updateServer;
    QUrl linkServer;
    QString extraCaFile;
    QString installerTrustCaFile;
    QByteArray signerModulus;
    QString signerOrganization;
    QByteArray issuerKeyHash;
};

Values BuildDefaults()
{
    Values values;
    values.updateServer = QUrl(QStringLiteral(MIXORA_UPDATE_SERVER_URL));
    values.linkServer = QUrl(QStringLiteral(MIXORA_LINK_SERVER_URL));
    values.extraCaFile = QStringLiteral(MIXORA_EXTRA_CA_FILE);
    values.installerTrustCaFile = QStringLiteral(MIXORA_INSTALLER_TRUST_CA_FILE);
    values.signerModulus = QByteArray::fromHex(QByteArrayLiteral(MIXORA_SIGNER_MODULUS));
    values.signerOrganization = QStringLiteral(MIXORA_SIGNER_ORGANIZATION);
    values.issuerKeyHash = QByteArray::fromHex(QByteArrayLiteral(MIXORA_SIGNER_ISSUER_KEY_SHA256));
    return values;
}

// Returns false and leaves the default configuration untouched when the path yields no PEM
// certificate, for example a missing file. Otherwise it copies the default configuration, appends
// the certificates and stores it back, so only TLS connections configured after this call see
// them.
bool AddCaCertificates(const QString& path)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

Values& Current()
{
    // The lambda runs once, on the first call, so the CA side effects happen at most once here; a
    // false result from AddCaCertificates is ignored.
    static Values values = [] {
        Values defaults = BuildDefaults();
        if (!defaults.extraCaFile.isEmpty())
            AddCaCertificates(defaults.extraCaFile);
        if (!defaults.installerTrustCaFile.isEmpty())
            MixoraTrust_SetRootsFile(defaults.installerTrustCaFile.toStdString());
        return defaults;
    }();
    return values;
}

} // namespace

namespace ZRQTUpdateSettings
{

QUrl updateServerBaseUrl()
{
    return Current().updateServer;
}

void setUpdateServerBaseUrl(const QUrl& url)
{
    Current().updateServer = url;
}

QUrl linkServerBaseUrl()
{
    return Current().linkServer;
}

void setLinkServerBaseUrl(const QUrl& url)
{
    Current().linkServer = url;
}

QUrl serverUrl(const QUrl& base, const QString& pathAndQuery)
{
    QString text = base.toString(QUrl::StripTrailingSlash);
    return QUrl(text + pathAndQuery, QUrl::TolerantMode);
}

bool isAllowedDownloadUrl(const QUrl& url, const QUrl& base)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    return url.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(base.host(), Qt::CaseInsensitive) == 0 && url.port() == base.port();
}

QString extraCaFile()
{
    return Current().extraCaFile;
}

// The path is stored even when it holds no certificates and false is returned.
bool setExtraCaFile(const QString& path)
{
    Current().extraCaFile = path;
    return AddCaCertificates(path);
}

QString installerTrustCaFile()
{
    return Current().installerTrustCaFile;
}

void setInstallerTrustCaFile(const QString& path)
{
    Current().installerTrustCaFile = path;
    MixoraTrust_SetRootsFile(path.toStdString());
}

QByteArray expectedSignerModulus()
{
    return Current().signerModulus;
}

QString expectedSignerOrganization()
{
    return Current().signerOrganization;
}

QByteArray expectedIssuerKeyHash()
{
    return Current().issuerKeyHash;
}

// The three values are stored as given, with no check of length or format.
void setExpectedSigner(const QByteArray& modulus, const QString& organization, const QByteArray& issuerKeyHash)
{
    Current().signerModulus = modulus;
    Current().signerOrganization = organization;
    Current().issuerKeyHash = issuerKeyHash;
}

void resetToBuildDefaults()
{
    Current() = BuildDefaults();
    MixoraTrust_SetRootsFile(Current().installerTrustCaFile.toStdString());
}

} // namespace ZRQTUpdateSettings
