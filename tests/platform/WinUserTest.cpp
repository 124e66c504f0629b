/*
 * Tests the simulated window manager: class registration, window creation and ownership, message
 * posting and pumping, and device-change, power and session-end broadcasts. WindowThread gives a
 * test a second thread that owns windows, because a window's messages run only when its owning
 * thread calls MixoraPumpMessages. TestProc records messages of interest into the shared gReceived
 * list under gMutex. TakeReceived empties that list, so each check sees only what arrived since
 * the last take. The fixture registers the test class in SetUp and unregisters it in TearDown, on
 * top of SimFixture's machine reset.
 */
#include "support/PlatformTestSupport.h"
#include "support/SimTestSupport.h"

#include "SimDevices.h"
#include "WinSync.h"
#include "WinUser.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

using namespace mixora;

namespace
{

// Interface class GUIDs for the simulated device's two interfaces; only kAudioClass is used as a
// notification filter.
constexpr GUID kAudioClass = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr GUID kUsbClass = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// A thread that owns windows and runs what the test hands it.
class WindowThread
{
public:
    // The worker starts in the initialiser list. mThread is declared last, so the mutex, condition
    // variable, queue and flag exist before Run touches them.
    WindowThread() : mThread([this] { Run(); }) {}
    ~WindowThread()
    {
        // Stopping is itself a queued task, so mStop is written and read only on the worker
        // thread, and tasks queued earlier still run first.
        Do([this] { mStop = true; });
        mThread.join();
    }
    template <class F>
    auto Do(F f) -> decltype(f())
    {
        // Wraps f so its result or exception travels through the future. The queued lambda holds
        // task by reference, which stays valid because Do blocks in result.get() until the worker
        // has run it.
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mTasks.emplace_back([&task] { task(); });
        }
        mWake.notify_all();
        return result.get();
    }

private:
    void Run()
    {
        while (!mStop)
        {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                // The predicate guards against spurious wake-ups and against a notify sent before
                // the worker began waiting.
                mWake.wait(lock, [this] { return !mTasks.empty(); });
                task = std::move(mTasks.front());
                mTasks.pop_front();
            }
            // The task runs outside the lock, so other threads can queue more work while it runs.
            task();
        }
    }
    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mTasks;
    bool mStop = false;
    std::thread mThread;
};

// One recorded message. name and classGuid are filled only for device-interface device-change
// records, and thread is the thread that ran the window procedure.
struct Received
{
    UINT message;
    WPARAM wParam;
    std::u16string name;
    GUID classGuid;
    std::thread::id thread;
    LPARAM lParam;
};

// Shared by every window and thread. TestProc appends under gMutex, and TakeReceived swaps the
// whole list out under it.
std::mutex gMutex;
std::vector<Received> gReceived;
// Set on WM_CREATE from the creation parameter; tests compare it right after CreateWindowExW
// returns.
void* gCreateParam = nullptr;

LRESULT TestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE)
    {
        // On WM_CREATE, lParam points at the creation structure. Its lpCreateParams is the last
        // argument of CreateWindowExW, which is also stored as the window's user data.
        gCreateParam = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(gCreateParam));
        return 0;
    }
    if (message == WM_DEVICECHANGE || message == WM_POWERBROADCAST || message == WM_QUERYENDSESSION ||
        message == WM_USER)
    {
        // Only these four message kinds are recorded. The thread id shows which thread dispatched
        // each one.
        Received r{message, wParam, {}, GUID_NULL, std::this_thread::get_id(), lParam};
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
        // Only device-interface records carry a name and class GUID. Other device-change messages,
        // such as DBT_DEVNODES_CHANGED, are recorded without them, and a null lParam is checked
        // before the header is read.
        if (message == WM_DEVICECHANGE && header != nullptr && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
        {
            const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
            // The name is copied into the record rather than kept as a pointer into the broadcast.
            r.name = record->dbcc_name;
            r.classGuid = record->dbcc_classguid;
        }
        std::lock_guard<std::mutex> lock(gMutex);
        gReceived.push_back(r);
    }
    // Recorded messages also fall through to the default procedure, which is what makes
    // WM_QUERYENDSESSION answer TRUE later.
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::vector<Received> TakeReceived()
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::vector<Received> out;
    out.swap(gReceived);
    return out;
}

