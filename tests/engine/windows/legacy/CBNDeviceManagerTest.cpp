/*
 * Checks device change notifications through CBNDeviceManager and its window classes on a
 * simulated machine. The fixture resets the machine and pumps pending messages around each test,
 * so no window, device or queued message crosses from one test to the next. Device events reach
 * the Recorder callback only once messages are pumped. Recorder keeps each event's code and, for
 * device-interface broadcasts, also keeps the class GUID and the interface name. The
 * CBNMessageWindow tests use MessageLog to record every message and to choose what WM_SYSCOMMAND
 * returns.
 */
#include "CBNDeviceManager.h"
#include "CBNDeviceManagerWnd.h"
#include "CBNMessageWindow.h"
#include "support/BNDebugTestInit.h"

#include "ZonString.h"

#include "SimDevices.h"
#include "SimMachine.h"
#include "WinDeviceClasses.h"
#include "WinSync.h"
#include "WinUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
// One callback call: the event code, plus the interface class and name when the data was a
// device-interface broadcast.
struct Event
{
    int32_t code;
    bool interfaceBroadcast;
    GUID classGuid;
    std::string name;
};

struct Recorder
{
    std::vector<Event> events;

    // context must be a Recorder. Data that is null or of any other device type is still recorded,
    // but with only its code.
    static void Callback(void* context, int32_t code, void* data)
    {
        Event event{code, false, GUID{}, std::string()};
        auto* header = static_cast<DEV_BROADCAST_HDR*>(data);
        if (header != nullptr && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
        {
            // The cast is valid only because the header's type was checked as a device interface.
            auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
            event.interfaceBroadcast = true;
            event.classGuid = broadcast->dbcc_classguid;
            event.name = ZonString_Utf16ToUtf8(broadcast->dbcc_name);
        }
        static_cast<Recorder*>(context)->events.push_back(event);
    }
    size_t Count(int32_t code) const
    {
        size_t count = 0;
        for (const Event& event : events)
            count += event.code == code ? 1 : 0;
        return count;
    }
};

// The hardware id is the instance id up to its last backslash, so "USB\\VID_1234&PID_0001\\1"
// gives "USB\\VID_1234&PID_0001"; with no backslash, rfind gives npos and the whole id is kept.
mixora::sim::DeviceConfig AudioDevice(const std::string& instanceId)
{
    mixora::sim::DeviceConfig device;
    device.instanceId = instanceId;
    device.hardwareIds = {instanceId.substr(0, instanceId.rfind('\\'))};
    device.description = "Audio Device";
    mixora::sim::DeviceInterfaceConfig audio;
    audio.classGuid = KSCATEGORY_AUDIO;
    audio.reference = "global";
    device.interfaces.push_back(audio);
    return device;
}

class DeviceWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Pumps after the reset so messages it left behind are handled before the test starts.
        mixora::sim::ResetMachine();
        MixoraPumpMessages();
    }
    void TearDown() override
    {
        // Pumps before the reset, so messages for windows that are still open are handled first.
        MixoraPumpMessages();
        mixora::sim::ResetMachine();
    }
};

TEST(DeviceChangeEventNames, EveryCodeHasItsName)
{
    const std::pair<int32_t, const char*> cases[] = {
        {0x0007, "DBT_DEVNODES_CHANGED"},       {0x0017, "DBT_QUERYCHANGECONFIG"},
        {0x0018, "DBT_CONFIGCHANGED"},          {0x0019, "DBT_CONFIGCHANGECANCELED"},
        {0x8000, "DBT_DEVICEARRIVAL"},          {0x8001, "DBT_DEVICEQUERYREMOVE"},
        {0x8002, "DBT_DEVICEQUERYREMOVEFAILED"}, {0x8003, "DBT_DEVICEREMOVEPENDING"},
        {0x8004, "DBT_DEVICEREMOVECOMPLETE"},   {0x8005, "DBT_DEVICETYPESPECIFIC"},
        {0x8006, "DBT_CUSTOMEVENT"},            {0xFFFF, "DBT_USERDEFINED"},
        {0x1234, "???"},                        {-1, "???"},
        {0, "???"}};
    for (const auto& c : cases)
        EXPECT_STREQ(GetDeviceChangeEventName(c.first), c.second) << c.first;
}

