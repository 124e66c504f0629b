/*
 * Tests administrator detection and elevated restarts against the simulated system.
 * AdministratorsMember asks, as a program would, whether the current token belongs to the built-in
 * Administrators group, and RunAs sends one ShellExecuteExW request for a fixed executable path;
 * the simulation journals each request for TakeShellExecuteRequests to return.
 */
#include "SimSystem.h"
#include "WinElevation.h"
#include "WinError.h"
#include "WinSync.h"

#include <gtest/gtest.h>

namespace
{

class WinElevation : public ::testing::Test
{
protected:
    // Earlier tests of the same process may have loaded a machine with
    // administrator rights.
    void SetUp() override { mixora::sim::SetAdministrator(false); }
    // Reset rights and acceptance, and drain the request journal so the next test starts with an
    // empty one.
    void TearDown() override
    {
        mixora::sim::SetAdministrator(false);
        mixora::sim::SetElevationAccepted(false);
        mixora::sim::TakeShellExecuteRequests();
    }

    static bool AdministratorsMember()
    {
        SID_IDENTIFIER_AUTHORITY nt = {{0, 0, 0, 0, 0, SECURITY_NT_AUTHORITY_VALUE}};
        PSID sid = nullptr;
        if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                      &sid))
            return false;
        BOOL member = FALSE;
        const BOOL checked = CheckTokenMembership(nullptr, sid, &member);
        FreeSid(sid);
        // Membership counts only when the check itself succeeded and reported membership.
        return checked && member;
    }

    static BOOL RunAs(LPCWSTR verb)
    {
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof info;
        info.lpVerb = verb;
        info.lpFile = u"/opt/Mixora/Mixora";
        info.nShow = SW_SHOWNORMAL;
        return ShellExecuteExW(&info);
    }
};

TEST_F(WinElevation, MembershipFollowsTheSimulatedRights)
{
    EXPECT_FALSE(AdministratorsMember());
    mixora::sim::SetAdministrator(true);
    EXPECT_TRUE(AdministratorsMember());

    // Another group is never the Administrators group.
    SID_IDENTIFIER_AUTHORITY nt = {{0, 0, 0, 0, 0, SECURITY_NT_AUTHORITY_VALUE}};
    PSID users = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, 0x221, 0, 0, 0, 0, 0, 0, &users));
    // Starts TRUE so the assertion shows the call wrote FALSE.
    BOOL member = TRUE;
    EXPECT_TRUE(CheckTokenMembership(nullptr, users, &member));
    EXPECT_FALSE(member);
    FreeSid(users);

    PSID none = nullptr;
    EXPECT_FALSE(AllocateAndInitializeSid(&nt, 0, 0, 0, 0, 0, 0, 0, 0, 0, &none));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(WinElevation, RunAsIsJournalledAndDeclinedUnlessAccepted)
{
    // Without accepted elevation the request fails as a declined prompt; once accepted, only the
    // runas verb succeeds.
    EXPECT_FALSE(RunAs(u"runas"));
    EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
    mixora::sim::SetElevationAccepted(true);
    EXPECT_TRUE(RunAs(u"runas"));
    EXPECT_FALSE(RunAs(u"open")) << "only an elevated restart is simulated";

    // All three calls, failures included, are journalled in call order; parameters were never set
    // in RunAs and read back empty.
    const auto requests = mixora::sim::TakeShellExecuteRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].verb, "runas");
    EXPECT_EQ(requests[0].file, "/opt/Mixora/Mixora");
    EXPECT_EQ(requests[0].parameters, "");
    EXPECT_EQ(requests[0].show, SW_SHOWNORMAL);
    EXPECT_EQ(requests[2].verb, "open");
    EXPECT_TRUE(mixora::sim::TakeShellExecuteRequests().empty());
}

} // namespace
