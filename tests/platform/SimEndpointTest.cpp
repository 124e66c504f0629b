/*
 * Tests the simulated Windows audio endpoint layer through its COM interfaces: device
 * notifications, volume callbacks, enumeration, property stores and injected faults.
 * RecordingClient and VolumeClient are callback objects owned by each test's stack; they record
 * what arrives, and the thread it arrives on, under a mutex, because delivery happens on the
 * simulator's service thread. Each test changes the machine through the sim:: functions, then
 * calls sim::WaitForNotifications before reading what was recorded, so that every queued callback
 * has run. SimFixture supplies Enumerator, Device and Manual, which build the objects and endpoint
 * configurations the tests start from.
 */
#include "support/PlatformTestSupport.h"
#include "support/SimTestSupport.h"

#include "SimSystem.h"
#include "WinEndpointVolume.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace mixora;
using test::ComRef;

namespace
{

// Records every notification with the thread it arrived on.
class RecordingClient final : public IMMNotificationClient
{
public:
    // One recorded notification: the callback kind, the endpoint id as ASCII, a kind-specific
    // number and the delivering thread.
    struct Event
    {
        std::string what;
        std::string id;
        DWORD value;
        std::thread::id thread;
    };

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        // Counted so the first test can check that registration never asks the client for
        // interfaces.
        ++queries;
        if (!IsEqualIID(riid, IID_IMMNotificationClient))
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        return S_OK;
    }
    // The counts are only observed, never used to free the object, which lives on the test's
    // stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD state) override
    {
        return Record("state", id, state);
    }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR id) override
    {
        // Runs before the event is recorded, so a hook that blocks here holds the service thread
        // inside a callback.
        if (onAdded)
            onAdded();
        return Record("added", id, 0);
    }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR id) override { return Record("removed", id, 0); }
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override
    {
        // Packs flow and role into one number, for example eCapture (1) with eCommunications (2)
        // gives 12; roles stay below 10, so each pair maps to a distinct value.
        return Record("default", id, static_cast<DWORD>(flow * 10 + role));
    }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) override
    {
        // Only the key's pid is kept, so property events are told apart by pid alone.
        return Record("property", id, key.pid);
    }

    // Swapping under the lock hands the caller everything recorded so far and leaves an empty
    // list, so a later Take sees only newer events.
    std::vector<Event> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Event> out;
        out.swap(events);
        return out;
    }

    std::atomic<int> queries{0};
    // Starts at 1 for the stack owner; an unchanged 1 after the test shows the layer took no
    // references.
    std::atomic<int> refs{1};
    std::function<void()> onAdded;

private:
    HRESULT Record(const char* what, LPCWSTR id, DWORD value)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The thread id is captured here, inside the callback, so the tests can prove delivery
        // happens off the calling thread.
        events.push_back({what, test::Ascii(id), value, std::this_thread::get_id()});
        return S_OK;
    }
    std::mutex mutex;
    std::vector<Event> events;
};

class VolumeClient final : public IAudioEndpointVolumeCallback
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts: like RecordingClient, this object is owned by the test's stack, not by its
    // references.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Appends to all four lists together, so index i of each describes the same notification.
    HRESULT STDMETHODCALLTYPE OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA data) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        contexts.push_back(data->guidEventContext);
        masters.push_back(data->fMasterVolume);
        // A notification with no channels is marked with -1, a value no valid scalar level takes.
        channel0.push_back(data->nChannels > 0 ? data->afChannelVolumes[0] : -1.0f);
        threads.push_back(std::this_thread::get_id());
        return S_OK;
    }
    std::mutex mutex;
    std::vector<GUID> contexts;
    std::vector<float> masters;
    std::vector<float> channel0;
    std::vector<std::thread::id> threads;
};

class SimEndpointTest : public test::SimFixture
{
};

// Reads one property as ASCII text; a non-string variant yields a marker text, so the comparison
// fails instead of reading the wrong union member, and the variant is cleared to free any string
// it holds.
std::string PropertyText(IPropertyStore* store, const PROPERTYKEY& key)
{
    PROPVARIANT value;
    EXPECT_EQ(S_OK, store->GetValue(key, &value));
    std::string text = value.vt == VT_LPWSTR ? test::Ascii(value.pwszVal) : "<not text>";
    PropVariantClear(&value);
    return text;
}

} // namespace

