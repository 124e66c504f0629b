/*
 * Checks when the device and power observers notify, with what value, on which thread and through
 * which path. Listener records each notification under a lock, LogLines filters captured log text,
 * and TaskQueue replaces the manager's dispatcher so endpoint work waits until the test runs it.
 * The base tests use PlainObserver, which has no system mechanism behind it. The machine tests
 * load a simulated machine with the driver device and then drive endpoint states, device plugging
 * and power events. They pump messages or run the queue before reading what listeners heard.
 */
#include "ZRMXDeviceObserverBase.h"
#include "ZRMXDeviceObserverWindows.h"
#include "ZRMXDeviceObserverWindowsWASAPI.h"
#include "ZRMXFactory.h"
#include "ZRMXManager.h"
#include "ZRMXPowerStateObserverWindows.h"
#include "ZRMXUSBAudioHelper.h"

#include "KVObserver.h"
#include "ZRAVPropertyKVPair.h"
#include "ZRMXConstants.h"

#include "SimDevices.h"
#include "SimMachine.h"
#include "SimScenario.h"
#include "SimUsbAudio.h"
#include "WinCom.h"
#include "WinUser.h"

#include "../../device/support/UsbAudioDriverTestSupport.h"
#include "../../runtime/support/ZonLogCapture.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace mixora;

class LogLines : public ZonLogCapture
{
public:
    // Answers every captured line that contains part, in capture order; an empty result means no
    // such line was logged.
    std::vector<std::string> With(const std::string& part)
    {
        std::vector<std::string> found;
        for (const std::string& line : Texts())
            if (line.find(part) != std::string::npos)
                found.push_back(line);
        return found;
    }
};

// Records every notification: key, value and the thread it came on.
class Listener : public KVObserver
{
public:
    struct Heard
    {
        std::string objectId;
        std::string key;
        int64_t value;
        std::thread::id thread;
    };
    using KVObserver::UpdateObserver;
    void UpdateObserver(const std::string& objectId, ZRAVPropertyKVPair pair, KVCProperty*) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Stores the value as an integer, the form these keys' notifications take here: an
        // observer kind or a power state.
        mHeard.push_back({objectId, pair.key, pair.GetInt(), std::this_thread::get_id()});
    }
    // Swaps the record out under the lock, so notifications arriving on another thread during a
    // check are kept for the next Take instead of being lost.
    std::vector<Heard> Take()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<Heard> heard;
        heard.swap(mHeard);
        return heard;
    }
    // Answers the values heard since the last Take, in order, and clears the record just as Take
    // does.
    std::vector<int64_t> Values()
    {
        std::vector<int64_t> values;
        for (const Heard& h : Take())
            values.push_back(h.value);
        return values;
    }

private:
    std::mutex mMutex;
    std::vector<Heard> mHeard;
};

// A device observer without a Windows mechanism behind it.
class PlainObserver : public ZRMXDeviceObserverBase
{
public:
    // Uses the base class's property set, so it has the device notification key and nothing of its
    // own.
    PlainObserver() : ZRMXDeviceObserverBase("Plain Observer", ZRMXDeviceObserverBase::GetMyObjectProperties()) {}
    // Init does nothing and IsEndpointObserver answers false, leaving only Fire, Attach and the
    // notification settings to exercise.
    ZRAVResult Init() override { return ZRAVResult(ZRAVResult::Ok); }
    void Deinit() override {}
    bool IsEndpointObserver() override { return false; }
};

// The manager's dispatcher replaced by a queue that the test runs on its
// own thread, as a host's GUI thread would.
class TaskQueue
{
public:
    // The lambda captures this, so the queue must outlive the installation; the machine fixture
    // uninstalls it in TearDown before its members are destroyed.
    void Install()
    {
        ZRMXManager::GetZRMXManager()->dispatcher = [this](std::function<void()> task)
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mTasks.push_back(std::move(task));
        };
    }
    static void Uninstall() { ZRMXManager::GetZRMXManager()->dispatcher = nullptr; }
    size_t Pending()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mTasks.size();
    }
    // Takes the tasks out and releases the lock before running them, so a task that queues work or
    // calls RunAll itself cannot deadlock; work queued meanwhile waits for the next RunAll.
    void RunAll()
    {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            tasks.swap(mTasks);
        }
        for (auto& task : tasks)
            task();
    }

