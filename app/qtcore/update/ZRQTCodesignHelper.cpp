/*
 * Reads the certificates embedded in a Windows file signature and decides whether the signer is
 * the expected one. matchPkgToHardcode first has WinVerifyTrust verify the file's signature
 * without revocation checks. The Windows implementation then pulls every certificate out of the
 * signed message, finds the one the signer's CERT_INFO names by issuer and serial, and orders the
 * rest into a chain from it. The leaf and its issuer, the first two links, go to
 * matchesExpectedSigner, which compares the leaf's RSA modulus with the pinned one and, failing
 * that, accepts a code-signing leaf from the pinned issuing CA with the expected organisation. A
 * small DER reader supplies the modulus, issuer and serial.
 */
#include "ZRQTCodesignHelper.h"

#include "WinCrypt.h"
#include "WinFormatMessage.h"
#include "WinLoader.h"
#include "WinTrust.h"
#include "ZRMXLog.h"
#include "ZonFileIo.h"
#include "ZonResultLastError.h"
#include "ZonString.h"

#include <QCryptographicHash>
#include <QSslCertificateExtension>
#include <QSslKey>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <optional>

ZRMX_LOG_CHANNEL("ZRQTCodesignHelper");

namespace
{

// One DER element: tag, where its content starts, its content length and
// where the element ends.
struct DerElement
{
    uint8_t tag = 0;
    int contentOffset = 0;
    int contentLength = 0;
    // end equals contentOffset plus contentLength, the offset of the next sibling; callers walk a
    // sequence by reading at end.
    int end = 0;
};

// Reads the element at offset within [0, limit); nullopt when the tag or
// length is malformed or runs past limit.
std::optional<DerElement> ReadElement(const QByteArray& data, int offset, int limit)
{
    // offset + 2 leaves room for the tag and the first length octet; a limit past data's size is
    // refused, so every index stays inside data.
    if (offset < 0 || offset + 2 > limit || limit > data.size())
        return std::nullopt;
    DerElement element;
    element.tag = static_cast<uint8_t>(data[offset]);
    int cursor = offset + 1;
    const auto first = static_cast<uint8_t>(data[cursor++]);
    qint64 length = 0;
    // Short form: an octet below 0x80 is the length itself, e.g. 0x05 gives 5.
    if (first < 0x80)
    {
        length = first;
    }
    else
    {
        // Long form: the low seven bits count the big-endian length octets that follow, so 0x82
        // 0x01 0x00 gives 256; a count of zero or above four is refused.
        const int count = first & 0x7f;
        if (count == 0 || count > 4 || cursor + count > limit)
            return std::nullopt;
        for (int i = 0; i < count; ++i)
            length = (length << 8) | static_cast<uint8_t>(data[cursor++]);
    }
    // Four length octets fit in the 64-bit length without overflow, and a length longer than what
    // remains before limit is refused, so end never passes limit.
    if (length > limit - cursor)
        return std::nullopt;
    element.contentOffset = cursor;
    element.contentLength = static_cast<int>(length);
    element.end = cursor + element.contentLength;
    return element;
}

// Turns hex pairs, colons optional, into raw bytes: "0A:1B" gives 0x0A 0x1B; fromHex skips
// characters that are not hex digits.
QByteArray KeyIdentifierFromText(QString text)
{
    text.remove(QLatin1Char(':'));
    return QByteArray::fromHex(text.toLatin1());
}

// Returns a pointer into extensions, valid only while the caller's list lives; each caller here
// keeps its list in a local for that.
const QSslCertificateExtension* FindExtension(const QList<QSslCertificateExtension>& extensions, const char* oid)
{
    for (const QSslCertificateExtension& extension : extensions)
    {
        if (extension.oid() == QLatin1String(oid))
            return &extension;
    }
    return nullptr;
}

// The serial number's content octets and the issuer Name (whole element) of
// a DER certificate; false when it does not parse.
bool IssuerAndSerial(const QByteArray& der, QByteArray& serial, QByteArray& issuer)
{
    const auto certificate = ReadElement(der, 0, der.size());
    if (!certificate || certificate->tag != 0x30)
        return false;
    const auto tbs = ReadElement(der, certificate->contentOffset, certificate->end);
    if (!tbs || tbs->tag != 0x30)
        return false;
    // The version element is optional; when it is present, the serial INTEGER is the element after
    // it.
    auto element = ReadElement(der, tbs->contentOffset, tbs->end);
    if (element && element->tag == 0xa0) // explicit version
        element = ReadElement(der, element->end, tbs->end);
    if (!element || element->tag != 0x02)
        return false;
    serial = der.mid(element->contentOffset, element->contentLength);
    const auto algorithm = ReadElement(der, element->end, tbs->end);
    if (!algorithm || algorithm->tag != 0x30)
        return false;
    const auto name = ReadElement(der, algorithm->end, tbs->end);
    if (!name || name->tag != 0x30)
        return false;
    // issuer keeps the Name's tag and length along with its content, so it can equal the encoded
    // Name in CERT_INFO's Issuer blob byte for byte.
    issuer = der.mid(algorithm->end, name->end - algorithm->end);
    return true;
}

// The certificate of the list that the signer's CERT_INFO names.
int FindSignerCertificate(const QList<QSslCertificate>& certificates, const CERT_INFO& info)
{
    QByteArray serial(reinterpret_cast<const char*>(info.SerialNumber.pbData),
                      static_cast<int>(info.SerialNumber.cbData));
    // CryptoAPI keeps the serial with its least significant byte first; reversing it gives the
    // content order that IssuerAndSerial extracts.
    std::reverse(serial.begin(), serial.end());
    const QByteArray issuer(reinterpret_cast<const char*>(info.Issuer.pbData), static_cast<int>(info.Issuer.cbData));
    for (int i = 0; i < certificates.size(); ++i)
    {
        QByteArray certificateSerial;
        QByteArray certificateIssuer;
        if (IssuerAndSerial(certificates[i].toDer(), certificateSerial, certificateIssuer) &&
            certificateSerial == serial && certificateIssuer == issuer)
            return i;
    }
    // -1 when no certificate has the same issuer and serial, including when none parses.
    return -1;
}

// Appends the text of the thread's last error, so it must be called right after the failing call.
std::string LastErrorText(const char* prefix)
{
    return std::string(prefix) + ZonResult_GetLastErrorText();
}

} // namespace

