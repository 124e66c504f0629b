#pragma once

// Signature verification of a file (WinVerifyTrust with the generic
// Authenticode action). Here the signed file has the package layout of this
// program (see WinCrypt.h): the payload, then a DER CMS SignedData with
// detached content over the payload, then the SignedData's length as a
// 32-bit little-endian number, then the 8 magic bytes "MXSIGPK1". The
// signature must verify, carry exactly one signer whose certificate is in
// its certificate set, chain through that set to a root of the trusted
// roots file (the system bundle when none is set), and the signing
// certificate must be meant for code signing (extended key usage). Any
// thread.

#include "WinTypes.h"

#include <string>

struct WINTRUST_FILE_INFO
{
    DWORD cbStruct;
    LPCWSTR pcwszFilePath;
    HANDLE hFile;
    GUID* pgKnownSubject;
};

struct WINTRUST_DATA
{
    DWORD cbStruct;
    LPVOID pPolicyCallbackData;
    LPVOID pSIPClientData;
    DWORD dwUIChoice;
    DWORD fdwRevocationChecks;
    DWORD dwUnionChoice;
    union
    {
        WINTRUST_FILE_INFO* pFile;
        void* pOther;
    };
    DWORD dwStateAction;
    HANDLE hWVTStateData;
    WCHAR* pwszURLReference;
    DWORD dwProvFlags;
    DWORD dwUIContext;
};

inline constexpr GUID WINTRUST_ACTION_GENERIC_VERIFY_V2 = {0x00aac56b, 0xcd44, 0x11d0,
                                                            {0x8c, 0xc2, 0x00, 0xc0, 0x4f, 0xc2, 0x95, 0xee}};

constexpr DWORD WTD_UI_ALL = 1;
constexpr DWORD WTD_UI_NONE = 2;
constexpr DWORD WTD_REVOKE_NONE = 0;
constexpr DWORD WTD_CHOICE_FILE = 1;
constexpr DWORD WTD_STATEACTION_IGNORE = 0;
constexpr DWORD WTD_STATEACTION_VERIFY = 1;
constexpr DWORD WTD_STATEACTION_CLOSE = 2;

constexpr LONG TRUST_E_PROVIDER_UNKNOWN = static_cast<LONG>(0x800B0001u);
constexpr LONG TRUST_E_ACTION_UNKNOWN = static_cast<LONG>(0x800B0002u);
constexpr LONG TRUST_E_SUBJECT_FORM_UNKNOWN = static_cast<LONG>(0x800B0003u);
constexpr LONG TRUST_E_SUBJECT_NOT_TRUSTED = static_cast<LONG>(0x800B0004u);
constexpr LONG TRUST_E_NOSIGNATURE = static_cast<LONG>(0x800B0100u);
constexpr LONG CERT_E_EXPIRED = static_cast<LONG>(0x800B0101u);
constexpr LONG CERT_E_UNTRUSTEDROOT = static_cast<LONG>(0x800B0109u);
constexpr LONG CERT_E_CHAINING = static_cast<LONG>(0x800B010Au);
constexpr LONG CERT_E_WRONG_USAGE = static_cast<LONG>(0x800B0110u);
constexpr LONG TRUST_E_NO_SIGNER_CERT = static_cast<LONG>(0x80096002u);
constexpr LONG TRUST_E_BAD_DIGEST = static_cast<LONG>(0x80096010u);

// 0 when the file's signature verifies and is trusted; otherwise a TRUST_E_
// or CERT_E_ code (a missing file gives HRESULT_FROM_WIN32 of
// ERROR_FILE_NOT_FOUND). hwnd and the user-interface choice are ignored.
LONG WinVerifyTrust(HWND hwnd, GUID* pgActionID, LPVOID pWVTData);

// The simulated machine's trusted roots: a PEM file of root certificates
// that signatures must chain to; empty selects the system bundle.
void MixoraTrust_SetRootsFile(const std::string& path);
std::string MixoraTrust_RootsFile();
