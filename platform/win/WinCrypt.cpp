/*
 * Opens the signature of a package file and exposes its certificates and signers through the
 * Windows crypt message calls. ReadMessage gets the DER CMS blob from SignedPackage and parses it
 * with OpenSSL. It copies out each certificate as DER and, for each signer, the issuer name and
 * the little-endian serial, freeing every OpenSSL object before it returns. CryptQueryObject hands
 * the filled HCRYPTMSG__ to the caller. CryptMsgGetParam serves its contents through the
 * size-query protocol of Deliver and DeliverCertInfo, and CryptMsgClose deletes it.
 */
#include "WinCrypt.h"

#include "PlatformSignedPackage.h"
#include "PlatformText.h"
#include "WinError.h"
#include "WinSync.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <vector>

using mixora::platform::SignedPackage;

// The opened message: the DER certificates in stored order and, per signer,
// the issuer name and serial number of its certificate.
struct HCRYPTMSG__
{
    // Both vectors stay empty when the signer matches no stored certificate and names itself only
    // by key identifier; such a signer is still stored, so signer indexes follow the SignerInfo
    // order.
    struct Signer
    {
        std::vector<uint8_t> issuer;
        std::vector<uint8_t> serialLittleEndian;
    };
    std::vector<std::vector<uint8_t>> certificates;
    std::vector<Signer> signers;
};

namespace
{

// The i2d function allocates the output because out starts null; the bytes are copied into a
// vector and freed with OPENSSL_free, and a failed encoding yields an empty vector.
template <class T, class Encode>
std::vector<uint8_t> Der(const T* value, Encode encode)
{
    unsigned char* out = nullptr;
    const int length = encode(value, &out);
    if (length <= 0)
        return {};
    std::vector<uint8_t> bytes(out, out + length);
    OPENSSL_free(out);
    return bytes;
}

// The content octets of a DER INTEGER in little-endian order, as Windows
// gives serial numbers.
std::vector<uint8_t> SerialLittleEndian(const ASN1_INTEGER* serial)
{
    std::vector<uint8_t> der = Der(serial, [](const ASN1_INTEGER* v, unsigned char** out) { return i2d_ASN1_INTEGER(v, out); });
    // Skips the tag and the length. A short-form length leaves offset 2; a long form such as 0x82
    // adds its two length bytes, giving offset 4. For example, serial 0x0102 encodes as 02 02 01
    // 02, so the content is 01 02 and the result is 02 01. A leading 0x00 sign byte is kept and
    // ends up last.
    if (der.size() < 2)
        return {};
    size_t offset = 2;
    if (der[1] & 0x80)
        offset += der[1] & 0x7f;
    // Rejects a length-of-length that would run past the end of the encoding.
    if (offset > der.size())
        return {};
    std::vector<uint8_t> content(der.begin() + static_cast<std::ptrdiff_t>(offset), der.end());
    std::reverse(content.begin(), content.end());
    return content;
}

bool ReadMessage(const std::string& path, HCRYPTMSG__& message)
{
    SignedPackage package;
    const SignedPackage::Status status = package.open(path);
    // A missing file maps to ERROR_FILE_NOT_FOUND; every other failed status is reported as no
    // signature of the layout.
    if (status == SignedPackage::Status::FileNotFound)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    if (status != SignedPackage::Status::Ok)
    {
        SetLastError(CRYPT_E_NO_MATCH);
        return false;
    }
    const unsigned char* cursor = package.signature();
    // Only content that decodes to SignedData is accepted; anything else, including a parse
    // failure, gives CRYPT_E_NO_MATCH.
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(package.signatureSize()));
    if (cms == nullptr || OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed)
    {
        CMS_ContentInfo_free(cms);
        // Clearing the OpenSSL error queue keeps this failure from showing up in later OpenSSL
        // calls on the thread.
        ERR_clear_error();
        SetLastError(CRYPT_E_NO_MATCH);
        return false;
    }
    // CMS_get1_certs returns a new stack holding its own references, released with
    // sk_X509_pop_free at the end; the SignerInfo stack from the get0 call stays owned by cms.
    STACK_OF(X509)* certificates = CMS_get1_certs(cms);
    // A certificate that fails to encode is still pushed as an empty entry, so indexes keep the
    // stored order.
    for (int i = 0; certificates != nullptr && i < sk_X509_num(certificates); ++i)
        message.certificates.push_back(
            Der(sk_X509_value(certificates, i), [](const X509* v, unsigned char** out) { return i2d_X509(v, out); }));
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
    for (int s = 0; signers != nullptr && s < sk_CMS_SignerInfo_num(signers); ++s)
    {
        CMS_SignerInfo* info = sk_CMS_SignerInfo_value(signers, s);
        HCRYPTMSG__::Signer signer;
        // The signer's certificate from the set (it may be named by issuer
        // and serial or by key identifier).
        for (int i = 0; certificates != nullptr && i < sk_X509_num(certificates); ++i)
        {
            X509* certificate = sk_X509_value(certificates, i);
            if (CMS_SignerInfo_cert_cmp(info, certificate) == 0)
            {
                signer.issuer = Der(X509_get_issuer_name(certificate),
                                    [](const X509_NAME* v, unsigned char** out) { return i2d_X509_NAME(v, out); });
                signer.serialLittleEndian = SerialLittleEndian(X509_get0_serialNumber(certificate));
                break;
            }
        }
        // With no matching certificate, the code falls back to the issuer and serial named in the
        // SignerInfo itself.
        if (signer.issuer.empty())
        {
            ASN1_OCTET_STRING* keyId = nullptr;
            X509_NAME* issuer = nullptr;
            ASN1_INTEGER* serial = nullptr;
            if (CMS_SignerInfo_get0_signer_id(info, &keyId, &issuer, &serial) == 1 && issuer != nullptr &&
                serial != nullptr)
            {
                signer.issuer = Der(issuer, [](const X509_NAME* v, unsigned char** out) { return i2d_X509_NAME(v, out); });
                signer.serialLittleEndian = SerialLittleEndian(serial);
            }
        }
        message.signers.push_back(std::move(signer));
    }
    sk_X509_pop_free(certificates, X509_free);
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    return true;
}

