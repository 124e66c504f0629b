// What a test that runs the program as a process can set or send to the
// simulated machine: the elevation answer of a scenario and the commands of
// the control channel.

#include "support/SimTestSupport.h"

#include "SimControlChannel.h"
#include "SimScenario.h"
#include "WinElevation.h"
#include "WinError.h"
#include "WinSync.h"

#include <gtest/gtest.h>

using namespace mixora;

namespace
{

class SimProcessControl : public test::SimFixture
{
protected:
    void TearDown() override
    {
        sim::SetElevationAccepted(false);
        sim::TakeShellExecuteRequests();
        test::SimFixture::TearDown();
    }

    static BOOL RunAs()
    {
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof info;
        info.lpVerb = u"runas";
        info.lpFile = u"/opt/Mixora/Mixora";
        info.nShow = SW_SHOWNORMAL;
        return ShellExecuteExW(&info);
    }
};

TEST_F(SimProcessControl, ScenarioDecidesWhetherAnElevatedStartIsGranted)
{
    ASSERT_TRUE(sim::LoadScenario(R"({"elevationAccepted": true})"));
    EXPECT_TRUE(RunAs());

    // A scenario without the key declines, as the default machine does.
    ASSERT_TRUE(sim::LoadScenario("{}"));
    EXPECT_FALSE(RunAs());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
    EXPECT_EQ(sim::TakeShellExecuteRequests().size(), 2u);

    std::string error;
    EXPECT_FALSE(sim::LoadScenario(R"({"elevationAccepted": "yes"})", &error));
    EXPECT_NE(error.find("elevationAccepted"), std::string::npos) << error;
}

TEST_F(SimProcessControl, ControlChannelKnowsSuspendAndResumeOnly)
{
    // With no window on the machine the power changes reach nobody; the
    // commands still run.
    EXPECT_TRUE(sim::RunControlCommand("suspend"));
    EXPECT_TRUE(sim::RunControlCommand("resume"));
    for (const char* unknown : {"", "Suspend", "suspend now", "unplug"})
        EXPECT_FALSE(sim::RunControlCommand(unknown)) << unknown;
}

} // namespace
