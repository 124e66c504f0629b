/*
 * Tests the two Windows device observer subjects and the device-path helpers against the simulated
 * machine. The device-manager subject is driven through its device window: devices are added,
 * unplugged or replugged in the simulation, and nothing reaches the observer until
 * MixoraPumpMessages runs this thread's message loop. Each decision shows up as a "-> do notify"
 * or "-> don't notify" log line. The WASAPI subject is driven by endpoint changes and needs COM on
 * the thread that calls Init. Each fixture resets the machine before Init and removes its observer
 * before Deinit.
 */
#include "ZRAVDeviceObserverSubjectWindowsDeviceManager.h"
#include "ZRAVDeviceObserverSubjectWindowsWASAPI.h"
#include "ZRAVWindowsDevicePath.h"
#include "support/DiscoveryTestSupport.h"

#include "SimMachine.h"
#include "WinCom.h"
#include "WinUser.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
using discovery_test::CountingObserver;
using discovery_test::LogLines;
using discovery_test::UsbDevice;

// Vendor id of most test devices; with the products used below it gives families the subject acts
// on, while vendor 0x1234 in UnknownIdsAreNotNotified gives none.
constexpr uint16_t kVendor = 0xFFF1;

// Each test gets a fresh subject with mask 3 and one internal observer, and the log starts empty
// so only the test's own lines are counted.
class DeviceManagerSubject : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mixora::sim::ResetMachine();
        MixoraPumpMessages();
        discovery_test::ClearCapabilities();
        ASSERT_TRUE(subject->Init().Succeeded());
        // Mask 3 sets the two lowest bits; MaskSelectsTheInterfaceClasses shows it admits USB
        // device interfaces and capture filters but not audio interfaces.
        subject->SetDeviceMask(3);
        ASSERT_EQ(subject->AddDeviceObserver(&internal.delegate, true).GetResultCode(), ZRAVResult::Ok);
        // Drops the lines written by Init and registration, so the exact counts in the tests begin
        // at zero.
        log.Clear();
    }
    void TearDown() override
    {
        // Removed with the same internal flag it was added with, and before Deinit tears the
        // subject down.
        subject->RemoveDeviceObserver(&internal.delegate, true);
        subject->Deinit();
        // Pumps after Deinit so no message left queued on this thread carries over into the next
        // test.
        MixoraPumpMessages();
        mixora::sim::ResetMachine();
    }
    // Adds the device and pumps, so the arrival has been handled when this returns; a failed
    // ASSERT here only leaves the helper, not the test.
    void Arrive(const mixora::sim::DeviceConfig& device)
    {
        ASSERT_TRUE(mixora::sim::AddDevice(device));
        MixoraPumpMessages();
    }

    std::shared_ptr<ZRAVDeviceObserverSubjectWindowsDeviceManager> subject =
        std::make_shared<ZRAVDeviceObserverSubjectWindowsDeviceManager>();
    CountingObserver internal;
    LogLines log;
};

TEST_F(DeviceManagerSubject, KnownFamilyArrivesAfterTheWaitAndLeavesAtOnce)
{
    const auto device = UsbDevice(kVendor, 0x0201, GUID_DEVINTERFACE_USB_DEVICE);
    ASSERT_TRUE(mixora::sim::AddDevice(device));
    // Nothing before the window's thread pumps.
    EXPECT_EQ(internal.Count(), 0);
    // Pumping is what delivers the arrival, so the count goes from 0 to 1 only here.
    MixoraPumpMessages();
    EXPECT_EQ(internal.Count(), 1);
    EXPECT_EQ(log.With("#### Device Observer: DBT_DEVICEARRIVAL (0x00008000) -> do notify").size(), 1u);
    // Arrivals of a known family log a 300 msec wait before the observer hears of them.
    EXPECT_EQ(log.With("#### Device Observer: wait 300 msec to let reappeared device initialize").size(), 1u);
    // DBT_DEVNODES_CHANGED reached the callback without a line.
    EXPECT_TRUE(log.With("DBT_DEVNODES_CHANGED").empty());

    log.Clear();
    // Removal of the same instance notifies at once: one more count and no wait line.
    ASSERT_TRUE(mixora::sim::UnplugDevice(device.instanceId));
    MixoraPumpMessages();
    EXPECT_EQ(internal.Count(), 2);
    EXPECT_EQ(log.With("#### Device Observer: DBT_DEVICEREMOVECOMPLETE (0x00008004) -> do notify").size(), 1u);
    EXPECT_TRUE(log.With("wait 300 msec").empty());
}

