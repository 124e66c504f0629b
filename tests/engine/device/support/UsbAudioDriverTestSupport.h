#pragma once

// Tests of the microphone driver bridge: the driver stand-in's control API,
// reached in the loaded library itself, and a fixture with a clean machine
// and a clean driver.

#include "SimMachine.h"
#include "SimRegistry.h"
#include "SimUsbAudio.h"
#include "TUsbAudioApiDll.h"
#include "UsbAudioDriverControl.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace mixora::test
{

inline std::u16string U16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The control API of one build of the stand-in. The library stays loaded
// until the process ends, so the engine's loads of the same path reach the
// same instance.
class UsbAudioDriverControl
{
public:
    explicit UsbAudioDriverControl(const char* path)
    {
        mLibrary = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (mLibrary == nullptr)
            return;
#define MXDRV_RESOLVE(name, ret, params) name = reinterpret_cast<name##_t>(::dlsym(mLibrary, #name));
        MXDRV_CONTROL_ENTRIES(MXDRV_RESOLVE)
#undef MXDRV_RESOLVE
    }
    bool Loaded() const { return mLibrary != nullptr && MXDRV_Reset != nullptr; }

    // A device of the family (normal mode unless the product id says update).
    uint32_t Add(uint16_t productId, uint16_t revision = 0x0102, bool counted = true)
    {
        MXDRV_DeviceConfig c{};
        c.productId = productId;
        c.revision = revision;
        c.counted = counted ? 1 : 0;
        return MXDRV_AddDevice(&c);
    }

#define MXDRV_DECLARE(name, ret, params) name##_t name = nullptr;
    MXDRV_CONTROL_ENTRIES(MXDRV_DECLARE)
#undef MXDRV_DECLARE

private:
    void* mLibrary = nullptr;
};

// The machine's driver build (API 5.5).
inline UsbAudioDriverControl& MachineDriver()
{
    static UsbAudioDriverControl* control = new UsbAudioDriverControl(MIXORA_USB_AUDIO_DRIVER);
    return *control;
}

// An empty machine with the driver registered and no devices on the bus.
class UsbAudioDriverFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sim::ResetMachine();
        ASSERT_TRUE(MachineDriver().Loaded()) << MIXORA_USB_AUDIO_DRIVER;
        driver().MXDRV_Reset();
        sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
    }
    void TearDown() override
    {
        driver().MXDRV_Reset();
        sim::ResetMachine();
    }
    static UsbAudioDriverControl& driver() { return MachineDriver(); }

    // A binding of the machine's driver, loaded through the registration.
    static void Load(TUsbAudioApiDll& dll) { ASSERT_EQ(0u, dll.LoadByClsid(kTUsbAudioDriverClassId, true)); }

    // Opens list entry `index` through the binding.
    static TUsbAudioHandle Open(TUsbAudioApiDll& dll, uint32_t index = 0)
    {
        TUsbAudioHandle handle = 0;
        EXPECT_EQ(0u, dll.TUSBAUDIO_EnumerateDevices());
        EXPECT_EQ(0u, dll.TUSBAUDIO_OpenDeviceByIndex(index, &handle));
        return handle;
    }
};

} // namespace mixora::test