namespace ZRQTCodesignCertificates
{

QByteArray rsaModulusFromPublicKeyDer(const QByteArray& der)
{
    static const char kRsaEncryption[] = {0x2a, char(0x86), 0x48, char(0x86), char(0xf7), 0x0d, 0x01, 0x01, 0x01};
    // Walks the public key info: a SEQUENCE holding the algorithm SEQUENCE (its OID equal to
    // kRsaEncryption, then a NULL) and a BIT STRING wrapping a SEQUENCE whose first INTEGER is the
    // modulus. Any mismatch returns an empty array.
    const auto info = ReadElement(der, 0, der.size());
    if (!info || info->tag != 0x30)
        return {};
    const auto algorithm = ReadElement(der, info->contentOffset, info->end);
    if (!algorithm || algorithm->tag != 0x30)
        return {};
    const auto oid = ReadElement(der, algorithm->contentOffset, algorithm->end);
    if (!oid || oid->tag != 0x06 || oid->contentLength != 9 ||
        std::memcmp(der.constData() + oid->contentOffset, kRsaEncryption, 9) != 0)
        return {};
    const auto null = ReadElement(der, oid->end, algorithm->end);
    if (!null || null->tag != 0x05)
        return {};
    const auto bits = ReadElement(der, algorithm->end, info->end);
    if (!bits || bits->tag != 0x03 || bits->contentLength < 1)
        return {};
    // The BIT STRING's first content octet counts unused bits, so the wrapped key starts one octet
    // in.
    const auto key = ReadElement(der, bits->contentOffset + 1, bits->end);
    if (!key || key->tag != 0x30)
        return {};
    const auto modulus = ReadElement(der, key->contentOffset, key->end);
    if (!modulus || modulus->tag != 0x02 || modulus->contentLength < 1)
        return {};
    // The content without its first octet: the zero sign octet ahead of a
    // modulus whose top bit is set.
    return der.mid(modulus->contentOffset + 1, modulus->contentLength - 1);
}

QByteArray rsaModulus(const QSslCertificate& certificate)
{
    if (certificate.isNull())
        return {};
    // A null certificate or a key whose algorithm is not kRsaEncryption gives an empty array.
    return rsaModulusFromPublicKeyDer(certificate.publicKey().toDer());
}

QByteArray subjectKeyIdentifier(const QSslCertificate& certificate)
{
    const QList<QSslCertificateExtension> extensions = certificate.extensions();
    const QSslCertificateExtension* extension = FindExtension(extensions, "2.5.29.14");
    // A missing extension, or one without a value, gives an empty identifier, which orderChain
    // treats as a broken link.
    if (extension == nullptr || extension->value().isNull())
        return {};
    return KeyIdentifierFromText(extension->value().toString());
}

QByteArray authorityKeyIdentifier(const QSslCertificate& certificate)
{
    const QList<QSslCertificateExtension> extensions = certificate.extensions();
    const QSslCertificateExtension* extension = FindExtension(extensions, "2.5.29.35");
    if (extension == nullptr || extension->value().isNull())
        return {};
    // The value is read as a map and only its "keyid" entry is used; a map without one gives an
    // empty array.
    const QVariant keyId = extension->value().toMap().value(QStringLiteral("keyid"));
    if (keyId.isNull())
        return {};
    return KeyIdentifierFromText(keyId.toString());
}

QByteArray publicKeyHash(const QSslCertificate& certificate)
{
    if (certificate.isNull())
        return {};
    const QByteArray der = certificate.publicKey().toDer();
    if (der.isEmpty())
        return {};
    // SHA-256 over the whole DER public key; matchesExpectedSigner compares this form with the
    // pinned issuerKeyHash.
    return QCryptographicHash::hash(der, QCryptographicHash::Sha256);
}

bool hasCodeSigningUsage(const QSslCertificate& certificate)
{
    const QList<QSslCertificateExtension> extensions = certificate.extensions();
    const QSslCertificateExtension* extension = FindExtension(extensions, "2.5.29.37");
    if (extension == nullptr)
        return false;
    const QStringList usages = extension->value().toStringList();
    // Any one of the three strings is enough.
    return usages.contains(QStringLiteral("Code Signing")) || usages.contains(QStringLiteral("codeSigning")) ||
           usages.contains(QStringLiteral("1.3.6.1.5.5.7.3.3"));
}

QList<QSslCertificate> orderChain(const QSslCertificate& leaf, const QList<QSslCertificate>& certificates)
{
    if (leaf.isNull() || certificates.isEmpty())
        return {};
    // The leaf must be in the list; only its first occurrence is removed.
    QList<QSslCertificate> remaining = certificates;
    const int leafIndex = remaining.indexOf(leaf);
    if (leafIndex < 0)
        return {};
    remaining.removeAt(leafIndex);
    QList<QSslCertificate> ordered{leaf};
    while (!remaining.isEmpty())
    {
        // A link that still has certificates left after it needs both identifiers; lacking either
        // empties the result.
        const QByteArray authority = authorityKeyIdentifier(ordered.last());
        if (authority.isEmpty())
            return {};
        const QByteArray subject = subjectKeyIdentifier(ordered.last());
        if (subject.isEmpty())
            return {};
        // A certificate whose authority and subject identifiers match counts as self-issued and
        // ends the walk.
        if (authority == subject)
            break;
        int found = -1;
        for (int i = 0; i < remaining.size(); ++i)
        {
            if (subjectKeyIdentifier(remaining[i]) == authority)
            {
                found = i;
                break;
            }
        }
        // No remaining certificate names the last link's issuer, so the walk ends and the
        // leftovers empty the result below.
        if (found < 0)
            break;
        const QSslCertificate next = remaining[found];
        ordered.append(next);
        // A certificate present twice loses every copy but is added once, so ordered ends shorter
        // than certificates and the result is empty.
        if (remaining.removeAll(next) > 1)
            break;
    }
    // Every input certificate appears exactly once, leaf first and each one followed by its
    // issuer: leaf, intermediate and root given in any order come back in that order, while an
    // extra unrelated certificate empties the result.
    if (!remaining.isEmpty() || ordered.size() != certificates.size())
        return {};
    return ordered;
}

} // namespace ZRQTCodesignCertificates

