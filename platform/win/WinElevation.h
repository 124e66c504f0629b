#pragma once

// Membership of the built-in Administrators group and the elevated restart
// ("runas"). The simulated machine answers membership from
// mixora::sim::IsAdministrator; a "runas" request is journalled and declined
// (ERROR_CANCELLED, as when the user says no) unless a test asks for success.
// Nothing here ever runs a program or asks for other rights. Thread-safe.

#include "WinTypes.h"

#include <string>
#include <vector>

struct SID_IDENTIFIER_AUTHORITY
{
    BYTE Value[6];
};
using PSID = void*;

constexpr BYTE SECURITY_NT_AUTHORITY_VALUE = 5;
constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 0x00000020;
constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 0x00000220;
constexpr int SW_SHOWNORMAL = 1;

BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* pIdentifierAuthority, BYTE nSubAuthorityCount,
                              DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2,
                              DWORD nSubAuthority3, DWORD nSubAuthority4, DWORD nSubAuthority5,
                              DWORD nSubAuthority6, DWORD nSubAuthority7, PSID* pSid);
// TokenHandle null: the calling thread's or the process's token.
BOOL CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, BOOL* IsMember);
PVOID FreeSid(PSID pSid);

struct SHELLEXECUTEINFOW
{
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    void* lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIconOrMonitor;
    HANDLE hProcess;
};
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* pExecInfo);

namespace mixora::sim
{
// One journalled ShellExecuteExW request (UTF-8).
struct ShellExecuteRequest
{
    std::string verb;
    std::string file;
    std::string parameters;
    int show = 0;
};
// Whether "runas" requests succeed (default: declined).
void SetElevationAccepted(bool accepted);
// The requests since the last call.
std::vector<ShellExecuteRequest> TakeShellExecuteRequests();
} // namespace mixora::sim
