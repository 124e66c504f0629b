#include "ZRQTCodesignHelper.h"

ZRQTCodesignHelperImp::ZRQTCodesignHelperImp(ZRQTCodesignIdentity identity) : mIdentity(std::move(identity)) {}
ZRQTCodesignHelperImp::~ZRQTCodesignHelperImp() = default;
bool ZRQTCodesignHelperImp::matchesExpectedSigner(const QSslCertificate&, const QSslCertificate&)
{
    return false;
}
bool ZRQTCodesignHelperImp::sharesPublicKey(int, const QSslCertificate&, const QSslCertificate&)
{
    return false;
}
QList<QSslCertificate> ZRQTCodesignHelperWinImp::retrieveCertChain(const std::string&)
{
    return {};
}
QList<QSslCertificate> ZRQTCodesignHelperWinImp::retrieveCertChainForPackage(const std::string& p)
{
    return retrieveCertChain(p);
}
QList<QSslCertificate> ZRQTCodesignHelperWinImp::retrieveOwnCertChain()
{
    return {};
}
bool ZRQTCodesignHelperWinImp::matchesExpectedSigner(const QSslCertificate&, const QSslCertificate&)
{
    return false;
}
bool ZRQTCodesignHelperWinImp::sharesPublicKey(int, const QSslCertificate&, const QSslCertificate&)
{
    return false;
}
ZRQTCodesignHelper::ZRQTCodesignHelper(const QByteArray& m, const QString& o)
    : ZRQTCodesignHelper(ZRQTCodesignIdentity{m, o, {}})
{
}
ZRQTCodesignHelper::ZRQTCodesignHelper(const ZRQTCodesignIdentity& identity)
    : mImp(std::make_unique<ZRQTCodesignHelperWinImp>(identity))
{
}
ZRQTCodesignHelper::~ZRQTCodesignHelper() = default;
bool ZRQTCodesignHelper::matchPkgToHardcode(const std::string&)
{
    return false;
}