using namespace ZRQTCodesignCertificates;

ZRQTCodesignHelperImp::ZRQTCodesignHelperImp(ZRQTCodesignIdentity identity) : mIdentity(std::move(identity)) {}

ZRQTCodesignHelperImp::~ZRQTCodesignHelperImp() = default;

// The issuer is unused here; the leaf passes only when its RSA modulus equals the pinned one, and
// an empty modulus never matches.
bool ZRQTCodesignHelperImp::matchesExpectedSigner(const QSslCertificate& leaf, const QSslCertificate& /*issuer*/)
{
    const QByteArray modulus = rsaModulus(leaf);
    return !modulus.isEmpty() && modulus == mIdentity.modulus;
}

bool ZRQTCodesignHelperImp::sharesPublicKey(int /*mode*/, const QSslCertificate& first, const QSslCertificate& second)
{
    // Equal certificates share a key without comparing moduli; otherwise both need the same
    // nonempty RSA modulus. mode is unused here.
    if (first == second)
        return true;
    const QByteArray modulus = rsaModulus(first);
    return !modulus.isEmpty() && modulus == rsaModulus(second);
}

QList<QSslCertificate> ZRQTCodesignHelperWinImp::retrieveCertChain(const std::string& filePath)
{
    ZRMX_DBG("ZRQTCodesignHelperWinImp::retrieveCertChain", "## CERT PATH: %s", filePath.c_str());
    const std::u16string path = ZonString_Utf8ToUtf16(ZonFileIo_ToSystemPath(filePath));
    HCRYPTMSG message = nullptr;
    BYTE* buffer = nullptr;
    std::string error;
    QList<QSslCertificate> stored;
    QByteArray signerInfo;

    // fail records the message and returns false, so each failure in the lambda is one return
    // statement and all cleanup happens after the lambda.
    const auto fail = [&](std::string text) {
        error = std::move(text);
        return false;
    };
    const bool read = [&] {
        DWORD encoding = 0, contentType = 0, formatType = 0;
        // Only a signature embedded in the file, in binary form, is accepted; message receives the
        // handle that is closed below.
        if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                              CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &formatType, nullptr,
                              &message, nullptr))
            return fail(LastErrorText("CryptQueryObject failed: "));
        DWORD count = 0;
        DWORD size = sizeof(count);
        if (!CryptMsgGetParam(message, CMSG_CERT_COUNT_PARAM, 0, &count, &size))
            return fail(LastErrorText("CryptMsgGetParam [CMSG_CERT_COUNT_PARAM] failed: "));
        for (DWORD index = 0; index < count; ++index)
        {
            DWORD length = 0;
            if (!CryptMsgGetParam(message, CMSG_CERT_PARAM, index, nullptr, &length))
                return fail(LastErrorText("CryptMsgGetParam [CMSG_CERT_PARAM:0] failed: "));
            // Allocated for each certificate and freed at the end of its pass; a failure within
            // the pass leaves it set, and the code after the lambda frees it.
            buffer = static_cast<BYTE*>(LocalAlloc(LMEM_ZEROINIT, length));
            if (buffer == nullptr)
                return fail("Unable to allocate memory for certificate");
            if (!CryptMsgGetParam(message, CMSG_CERT_PARAM, index, buffer, &length))
                return fail(LastErrorText("CryptMsgGetParam [CMSG_CERT_PARAM] failed: "));
            // A certificate Qt cannot parse is left out.
            stored.append(QSslCertificate::fromData(
                QByteArray(reinterpret_cast<const char*>(buffer), static_cast<int>(length)), QSsl::Der));
            LocalFree(buffer);
            buffer = nullptr;
        }
        // The certificate the signature's signer names; the chain starts
        // from it.
        DWORD infoLength = 0;
        // The first call only asks for the size and the second fills signerInfo; the CERT_INFO
        // written there points into signerInfo's own bytes, so it stays readable after
        // CryptMsgClose.
        if (!CryptMsgGetParam(message, CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &infoLength))
            return fail(LastErrorText("CryptMsgGetParam [CMSG_SIGNER_CERT_INFO_PARAM] failed: "));
        signerInfo = QByteArray(static_cast<int>(infoLength), '\0');
        if (!CryptMsgGetParam(message, CMSG_SIGNER_CERT_INFO_PARAM, 0, signerInfo.data(), &infoLength))
            return fail(LastErrorText("CryptMsgGetParam [CMSG_SIGNER_CERT_INFO_PARAM] failed: "));
        return true;
    }();

    // Runs on both the success and the failure path, after any return from the lambda.
    if (buffer != nullptr)
        LocalFree(buffer);
    if (message != nullptr)
        CryptMsgClose(message);
    if (!read)
    {
        ZRMX_DBG("ZRQTCodesignHelperWinImp::retrieveCertChain", "## CERT RETR: %s",
                 error.empty() ? "GENERAL FAILURE" : error.c_str());
        return {};
    }
    // -1 when no stored certificate carries the signer's issuer and serial.
    const int signer = FindSignerCertificate(stored, *reinterpret_cast<const CERT_INFO*>(signerInfo.constData()));
    if (signer < 0)
    {
        ZRMX_DBG("ZRQTCodesignHelperWinImp::retrieveCertChain", "## CERT RETR: %s",
                 "the signer's certificate is not in the signature");
        return {};
    }
    // Empty unless every stored certificate fits into one chain that starts at the signer.
    const QList<QSslCertificate> ordered = orderChain(stored[signer], stored);
    if (ordered.isEmpty())
        ZRMX_DBG("ZRQTCodesignHelperWinImp::retrieveCertChain", "## CERT RETR: %s",
                 "the certificates do not form one chain from the signer");
    return ordered;
}