// Each kind of endpoint change must raise exactly one notification, in the order the changes were
// made, all on the service thread and never on the test's thread.
TEST_F(SimEndpointTest, EndpointEventsArriveOnTheServiceThread)
{
    ComRef<IMMDeviceEnumerator> enumerator;
    Enumerator(enumerator);
    RecordingClient client;
    ASSERT_EQ(S_OK, enumerator->RegisterEndpointNotificationCallback(&client));

    const std::string id = sim::AddEndpoint(Manual(eRender, "Speakers"));
    ASSERT_TRUE(sim::SetEndpointState(id, DEVICE_STATE_DISABLED));
    ASSERT_TRUE(sim::SetDefaultEndpoint(eRender, eMultimedia, id));
    ASSERT_TRUE(sim::SetEndpointProperty(id, PKEY_Device_FriendlyName, std::string("Renamed")));
    ASSERT_TRUE(sim::RemoveEndpoint(id));
    // Notifications are asynchronous; without this wait Take could see fewer than the five events.
    sim::WaitForNotifications();

    const auto events = client.Take();
    const std::vector<std::pair<std::string, DWORD>> expected = {{"added", 0},
                                                                 {"state", DEVICE_STATE_DISABLED},
                                                                 {"default", eRender * 10 + eMultimedia},
                                                                 {"property", 14},
                                                                 {"removed", 0}};
    ASSERT_EQ(expected.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ(expected[i].first, events[i].what);
        EXPECT_EQ(expected[i].second, events[i].value) << events[i].what;
        EXPECT_EQ(id, events[i].id);
        EXPECT_EQ(sim::ServiceThreadId(), events[i].thread);
        EXPECT_NE(std::this_thread::get_id(), events[i].thread);
    }
    // The layer never asks the callback for interfaces or counts it.
    EXPECT_EQ(0, client.queries.load());
    EXPECT_EQ(1, client.refs.load());
    EXPECT_EQ(S_OK, enumerator->UnregisterEndpointNotificationCallback(&client));
    // A second unregister finds nothing, so the layer keeps no duplicate registrations.
    EXPECT_EQ(E_NOTFOUND, enumerator->UnregisterEndpointNotificationCallback(&client));
    sim::AddEndpoint(Manual(eRender, "Other"));
    sim::WaitForNotifications();
    // After unregistering, a new endpoint reaches the client no more.
    EXPECT_TRUE(client.Take().empty());
}

// The added hook parks the service thread inside the callback; unregistering from another thread
// must block until that callback has finished.
TEST_F(SimEndpointTest, UnregisterWaitsForACallbackInFlight)
{
    ComRef<IMMDeviceEnumerator> enumerator;
    Enumerator(enumerator);
    RecordingClient client;
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool release = false;
    std::vector<std::string> order;
    client.onAdded = [&]
    {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        order.push_back("callback finished");
    };
    ASSERT_EQ(S_OK, enumerator->RegisterEndpointNotificationCallback(&client));
    sim::AddEndpoint(Manual(eRender, "Speakers"));
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The 30 second bound turns a lost notification into a failure instead of a hung test.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return entered; }));
    }
    std::thread unregister(
        [&]
        {
            EXPECT_EQ(S_OK, enumerator->UnregisterEndpointNotificationCallback(&client));
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back("unregister returned");
        });
    // Gives an unregister that does not wait time to return early; the empty order list below
    // proves it has not.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(order.empty());
        release = true;
        changed.notify_all();
    }
    unregister.join();
    // The order proves unregister returned only after the callback finished.
    EXPECT_EQ((std::vector<std::string>{"callback finished", "unregister returned"}), order);
}

// Unregistering from the service thread inside the callback itself must return S_OK instead of
// waiting on its own callback forever.
TEST_F(SimEndpointTest, UnregisterFromInsideACallbackReturns)
{
    ComRef<IMMDeviceEnumerator> enumerator;
    Enumerator(enumerator);
    RecordingClient client;
    std::promise<HRESULT> result;
    client.onAdded = [&] { result.set_value(enumerator->UnregisterEndpointNotificationCallback(&client)); };
    ASSERT_EQ(S_OK, enumerator->RegisterEndpointNotificationCallback(&client));
    sim::AddEndpoint(Manual(eRender, "Speakers"));
    auto future = result.get_future();
    // A deadlocked unregister would never set the promise, so the timeout reports it as a failure.
    ASSERT_EQ(std::future_status::ready, future.wait_for(std::chrono::seconds(30)));
    EXPECT_EQ(S_OK, future.get());
    sim::WaitForNotifications(); // the callback is still running when the promise is set
}