class WinUserTest : public test::SimFixture
{
protected:
    void SetUp() override
    {
        test::SimFixture::SetUp();
        // Drops anything left from an earlier test before this test's windows exist.
        TakeReceived();
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.style = CS_HREDRAW | CS_VREDRAW;
        cls.lpfnWndProc = TestProc;
        // Eight extra bytes per window: SetWindowLongPtrW index 0 fits within them and index 1
        // runs past them.
        cls.cbWndExtra = 8;
        cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        cls.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
        cls.lpszClassName = u"MixoraTestWindow";
        ASSERT_NE(0, RegisterClassExW(&cls));
    }
    void TearDown() override
    {
        // The result is ignored; a test that unregistered and re-registered the class leaves it
        // for this call to remove.
        UnregisterClassW(u"MixoraTestWindow", nullptr);
        test::SimFixture::TearDown();
    }

    static HWND Create(void* param)
    {
        // Creates a 1 by 0 window of the test class, owned by the calling thread, and passes param
        // to WM_CREATE.
        return CreateWindowExW(0, u"MixoraTestWindow", u"Test", 0, 0, 0, 1, 0, nullptr, nullptr, nullptr, param);
    }

    static bool QueueReadable(int fd)
    {
        // A zero timeout makes poll report at once whether the message-queue descriptor has
        // something to read.
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }

    // Describes a device with two interfaces, audio with reference "global" and USB. The device
    // starts absent, so PlugDevice later brings it in.
    static sim::DeviceConfig AudioDevice(const std::string& id)
    {
        sim::DeviceConfig d;
        d.instanceId = id;
        d.present = false;
        sim::DeviceInterfaceConfig audio;
        audio.classGuid = kAudioClass;
        audio.reference = "global";
        sim::DeviceInterfaceConfig usb;
        usb.classGuid = kUsbClass;
        d.interfaces = {audio, usb};
        return d;
    }
};

} // namespace