// Packages go through the same reading of an embedded signature as executables.
QList<QSslCertificate> ZRQTCodesignHelperWinImp::retrieveCertChainForPackage(const std::string& filePath)
{
    return retrieveCertChain(filePath);
}

QList<QSslCertificate> ZRQTCodesignHelperWinImp::retrieveOwnCertChain()
{
    // A return equal to the buffer size means the path was truncated, and 0 means the call failed;
    // either way nothing is returned.
    WCHAR buffer[260] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 260);
    if (length == 0 || length >= 260)
        return {};
    return retrieveCertChain(ZonString_Utf16ToUtf8(std::u16string(buffer, length)));
}

bool ZRQTCodesignHelperWinImp::matchesExpectedSigner(const QSslCertificate& leaf, const QSslCertificate& issuer)
{
    // A leaf whose modulus matches the pinned one passes whatever its issuer.
    if (ZRQTCodesignHelperImp::matchesExpectedSigner(leaf, issuer))
        return true;
    // The organisation alone is not proof: any CA may issue a certificate
    // with any organisation. It counts for a code-signing certificate issued
    // by the pinned issuing CA.
    const QByteArray pin = identity().issuerKeyHash;
    // An empty pin, as the two-argument ZRQTCodesignHelper constructor leaves, turns this fallback
    // off.
    if (pin.isEmpty() || issuer.isNull() || publicKeyHash(issuer) != pin || !hasCodeSigningUsage(leaf))
        return false;
    const QStringList organizations = leaf.subjectInfo(QSslCertificate::Organization);
    // Only the subject's first Organization entry is compared, and it must match exactly.
    return !organizations.isEmpty() && organizations.first() == identity().organization;
}