TEST_F(DeviceManagerSubject, MaskSelectsTheInterfaceClasses)
{
    // Audio interfaces are not in mask 3.
    const auto audio = UsbDevice(kVendor, 0x0202, KSCATEGORY_AUDIO);
    // Under mask 3 the audio interface's arrival is logged as "don't notify" and its removal
    // counts nothing either.
    Arrive(audio);
    EXPECT_EQ(internal.Count(), 0);
    EXPECT_EQ(log.With("DBT_DEVICEARRIVAL (0x00008000) -> don't notify").size(), 1u);
    ASSERT_TRUE(mixora::sim::UnplugDevice(audio.instanceId));
    MixoraPumpMessages();
    EXPECT_EQ(internal.Count(), 0);

    // With mask 8 they are.
    subject->SetDeviceMask(8);
    log.Clear();
    // Replugs the instance unplugged above, which is a fresh arrival that mask 8 now admits.
    ASSERT_TRUE(mixora::sim::PlugDevice(audio.instanceId));
    MixoraPumpMessages();
    EXPECT_EQ(internal.Count(), 1);
    EXPECT_EQ(log.With("DBT_DEVICEARRIVAL (0x00008000) -> do notify").size(), 1u);

    // Capture filters are bit 2.
    subject->SetDeviceMask(3);
    // A new serial makes this a distinct instance from the devices already present.
    Arrive(UsbDevice(kVendor, 0x0203, KSCATEGORY_CAPTURE, "SER0002"));
    EXPECT_EQ(internal.Count(), 2);
}

TEST_F(DeviceManagerSubject, UnknownIdsAreNotNotified)
{
    const auto device = UsbDevice(0x1234, 0x5678, GUID_DEVINTERFACE_USB_DEVICE);
    // Both the arrival and the removal of the unknown ids are logged once each as "don't notify".
    Arrive(device);
    ASSERT_TRUE(mixora::sim::UnplugDevice(device.instanceId));
    MixoraPumpMessages();
    EXPECT_EQ(internal.Count(), 0);
    EXPECT_EQ(log.With("DBT_DEVICEARRIVAL (0x00008000) -> don't notify").size(), 1u);
    EXPECT_EQ(log.With("DBT_DEVICEREMOVECOMPLETE (0x00008004) -> don't notify").size(), 1u);
}

TEST_F(DeviceManagerSubject, FamiliesFourFiveAndEightNeedTheClassDriverAndAParent)
{
    // Vendor driver: waited for, not notified.
    Arrive(UsbDevice(kVendor, 0x0401, GUID_DEVINTERFACE_USB_DEVICE, "SER0401"));
    EXPECT_EQ(internal.Count(), 0);
    // The wait line is logged even though no notification follows, so a wait line alone does not
    // mean the observer was told.
    EXPECT_EQ(log.With("wait 300 msec").size(), 1u);

    // The USB audio class driver but no parent: not notified.
    auto orphan = UsbDevice(kVendor, 0x0501, GUID_DEVINTERFACE_USB_DEVICE, "SER0501");
    // Service and Driver value both name the USB audio class driver; without a parent that is
    // still not enough.
    orphan.service = "usbaudio";
    orphan.driverValues["Driver"] = "USBAUDIO.sys";
    Arrive(orphan);
    EXPECT_EQ(internal.Count(), 0);

    // Class driver and a parent: notified.
    mixora::sim::DeviceConfig hub;
    // A root-hub device that the next device names as its parent.
    hub.instanceId = "USB\\ROOT_HUB30\\4&1";
    hub.hardwareIds = {"USB\\ROOT_HUB30"};
    ASSERT_TRUE(mixora::sim::AddDevice(hub));
    auto device = UsbDevice(kVendor, 0x0801, GUID_DEVINTERFACE_USB_DEVICE, "SER0801");
    device.service = "usbaudio";
    device.driverValues["Driver"] = "USBAUDIO.sys";
    // Only with this parent link does the class-driver device reach the observer.
    device.parent = hub.instanceId;
    Arrive(device);
    EXPECT_EQ(internal.Count(), 1);
}

