#pragma once

// The microphone driver on the simulated machine: the microphones that the
// scenario plugs in (the driver stand-in takes them when it loads), the
// driver's class registration, and a listener for changes of the endpoint
// set (the driver finds its endpoints again). Thread-safe.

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

} // namespace mixora::sim