bool ZRQTCodesignHelperWinImp::sharesPublicKey(int mode, const QSslCertificate& first, const QSslCertificate& second)
{
    // With mode 0, nulls go to the base comparison; otherwise a null certificate gives true for a
    // mode above 1 and false for any other nonzero mode.
    if (mode != 0 && (first.isNull() || second.isNull()))
        return mode > 1;
    return ZRQTCodesignHelperImp::sharesPublicKey(mode, first, second);
}

// Delegates with an empty issuer key hash, so only the modulus match can succeed.
ZRQTCodesignHelper::ZRQTCodesignHelper(const QByteArray& expectedModulus, const QString& expectedOrganization)
    : ZRQTCodesignHelper(ZRQTCodesignIdentity{expectedModulus, expectedOrganization, {}})
{
}

ZRQTCodesignHelper::ZRQTCodesignHelper(const ZRQTCodesignIdentity& identity)
    : mImp(std::make_unique<ZRQTCodesignHelperWinImp>(identity))
{
}

ZRQTCodesignHelper::~ZRQTCodesignHelper() = default;

bool ZRQTCodesignHelper::matchPkgToHardcode(const std::string& filePath)
{
    bool result = false;
    const std::u16string path = ZonString_Utf8ToUtf16(ZonFileIo_ToSystemPath(filePath));
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = path.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    // Revocation is not checked and no UI is shown.
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG trust = WinVerifyTrust(nullptr, &action, &data);
    // The VERIFY call is paired with a CLOSE on the same data, which releases the state
    // WinVerifyTrust kept, whatever the result.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(nullptr, &action, &data);
    // 0 means the signature verified; only then are the certificates read.
    if (trust == 0)
    {
        const QList<QSslCertificate> chain = mImp->retrieveCertChainForPackage(filePath);
        // The chain needs a leaf and its issuer; a lone certificate, or the empty list any failure
        // returns, leaves result false.
        if (chain.size() >= 2)
            result = mImp->matchesExpectedSigner(chain[0], chain[1]);
    }
    if (!result)
        ZRMX_DBG("ZRQTCodesignHelper::matchPkgToHardcode", "# Preliminary verification of pkg failed");
    return result;
}
