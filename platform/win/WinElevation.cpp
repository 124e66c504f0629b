/*
 * Stands in for the Windows calls that check membership of the built-in Administrators group and
 * request an elevated restart. AllocateAndInitializeSid builds a heap SimSid that
 * CheckTokenMembership reads and FreeSid deletes, so each SID must come from this layer.
 * ShellExecuteExW records every valid request under s_mutex and succeeds only for "runas" after
 * SetElevationAccepted(true). Tests drain the record with TakeShellExecuteRequests.
 */
#include "WinElevation.h"

#include "PlatformText.h"
#include "SimRunJournal.h"
#include "SimSystem.h"
#include "WinError.h"
#include "WinSync.h"

#include <cstring>
#include <mutex>

namespace
{

// The SID as this layer keeps it: the authority and up to eight
// sub-authorities.
struct SimSid
{
    // Only the first count entries of subAuthorities are meaningful; unused ones hold whatever the
    // caller passed.
    SID_IDENTIFIER_AUTHORITY authority;
    BYTE count;
    DWORD subAuthorities[8];
};

// Guards s_elevationAccepted and s_requests. The journal call in ShellExecuteExW is made after
// this lock is released.
std::mutex s_mutex;
bool s_elevationAccepted = false;
// Grows with every validated ShellExecuteExW call until TakeShellExecuteRequests empties it.
std::vector<mixora::sim::ShellExecuteRequest> s_requests;

std::string Utf8(LPCWSTR text)
{
    return text != nullptr ? mixora::platform::ToUtf8(text) : std::string();
}

// True only for the NT authority with exactly two sub-authorities, the built-in domain followed by
// the administrators alias. Any other SID, including one with extra sub-authorities, is never a
// member.
bool IsAdministratorsSid(const SimSid& sid)
{
    static const BYTE nt[6] = {0, 0, 0, 0, 0, SECURITY_NT_AUTHORITY_VALUE};
    return std::memcmp(sid.authority.Value, nt, sizeof nt) == 0 && sid.count == 2 &&
           sid.subAuthorities[0] == SECURITY_BUILTIN_DOMAIN_RID && sid.subAuthorities[1] == DOMAIN_ALIAS_RID_ADMINS;
}

} // namespace

BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* pIdentifierAuthority, BYTE nSubAuthorityCount,
                              DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2,
                              DWORD nSubAuthority3, DWORD nSubAuthority4, DWORD nSubAuthority5,
                              DWORD nSubAuthority6, DWORD nSubAuthority7, PSID* pSid)
{
    // Counts outside 1 to 8 are refused, so SimSid never holds more entries than its array.
    if (pIdentifierAuthority == nullptr || pSid == nullptr || nSubAuthorityCount == 0 || nSubAuthorityCount > 8)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The SID is owned by the caller until it is passed to FreeSid.
    auto* sid = new SimSid{*pIdentifierAuthority,
                           nSubAuthorityCount,
                           {nSubAuthority0, nSubAuthority1, nSubAuthority2, nSubAuthority3, nSubAuthority4,
                            nSubAuthority5, nSubAuthority6, nSubAuthority7}};
    *pSid = sid;
    return TRUE;
}

BOOL CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, BOOL* IsMember)
{
    // Only a null token handle, meaning the caller's own token, is accepted. Any real handle fails
    // with ERROR_INVALID_PARAMETER.
    if (SidToCheck == nullptr || IsMember == nullptr || TokenHandle != nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *IsMember = IsAdministratorsSid(*static_cast<const SimSid*>(SidToCheck)) && mixora::sim::IsAdministrator();
    return TRUE;
}

// Always returns null. The pointer must have come from AllocateAndInitializeSid.
PVOID FreeSid(PSID pSid)
{
    delete static_cast<SimSid*>(pSid);
    return nullptr;
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* pExecInfo)
{
    // cbSize must match this struct exactly. A request failing these checks is neither recorded
    // nor journalled.
    if (pExecInfo == nullptr || pExecInfo->cbSize != sizeof(SHELLEXECUTEINFOW) || pExecInfo->lpFile == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    mixora::sim::ShellExecuteRequest request;
    // A null verb becomes an empty string, so such a request is recorded but always declined.
    request.verb = Utf8(pExecInfo->lpVerb);
    request.file = Utf8(pExecInfo->lpFile);
    request.parameters = Utf8(pExecInfo->lpParameters);
    request.show = pExecInfo->nShow;
    bool accepted = false;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_requests.push_back(request);
        // The comparison is case-sensitive: "RunAs" is declined even when acceptance is on.
        accepted = s_elevationAccepted && request.verb == "runas";
    }
    mixora::sim::RunJournalLine("ShellExecuteExW " + request.verb + (accepted ? " accepted" : " declined"));
    // Only an elevated restart is simulated, and only as an answer.
    if (!accepted)
    {
        SetLastError(ERROR_CANCELLED);
        return FALSE;
    }
    return TRUE;
}

namespace mixora::sim
{

void SetElevationAccepted(bool accepted)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_elevationAccepted = accepted;
}

std::vector<ShellExecuteRequest> TakeShellExecuteRequests()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    std::vector<ShellExecuteRequest> requests;
    // Swapping leaves the shared list empty, so each request is returned by exactly one call.
    requests.swap(s_requests);
    return requests;
}

} // namespace mixora::sim