// Each accepted volume change notifies once with the caller's context, while refused changes
// notify nothing.
TEST_F(SimEndpointTest, VolumeChangesNotifyWithTheirEventContext)
{
    const std::string id = sim::AddEndpoint(Manual(eCapture, "Microphone"));
    ComRef<IMMDevice> device;
    Device(id, device);
    ComRef<IAudioEndpointVolume> volume;
    ASSERT_EQ(S_OK, device->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, volume.PutVoid()));
    VolumeClient callback;
    ASSERT_EQ(S_OK, volume->RegisterControlChangeNotify(&callback));
    // A null context must arrive as GUID_NULL.
    ASSERT_EQ(S_OK, volume->SetChannelVolumeLevelScalar(0, 0.25f, nullptr));
    const GUID context = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    ASSERT_EQ(S_OK, volume->SetChannelVolumeLevelScalar(1, 0.5f, &context));
    ASSERT_TRUE(sim::SetMasterVolume(id, 0.75f));
    // Three notifications are expected in all, so these refused calls, a channel index out of
    // range and a level above 1.0, must not notify.
    EXPECT_EQ(E_INVALIDARG, volume->SetChannelVolumeLevelScalar(2, 0.5f, nullptr));
    EXPECT_EQ(E_INVALIDARG, volume->SetChannelVolumeLevelScalar(0, 1.5f, nullptr));
    sim::WaitForNotifications();

    float level = 0;
    EXPECT_EQ(S_OK, volume->GetChannelVolumeLevelScalar(0, &level));
    EXPECT_EQ(0.25f, level);
    std::lock_guard<std::mutex> lock(callback.mutex);
    ASSERT_EQ(3u, callback.contexts.size());
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, callback.contexts[0]));
    EXPECT_TRUE(IsEqualGUID(context, callback.contexts[1]));
    EXPECT_FALSE(IsEqualGUID(GUID_NULL, callback.contexts[2])); // a change made outside the program
    EXPECT_EQ(0.75f, callback.masters[2]);
    // Channel 0 still at 0.25 after the master change shows that master and channel levels are
    // kept apart.
    EXPECT_EQ(0.25f, callback.channel0[2]);
    for (auto& t : callback.threads)
        EXPECT_EQ(sim::ServiceThreadId(), t);
    EXPECT_EQ(S_OK, volume->UnregisterControlChangeNotify(&callback));
}

// Enumeration must filter by flow and state mask, and defaults must follow what the simulator
// sets.
TEST_F(SimEndpointTest, EnumerationFollowsStatesAndDefaults)
{
    const std::string speakers = sim::AddEndpoint(Manual(eRender, "Speakers"));
    const std::string disabled = sim::AddEndpoint(Manual(eRender, "Disabled"));
    const std::string microphone = sim::AddEndpoint(Manual(eCapture, "Microphone"));
    sim::SetEndpointState(disabled, DEVICE_STATE_DISABLED);
    ComRef<IMMDeviceEnumerator> enumerator;
    Enumerator(enumerator);
    const struct
    {
        EDataFlow flow;
        DWORD mask;
        UINT count;
    } cases[] = {
        {eRender, DEVICE_STATE_ACTIVE, 1},    {eRender, DEVICE_STATE_ACTIVE | DEVICE_STATE_DISABLED, 2},
        {eCapture, DEVICE_STATEMASK_ALL, 1},  {eAll, DEVICE_STATE_ACTIVE, 2},
        {eRender, DEVICE_STATE_UNPLUGGED, 0},
    };
    for (const auto& c : cases)
    {
        ComRef<IMMDeviceCollection> collection;
        ASSERT_EQ(S_OK, enumerator->EnumAudioEndpoints(c.flow, c.mask, collection.Put()));
        // Starts at 99 so a GetCount that succeeds without writing is caught.
        UINT count = 99;
        EXPECT_EQ(S_OK, collection->GetCount(&count));
        EXPECT_EQ(c.count, count) << c.flow << " " << c.mask;
        ComRef<IMMDevice> beyond;
        // Item at index count is one past the end and must be refused.
        EXPECT_EQ(E_INVALIDARG, collection->Item(count, beyond.Put()));
    }
    ComRef<IMMDeviceCollection> none;
    // An empty state mask matches nothing and is refused outright instead of yielding an empty
    // collection.
    EXPECT_EQ(E_INVALIDARG, enumerator->EnumAudioEndpoints(eRender, 0, none.Put()));

    ComRef<IMMDevice> device;
    EXPECT_EQ(E_NOTFOUND, enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.Put()));
    ASSERT_TRUE(sim::SetDefaultEndpoint(eRender, speakers));
    EXPECT_FALSE(sim::SetDefaultEndpoint(eRender, eConsole, microphone)); // wrong flow
    // The default was set without a role, yet it is found under eCommunications.
    ASSERT_EQ(S_OK, enumerator->GetDefaultAudioEndpoint(eRender, eCommunications, device.Put()));
    LPWSTR id = nullptr;
    ASSERT_EQ(S_OK, device->GetId(&id));
    EXPECT_EQ(speakers, test::Ascii(id));
    // GetId returns a task-allocated string, which the caller must free.
    CoTaskMemFree(id);
    EXPECT_EQ(E_NOTFOUND, enumerator->GetDevice(u"{0.0.0.00000000}.{nothing}", device.Put()));
    EXPECT_EQ(E_POINTER, enumerator->GetDevice(nullptr, device.Put()));

    // A disabled endpoint's objects refuse to activate.
    ComRef<IMMDevice> off;
    Device(disabled, off);
    ComRef<IAudioClient> client;
    EXPECT_EQ(AUDCLNT_E_DEVICE_INVALIDATED, off->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, client.PutVoid()));
    DWORD state = 0;
    EXPECT_EQ(S_OK, off->GetState(&state));
    EXPECT_EQ(DEVICE_STATE_DISABLED, state);
}