TEST_F(DeviceWindow, EventsArriveOnlyWhileTheThreadPumps)
{
    Recorder recorder;
    CBNDeviceManager manager;
    // Init returns 1 and sets up a window with seven notification registrations.
    EXPECT_EQ(manager.Init(&recorder, &Recorder::Callback, nullptr), 1);
    ASSERT_NE(manager.GetWindow(), nullptr);
    EXPECT_EQ(manager.GetNotificationCount(), 7);

    const std::string id = "USB\\VID_1234&PID_5678&MI_00\\7&1A2B&0&0000";
    ASSERT_TRUE(mixora::sim::AddDevice(AudioDevice(id)));
    // Adding the device calls nothing until messages are pumped.
    EXPECT_TRUE(recorder.events.empty());
    MixoraPumpMessages();
    ASSERT_EQ(recorder.Count(DBT_DEVICEARRIVAL), 1u);
    // One added device gives one arrival and one nodes-changed event.
    EXPECT_EQ(recorder.Count(DBT_DEVNODES_CHANGED), 1u);
    for (const Event& event : recorder.events)
    {
        if (event.code != static_cast<int32_t>(DBT_DEVICEARRIVAL))
            continue;
        EXPECT_TRUE(event.interfaceBroadcast);
        EXPECT_TRUE(IsEqualGUID(event.classGuid, KSCATEGORY_AUDIO));
        // The interface name is the first interface path the simulation gives for that device.
        EXPECT_EQ(event.name, mixora::sim::DeviceInterfacePaths(id).at(0));
    }

    recorder.events.clear();
    ASSERT_TRUE(mixora::sim::UnplugDevice(id));
    EXPECT_TRUE(recorder.events.empty());
    MixoraPumpMessages();
    EXPECT_EQ(recorder.Count(DBT_DEVICEREMOVECOMPLETE), 1u);

    // Released: nothing arrives any more.
    manager.Release();
    EXPECT_EQ(manager.GetWindow(), nullptr);
    recorder.events.clear();
    ASSERT_TRUE(mixora::sim::PlugDevice(id));
    MixoraPumpMessages();
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(DeviceWindow, EventsAreTracedByName)
{
    ASSERT_TRUE(BNDebugTestInitThread(BNDebugTestConfig()));
    BNDebugTestTakeDebuggerLines();
    Recorder recorder;
    CBNDeviceManager manager;
    manager.Init(&recorder, &Recorder::Callback, nullptr);
    ASSERT_TRUE(mixora::sim::AddDevice(AudioDevice("USB\\VID_1234&PID_0001\\1")));
    MixoraPumpMessages();
    SendMessageW(manager.GetWindow(), WM_DEVICECHANGE, 0x1234, 0);
    const std::vector<std::string> lines = BNDebugTestTakeDebuggerLines();
    BNDebugTestTerminateThread();
    BNDebugTestTakeDebuggerLines();
    // The nodes-changed event reaches the callback below but writes no line, so only these two are
    // traced.
    const std::vector<std::string> expected = {"WRN  WM_DEVICECHANGE - DBT_DEVICEARRIVAL", "WRN  WM_DEVICECHANGE - ???"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(recorder.Count(DBT_DEVNODES_CHANGED), 1u);
    EXPECT_EQ(recorder.Count(0x1234), 1u);
}

TEST_F(DeviceWindow, InitTwiceKeepsOneWindowAndSevenRegistrations)
{
    Recorder recorder;
    CBNDeviceManager manager;
    manager.Init(&recorder, &Recorder::Callback, nullptr);
    HWND first = manager.GetWindow();
    // A second Init destroys the first window and makes a new one. The registrations stay at
    // seven, and the device arrives once rather than twice.
    manager.Init(&recorder, &Recorder::Callback, nullptr);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(IsWindow(manager.GetWindow()));
    EXPECT_EQ(manager.GetNotificationCount(), 7);
    ASSERT_TRUE(mixora::sim::AddDevice(AudioDevice("USB\\VID_1234&PID_0002\\1")));
    MixoraPumpMessages();
    EXPECT_EQ(recorder.Count(DBT_DEVICEARRIVAL), 1u);
}

TEST_F(DeviceWindow, SystemMessagesNeverReachTheHandler)
{
    // Static because the lambda captures nothing, and it can only reach a static variable.
    static std::vector<UINT> s_seen;
    s_seen.clear();
    CBNDeviceManagerWnd window(nullptr,
                               [](CBNDeviceManager*, UINT message, WPARAM, LPARAM) { s_seen.push_back(message); });
    ASSERT_TRUE(window.Create());
    // Neither these messages nor the suspend and resume below reach the handler.
    const UINT passedBy[] = {WM_POWERBROADCAST, WM_ACTIVATEAPP, 0xC188, 0xC1AB};
    for (UINT message : passedBy)
        SendMessageW(window.GetWindow(), message, 0, 0);
    mixora::sim::Suspend();
    mixora::sim::Resume();
    MixoraPumpMessages();
    EXPECT_TRUE(s_seen.empty());
    // WM_USER is passed through during SendMessageW, so it is seen at once.
    SendMessageW(window.GetWindow(), WM_USER, 0, 0);
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0], WM_USER);
    window.Release();
    EXPECT_EQ(window.GetWindow(), nullptr);
}