BOOL Deliver(const void* data, size_t size, void* pvData, DWORD* pcbData)
{
    const auto needed = static_cast<DWORD>(size);
    // A null pvData is a size query: it reports the size and succeeds without copying. A buffer
    // that is too small gets the size and ERROR_MORE_DATA. pcbData must be non-null, which
    // CryptMsgGetParam checks.
    if (pvData == nullptr)
    {
        *pcbData = needed;
        return TRUE;
    }
    if (*pcbData < needed)
    {
        *pcbData = needed;
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    if (size > 0)
        std::memcpy(pvData, data, size);
    *pcbData = needed;
    return TRUE;
}

BOOL DeliverCertInfo(const HCRYPTMSG__::Signer& signer, void* pvData, DWORD* pcbData)
{
    // Everything goes in one block: the CERT_INFO, then the serial bytes, then the issuer bytes.
    // The pbData pointers point into the caller's buffer and are valid only while it lives. For
    // example, a 3-byte serial and a 50-byte issuer need sizeof(CERT_INFO) + 53 bytes.
    const size_t needed = sizeof(CERT_INFO) + signer.serialLittleEndian.size() + signer.issuer.size();
    if (pvData == nullptr || *pcbData < needed)
    {
        *pcbData = static_cast<DWORD>(needed);
        if (pvData == nullptr)
            return TRUE;
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    auto* info = static_cast<CERT_INFO*>(pvData);
    // Zeroing leaves every member other than SerialNumber and Issuer at zero or null.
    std::memset(info, 0, sizeof(CERT_INFO));
    auto* cursor = static_cast<BYTE*>(pvData) + sizeof(CERT_INFO);
    info->SerialNumber.cbData = static_cast<DWORD>(signer.serialLittleEndian.size());
    info->SerialNumber.pbData = cursor;
    if (!signer.serialLittleEndian.empty())
        std::memcpy(cursor, signer.serialLittleEndian.data(), signer.serialLittleEndian.size());
    cursor += signer.serialLittleEndian.size();
    info->Issuer.cbData = static_cast<DWORD>(signer.issuer.size());
    info->Issuer.pbData = cursor;
    if (!signer.issuer.empty())
        std::memcpy(cursor, signer.issuer.data(), signer.issuer.size());
    *pcbData = static_cast<DWORD>(needed);
    return TRUE;
}

} // namespace

BOOL CryptQueryObject(DWORD dwObjectType, const void* pvObject, DWORD dwExpectedContentTypeFlags,
                      DWORD dwExpectedFormatTypeFlags, DWORD /*dwFlags*/, DWORD* pdwMsgAndCertEncodingType,
                      DWORD* pdwContentType, DWORD* pdwFormatType, HCERTSTORE* phCertStore, HCRYPTMSG* phMsg,
                      const void** ppvContext)
{
    if (dwObjectType != CERT_QUERY_OBJECT_FILE || pvObject == nullptr)
    {
        SetLastError(static_cast<DWORD>(E_INVALIDARG));
        return FALSE;
    }
    // Both flags must be present: a request whose flags lack the embedded PKCS#7 content or the
    // binary format gets CRYPT_E_NO_MATCH.
    if ((dwExpectedContentTypeFlags & CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED) == 0 ||
        (dwExpectedFormatTypeFlags & CERT_QUERY_FORMAT_FLAG_BINARY) == 0)
    {
        SetLastError(CRYPT_E_NO_MATCH);
        return FALSE;
    }
    // The unique_ptr owns the message until it is released to phMsg, so a failed read or a null
    // phMsg frees it on return.
    auto message = std::make_unique<HCRYPTMSG__>();
    // The path is converted from UTF-16 to UTF-8; ReadMessage sets the last error when it fails.
    if (!ReadMessage(mixora::platform::ToUtf8(static_cast<const char16_t*>(pvObject)), *message))
        return FALSE;
    if (pdwMsgAndCertEncodingType != nullptr)
        *pdwMsgAndCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    if (pdwContentType != nullptr)
        *pdwContentType = CERT_QUERY_CONTENT_PKCS7_SIGNED_EMBED;
    if (pdwFormatType != nullptr)
        *pdwFormatType = CERT_QUERY_FORMAT_BINARY;
    if (phCertStore != nullptr)
        *phCertStore = nullptr;
    if (ppvContext != nullptr)
        *ppvContext = nullptr;
    if (phMsg != nullptr)
        *phMsg = message.release();
    return TRUE;
}

BOOL CryptMsgGetParam(HCRYPTMSG hCryptMsg, DWORD dwParamType, DWORD dwIndex, void* pvData, DWORD* pcbData)
{
    if (hCryptMsg == nullptr || pcbData == nullptr)
    {
        SetLastError(static_cast<DWORD>(E_INVALIDARG));
        return FALSE;
    }
    switch (dwParamType)
    {
    case CMSG_CERT_COUNT_PARAM:
    case CMSG_SIGNER_COUNT_PARAM:
    {
        // dwIndex is ignored for the two counts.
        const DWORD count = static_cast<DWORD>(dwParamType == CMSG_CERT_COUNT_PARAM ? hCryptMsg->certificates.size()
                                                                                    : hCryptMsg->signers.size());
        return Deliver(&count, sizeof(count), pvData, pcbData);
    }
    case CMSG_CERT_PARAM:
        // The index is zero-based and is checked against the copies made at open time, which
        // follow the SignedData order.
        if (dwIndex >= hCryptMsg->certificates.size())
        {
            SetLastError(CRYPT_E_INVALID_INDEX);
            return FALSE;
        }
        return Deliver(hCryptMsg->certificates[dwIndex].data(), hCryptMsg->certificates[dwIndex].size(), pvData,
                       pcbData);
    case CMSG_SIGNER_CERT_INFO_PARAM:
        if (dwIndex >= hCryptMsg->signers.size())
        {
            SetLastError(CRYPT_E_INVALID_INDEX);
            return FALSE;
        }
        return DeliverCertInfo(hCryptMsg->signers[dwIndex], pvData, pcbData);
    default:
        SetLastError(CRYPT_E_INVALID_MSG_TYPE);
        return FALSE;
    }
}

BOOL CryptMsgClose(HCRYPTMSG hCryptMsg)
{
    // Deleting frees all the copied data; a null handle is a no-op, and TRUE is returned either
    // way.
    delete hCryptMsg;
    return TRUE;
}