// Endpoint properties must read back in their stored forms, and the icon path may only be written
// through a writable store by an administrator.
TEST_F(SimEndpointTest, PropertyStoreHoldsTheStoredFormsAndGuardsTheIconPath)
{
    auto config = Manual(eRender, "System");
    config.interfaceName = "Mixora System";
    config.interfacePath = "\\\\?\\usb#vid_fff1&pid_006e&mi_00#7&1a2b&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}";
    config.instanceId = "USB\\VID_FFF1&PID_006E&MI_00\\7&1A2B&0&0000";
    config.formFactor = LineLevel;
    const std::string id = sim::AddEndpoint(config);
    ComRef<IMMDevice> device;
    Device(id, device);
    ComRef<IPropertyStore> store;
    ASSERT_EQ(S_OK, device->OpenPropertyStore(STGM_READ, store.Put()));
    // The friendly name is the description followed by the interface name in parentheses.
    EXPECT_EQ("System (Mixora System)", PropertyText(store.Get(), PKEY_Device_FriendlyName));
    EXPECT_EQ("Mixora System", PropertyText(store.Get(), PKEY_DeviceInterface_FriendlyName));
    EXPECT_EQ("System", PropertyText(store.Get(), PKEY_Device_DeviceDesc));
    EXPECT_EQ("{2}." + config.interfacePath, PropertyText(store.Get(), PKEY_AudioEndpoint_InterfacePath));
    EXPECT_EQ("{1}." + config.instanceId, PropertyText(store.Get(), PKEY_AudioEndpoint_InstanceId));
    PROPVARIANT value;
    ASSERT_EQ(S_OK, store->GetValue(PKEY_AudioEndpoint_FormFactor, &value));
    EXPECT_EQ(VT_UI4, value.vt);
    EXPECT_EQ(static_cast<ULONG>(LineLevel), value.ulVal);
    ASSERT_EQ(S_OK, store->GetValue(PKEY_DeviceClass_IconPath, &value));
    // No icon path is set yet, so it reads as VT_EMPTY rather than failing.
    EXPECT_EQ(VT_EMPTY, value.vt);

    PROPVARIANT icon;
    ASSERT_EQ(S_OK, InitPropVariantFromString(u"/opt/mixora/Mixora", &icon));
    // A store opened for reading refuses every write, whatever the caller's rights.
    EXPECT_EQ(STG_E_ACCESSDENIED, store->SetValue(PKEY_DeviceClass_IconPath, icon));
    ComRef<IPropertyStore> writable;
    ASSERT_EQ(S_OK, device->OpenPropertyStore(STGM_WRITE, writable.Put()));
    sim::SetAdministrator(false);
    // A non-administrator gets E_ACCESSDENIED for the icon path, unlike the storage error above.
    EXPECT_EQ(E_ACCESSDENIED, writable->SetValue(PKEY_DeviceClass_IconPath, icon));
    EXPECT_EQ(S_OK, writable->SetValue(PKEY_Device_FriendlyName, icon)); // other keys need no rights
    sim::SetAdministrator(true);
    EXPECT_EQ(S_OK, writable->SetValue(PKEY_DeviceClass_IconPath, icon));
    sim::SetAdministrator(false);
    PropVariantClear(&icon);
    // Visible without Commit, through a store opened before.
    EXPECT_EQ("/opt/mixora/Mixora", PropertyText(store.Get(), PKEY_DeviceClass_IconPath));
    EXPECT_EQ("/opt/mixora/Mixora", sim::GetEndpoint(id)->iconPath);
}

