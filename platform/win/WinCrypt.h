#pragma once

// Reading the embedded signature of a signed file (CryptQueryObject) and the
// certificates of its message (CryptMsgGetParam, CryptMsgClose). The file
// has this program's package layout (WinTrust.h); the message is its DER
// CMS SignedData. Certificates are given in the order the SignedData stores
// them. CryptQueryObject gives no certificate store (its store output is
// set to null). Any thread; one message handle per thread at a time.

#include "WinTypes.h"

struct HCRYPTMSG__;
using HCRYPTMSG = HCRYPTMSG__*;
using HCERTSTORE = void*;

struct CRYPT_INTEGER_BLOB
{
    DWORD cbData;
    BYTE* pbData;
};
using CRYPT_OBJID_BLOB = CRYPT_INTEGER_BLOB;
using CERT_NAME_BLOB = CRYPT_INTEGER_BLOB;

struct CRYPT_BIT_BLOB
{
    DWORD cbData;
    BYTE* pbData;
    DWORD cUnusedBits;
};

struct CRYPT_ALGORITHM_IDENTIFIER
{
    LPSTR pszObjId;
    CRYPT_OBJID_BLOB Parameters;
};

struct CERT_PUBLIC_KEY_INFO
{
    CRYPT_ALGORITHM_IDENTIFIER Algorithm;
    CRYPT_BIT_BLOB PublicKey;
};

struct CERT_EXTENSION;

// What CMSG_SIGNER_CERT_INFO_PARAM fills: here only SerialNumber (the
// INTEGER's content octets in little-endian order, as Windows gives them)
// and Issuer (the DER Name) are set; the other members are zero.
struct CERT_INFO
{
    DWORD dwVersion;
    CRYPT_INTEGER_BLOB SerialNumber;
    CRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
    CERT_NAME_BLOB Issuer;
    FILETIME NotBefore;
    FILETIME NotAfter;
    CERT_NAME_BLOB Subject;
    CERT_PUBLIC_KEY_INFO SubjectPublicKeyInfo;
    CRYPT_BIT_BLOB IssuerUniqueId;
    CRYPT_BIT_BLOB SubjectUniqueId;
    DWORD cExtension;
    CERT_EXTENSION* rgExtension;
};

constexpr DWORD CERT_QUERY_OBJECT_FILE = 0x00000001;
constexpr DWORD CERT_QUERY_CONTENT_PKCS7_SIGNED_EMBED = 10;
constexpr DWORD CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED = 1u << CERT_QUERY_CONTENT_PKCS7_SIGNED_EMBED;
constexpr DWORD CERT_QUERY_FORMAT_BINARY = 1;
constexpr DWORD CERT_QUERY_FORMAT_FLAG_BINARY = 1u << CERT_QUERY_FORMAT_BINARY;
constexpr DWORD X509_ASN_ENCODING = 0x00000001;
constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000;

constexpr DWORD CMSG_SIGNER_COUNT_PARAM = 5;
constexpr DWORD CMSG_SIGNER_CERT_INFO_PARAM = 7;
constexpr DWORD CMSG_CERT_COUNT_PARAM = 11;
constexpr DWORD CMSG_CERT_PARAM = 12;

constexpr DWORD CRYPT_E_INVALID_MSG_TYPE = 0x80091004u;
constexpr DWORD CRYPT_E_INVALID_INDEX = 0x80091014u;
constexpr DWORD CRYPT_E_NO_MATCH = 0x80092009u;
constexpr DWORD CRYPT_E_ASN1_BADTAG = 0x8009310Bu;

// Opens the embedded signature of the file pvObject (a UTF-16 path). Only
// CERT_QUERY_OBJECT_FILE with CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED
// and the binary format is served. FALSE with the last error
// ERROR_FILE_NOT_FOUND, CRYPT_E_NO_MATCH (no signature of the layout) or
// E_INVALIDARG. Outputs that are null are skipped.
BOOL CryptQueryObject(DWORD dwObjectType, const void* pvObject, DWORD dwExpectedContentTypeFlags,
                      DWORD dwExpectedFormatTypeFlags, DWORD dwFlags, DWORD* pdwMsgAndCertEncodingType,
                      DWORD* pdwContentType, DWORD* pdwFormatType, HCERTSTORE* phCertStore, HCRYPTMSG* phMsg,
                      const void** ppvContext);

// CMSG_SIGNER_COUNT_PARAM and CMSG_CERT_COUNT_PARAM: a DWORD;
// CMSG_CERT_PARAM: the DER certificate of that index; CMSG_SIGNER_CERT_INFO_PARAM:
// a CERT_INFO naming that signer's certificate. With pvData null, *pcbData
// receives the size needed; a buffer too small gives ERROR_MORE_DATA (and
// the size). An index out of range gives CRYPT_E_INVALID_INDEX, another
// parameter CRYPT_E_INVALID_MSG_TYPE.
BOOL CryptMsgGetParam(HCRYPTMSG hCryptMsg, DWORD dwParamType, DWORD dwIndex, void* pvData, DWORD* pcbData);

BOOL CryptMsgClose(HCRYPTMSG hCryptMsg);
