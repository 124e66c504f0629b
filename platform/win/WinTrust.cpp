/*
 * Verifies a signed package file for WinVerifyTrust using OpenSSL CMS. WinVerifyTrust checks the
 * request structure and passes the UTF-8 path to VerifyPackage. VerifyPackage opens the file
 * through SignedPackage, parses the DER signature, and requires exactly one signer. It then
 * verifies the signature over the detached payload against a store built by TrustedRoots, and
 * finally checks the signer's key usage. Chain failures are caught per thread by
 * RememberChainError and mapped to CERT_E_ codes by ChainResult. The trusted-roots path is
 * process-wide state behind a mutex, and it is read on each verification.
 */
#include "WinTrust.h"

#include "PlatformSignedPackage.h"
#include "PlatformText.h"
#include "WinError.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

using mixora::platform::SignedPackage;

namespace
{

std::mutex& RootsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Built on first use; reads and writes go through RootsMutex.
std::string& RootsPath()
{
    static std::string path;
    return path;
}

bool SameGuid(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

// Deleters for unique_ptr. BioAllFree frees a whole BIO chain, including a payload pushed beneath
// it.
struct CmsFree
{
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct BioFree
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct BioAllFree
{
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
struct StoreFree
{
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};

// The chain error of the last verification on this thread (0: none).
thread_local int t_chainError = 0;

// Keeps only the first chain failure of a verification. It returns ok unchanged, so OpenSSL's own
// decision stands.
int RememberChainError(int ok, X509_STORE_CTX* context)
{
    if (ok == 0 && t_chainError == 0)
        t_chainError = X509_STORE_CTX_get_error(context);
    return ok;
}

// An expired or not-yet-valid certificate gives CERT_E_EXPIRED. A chain error not listed here,
// such as a bad certificate signature, gives CERT_E_CHAINING.
LONG ChainResult(int error)
{
    switch (error)
    {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return CERT_E_EXPIRED;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
        return CERT_E_UNTRUSTEDROOT;
    case X509_V_ERR_INVALID_PURPOSE:
    case X509_V_ERR_INVALID_CA:
        return CERT_E_WRONG_USAGE;
    default:
        return CERT_E_CHAINING;
    }
}

std::unique_ptr<X509_STORE, StoreFree> TrustedRoots()
{
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (!store)
        return store;
    const std::string path = MixoraTrust_RootsFile();
    // An empty path selects OpenSSL's default certificate locations.
    const int loaded = path.empty() ? X509_STORE_set_default_paths(store.get())
                                    : X509_STORE_load_file(store.get(), path.c_str());
    // A failed load is not reported. The error queue is cleared so the later ERR_peek_last_error
    // does not see a stale reason.
    if (loaded != 1)
        ERR_clear_error();
    // Code signing: the chain is checked for any purpose here and the
    // signing certificate's own usage below.
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
    X509_STORE_set_verify_cb(store.get(), RememberChainError);
    return store;
}

// Extended key usage must be present and include code signing. Plain key usage is optional, but
// when present it must allow digital signatures. A certificate whose only extended usage is server
// authentication gives false.
bool MeantForCodeSigning(X509* signer)
{
    const uint32_t flags = X509_get_extension_flags(signer);
    if ((flags & EXFLAG_XKUSAGE) == 0 || (X509_get_extended_key_usage(signer) & XKU_CODE_SIGN) == 0)
        return false;
    if ((flags & EXFLAG_KUSAGE) != 0 && (X509_get_key_usage(signer) & KU_DIGITAL_SIGNATURE) == 0)
        return false;
    return true;
}

LONG VerifyPackage(const std::string& path)
{
    SignedPackage package;
    switch (package.open(path))
    {
    case SignedPackage::Status::FileNotFound:
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case SignedPackage::Status::NoSignature:
        return TRUST_E_NOSIGNATURE;
    case SignedPackage::Status::Ok:
        break;
    }
    const unsigned char* cursor = package.signature();
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(package.signatureSize())));
    // The DER must use up the whole signature (trailing bytes are rejected), be SignedData, and
    // carry no embedded content.
    if (!cms || cursor != package.signature() + package.signatureSize() ||
        OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || CMS_is_detached(cms.get()) != 1)
    {
        ERR_clear_error();
        return TRUST_E_NOSIGNATURE;
    }
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    const int signerCount = signers != nullptr ? sk_CMS_SignerInfo_num(signers) : 0;
    if (signerCount == 0)
        return TRUST_E_NOSIGNATURE;
    // Two or more signers are refused outright.
    if (signerCount != 1)
        return TRUST_E_SUBJECT_NOT_TRUSTED;

    // The payload is read in place from the mapping, through a pass-through
    // filter: CMS_verify copies a content BIO of the memory type into a
    // BIO of its own, which OpenSSL 3.0 does not free when it cannot digest
    // the content (a digest algorithm it does not know); so the content it
    // gets is of another type.
    if (package.payloadSize() > static_cast<size_t>(INT32_MAX))
        return TRUST_E_SUBJECT_NOT_TRUSTED;
    std::unique_ptr<BIO, BioFree> payload(BIO_new_mem_buf(package.payload(), static_cast<int>(package.payloadSize())));
    std::unique_ptr<BIO, BioAllFree> content(payload ? BIO_new(BIO_f_null()) : nullptr);
    // The payload passes to the chain only when the filter BIO exists; otherwise its own
    // unique_ptr frees it.
    if (content)
        BIO_push(content.get(), payload.release());
    auto store = TrustedRoots();
    if (!content || !store)
        return TRUST_E_SUBJECT_NOT_TRUSTED;

    // Reset because the thread_local survives from the previous call on this thread.
    t_chainError = 0;
    const int verified = CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr, CMS_BINARY);
    // Read before ERR_clear_error empties the queue.
    const unsigned long reason = ERR_GET_REASON(ERR_peek_last_error());
    ERR_clear_error();
    // Order of blame: a chain error first, then a missing signer certificate, then any other
    // failure as a bad digest.
    if (verified != 1)
    {
        if (t_chainError != 0)
            return ChainResult(t_chainError);
        if (reason == CMS_R_SIGNER_CERTIFICATE_NOT_FOUND)
            return TRUST_E_NO_SIGNER_CERT;
        return TRUST_E_BAD_DIGEST;
    }
    STACK_OF(X509)* signerCertificates = CMS_get0_signers(cms.get());
    const bool usable = signerCertificates != nullptr && sk_X509_num(signerCertificates) == 1 &&
                        MeantForCodeSigning(sk_X509_value(signerCertificates, 0));
    // Frees only the stack; the certificates stay owned by cms.
    sk_X509_free(signerCertificates);
    return usable ? 0 : CERT_E_WRONG_USAGE;
}

} // namespace