TEST_F(WinUserTest, DeviceChangeReachesAWindowOnlyWhenItsOwnerPumps)
{
    WindowThread owner;
    int marker = 0;
    // The window is created on the owner thread, so its messages run only when that thread pumps.
    HWND hwnd = owner.Do([&] { return Create(&marker); });
    ASSERT_NE(nullptr, hwnd);
    EXPECT_EQ(&marker, gCreateParam);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&marker), GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The descriptor is asked for on the owner thread, so it is the owner's queue that the test
    // polls.
    const int fd = owner.Do([] { return MixoraMessageQueueFd(); });

    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kAudioClass;
    // The filter asks only for audio-class interface events, so the device's USB interface
    // produces no interface message.
    HDEVNOTIFY notify = RegisterDeviceNotificationW(hwnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    ASSERT_NE(nullptr, notify);

    const std::string id = "USB\\VID_FFF2&PID_0009&MI_00\\1&2&0&0000";
    ASSERT_TRUE(sim::AddDevice(AudioDevice(id)));
    ASSERT_TRUE(sim::PlugDevice(id));
    // Plugging posts to the owner's queue, which makes its descriptor readable before any message
    // has run.
    EXPECT_TRUE(QueueReadable(fd));
    EXPECT_TRUE(TakeReceived().empty()); // nothing runs until the owner pumps

    // The pump dispatches two messages: the arrival of the audio interface and
    // DBT_DEVNODES_CHANGED. The USB interface is filtered out.
    EXPECT_EQ(2, owner.Do([] { return MixoraPumpMessages(); }));
    EXPECT_FALSE(QueueReadable(fd));
    auto received = TakeReceived();
    ASSERT_EQ(2u, received.size());
    const std::thread::id ownerId = owner.Do([] { return std::this_thread::get_id(); });
    EXPECT_EQ(DBT_DEVICEARRIVAL, received[0].wParam);
    EXPECT_TRUE(IsEqualGUID(kAudioClass, received[0].classGuid));
    EXPECT_EQ(test::U16(sim::MakeInterfacePath(id, kAudioClass, "global")), received[0].name);
    EXPECT_EQ(ownerId, received[0].thread);
    EXPECT_EQ(DBT_DEVNODES_CHANGED, received[1].wParam); // every window hears of node changes

    // Unplug, suspend and resume queue five messages in order: interface removal, node change,
    // then the suspend notice and the two resume notices.
    ASSERT_TRUE(sim::UnplugDevice(id));
    sim::Suspend();
    sim::Resume();
    owner.Do([] { return MixoraPumpMessages(); });
    received = TakeReceived();
    ASSERT_EQ(5u, received.size());
    EXPECT_EQ(DBT_DEVICEREMOVECOMPLETE, received[0].wParam);
    EXPECT_EQ(DBT_DEVNODES_CHANGED, received[1].wParam);
    EXPECT_EQ(static_cast<UINT>(WM_POWERBROADCAST), received[2].message);
    EXPECT_EQ(PBT_APMSUSPEND, received[2].wParam);
    EXPECT_EQ(PBT_APMRESUMEAUTOMATIC, received[3].wParam);
    EXPECT_EQ(PBT_APMRESUMESUSPEND, received[4].wParam);

    // A second unregister of the same handle fails.
    EXPECT_TRUE(UnregisterDeviceNotification(notify));
    EXPECT_FALSE(UnregisterDeviceNotification(notify));
    // With the filter gone, only the node-change message still arrives, since every window hears
    // it.
    sim::PlugDevice(id);
    owner.Do([] { return MixoraPumpMessages(); });
    received = TakeReceived();
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ(DBT_DEVNODES_CHANGED, received[0].wParam);
    owner.Do([&] { return DestroyWindow(hwnd); });
}

