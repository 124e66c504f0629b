#pragma once

// The microphone driver on the simulated machine: the microphones that the
// scenario plugs in (the driver stand-in takes them when it loads), the
// driver's class registration, and listeners for changes of the endpoint
// set (the driver finds its endpoints again) and of the devices' presence
// (the driver follows its USB device). Thread-safe.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mixora::sim
{

// The class id under which the driver's API library is registered.
extern const char* const kUsbAudioDriverClassId; // "{670C5B8C-DB88-42EF-BD44-37660E6B29FA}"

struct MicrophoneConfig
{
    uint16_t productId = 110;
    uint16_t revision = 0x0102;
    std::string productName; // empty: the model's name
    bool counted = true;
};

void SetMicrophones(const std::vector<MicrophoneConfig>& microphones);
std::vector<MicrophoneConfig> Microphones();

// The driver stand-in's library: beside the platform library.
std::string UsbAudioDriverPath();
// HKCR\CLSID\<class id>\InprocServer32, default value = path (REG_SZ).
void RegisterUsbAudioDriver(const std::string& path = UsbAudioDriverPath());

// Called, on the thread that made the change and without any lock of the
// machine held, after an endpoint was added or removed and after the machine
// was reset. Listeners stay registered across resets.
int AddEndpointSetListener(std::function<void()> listener);
void RemoveEndpointSetListener(int listener);

// Called for every device of the device tree whose presence changed
// (UnplugDevice, PlugDevice, RemoveDevice; a device below an unplugged one
// goes with it), with its instance id, on the thread that made the change
// and without any lock of the machine held, before the device's endpoints
// and the windows hear of the change. The driver stand-in follows the USB
// devices of its microphones with it, so that pulling the cable on the
// machine also takes the driver's device away.
int AddDevicePresenceListener(std::function<void(const std::string& instanceId, bool present)> listener);
void RemoveDevicePresenceListener(int listener);

} // namespace mixora::sim