TEST_F(DeviceManagerSubject, OtherEventsAndBroadcastsAreIgnoredSilently)
{
    // Messages sent straight to the subject's window, bypassing the simulated machine.
    HWND window = subject->GetDeviceWindow();
    ASSERT_NE(window, nullptr);
    // Neither of these events writes any "Device Observer" line.
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE, 0);
    EXPECT_TRUE(log.With("#### Device Observer").empty());
    // An arrival without data, and one whose broadcast is not an interface.
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    // A header of the volume type, not a device interface.
    DEV_BROADCAST_HDR volume{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_VOLUME, 0};
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume));
    // An interface broadcast whose size says it holds no name.
    DEV_BROADCAST_DEVICEINTERFACE_W truncated{};
    // Size 12 ends before the name field, so the 'x' written into dbcc_name must not be read.
    truncated.dbcc_size = 12;
    truncated.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    truncated.dbcc_name[0] = u'x';
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&truncated));
    // One "don't notify" line for each of the three arrivals above: no data, volume, truncated.
    EXPECT_EQ(log.With("-> don't notify").size(), 3u);
    EXPECT_EQ(internal.Count(), 0);
    // A null context reaches nothing.
    subject->DeviceManagerCallback(static_cast<int32_t>(DBT_DEVICEREMOVECOMPLETE), nullptr);
    EXPECT_EQ(internal.Count(), 0);
}

TEST_F(DeviceManagerSubject, DeinitStopsTheEvents)
{
    subject->Deinit();
    // Deinit closes the window, so no device event can be delivered afterwards.
    EXPECT_EQ(subject->GetDeviceWindow(), nullptr);
    Arrive(UsbDevice(kVendor, 0x0201, GUID_DEVINTERFACE_USB_DEVICE));
    EXPECT_EQ(internal.Count(), 0);
    // The subject can be initialised again after Deinit; TearDown then de-initialises it a second
    // time.
    EXPECT_TRUE(subject->Init().Succeeded());
}

// COM is started before the two endpoints are added and before the subject's Init, which fails
// without COM.
class WasapiSubject : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mixora::sim::ResetMachine();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        mixora::sim::EndpointConfig render;
        render.flow = eRender;
        render.deviceDescription = "Speakers";
        renderId = mixora::sim::AddEndpoint(render);
        mixora::sim::EndpointConfig capture;
        capture.flow = eCapture;
        capture.deviceDescription = "Microphone";
        captureId = mixora::sim::AddEndpoint(capture);
        // Lets the simulation finish delivering the two additions before the subject registers.
        mixora::sim::WaitForNotifications();
        ASSERT_TRUE(subject->Init().Succeeded());
        // The registration result is not checked here, unlike the device-manager fixture.
        subject->AddDeviceObserver(&internal.delegate, true);
    }
    void TearDown() override
    {
        subject->RemoveDeviceObserver(&internal.delegate, true);
        subject->Deinit();
        mixora::sim::ResetMachine();
        CoUninitialize();
    }

    std::shared_ptr<ZRAVDeviceObserverSubjectWindowsWASAPI> subject =
        std::make_shared<ZRAVDeviceObserverSubjectWindowsWASAPI>();
    CountingObserver internal;
    std::string renderId;
    std::string captureId;
};

TEST_F(WasapiSubject, EveryStateChangeNotifiesAndTheDefaultDoesNot)
{
    // Each state change of a render or capture endpoint adds exactly one notification.
    ASSERT_TRUE(mixora::sim::SetEndpointState(renderId, DEVICE_STATE_DISABLED));
    ASSERT_TRUE(internal.WaitFor(1));
    ASSERT_TRUE(mixora::sim::SetEndpointState(captureId, DEVICE_STATE_UNPLUGGED));
    ASSERT_TRUE(internal.WaitFor(2));
    ASSERT_TRUE(mixora::sim::SetEndpointState(renderId, DEVICE_STATE_ACTIVE));
    ASSERT_TRUE(internal.WaitFor(3));
    // A default-endpoint change and a new endpoint add nothing, so the count stays at 3.
    ASSERT_TRUE(mixora::sim::SetDefaultEndpoint(eRender, renderId));
    mixora::sim::AddEndpoint(mixora::sim::EndpointConfig());
    mixora::sim::WaitForNotifications();
    EXPECT_EQ(internal.Count(), 3);
    // After Deinit nothing arrives.
    subject->Deinit();
    // After Deinit a state change no longer reaches the observer.
    ASSERT_TRUE(mixora::sim::SetEndpointState(renderId, DEVICE_STATE_DISABLED));
    mixora::sim::WaitForNotifications();
    EXPECT_EQ(internal.Count(), 3);
}