TEST_F(WinUserTest, LogOffAsksEveryWindowOfEveryThreadWhetherTheSessionMayEnd)
{
    WindowThread owner;
    // theirs belongs to the worker thread and ours to the test thread; each is reached only by its
    // own thread's pump.
    HWND theirs = owner.Do([] { return Create(nullptr); });
    HWND ours = Create(nullptr);
    ASSERT_NE(nullptr, theirs);
    ASSERT_NE(nullptr, ours);

    // Log-off posts WM_QUERYENDSESSION to every window, with wParam 0 and ENDSESSION_LOGOFF as
    // lParam.
    sim::LogOff();
    EXPECT_TRUE(TakeReceived().empty()); // posted: nothing runs until the owners pump
    // The thread ids are captured while the array is built, so the owner's id comes from a Do call
    // made before either pump runs.
    const struct
    {
        const char* owner;
        std::function<int()> pump;
        std::thread::id thread;
    } cases[] = {
        {"another thread", [&] { return owner.Do([] { return MixoraPumpMessages(); }); },
         owner.Do([] { return std::this_thread::get_id(); })},
        {"the test's thread", [] { return MixoraPumpMessages(); }, std::this_thread::get_id()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.owner);
        // Each pump dispatches only its own thread's single message, and the record shows it ran
        // on that thread.
        EXPECT_EQ(1, c.pump());
        const auto received = TakeReceived();
        ASSERT_EQ(1u, received.size());
        EXPECT_EQ(WM_QUERYENDSESSION, received[0].message);
        EXPECT_EQ(0u, received[0].wParam);
        EXPECT_EQ(ENDSESSION_LOGOFF, received[0].lParam);
        EXPECT_EQ(c.thread, received[0].thread);
    }

    // A window that leaves the question to the default procedure lets the
    // session end.
    EXPECT_EQ(TRUE, SendMessageW(ours, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
    // The default procedure answers TRUE even when lParam is 0.
    EXPECT_EQ(TRUE, DefWindowProcW(ours, WM_QUERYENDSESSION, 0, 0));
    // Drops the record left by the SendMessageW call.
    TakeReceived();
    EXPECT_TRUE(DestroyWindow(ours));
    owner.Do([&] { return DestroyWindow(theirs); });
}

TEST_F(WinUserTest, UnpluggingADeviceTakesItsEndpointsAway)
{
    const std::string id = "USB\\VID_FFF2&PID_0009&MI_00\\1&2&0&0000";
    auto device = AudioDevice(id);
    // The device is present from the start, so the endpoint added next is active before any
    // unplug.
    device.present = true;
    ASSERT_TRUE(sim::AddDevice(device));
    auto config = Manual(eCapture, "Mic");
    // Binding the endpoint to the device's instance id is what ties the endpoint's state to
    // plugging and unplugging.
    config.instanceId = id;
    const std::string endpoint = sim::AddEndpoint(config);
    ASSERT_TRUE(sim::UnplugDevice(id));
    EXPECT_EQ(DEVICE_STATE_NOTPRESENT, sim::GetEndpoint(endpoint)->state);
    ASSERT_TRUE(sim::PlugDevice(id));
    EXPECT_EQ(DEVICE_STATE_ACTIVE, sim::GetEndpoint(endpoint)->state);
}

TEST_F(WinUserTest, OnlyTheOwnerDestroysAWindowAndClosingIsPosted)
{
    WindowThread owner;
    HWND hwnd = owner.Do([] { return Create(nullptr); });
    ASSERT_NE(nullptr, hwnd);
    // The test thread does not own the window, so destroying it fails with ERROR_ACCESS_DENIED and
    // the window stays alive.
    EXPECT_FALSE(DestroyWindow(hwnd));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_TRUE(IsWindow(hwnd));
    // Posting from another thread is allowed. The close runs only when the owner pumps, and the
    // default procedure's handling on that thread destroys the window.
    ASSERT_TRUE(PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0));
    EXPECT_TRUE(IsWindow(hwnd));
    owner.Do([] { return MixoraPumpMessages(); });
    EXPECT_FALSE(IsWindow(hwnd));
    // Once the window is destroyed, its handle refuses posts and reads back 0 as user data.
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(ERROR_INVALID_WINDOW_HANDLE, GetLastError());
    EXPECT_EQ(0, GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

TEST_F(WinUserTest, WindowsGoWithTheirThread)
{
    HWND hwnd = nullptr;
    // The thread creates a window and then ends. Its windows go with it, so the handle is dead
    // after the join.
    std::thread([&] { hwnd = Create(nullptr); }).join();
    ASSERT_NE(nullptr, hwnd);
    EXPECT_FALSE(IsWindow(hwnd));
    // With no live window left, the class can be unregistered. It is then registered again, with
    // fewer fields, for TearDown to remove.
    EXPECT_TRUE(UnregisterClassW(u"MixoraTestWindow", nullptr));
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = TestProc;
    cls.lpszClassName = u"MixoraTestWindow";
    ASSERT_NE(0, RegisterClassExW(&cls));
}

TEST_F(WinUserTest, ClassesWindowsAndRegistrationsRefuseBadInput)
{
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = TestProc;
    cls.lpszClassName = u"mixoratestwindow"; // names compare without case
    EXPECT_EQ(0, RegisterClassExW(&cls));
    EXPECT_EQ(ERROR_CLASS_ALREADY_EXISTS, GetLastError());
    // A cbSize other than sizeof(WNDCLASSEXW) is refused with ERROR_INVALID_PARAMETER.
    cls.cbSize = 3;
    EXPECT_EQ(0, RegisterClassExW(&cls));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_EQ(nullptr, CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_CANNOT_FIND_WND_CLASS, GetLastError());

    HWND hwnd = Create(nullptr);
    ASSERT_NE(nullptr, hwnd);
    // A class that still has a live window cannot be unregistered.
    EXPECT_FALSE(UnregisterClassW(u"MixoraTestWindow", nullptr));
    EXPECT_EQ(ERROR_CLASS_HAS_WINDOWS, GetLastError());
    EXPECT_EQ(0, SetWindowLongPtrW(hwnd, 0, 42)); // the 8 extra bytes
    EXPECT_EQ(42, GetWindowLongPtrW(hwnd, 0));
    // Index 1 would read bytes 1 to 8 of an 8-byte area, past its end, so it fails with
    // ERROR_INVALID_INDEX.
    EXPECT_EQ(0, GetWindowLongPtrW(hwnd, 1));
    EXPECT_EQ(ERROR_INVALID_INDEX, GetLastError());

    // A volume header is not a device-interface filter, so it is refused with ERROR_INVALID_DATA.
    DEV_BROADCAST_HDR wrongType{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_VOLUME, 0};
    EXPECT_EQ(nullptr, RegisterDeviceNotificationW(hwnd, &wrongType, DEVICE_NOTIFY_WINDOW_HANDLE));
    EXPECT_EQ(ERROR_INVALID_DATA, GetLastError());
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    // 0x77 was never returned by CreateWindowExW, so registration fails with ERROR_INVALID_HANDLE.
    EXPECT_EQ(nullptr, RegisterDeviceNotificationW(reinterpret_cast<HWND>(0x77), &filter, 0));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    // A message posted to oneself waits for the pump, like any other.
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER, 5, 0));
    EXPECT_TRUE(TakeReceived().empty());
    MSG msg{};
    // PM_REMOVE takes the posted message off this thread's queue; TestProc runs only when
    // DispatchMessageW hands it over.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_USER, msg.message);
    DispatchMessageW(&msg);
    EXPECT_EQ(1u, TakeReceived().size());
    EXPECT_TRUE(DestroyWindow(hwnd));
    // Destroying a window twice fails with ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_FALSE(DestroyWindow(hwnd));
    EXPECT_EQ(ERROR_INVALID_WINDOW_HANDLE, GetLastError());
}

TEST_F(WinUserTest, FaultSwitches)
{
    test::FaultGuard guard;
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = TestProc;
    cls.lpszClassName = u"OtherClass";
    const struct
    {
        const char* call;
        std::function<bool()> fails;
    } cases[] = {
        {"RegisterClassExW", [&] { return RegisterClassExW(&cls) == 0; }},
        {"CreateWindowExW", [&] { return Create(nullptr) == nullptr; }},
    };
    for (const auto& c : cases)
    {
        // One armed failure per call: the call fails with ERROR_NOT_ENOUGH_MEMORY, and the next
        // call works, as the later Create and DestroyWindow show.
        sim::SetFault(c.call, ERROR_NOT_ENOUGH_MEMORY, 1);
        SetLastError(0);
        EXPECT_TRUE(c.fails()) << c.call;
        EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, GetLastError()) << c.call;
    }
    // This succeeds because the CreateWindowExW fault has already fired once.
    HWND hwnd = Create(nullptr);
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    const struct
    {
        const char* call;
        std::function<bool()> fails;
    } windowCases[] = {
        {"PostMessageW", [&] { return !PostMessageW(hwnd, WM_USER, 0, 0); }},
        {"RegisterDeviceNotificationW", [&] { return RegisterDeviceNotificationW(hwnd, &filter, 0) == nullptr; }},
        {"DestroyWindow", [&] { return !DestroyWindow(hwnd); }},
    };
    for (const auto& c : windowCases)
    {
        sim::SetFault(c.call, ERROR_NOT_ENOUGH_MEMORY, 1);
        SetLastError(0);
        EXPECT_TRUE(c.fails()) << c.call;
        EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, GetLastError()) << c.call;
    }
    // The DestroyWindow fault fired once, so this call destroys the window.
    EXPECT_TRUE(DestroyWindow(hwnd));
}
