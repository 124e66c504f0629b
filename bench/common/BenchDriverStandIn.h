#pragma once

// The driver stand-in of the simulated machine as the benchmarks read it:
// its control API in the loaded library itself (the engine loads the same
// path, MIXORA_USB_AUDIO_DRIVER), and the id of the machine's microphone.

#include "UsbAudioDriverTestSupport.h"

#include <cstdint>

namespace mixora::bench
{

// The stand-in's id of the simulated machine's microphone (the one device
// present), 0 when there is none.
inline uint32_t MicrophoneDevice()
{
    auto& driver = mixora::test::MachineDriver();
    for (uint32_t id = 1; id < 256; ++id)
    {
        MXDRV_DeviceInfo info{};
        if (driver.MXDRV_GetDeviceInfo(id, &info) != 0 && info.present != 0)
            return id;
    }
    return 0;
}

} // namespace mixora::bench