// Each case arms a fault with the same code on one named call and expects that call to return it.
TEST_F(SimEndpointTest, FaultSwitchesFailEndpointCalls)
{
    test::FaultGuard guard;
    const std::string id = sim::AddEndpoint(Manual(eRender, "Speakers"));
    sim::SetDefaultEndpoint(eRender, id);
    ComRef<IMMDeviceEnumerator> enumerator;
    Enumerator(enumerator);
    ComRef<IMMDevice> device;
    Device(id, device);
    ComRef<IPropertyStore> store;
    ASSERT_EQ(S_OK, device->OpenPropertyStore(STGM_READWRITE, store.Put()));
    ComRef<IAudioEndpointVolume> volume;
    ASSERT_EQ(S_OK, device->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, volume.PutVoid()));
    VolumeClient callback;
    RecordingClient client;
    constexpr HRESULT kCode = E_OUTOFMEMORY;
    // Widens the id byte by byte, which matches for an ASCII id.
    const std::u16string wide(id.begin(), id.end());
    const struct
    {
        const char* call;
        std::function<HRESULT()> run;
    } cases[] = {
        {"IMMDeviceEnumerator::EnumAudioEndpoints",
         [&]
         {
             ComRef<IMMDeviceCollection> c;
             return enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, c.Put());
         }},
        {"IMMDeviceEnumerator::GetDefaultAudioEndpoint",
         [&]
         {
             ComRef<IMMDevice> d;
             return enumerator->GetDefaultAudioEndpoint(eRender, eConsole, d.Put());
         }},
        {"IMMDeviceEnumerator::GetDevice",
         [&]
         {
             ComRef<IMMDevice> d;
             return enumerator->GetDevice(wide.c_str(), d.Put());
         }},
        {"IMMDeviceEnumerator::RegisterEndpointNotificationCallback",
         [&] { return enumerator->RegisterEndpointNotificationCallback(&client); }},
        {"IMMDeviceCollection::Item",
         [&]
         {
             ComRef<IMMDeviceCollection> c;
             enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, c.Put());
             ComRef<IMMDevice> d;
             return c->Item(0, d.Put());
         }},
        {"IMMDevice::GetId",
         [&]
         {
             LPWSTR text = nullptr;
             return device->GetId(&text);
         }},
        {"IMMDevice::OpenPropertyStore",
         [&]
         {
             ComRef<IPropertyStore> s;
             return device->OpenPropertyStore(STGM_READ, s.Put());
         }},
        {"IPropertyStore::GetValue",
         [&]
         {
             PROPVARIANT v;
             return store->GetValue(PKEY_Device_FriendlyName, &v);
         }},
        {"IPropertyStore::SetValue",
         [&]
         {
             PROPVARIANT v;
             // Sets an empty variant, enough for SetValue to reach the fault.
             PropVariantInit(&v);
             return store->SetValue(PKEY_Device_FriendlyName, v);
         }},
        {"IPropertyStore::Commit", [&] { return store->Commit(); }},
        {"IAudioEndpointVolume::GetChannelVolumeLevelScalar",
         [&]
         {
             float level = 0;
             return volume->GetChannelVolumeLevelScalar(0, &level);
         }},
        {"IAudioEndpointVolume::SetChannelVolumeLevelScalar",
         [&] { return volume->SetChannelVolumeLevelScalar(0, 0.5f, nullptr); }},
        {"IAudioEndpointVolume::RegisterControlChangeNotify",
         [&] { return volume->RegisterControlChangeNotify(&callback); }},
    };
    for (const auto& c : cases)
    {
        sim::SetFault(c.call, static_cast<uint32_t>(kCode), 1);
        // The failure message names the call whose fault did not surface.
        EXPECT_EQ(kCode, c.run()) << c.call;
    }
}