private:
    std::mutex mMutex;
    std::vector<std::function<void()>> mTasks;
};

TEST(ZRMXObserverBaseTest, FiresOnlyWhileEnabledIsExactlyOne)
{
    // Kind 3 is the value every notification from this observer carries.
    PlainObserver observer;
    observer.SetNotification(3);
    Listener listener;
    ASSERT_EQ(ZRAVResult::Ok, observer.Attach(&listener).GetResultCode());
    // Only an enabled value of exactly 1 fires: 0, 2 and -1 stay silent, and enabling again after
    // 0 works.
    const struct
    {
        int enabled;
        size_t heard;
    } cases[] = {{0, 0}, {2, 0}, {-1, 0}, {1, 1}, {0, 0}, {1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.enabled);
        observer.EnableNotification(c.enabled);
        observer.Fire();
        const auto heard = listener.Take();
        ASSERT_EQ(c.heard, heard.size());
        if (!heard.empty())
        {
            EXPECT_EQ(kZRMXKeyDeviceObserverNotification, heard[0].key);
            EXPECT_EQ(3, heard[0].value);
            EXPECT_EQ(observer.GetObjectID(), heard[0].objectId);
        }
    }
    EXPECT_EQ(ZRAVResult::Ok, observer.Detach(&listener).GetResultCode());
    // After Detach, Fire reaches nobody.
    observer.Fire();
    EXPECT_TRUE(listener.Take().empty());
}

TEST(ZRMXObserverBaseTest, KeyReadsZeroAndDetachOfAStrangerIsOk)
{
    PlainObserver observer;
    ZRMXPowerStateObserverWindows power;
    // For both observer types the notification property reads 0 whatever kind is set, while
    // GetNotification answers the kind.
    for (int kind : {0, 1, 2, 3})
    {
        observer.SetNotification(kind);
        power.SetNotification(kind);
        EXPECT_EQ(0, observer.GetIntProperty(kZRMXKeyDeviceObserverNotification));
        EXPECT_EQ(0, power.GetIntProperty(kZRMXKeyPowerStateObserverNotification));
        EXPECT_EQ(kind, observer.GetNotification());
    }
    EXPECT_TRUE(observer.IsReadOnlyProperty(kZRMXKeyDeviceObserverNotification));
    Listener stranger;
    // Detaching a listener that was never attached answers Ok; attaching null answers
    // ErrNullPointer.
    EXPECT_EQ(ZRAVResult::Ok, observer.Detach(&stranger).GetResultCode());
    EXPECT_EQ(ZRAVResult::Ok, power.Detach(&stranger).GetResultCode());
    EXPECT_EQ(ZRAVResult::ErrNullPointer, observer.Attach(nullptr).GetResultCode());
    // The power observer has no device key, and the reverse.
    EXPECT_FALSE(power.HasProperty(kZRMXKeyDeviceObserverNotification));
    EXPECT_FALSE(observer.HasProperty(kZRMXKeyPowerStateObserverNotification));
}

TEST(ZRMXObserverBaseTest, RegistrationsAreClassWideAndListenersFilterByValue)
{
    PlainObserver external;
    external.SetNotification(3);
    PlainObserver virtualDevices;
    virtualDevices.SetNotification(2);
    ZRMXPowerStateObserverWindows power;
    power.SetNotification(1);

    // Attached through the kind-3 observer only.
    Listener listener;
    // Registrations are per class: attached through external, the listener also hears
    // virtualDevices fire, but not the power observer, which is another class.
    ASSERT_TRUE(external.Attach(&listener).Succeeded());
    virtualDevices.Fire();
    external.Fire();
    power.Fire();
    const auto heard = listener.Take();
    ASSERT_EQ(2u, heard.size());
    // Notifications arrive in fire order, each carrying its own observer's kind and object id.
    EXPECT_EQ(2, heard[0].value);
    EXPECT_EQ(virtualDevices.GetObjectID(), heard[0].objectId);
    EXPECT_EQ(3, heard[1].value);

    // "Kind 3 only" is a filter on the value.
    size_t kind3 = 0;
    for (const auto& h : heard)
        kind3 += h.value == 3 ? 1 : 0;
    EXPECT_EQ(1u, kind3);
    // Detaching through any observer of the class removes it.
    EXPECT_TRUE(virtualDevices.Detach(&listener).Succeeded());
    external.Fire();
    EXPECT_TRUE(listener.Take().empty());
}

