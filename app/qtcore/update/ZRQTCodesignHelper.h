#pragma once

// Checks that an installer package was signed by the program's maker: the
// embedded signature must verify and chain to a trusted root (WinVerifyTrust)
// and the signing certificate must belong to the expected publisher, by its
// RSA modulus, or by its subject organisation when it is a code-signing
// certificate issued by the pinned issuing CA. One object per check; GUI
// thread (or any one thread at a time).

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <memory>
#include <string>

// The publisher the package must come from.
struct ZRQTCodesignIdentity
{
    // Big-endian magnitude of the publisher's RSA modulus, without a leading
    // zero octet.
    QByteArray modulus;
    // The publisher's first subject Organization (O) entry, case-sensitive.
    QString organization;
    // SHA-256 of the issuing CA's public key (SubjectPublicKeyInfo, DER):
    // the organisation counts only for a leaf issued by this CA. Empty: the
    // organisation never counts.
    QByteArray issuerKeyHash;
};

class ZRQTCodesignHelperImp
{
public:
    explicit ZRQTCodesignHelperImp(ZRQTCodesignIdentity identity);
    virtual ~ZRQTCodesignHelperImp();

    // The chain of the file's embedded signature, from the signing
    // certificate towards the root; empty when there is no usable chain.
    virtual QList<QSslCertificate> retrieveCertChain(const std::string& filePath) = 0;
    // The entry matchPkgToHardcode calls (the Windows form forwards).
    virtual QList<QSslCertificate> retrieveCertChainForPackage(const std::string& filePath) = 0;
    // The chain of the running executable's own signature.
    virtual QList<QSslCertificate> retrieveOwnCertChain() = 0;
    // Base: true when the leaf's RSA modulus equals the expected one.
    // issuer is the chain's second certificate.
    virtual bool matchesExpectedSigner(const QSslCertificate& leaf, const QSslCertificate& issuer);
    // Base: true when the certificates are equal or share a non-empty RSA
    // modulus.
    virtual bool sharesPublicKey(int mode, const QSslCertificate& first, const QSslCertificate& second);

    const ZRQTCodesignIdentity& identity() const { return mIdentity; }

private:
    ZRQTCodesignIdentity mIdentity;
};

class ZRQTCodesignHelperWinImp : public ZRQTCodesignHelperImp
{
public:
    using ZRQTCodesignHelperImp::ZRQTCodesignHelperImp;

    QList<QSslCertificate> retrieveCertChain(const std::string& filePath) override;
    QList<QSslCertificate> retrieveCertChainForPackage(const std::string& filePath) override;
    QList<QSslCertificate> retrieveOwnCertChain() override;
    // The modulus test, else the organisation rule (code-signing leaf of the
    // pinned issuing CA whose first Organization equals the expected one).
    bool matchesExpectedSigner(const QSslCertificate& leaf, const QSslCertificate& issuer) override;
    bool sharesPublicKey(int mode, const QSslCertificate& first, const QSslCertificate& second) override;
};

class ZRQTCodesignHelper
{
public:
    ZRQTCodesignHelper(const QByteArray& expectedModulus, const QString& expectedOrganization);
    explicit ZRQTCodesignHelper(const ZRQTCodesignIdentity& identity);
    virtual ~ZRQTCodesignHelper();

    // True when the package at the UTF-8 path passes the check.
    bool matchPkgToHardcode(const std::string& filePath);

    ZRQTCodesignHelperImp& implementation() { return *mImp; }

private:
    std::unique_ptr<ZRQTCodesignHelperImp> mImp;
};

// Certificate helpers of the check (exposed for tests).
namespace ZRQTCodesignCertificates
{
// The RSA modulus of a DER SubjectPublicKeyInfo; empty for another key type
// or malformed data.
QByteArray rsaModulusFromPublicKeyDer(const QByteArray& der);
QByteArray rsaModulus(const QSslCertificate& certificate);
QByteArray subjectKeyIdentifier(const QSslCertificate& certificate);
QByteArray authorityKeyIdentifier(const QSslCertificate& certificate);
// SHA-256 of the certificate's public key DER; empty for a null certificate.
QByteArray publicKeyHash(const QSslCertificate& certificate);
bool hasCodeSigningUsage(const QSslCertificate& certificate);
// The chain from leaf upwards through certificates (the signature's set in
// stored order, leaf among them): every certificate exactly once, else empty.
QList<QSslCertificate> orderChain(const QSslCertificate& leaf, const QList<QSslCertificate>& certificates);
} // namespace ZRQTCodesignCertificates