TEST_F(DeviceWindow, ReleaseFromAnotherThreadClosesThroughTheWindowsThread)
{
    ASSERT_TRUE(BNDebugTestInitThread(BNDebugTestConfig()));
    BNDebugTestTakeDebuggerLines();
    Recorder recorder;
    CBNDeviceManager manager;
    std::mutex mutex;
    std::condition_variable changed;
    bool created = false;
    std::atomic<bool> stop{false};
    HWND window = nullptr;
    std::thread owner(
        [&]
        {
            // The window is created on this thread, which therefore owns it and must pump for it.
            manager.Init(&recorder, &Recorder::Callback, nullptr);
            {
                std::lock_guard<std::mutex> lock(mutex);
                window = manager.GetWindow();
                created = true;
            }
            changed.notify_all();
            // Pumps for at most 2,000 rounds of 5 ms, about 10 s, so the close request from the
            // main thread can be handled; stop ends the loop early.
            for (int round = 0; round < 2000 && !stop.load(); ++round)
            {
                MixoraPumpMessages();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits at most 10 s for the window handle to be published under the mutex.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return created; }));
    }
    ASSERT_TRUE(IsWindow(window));
    manager.Release();
    // Already closed when Release returns, although this thread does not own the window.
    EXPECT_FALSE(IsWindow(window));
    stop = true;
    owner.join();
    const std::vector<std::string> lines = BNDebugTestTakeDebuggerLines();
    BNDebugTestTerminateThread();
    BNDebugTestTakeDebuggerLines();
    ASSERT_EQ(lines.size(), 1u);
    // The failed DestroyWindow on the other thread's window is traced with its error code; this is
    // the only line written.
    EXPECT_EQ(lines[0], "WRN  CBNDeviceManagerWnd::Release() - Error 0x00000005 in DestroyWindow()");
}

struct MessageLog
{
    std::vector<std::pair<UINT, WPARAM>> messages;
    int32_t answer = 0;
    bool throwOnSysCommand = false;

    // Records every message. WM_SYSCOMMAND returns answer, or throws when asked to; every other
    // message returns 0.
    static int32_t Callback(HWND, UINT message, WPARAM wParam, LPARAM, void* context)
    {
        auto* self = static_cast<MessageLog*>(context);
        self->messages.emplace_back(message, wParam);
        if (message == WM_SYSCOMMAND && self->throwOnSysCommand)
            throw std::runtime_error("callback failure");
        return message == WM_SYSCOMMAND ? self->answer : 0;
    }
    bool Saw(UINT message, WPARAM wParam) const
    {
        for (const auto& entry : messages)
            if (entry.first == message && entry.second == wParam)
                return true;
        return false;
    }
};

TEST_F(DeviceWindow, MessageWindowPassesEveryMessageToItsCallback)
{
    MessageLog log;
    CBNMessageWindow window;
    // A null class name is refused with 0; a named class gives 1; a second Create on the same
    // object is refused.
    EXPECT_EQ(window.Create(nullptr, &MessageLog::Callback, &log), 0);
    ASSERT_EQ(window.Create(u"ZRMXPowerStateObserverWindows", &MessageLog::Callback, &log), 1);
    EXPECT_EQ(window.Create(u"ZRMXPowerStateObserverWindows", &MessageLog::Callback, &log), 0);
    mixora::sim::Suspend();
    // The suspend notice is only seen once messages are pumped.
    EXPECT_FALSE(log.Saw(WM_POWERBROADCAST, PBT_APMSUSPEND));
    MixoraPumpMessages();
    EXPECT_TRUE(log.Saw(WM_POWERBROADCAST, PBT_APMSUSPEND));

    // Handled (1): the default handling does not close the window.
    log.answer = 1;
    SendMessageW(window.GetWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(IsWindow(window.GetWindow()));
    // Not handled: it does.
    log.answer = 0;
    SendMessageW(window.GetWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(window.GetWindow()));
}

TEST_F(DeviceWindow, ThrowingCallbackLeavesTheMessageToTheDefault)
{
    MessageLog log;
    log.answer = 1;
    log.throwOnSysCommand = true;
    CBNMessageWindow window;
    ASSERT_EQ(window.Create(u"MixoraTestMessageWindow", &MessageLog::Callback, &log), 1);
    // The exception does not leave SendMessageW, and the default handling closes the window even
    // though answer is 1.
    SendMessageW(window.GetWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(window.GetWindow()));
    // The object still holds the old handle, so a second Create is refused.
    EXPECT_EQ(window.Create(u"MixoraTestMessageWindow", &MessageLog::Callback, &log), 0);
}
} // namespace
