// The simulated machine's device tree, device arrival and removal, power
// changes and the user's logoff.

#include "SimDeviceTree.h"

#include "PlatformText.h"
#include "PlatformWindows.h"
#include "SimEndpointSetListeners.h"
#include "SimInternal.h"
#include "SimMachine.h"
#include "SimRegistry.h"
#include "WinUser.h"

#include <cstdio>

namespace mixora::platform
{

DeviceTree& Devices()
{
    // Allocated once and never deleted, so it stays usable during static destruction.
    static DeviceTree* tree = new DeviceTree;
    return *tree;
}

std::shared_ptr<DeviceNode> DeviceTree::Find(const std::string& instanceId)
{
    // Instance ids compare without ASCII letter case, and the first match in the list wins. Find
    // takes no lock, so callers hold the tree's mutex.
    const std::string key = AsciiLower(instanceId);
    for (auto& d : devices)
        if (AsciiLower(d->config.instanceId) == key)
            return d;
    return nullptr;
}

std::shared_ptr<DeviceNode> DeviceTree::Find(DWORD devInst)
{
    for (auto& d : devices)
        if (d->devInst == devInst)
            return d;
    return nullptr;
}

void ResetDevices()
{
    auto& t = Devices();
    std::lock_guard<std::mutex> lock(t.mutex);
    // nextDevInst is kept, so devices added after a reset get numbers not used before.
    t.devices.clear();
}

namespace
{

struct Announcement
{
    GUID classGuid;
    std::string path;
};

// The device and every device below it.
std::vector<std::string> Subtree(DeviceTree& t, const std::string& instanceId)
{
    // Breadth-first, over a list that grows while it is walked: ids[i]'s children are appended
    // after it. A hub with a child microphone that has a child function gives [hub, microphone,
    // function], all lower-cased.
    std::vector<std::string> ids{AsciiLower(instanceId)};
    for (size_t i = 0; i < ids.size(); ++i)
        for (auto& d : t.devices)
            if (AsciiLower(d->config.parent) == ids[i])
                ids.push_back(AsciiLower(d->config.instanceId));
    return ids;
}

// Whether adding the device (in place of one with the same instance id)
// would make it its own ancestor. The tree has no cycle, so the walk up from
// the new parent ends at a root or at the device itself.
bool ClosesParentCycle(DeviceTree& t, const sim::DeviceConfig& device)
{
    const std::string self = AsciiLower(device.instanceId);
    std::string up = AsciiLower(device.parent);
    for (size_t steps = 0; !up.empty() && steps <= t.devices.size(); ++steps)
    {
        // For example, if device B's new parent A has B as its own parent, the walk reaches "b"
        // and refuses the add.
        if (up == self)
            return true;
        const auto parent = t.Find(up);
        // A parent that is not in the tree ends the chain, so a device may be added under an
        // absent parent.
        if (!parent)
            return false;
        up = AsciiLower(parent->config.parent);
    }
    return false;
}

void Announce(const std::vector<Announcement>& interfaces, WPARAM event)
{
    for (const auto& a : interfaces)
        BroadcastDeviceInterface(event, a.classGuid, ToUtf16(a.path));
    // DBT_DEVNODES_CHANGED goes out once after the interfaces, even when no interface was
    // announced.
    BroadcastToAllWindows(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED);
}

// Endpoints of the devices become active or not present.
void SetEndpointsOf(const std::vector<std::string>& deviceIds, bool present)
{
    std::vector<std::string> endpoints;
    {
        auto& m = TheMachine();
        // Endpoint ids are collected under the machine lock, and the state changes are made only
        // after it is released.
        std::lock_guard<std::recursive_mutex> lock(m.mutex);
        for (auto& e : m.endpoints)
            for (auto& id : deviceIds)
                if (!e->config.instanceId.empty() && AsciiLower(e->config.instanceId) == id)
                    endpoints.push_back(e->config.id);
    }
    for (auto& id : endpoints)
        sim::SetEndpointState(id, present ? DEVICE_STATE_ACTIVE : DEVICE_STATE_NOTPRESENT);
}

bool SetPresence(const std::string& instanceId, bool present)
{
    std::vector<Announcement> interfaces;
    std::vector<std::string> ids;
    std::vector<std::string> changed;
    {
        auto& t = Devices();
        std::lock_guard<std::mutex> lock(t.mutex);
        // An unknown device returns false with nothing changed or announced.
        if (!t.Find(instanceId))
            return false;
        ids = Subtree(t, instanceId);
        for (auto& id : ids)
        {
            auto d = t.Find(id);
            // Devices already in the wanted state are skipped, and no interface event is sent for
            // them. SetEndpointsOf still receives the whole subtree, and DBT_DEVNODES_CHANGED is
            // still broadcast.
            if (!d || d->config.present == present)
                continue;
            d->config.present = present;
            changed.push_back(d->config.instanceId);
            for (size_t i = 0; i < d->paths.size(); ++i)
                interfaces.push_back({d->config.interfaces[i].classGuid, d->paths[i]});
        }
    }
    // The drivers first, as the device's own going comes before the
    // system's news of it.
    for (const auto& id : changed)
        NotifyDevicePresenceListeners(id, present);
    // Listeners, endpoint changes and broadcasts all run after the tree lock has been released.
    SetEndpointsOf(ids, present);
    Announce(interfaces, present ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE);
    return true;
}

} // namespace

} // namespace mixora::platform