// The built-in machine: the driver's endpoints and one microphone, one more
// render and one more capture device.
class ZRMXObserverMachineTest : public ::testing::Test
{
protected:
    // The driver device's function path; unplugging it removes the microphone device interface.
    static constexpr const char* kFunctionId = "USB\\VID_FFF1&PID_006E&MI_00\\7&1A2B3C4D&0&0000";
    // A second USB function; its plugging must fire nothing.
    static constexpr const char* kSpeakersFunction = "USB\\VID_FFF2&PID_0001&MI_00\\6&3C4D5E6F&0&0000";
    // The external speakers endpoint, whose state changes drive kind 3.
    static constexpr const char* kSpeakersId = "{0.0.0.00000000}.{6d780001-0000-4000-8000-000000000001}";

    // The scenario and driver registration come before the device is added and the helper
    // refreshed, and pending messages are pumped before the test begins. COM is initialised for
    // the endpoint observers and the enumerator.
    void SetUp() override
    {
        ASSERT_TRUE(test::MachineDriver().Loaded());
        sim::LoadDefaultScenario();
        sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
        driver().MXDRV_Reset();
        mDevice = driver().Add(110);
        ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false);
        MixoraPumpMessages();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    }
    void TearDown() override
    {
        // The dispatcher goes first because the installed lambda points at mQueue, which dies with
        // the fixture; messages are pumped before the machine is reset.
        TaskQueue::Uninstall();
        MixoraPumpMessages();
        driver().MXDRV_Reset();
        ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false);
        sim::ResetMachine();
        CoUninitialize();
    }
    static test::UsbAudioDriverControl& driver() { return test::MachineDriver(); }

    // Searches render endpoints, then capture endpoints, for one whose interface path contains the
    // channel id; answers an empty string when none matches.
    static std::string EndpointFor(const std::string& channelId)
    {
        for (EDataFlow flow : {eRender, eCapture})
            for (const std::string& id : sim::EndpointIds(flow))
                if (sim::GetEndpoint(id)->interfacePath.find(channelId) != std::string::npos)
                    return id;
        return std::string();
    }
    // Sets the state and waits until the observers have heard it.
    static void SetState(const std::string& id, DWORD state)
    {
        // Waits for notifications, so on return the observers have handled the change or queued
        // work for it.
        ASSERT_TRUE(sim::SetEndpointState(id, state)) << id;
        sim::WaitForNotifications();
    }
    // Uses EXPECT rather than ASSERT because a fatal gtest assertion cannot be used in a function
    // returning a value; a failed Init is recorded and the observer is still returned.
    std::shared_ptr<ZRMXDeviceObserverWindowsWASAPI> MakeEndpointObserver(int kind)
    {
        auto observer = std::make_shared<ZRMXDeviceObserverWindowsWASAPI>();
        EXPECT_TRUE(observer->Init().Succeeded());
        observer->SetNotification(kind);
        return observer;
    }

    uint32_t mDevice = 0;
    TaskQueue mQueue;
    Listener mListener;
    LogLines mLog;
};