LONG WinVerifyTrust(HWND /*hwnd*/, GUID* pgActionID, LPVOID pWVTData)
{
    if (pgActionID == nullptr || !SameGuid(*pgActionID, WINTRUST_ACTION_GENERIC_VERIFY_V2))
        return TRUST_E_ACTION_UNKNOWN;
    auto* data = static_cast<WINTRUST_DATA*>(pWVTData);
    // A structure shorter than this layout is rejected before any field after cbStruct is read.
    if (data == nullptr || data->cbStruct < sizeof(WINTRUST_DATA))
        return E_INVALIDARG;
    // Nothing is kept between calls, so closing succeeds without verifying.
    if (data->dwStateAction == WTD_STATEACTION_CLOSE)
        return 0;
    if (data->dwUnionChoice != WTD_CHOICE_FILE || data->pFile == nullptr)
        return TRUST_E_SUBJECT_FORM_UNKNOWN;
    if (data->pFile->pcwszFilePath == nullptr || data->pFile->pcwszFilePath[0] == 0)
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return VerifyPackage(mixora::platform::ToUtf8(data->pFile->pcwszFilePath));
}

void MixoraTrust_SetRootsFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(RootsMutex());
    RootsPath() = path;
}

std::string MixoraTrust_RootsFile()
{
    std::lock_guard<std::mutex> lock(RootsMutex());
    return RootsPath();
}