namespace mixora::sim
{

using platform::DeviceNode;
using platform::Devices;

std::string MakeInterfacePath(const std::string& instanceId, const GUID& classGuid, const std::string& reference)
{
    std::string path = "\\\\?\\";
    for (char c : platform::AsciiLower(instanceId))
        path += c == '\\' ? '#' : c;
    // The formatted text is 39 characters, which with its terminator fills the 40-byte buffer.
    char guid[40];
    std::snprintf(guid, sizeof guid, "#{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", classGuid.Data1,
                  classGuid.Data2, classGuid.Data3, classGuid.Data4[0], classGuid.Data4[1], classGuid.Data4[2],
                  classGuid.Data4[3], classGuid.Data4[4], classGuid.Data4[5], classGuid.Data4[6], classGuid.Data4[7]);
    path += guid;
    if (!reference.empty())
        path += "\\" + reference;
    return path;
}

bool AddDevice(const DeviceConfig& device)
{
    if (device.instanceId.empty())
        return false;
    auto node = std::make_shared<DeviceNode>();
    node->config = device;
    for (auto& i : device.interfaces)
        node->paths.push_back(i.path.empty() ? MakeInterfacePath(device.instanceId, i.classGuid, i.reference) : i.path);
    {
        auto& t = Devices();
        std::lock_guard<std::mutex> lock(t.mutex);
        // The cycle check and the replacement happen under one lock, so the tree cannot change
        // between them.
        if (platform::ClosesParentCycle(t, device))
            return false;
        if (auto old = t.Find(device.instanceId))
        {
            // A replaced device keeps its devInst, but its node moves to the end of the list; no
            // removal is announced for the old one.
            node->devInst = old->devInst;
            t.devices.erase(std::find(t.devices.begin(), t.devices.end(), old));
        }
        else
        {
            node->devInst = t.nextDevInst++;
        }
        t.devices.push_back(node);
    }
    if (!device.driverKey.empty())
    {
        // The driver's values go under the Class key of LocalMachine, named by the device's driver
        // key.
        const std::string key = "System\\CurrentControlSet\\Control\\Class\\" + device.driverKey;
        RegistryCreateKey(RegRoot::LocalMachine, key);
        for (auto& [name, value] : device.driverValues)
            RegistrySetString(RegRoot::LocalMachine, key, name, value);
    }
    // Arrival is announced only for a present device; an absent one is added silently.
    if (device.present)
    {
        std::vector<platform::Announcement> interfaces;
        for (size_t i = 0; i < node->paths.size(); ++i)
            interfaces.push_back({device.interfaces[i].classGuid, node->paths[i]});
        platform::Announce(interfaces, DBT_DEVICEARRIVAL);
    }
    return true;
}

bool RemoveDevice(const std::string& instanceId)
{
    // Unplugs the whole subtree first, with its listeners, endpoints and broadcasts. Only this
    // node is then erased, so the devices below it stay in the tree, not present.
    if (!UnplugDevice(instanceId))
        return false;
    auto& t = Devices();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (auto d = t.Find(instanceId))
        t.devices.erase(std::find(t.devices.begin(), t.devices.end(), d));
    return true;
}

bool PlugDevice(const std::string& instanceId)
{
    return platform::SetPresence(instanceId, true);
}

bool UnplugDevice(const std::string& instanceId)
{
    return platform::SetPresence(instanceId, false);
}

std::vector<std::string> DeviceInterfacePaths(const std::string& instanceId)
{
    auto& t = Devices();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto d = t.Find(instanceId);
    return d ? d->paths : std::vector<std::string>();
}

std::vector<std::string> DeviceIds()
{
    auto& t = Devices();
    std::lock_guard<std::mutex> lock(t.mutex);
    std::vector<std::string> ids;
    for (auto& d : t.devices)
        ids.push_back(d->config.instanceId);
    return ids;
}

void Suspend()
{
    // Only a broadcast; devices and endpoints are left unchanged.
    platform::BroadcastToAllWindows(WM_POWERBROADCAST, PBT_APMSUSPEND);
}

void Resume()
{
    // The automatic resume goes out before the resume from suspend, in that order.
    platform::BroadcastToAllWindows(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC);
    platform::BroadcastToAllWindows(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND);
}

void LogOff()
{
    // Only the logoff query is sent; no WM_ENDSESSION follows here.
    platform::BroadcastToAllWindows(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
}

} // namespace mixora::sim