TEST_F(ZRMXObserverMachineTest, MicInArrivalAndRemovalFireKindOneWhileTheCreatingThreadPumps)
{
    // Watches device interfaces through a window that Init creates on this thread, so
    // notifications arrive only when this thread pumps its messages.
    ZRMXDeviceObserverWindows observer;
    ASSERT_TRUE(observer.Init().Succeeded());
    observer.SetNotification(1);
    ASSERT_TRUE(observer.Attach(&mListener).Succeeded());

    // The microphone leaves the driver's list too: the listener must find
    // the bridge enumerated again when it hears the removal.
    bool connectedWhenHeard = true;
    struct Probe : KVObserver
    {
        bool* connected = nullptr;
        using KVObserver::UpdateObserver;
        void UpdateObserver(const std::string&, ZRAVPropertyKVPair, KVCProperty*) override
        {
            *connected = ZRMXUSBAudioHelper::GetInstance().IsMicrophoneConnected(false);
        }
    } probe;
    probe.connected = &connectedWhenHeard;
    ASSERT_TRUE(observer.Attach(&probe).Succeeded());
    // The driver device goes before the unplug, so when the removal is heard the helper already
    // reports no microphone, as the probe checks.
    driver().MXDRV_RemoveDevice(mDevice);
    ASSERT_TRUE(sim::UnplugDevice(kFunctionId));

    // Another thread pumping its own queue delivers nothing of this window.
    std::thread([] { MixoraPumpMessages(); }).join();
    EXPECT_TRUE(mListener.Take().empty());

    MixoraPumpMessages();
    auto heard = mListener.Take();
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(1, heard[0].value);
    // Delivered on the pumping test thread, not on the other thread that pumped earlier.
    EXPECT_EQ(std::this_thread::get_id(), heard[0].thread);
    EXPECT_FALSE(connectedWhenHeard);
    observer.Detach(&probe);

    // The driver device is re-added before the replug, so the arrival is heard with the microphone
    // connected again.
    mDevice = driver().Add(110);
    ASSERT_TRUE(sim::PlugDevice(kFunctionId));
    MixoraPumpMessages();
    EXPECT_EQ((std::vector<int64_t>{1}), mListener.Values());
    EXPECT_TRUE(ZRMXUSBAudioHelper::GetInstance().IsMicrophoneConnected(false));

    // Other interfaces, and broadcasts that are not interfaces, fire nothing.
    ASSERT_TRUE(sim::UnplugDevice(kSpeakersFunction));
    ASSERT_TRUE(sim::PlugDevice(kSpeakersFunction));
    MixoraPumpMessages();
    // A volume broadcast and a null lParam are not taken for interface arrivals.
    DEV_BROADCAST_HDR volume{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_VOLUME, 0};
    SendMessageW(observer.GetDeviceWindow(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume));
    SendMessageW(observer.GetDeviceWindow(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    EXPECT_TRUE(mListener.Take().empty());

    // After Deinit the window is gone.
    observer.Deinit();
    ASSERT_TRUE(sim::UnplugDevice(kFunctionId));
    MixoraPumpMessages();
    EXPECT_TRUE(mListener.Take().empty());
    observer.Detach(&mListener);
}

TEST_F(ZRMXObserverMachineTest, AnOtherEndpointUnpluggedFiresKindThreeThroughTheDispatcher)
{
    mQueue.Install();
    auto external = MakeEndpointObserver(3);
    auto virtualDevices = MakeEndpointObserver(2);
    ASSERT_TRUE(external->Attach(&mListener).Succeeded());

    // The state change is logged and one task queued at once, but the listener hears nothing until
    // RunAll runs the task on this thread.
    SetState(kSpeakersId, DEVICE_STATE_UNPLUGGED);
    // Nothing until the host runs the work.
    EXPECT_TRUE(mListener.Take().empty());
    EXPECT_EQ(1u, mQueue.Pending());
    EXPECT_EQ(1u, mLog.With("External device: OnDeviceStateChanged <Speakers>, newState: 8").size());
    mQueue.RunAll();
    auto heard = mListener.Take();
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(3, heard[0].value);
    // The notification carries the external observer's id and kind 3, and arrives on the thread
    // that ran the queue.
    EXPECT_EQ(external->GetObjectID(), heard[0].objectId);
    EXPECT_EQ(std::this_thread::get_id(), heard[0].thread);

    external->Detach(&mListener);
    external->Deinit();
    virtualDevices->Deinit();
}

TEST_F(ZRMXObserverMachineTest, ADriverEndpointDisabledFiresNothingButRefreshesTheLists)
{
    mQueue.Install();
    auto external = MakeEndpointObserver(3);
    auto virtualDevices = MakeEndpointObserver(2);
    ASSERT_TRUE(virtualDevices->Attach(&mListener).Succeeded());
    ZRMXUSBAudioHelper& helper = ZRMXUSBAudioHelper::GetInstance();
    const size_t before = helper.GetEndpointList().size();
    ASSERT_GT(before, 0u);

    // Disabling a driver endpoint queues work only in the virtual-devices observer. The helper's
    // endpoint list shrinks by one only when that work runs, and no listener hears it.
    SetState(EndpointFor("pcm_out_01_v_02_sd3"), DEVICE_STATE_DISABLED);
    // Only the driver's observer hands work over.
    EXPECT_EQ(1u, mQueue.Pending());
    EXPECT_EQ(1u, mLog.With("Virtual device: OnDeviceStateChanged <Music>, newState: 2").size());
    EXPECT_EQ(before, helper.GetEndpointList().size());
    mQueue.RunAll();
    EXPECT_TRUE(mListener.Take().empty());
    EXPECT_EQ(before - 1, helper.GetEndpointList().size());

    virtualDevices->Detach(&mListener);
    external->Deinit();
    virtualDevices->Deinit();
}

TEST_F(ZRMXObserverMachineTest, MicInReturningFiresKindTwoOnce)
{
    mQueue.Install();
    auto virtualDevices = MakeEndpointObserver(2);
    ASSERT_TRUE(virtualDevices->Attach(&mListener).Succeeded());
    const std::string micIn = EndpointFor("pcm_in_01_c_00_sd1");
    const std::string music = EndpointFor("pcm_out_01_v_02_sd3");

    // Two rounds show the observer re-arms after each return.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        mLog.Clear();
        // Removing "Mic In" fires nothing but leaves the observer pending its return.
        SetState(micIn, DEVICE_STATE_NOTPRESENT);
        mQueue.RunAll();
        EXPECT_TRUE(virtualDevices->IsPending());
        EXPECT_TRUE(mListener.Take().empty());

        // Its return fires kind 2 once, logs the engine initialisation once and clears pending.
        SetState(micIn, DEVICE_STATE_ACTIVE);
        mQueue.RunAll();
        EXPECT_EQ((std::vector<int64_t>{2}), mListener.Values());
        EXPECT_EQ(1u, mLog.With("Engine is initialized").size());
        EXPECT_FALSE(virtualDevices->IsPending());

        // A further activation fires nothing.
        SetState(music, DEVICE_STATE_DISABLED);
        // With nothing pending, another endpoint's disable and re-enable fire nothing and log no
        // second initialisation.
        SetState(music, DEVICE_STATE_ACTIVE);
        mQueue.RunAll();
        EXPECT_TRUE(mListener.Take().empty());
        EXPECT_EQ(1u, mLog.With("Engine is initialized").size());
    }
    virtualDevices->Detach(&mListener);
    virtualDevices->Deinit();
}

// "Mic In" goes while its return is being announced (the host's work for the
// removal runs before the announcement's listeners are done, as it does on
// another thread of the host): its next return is announced too.
TEST_F(ZRMXObserverMachineTest, MicInGoingWhileItsReturnIsAnnouncedIsAwaitedAgain)
{
    mQueue.Install();
    auto virtualDevices = MakeEndpointObserver(2);
    const std::string micIn = EndpointFor("pcm_in_01_c_00_sd1");
    struct GoesAgain : KVObserver
    {
        std::function<void()> onFirst;
        int heard = 0;
        using KVObserver::UpdateObserver;
        void UpdateObserver(const std::string&, ZRAVPropertyKVPair, KVCProperty*) override
        {
            if (++heard == 1)
                onFirst();
        }
    } listener;
    bool pendingAfterRemoval = false;
    // On the first notification, this removes "Mic In" again and runs the queue from inside the
    // listener; that removal must set pending once more.
    listener.onFirst = [&]
    {
        SetState(micIn, DEVICE_STATE_NOTPRESENT);
        mQueue.RunAll();
        pendingAfterRemoval = virtualDevices->IsPending();
    };
    ASSERT_TRUE(virtualDevices->Attach(&listener).Succeeded());
    // Removal then return: the return's notification triggers onFirst.
    SetState(micIn, DEVICE_STATE_NOTPRESENT);
    mQueue.RunAll();

    SetState(micIn, DEVICE_STATE_ACTIVE);
    mQueue.RunAll();
    ASSERT_EQ(1, listener.heard);
    EXPECT_TRUE(pendingAfterRemoval);
    EXPECT_TRUE(virtualDevices->IsPending()) << "the removal heard during the announcement was lost";

    mLog.Clear();
    // The return after the nested removal must be announced as well, and it clears pending.
    SetState(micIn, DEVICE_STATE_ACTIVE);
    mQueue.RunAll();
    EXPECT_EQ(2, listener.heard) << "the second return of \"Mic In\" was not announced";
    EXPECT_EQ(1u, mLog.With("Engine is initialized").size());
    EXPECT_FALSE(virtualDevices->IsPending());

    virtualDevices->Detach(&listener);
    virtualDevices->Deinit();
}

TEST_F(ZRMXObserverMachineTest, WithoutADispatcherChangesAreDroppedWithOneLogLine)
{
    // Removed explicitly so the observer finds no dispatcher: the change is logged once and no
    // listener hears it.
    TaskQueue::Uninstall();
    auto external = MakeEndpointObserver(3);
    ASSERT_TRUE(external->Attach(&mListener).Succeeded());
    SetState(kSpeakersId, DEVICE_STATE_UNPLUGGED);
    EXPECT_EQ(1u, mLog.With("no dispatcher: endpoint state change dropped").size());
    EXPECT_TRUE(mListener.Take().empty());
    external->Detach(&mListener);
    external->Deinit();
}

TEST_F(ZRMXObserverMachineTest, DispatchedWorkDoesNothingOnceTheObserverIsGone)
{
    mQueue.Install();
    auto external = MakeEndpointObserver(3);
    ASSERT_TRUE(external->Attach(&mListener).Succeeded());
    Listener other;
    ASSERT_TRUE(external->Attach(&other).Succeeded());

    // Deinitialised but still held: the queued work finds it stopped.
    SetState(kSpeakersId, DEVICE_STATE_UNPLUGGED);
    ASSERT_EQ(1u, mQueue.Pending());
    // Deinit happens before the queued task runs, so the task must find the observer stopped and
    // notify nobody.
    external->Deinit();
    mQueue.RunAll();
    EXPECT_TRUE(mListener.Take().empty());

    // Released: the work holds only a weak reference.
    ASSERT_TRUE(external->Init().Succeeded());
    // Re-initialised so a new change queues a task; the observer is then detached, stopped and
    // released before the task runs.
    SetState(kSpeakersId, DEVICE_STATE_ACTIVE);
    ASSERT_EQ(1u, mQueue.Pending());
    external->Detach(&mListener);
    external->Detach(&other);
    external->Deinit();
    std::weak_ptr<ZRMXDeviceObserverWindowsWASAPI> weak = external;
    external.reset();
    // The queued task did not keep the observer alive; running it afterwards must notify nobody.
    EXPECT_TRUE(weak.expired());
    mQueue.RunAll();
    EXPECT_TRUE(other.Take().empty());
}

TEST_F(ZRMXObserverMachineTest, SuspendSendsOneAndAutomaticResumeZero)
{
    ZRMXPowerStateObserverWindows power;
    ASSERT_TRUE(power.Init().Succeeded());
    ASSERT_NE(nullptr, power.GetWindow());
    ASSERT_TRUE(power.Attach(&mListener).Succeeded());

    // Suspend is delivered to the observer's window, so it is heard only after this thread pumps,
    // with value 1.
    sim::Suspend();
    EXPECT_TRUE(mListener.Take().empty());
    MixoraPumpMessages();
    EXPECT_EQ((std::vector<int64_t>{1}), mListener.Values());
    // Resume broadcasts the automatic resume and the resume by the user.
    sim::Resume();
    MixoraPumpMessages();
    auto heard = mListener.Take();
    // The two resume broadcasts together yield a single notification with value 0.
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(0, heard[0].value);
    EXPECT_EQ(kZRMXKeyPowerStateObserverNotification, heard[0].key);

    // Other power events, and the suspend code arriving as WM_DEVICECHANGE, fire nothing.
    for (WPARAM event : {PBT_APMRESUMESUSPEND, PBT_APMPOWERSTATUSCHANGE, PBT_APMQUERYSUSPEND})
        PostMessageW(power.GetWindow(), WM_POWERBROADCAST, event, 0);
    PostMessageW(power.GetWindow(), WM_DEVICECHANGE, PBT_APMSUSPEND, 0);
    MixoraPumpMessages();
    EXPECT_TRUE(mListener.Take().empty());
    // The high half of wParam is not looked at.
    PostMessageW(power.GetWindow(), WM_POWERBROADCAST, 0x10000 | PBT_APMSUSPEND, 0);
    MixoraPumpMessages();
    EXPECT_EQ((std::vector<int64_t>{1}), mListener.Values());
    power.Detach(&mListener);
}

TEST_F(ZRMXObserverMachineTest, TheFactoryMakesTheObserversInAttachOrder)
{
    // Three device observers come in attach order: external endpoints with kind 3, device
    // interfaces with kind 1 and driver endpoints with kind 2. The power observer is made
    // separately.
    auto observers = ZRMXFactory::CreateDeviceObservers();
    ASSERT_EQ(3u, observers.size());
    const int kinds[] = {3, 1, 2};
    const bool endpoint[] = {true, false, true};
    const char* names[] = {"Device Observer Windows (WASAPI)", "Device Observer Windows",
                           "Device Observer Windows (WASAPI)"};
    for (size_t k = 0; k < observers.size(); ++k)
    {
        EXPECT_EQ(kinds[k], observers[k]->GetNotification());
        EXPECT_EQ(endpoint[k], observers[k]->IsEndpointObserver());
        EXPECT_EQ(names[k], observers[k]->GetFriendlyName());
    }
    auto power = ZRMXFactory::CreatePowerStateObserver();
    ASSERT_NE(nullptr, power);
    EXPECT_EQ("Device Observer Windows (PowerState)", power->GetFriendlyName());
    // Each device observer is stopped before TearDown resets the machine.
    for (auto& observer : observers)
        observer->Deinit();
}

TEST_F(ZRMXObserverMachineTest, EndpointInfoReadsTheRecord)
{
    // The record is read from a real IMMDevice of the scenario's speakers, obtained through the
    // enumerator.
    IMMDeviceEnumerator* enumerator = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                           reinterpret_cast<void**>(&enumerator))));
    IMMDevice* device = nullptr;
    const std::u16string id = test::U16(kSpeakersId);
    ASSERT_TRUE(SUCCEEDED(enumerator->GetDevice(id.c_str(), &device)));
    ZRMXEndpointInfo info;
    EXPECT_EQ(S_OK, ZRMXDeviceObserverWindowsWASAPI::GetEndpointInfo(device, &info));
    EXPECT_EQ(id, std::u16string(info.endpointId));
    EXPECT_EQ(u"Speakers", std::u16string(info.deviceDescription));
    EXPECT_EQ(u"USB Audio Device", std::u16string(info.interfaceFriendlyName));
    EXPECT_EQ(static_cast<uint32_t>(Speakers), info.formFactor);
    EXPECT_NE(std::u16string::npos, std::u16string(info.deviceInterfacePath).find(u"vid_fff2"));
    // The mix format: WAVE_FORMAT_EXTENSIBLE, two channels.
    EXPECT_EQ(0xFFFE, info.deviceFormat[0] | (info.deviceFormat[1] << 8));
    // The third byte is the channel count's low byte; the format tag above sits little-endian in
    // the first two bytes.
    EXPECT_EQ(2, info.deviceFormat[2]);
    device->Release();

    // A name longer than a record field is cut to 255 units.
    sim::SetEndpointProperty(kSpeakersId, PKEY_Device_DeviceDesc, std::string(300, 'x'));
    ASSERT_TRUE(SUCCEEDED(enumerator->GetDevice(id.c_str(), &device)));
    EXPECT_EQ(S_OK, ZRMXDeviceObserverWindowsWASAPI::GetEndpointInfo(device, &info));
    EXPECT_EQ(255u, std::u16string(info.deviceDescription).size());
    device->Release();
    // A null device answers E_POINTER.
    EXPECT_EQ(E_POINTER, ZRMXDeviceObserverWindowsWASAPI::GetEndpointInfo(nullptr, &info));
    enumerator->Release();
}

} // namespace