TEST_F(WasapiSubject, AnswersOnlyTheNotificationClientInterface)
{
    void* out = nullptr;
    // A successful QueryInterface hands out the IMMNotificationClient pointer and takes a
    // reference, released just below.
    EXPECT_EQ(subject->QueryInterface(IID_IMMNotificationClient, &out), S_OK);
    EXPECT_EQ(out, static_cast<IMMNotificationClient*>(subject.get()));
    subject->Release();
    // A non-null value proves that E_NOINTERFACE clears the out pointer.
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(subject->QueryInterface(IID_IUnknown, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(subject->QueryInterface(IID_IMMNotificationClient, nullptr), E_POINTER);
    // AddRef returning 2 shows the count was back at 1 after the QueryInterface and Release pair.
    EXPECT_EQ(subject->AddRef(), 2u);
    EXPECT_EQ(subject->Release(), 1u);
}

TEST(WasapiSubjectWithoutCom, InitFails)
{
    ZRAVResult result;
    // A fresh thread never calls CoInitialize, so the subject's Init must fail there; Deinit is
    // still called on the failed subject.
    std::thread plain(
        [&]
        {
            auto subject = std::make_shared<ZRAVDeviceObserverSubjectWindowsWASAPI>();
            result = subject->Init();
            subject->Deinit();
        });
    plain.join();
    EXPECT_TRUE(result.Failed());
}

TEST(WindowsDevicePath, FamilyAndReappearanceTime)
{
    mixora::sim::ResetMachine();
    // Vendor 65521 is 0xFFF1 and product 1025 is 0x0401, so this entry gives the "four" device a
    // reappearance time of 12 seconds.
    discovery_test::LoadCapabilities(R"({"deviceCapabilities": [
        {"name": "Capture Four", "bus": 1, "vendorID": 65521, "productID": 1025, "updateReappearanceIntervalSec": 12}
    ]})");
    const auto four = UsbDevice(kVendor, 0x0401, GUID_DEVINTERFACE_USB_DEVICE, "SER0401");
    const auto two = UsbDevice(kVendor, 0x0201, GUID_DEVINTERFACE_USB_DEVICE, "SER0201");
    ASSERT_TRUE(mixora::sim::AddDevice(four));
    ASSERT_TRUE(mixora::sim::AddDevice(two));
    const std::string fourPath = mixora::sim::DeviceInterfacePaths(four.instanceId).at(0);
    struct Case
    {
        std::string path;
        int32_t family;
        int64_t seconds;
    };
    // The interface path and the instance id of the same device both resolve; product 0x0201 has
    // family 2 but no file entry, so 0 seconds; an endpoint-style id, an absent instance, an empty
    // string and a malformed path all give 0 and 0.
    const Case cases[] = {
        {fourPath, 4, 12},
        {four.instanceId, 4, 12},
        {two.instanceId, 2, 0},
        {"{0.0.1.00000000}.{6d780001-0000-4000-8000-000000000002}", 0, 0},
        {"USB\\VID_FFF1&PID_0401\\NOT_PRESENT_HERE", 0, 0},
        {"", 0, 0},
        {"\\\\?\\garbage", 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ZRAVWindowsDevicePath::GetDeviceTypeFromDevicePath(c.path), c.family) << c.path;
        EXPECT_EQ(ZRAVWindowsDevicePath::GetReappearanceTimeFromDevicePath(c.path), c.seconds) << c.path;
    }
    // Capabilities and the machine are shared state, so they are reset for the tests that follow.
    discovery_test::ClearCapabilities();
    mixora::sim::ResetMachine();
    MixoraPumpMessages();
}
} // namespace
