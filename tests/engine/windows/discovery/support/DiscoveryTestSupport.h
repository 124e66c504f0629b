/*
 * LogLines filters captured log text by substring. CountingObserver counts the callbacks of its
 * delegate under a mutex and signals a condition variable, so a test can wait for notifications
 * that arrive on another thread. LoadCapabilities writes a document to a temporary folder and
 * initialises the capabilities manager singleton from it, and ClearCapabilities uses it to reset
 * that singleton to an empty list, as the fixtures do. UsbDevice builds a simulated USB device
 * with one interface.
 */
#pragma once

// Helpers of the device-discovery tests: log capture, a counting observer,
// capability files and devices of the simulated machine.

#include "../../../runtime/support/ZonLogCapture.h"

#include "KVObserverDelegate.h"
#include "ZRAVDeviceCapabilitiesManager.h"
#include "ZRAVPropertyKVPair.h"

#include "SimDevices.h"
#include "WinDeviceClasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace discovery_test
{

class LogLines : public ZonLogCapture
{
public:
    // Returns the matching captured lines in capture order, or an empty vector if none matches.
    std::vector<std::string> With(const std::string& part)
    {
        std::vector<std::string> found;
        for (const std::string& line : Texts())
            if (line.find(part) != std::string::npos)
                found.push_back(line);
        return found;
    }
};

// Counts the notifications of the key it is registered on.
class CountingObserver
{
public:
    CountingObserver()
    {
        // The callback receives this as its context, so the observer must stay at the same address
        // while the delegate is registered.
        delegate.SetCallback(
            [](void* context, const std::string&, ZRAVPropertyKVPair, KVCProperty*)
            {
                auto* self = static_cast<CountingObserver*>(context);
                std::lock_guard<std::mutex> lock(self->m_mutex);
                // Increments and notifies under the lock, so WaitFor cannot miss a change between
                // checking and waiting.
                ++self->m_count;
                self->m_changed.notify_all();
            },
            this);
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }
    // Returns true once at least count callbacks have happened, false after limit (10 s by
    // default); the predicate also catches notifications that came before the call.
    bool WaitFor(int count, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_count >= count; });
    }

    // Public so that tests can pass &delegate to AddDeviceObserver and RemoveDeviceObserver.
    KVObserverDelegate delegate;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

// Loads a capabilities document from text through a temporary folder.
inline void LoadCapabilities(const std::string& text)
{
    // mkdtemp replaces the trailing XXXXXX with a unique suffix, so parallel runs do not share a
    // folder.
    char folder[] = "/tmp/mixora-capabilities-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/" + ZRAVDeviceCapabilitiesManager::kFileName;
    {
        std::ofstream file(path);
        file << text;
    }
    // Init reads the file here; the file and folder are removed right after, so nothing must read
    // them again later.
    EXPECT_TRUE(ZRAVDeviceCapabilitiesManager::GetInstance().Init(folder).Succeeded());
    std::remove(path.c_str());
    ::rmdir(folder);
}

inline void ClearCapabilities()
{
    // An empty list leaves the manager with no capabilities, as HasCapabilities shows in the
    // platform tests.
    LoadCapabilities(R"({"deviceCapabilities": []})");
}

// A USB device with one interface of the class.
inline mixora::sim::DeviceConfig UsbDevice(uint16_t vendor, uint16_t product, const GUID& classGuid,
                                           const std::string& serial = "SER0001")
{
    char ids[40];
    std::snprintf(ids, sizeof ids, "USB\\VID_%04X&PID_%04X", vendor, product);
    mixora::sim::DeviceConfig device;
    // For example vendor 0xFFF1, product 0x0401 and serial "SER0401" give
    // "USB\VID_FFF1&PID_0401\SER0401".
    device.instanceId = std::string(ids) + "\\" + serial;
    // Two hardware ids: the more specific one with a revision first, then the bare vendor and
    // product.
    device.hardwareIds = {std::string(ids) + "&REV_0100", ids};
    device.description = "Capture Device";
    device.service = "vendorcap";
    // Uses the last four characters of the serial ("SER0401" gives "0401"); a serial shorter than
    // four makes the start position wrap and substr throw.
    device.driverKey = "{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\" + serial.substr(serial.size() - 4);
    device.manufacturer = "Maker";
    device.driverValues = {{"Driver", "vendorcap.sys"}, {"DriverDesc", "Capture Device"}};
    mixora::sim::DeviceInterfaceConfig iface;
    iface.classGuid = classGuid;
    device.interfaces.push_back(iface);
    return device;
}

} // namespace discovery_test
