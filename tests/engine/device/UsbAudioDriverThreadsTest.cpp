#include "support/UsbAudioDriverTestSupport.h"

#include "MixoraUsbIds.h"
#include "SimDevices.h"
#include "TUsbAudioDspMixer.h"

#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace mixora;

namespace
{

// Interface class GUID given to MakeInterfacePath for every driver endpoint.
const GUID kAudioInterface = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
// The audio function's instance ID, under which every endpoint here is placed.
const char* const kFunction = "USB\\VID_FFF1&PID_006E&MI_00\\7&1A2B3C4D&0&0000";

// Places the endpoint on the named channel under kFunction, with the manual clock that the main
// thread drives through sim::AdvanceTime.
sim::EndpointConfig DriverEndpoint(EDataFlow flow, const std::string& name, const std::string& channel)
{
    sim::EndpointConfig c;
    c.flow = flow;
    c.deviceDescription = name;
    c.interfacePath = sim::MakeInterfacePath(kFunction, kAudioInterface, channel);
    c.clock = sim::ClockMode::Manual;
    return c;
}

class UsbAudioDriverThreadsTest : public test::UsbAudioDriverFixture
{
};

} // namespace

// The engine calls the driver from its GUI thread (settings, sample rates),
// its meter thread (DSP mixer) and its firmware thread (download) while the
// machine mixes on its clock and endpoints come and go.
TEST_F(UsbAudioDriverThreadsTest, CallsFromSeveralThreadsWhileTheMachineMixes)
{
    const uint32_t device = driver().Add(kProductIdModel1);
    auto music = DriverEndpoint(eRender, "Music", "pcm_out_01_v_02_sd3");
    music.source.kind = sim::SourceKind::Sine;
    sim::AddEndpoint(music);
    sim::AddEndpoint(DriverEndpoint(eRender, "Headphones", "pcm_out_01_c_00_sd1"));
    TUsbAudioApiDll dll;
    Load(dll);
    const TUsbAudioHandle handle = Open(dll);
    ASSERT_NE(0u, handle);
    // The image is written once and reloaded by every firmware round.
    char imagePath[] = "/tmp/mixora-threads-XXXXXX";
    const int fd = ::mkstemp(imagePath);
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> image(256, 0x11);
    ASSERT_EQ(256, ::write(fd, image.data(), image.size()));
    ::close(fd);
    const std::u16string image16 = test::U16(imagePath);

    constexpr int kRounds = 200;
    // Incremented from several threads, hence atomic.
    std::atomic<int> failures{0};
    std::thread gui(
        [&]
        {
            std::vector<uint8_t> block(14);
            for (int i = 0; i < kRounds; ++i)
            {
                uint32_t moved = 0;
                // Only the read's result counts; the Set and rate calls run for concurrency alone.
                if (dll.TUSBAUDIO_AudioControlRequestGet(handle, 0x33, 0x85, 0, 0, block.data(), 14, &moved, 500) != 0)
                    ++failures;
                block[0] = static_cast<uint8_t>(i);
                dll.TUSBAUDIO_AudioControlRequestSet(handle, 0x33, 0x05, 0, 0, block.data(), 14, &moved, 500);
                uint32_t rate = 0;
                dll.TUSBAUDIO_GetCurrentSampleRate(handle, &rate);
            }
        });
    std::thread meters(
        [&]
        {
            TUsbAudioDspMixer client(dll);
            if (client.Open(handle) != 0 || client.StartLevelMetering() != 0)
                ++failures;
            for (int i = 0; i < kRounds; ++i)
            {
                // The gain changes each round, so every call writes a new value.
                client.SetCrosspointGain({{2, 2}, {5, 0}}, 16777216 - i);
                if (client.UpdateLevelMeterData() != 0)
                    ++failures;
                client.GetMeterLevel(5, 0);
            }
        });
    std::thread firmware(
        [&]
        {
            // 10 download rounds, each with up to 20 status polls, leaving early on an error or on
            // any state of 4 or above.
            for (int i = 0; i < kRounds / 20; ++i)
            {
                dll.TUSBAUDIO_LoadFirmwareImageFromFile(image16.c_str(), 0);
                dll.TUSBAUDIO_StartDfuDownload(0, 0, 0);
                for (int poll = 0; poll < 20; ++poll)
                {
                    uint32_t state = 0, current = 0, total = 0;
                    TSTATUS completion = 0;
                    if (dll.TUSBAUDIO_GetDfuStatus(&state, &current, &total, &completion) != 0 || state >= 4)
                        break;
                }
                dll.TUSBAUDIO_EndDfuProc();
                dll.TUSBAUDIO_UnloadFirmwareImage();
            }
        });
    std::thread endpoints(
        [&]
        {
            // 20 add-and-remove cycles of a capture endpoint under the driver's function.
            for (int i = 0; i < kRounds / 10; ++i)
            {
                const std::string id = sim::AddEndpoint(DriverEndpoint(eCapture, "Stream", "pcm_in_01_v_00_sd2"));
                sim::RemoveEndpoint(id);
            }
        });
    // 200 clock advances on the main thread while the four threads run.
    for (int i = 0; i < kRounds; ++i)
        sim::AdvanceTime(10000000);
    gui.join();
    meters.join();
    firmware.join();
    endpoints.join();
    std::remove(imagePath);
    EXPECT_EQ(0, failures.load());
    MXDRV_DeviceInfo info{};
    ASSERT_TRUE(driver().MXDRV_GetDeviceInfo(device, &info));
    // Only the test's own handle is expected to remain open once the threads have finished.
    EXPECT_EQ(1u, info.openHandles);
    EXPECT_EQ(0x0111, info.revision) << "the image's version (bytes 6, 8, 10)";
    // Metering is expected off once the meter thread has finished.
    EXPECT_EQ(0, driver().MXDRV_GetMeteringEnables(device));
    EXPECT_EQ(0u, dll.TUSBAUDIO_CloseDevice(handle));
}
