// What a test that runs the program as a process can set or send to the
// simulated machine: the elevation answer of a scenario and the commands of
// the control channel.

#include "support/SimTestSupport.h"

#include "SimControlChannel.h"
#include "SimDevices.h"
#include "SimMachine.h"
#include "SimScenario.h"
#include "WinElevation.h"
#include "WinError.h"
#include "WinSync.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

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

TEST_F(SimProcessControl, ControlChannelKnowsItsCommandsOnly)
{
    // With no window on the machine the power changes and the logoff reach
    // nobody, and without a microphone nothing is unplugged; the commands
    // still run.
    for (const char* known : {"suspend", "resume", "logoff", "unplug", "plug"})
        EXPECT_TRUE(sim::RunControlCommand(known)) << known;
    for (const char* unknown : {"", "Suspend", "suspend now", "unplug all", " plug", "LogOff", "log off"})
        EXPECT_FALSE(sim::RunControlCommand(unknown)) << unknown;
}

TEST_F(SimProcessControl, UnplugTakesTheMicrophoneOffTheMachineAndPlugBringsItBack)
{
    sim::LoadDefaultScenario();
    // Endpoint states by whether the endpoint belongs to the microphone (its
    // driver's channels).
    const auto states = []
    {
        std::map<std::string, std::set<DWORD>> byOwner;
        for (EDataFlow flow : {eRender, eCapture})
            for (const std::string& id : sim::EndpointIds(flow))
            {
                const auto endpoint = sim::GetEndpoint(id);
                const bool microphone = endpoint->instanceId.rfind("TUSBAUDIO_ENUM\\", 0) == 0;
                byOwner[microphone ? "microphone" : "other"].insert(endpoint->state);
            }
        return byOwner;
    };
    const std::set<DWORD> active{DEVICE_STATE_ACTIVE};
    const std::set<DWORD> gone{DEVICE_STATE_NOTPRESENT};
    ASSERT_EQ(states()["microphone"], active);
    const std::set<DWORD> others = states()["other"];
    ASSERT_FALSE(others.empty());
    const size_t devices = sim::DeviceIds().size();

    const struct
    {
        const char* command;
        std::set<DWORD> microphone;
    } steps[] = {
        {"unplug", gone}, {"unplug", gone}, // again: nothing more goes
        {"plug", active}, {"plug", active}, {"unplug", gone}, {"plug", active},
    };
    for (const auto& step : steps)
    {
        ASSERT_TRUE(sim::RunControlCommand(step.command)) << step.command;
        const auto now = states();
        EXPECT_EQ(now.at("microphone"), step.microphone) << step.command;
        EXPECT_EQ(now.at("other"), others) << step.command << ": another device's endpoints changed";
        EXPECT_EQ(sim::DeviceIds().size(), devices) << "unplugged devices stay known to the machine";
    }
}

} // namespace
