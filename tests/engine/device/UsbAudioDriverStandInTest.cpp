#include "support/UsbAudioDriverTestSupport.h"

#include "MixoraUsbIds.h"
#include "SimDevices.h"
#include "SimScenario.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

using namespace mixora;

namespace
{

// Owns the loaded API and every temporary file a test writes; SetUp and TearDown tie both to the
// test's lifetime.
class UsbAudioDriverStandInTest : public test::UsbAudioDriverFixture
{
protected:
    void SetUp() override
    {
        UsbAudioDriverFixture::SetUp();
        Load(dll);
    }
    void TearDown() override
    {
        // The reverse of SetUp's order: the API is unloaded first, then the files are removed,
        // then the base fixture is torn down.
        dll.Unload();
        for (const auto& path : files)
            std::remove(path.c_str());
        UsbAudioDriverFixture::TearDown();
    }

    // Value-initialised, so fields the call leaves unwritten read as zero; a failing call is
    // reported by EXPECT_EQ, but the zeroed record is still returned.
    TUsbAudioDeviceProperties Properties(TUsbAudioHandle handle)
    {
        TUsbAudioDeviceProperties p{};
        EXPECT_EQ(0u, dll.TUSBAUDIO_GetDeviceProperties(handle, &p));
        return p;
    }

    // Reads one block of block.size() bytes from entity 0x33 by default, with a timeout of 500;
    // moved is cleared first so that a failure which doesn't set it can't show an earlier count.
    TSTATUS Get(TUsbAudioHandle h, uint8_t request, std::vector<uint8_t>& block, uint32_t& moved, uint8_t entity = 0x33,
                uint8_t channel = 0)
    {
        moved = 0;
        return dll.TUSBAUDIO_AudioControlRequestGet(h, entity, request, 0, channel, block.data(),
                                                    static_cast<uint32_t>(block.size()), &moved, 500);
    }

    // mkstemp replaces the XXXXXX in path in place, so the recorded and returned path is the file
    // actually created.
    std::string File(const std::vector<uint8_t>& bytes)
    {
        char path[] = "/tmp/mixora-image-XXXXXX";
        const int fd = ::mkstemp(path);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(static_cast<ssize_t>(bytes.size()), ::write(fd, bytes.data(), bytes.size()));
        ::close(fd);
        files.push_back(path);
        return path;
    }

    // Polls the download until it ends (bounded); the states seen.
    std::vector<uint32_t> Poll(uint32_t& current, uint32_t& total, TSTATUS& completion)
    {
        // At most 50 status reads. Any state of 4 or above ends the loop and is still recorded, so
        // a download that stalls yields exactly 50 entries.
        std::vector<uint32_t> states;
        for (int i = 0; i < 50; ++i)
        {
            uint32_t state = 0;
            EXPECT_EQ(0u, dll.TUSBAUDIO_GetDfuStatus(&state, &current, &total, &completion));
            states.push_back(state);
            if (state >= 4)
                break;
        }
        return states;
    }

    TUsbAudioApiDll dll;
    // Every path File created, removed in TearDown.
    std::vector<std::string> files;
};

} // namespace

TEST_F(UsbAudioDriverStandInTest, DeviceRecords)
{
    driver().Add(kProductIdModel1, 0x0123);
    // Passing false leaves this device without TUSBAUDIO_DEVICE_FLAG_COUNTED, as the check on
    // second.flags shows.
    driver().Add(kProductIdModel3Update, 0x0201, false);
    ASSERT_EQ(0u, dll.TUSBAUDIO_EnumerateDevices());
    ASSERT_EQ(2u, dll.TUSBAUDIO_GetDeviceCount());
    const auto first = Properties(Open(dll, 0));
    EXPECT_EQ(kMakerUsbVendorId, first.usbVendorId);
    EXPECT_EQ(110, first.usbProductId);
    EXPECT_EQ(0x0123, first.usbRevision);
    EXPECT_EQ(std::u16string(u"Tervane Tessel:1"), std::u16string(first.productName));
    EXPECT_EQ(TUSBAUDIO_DEVICE_FLAG_COUNTED, first.flags & 0xFF);
    // The record's layout as the engine reads it.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&first);
    // Offset 4 holds the product ID 110, offset 8 the low byte 0x23 of revision 0x0123, and offset
    // 524 the 'T' that starts the product name.
    EXPECT_EQ(0xF1, bytes[0]);
    EXPECT_EQ(110, bytes[4]);
    EXPECT_EQ(0x23, bytes[8]);
    EXPECT_EQ('T', bytes[524]);
    EXPECT_EQ(0x10, bytes[780]);
    const auto second = Properties(Open(dll, 1));
    EXPECT_EQ(115, second.usbProductId);
    EXPECT_EQ(0u, second.flags & TUSBAUDIO_DEVICE_FLAG_COUNTED);
    TUsbAudioHandle h = 0;
    // Index 2 is one past the two enumerated devices, and the out-handle must stay 0 on failure.
    EXPECT_EQ(TSTATUS_INDEX_OUT_OF_RANGE, dll.TUSBAUDIO_OpenDeviceByIndex(2, &h));
    EXPECT_EQ(0u, h);
}

TEST_F(UsbAudioDriverStandInTest, UnplugMakesHandlesStaleAndReplugListsTheDeviceAgain)
{
    const uint32_t id = driver().Add(kProductIdModel2);
    const TUsbAudioHandle h = Open(dll);
    // The handle outlives the unplug, but each call through it now reports DEVICE_REMOVED.
    ASSERT_TRUE(driver().MXDRV_UnplugDevice(id));
    TUsbAudioDeviceProperties p{};
    EXPECT_EQ(TSTATUS_DEVICE_REMOVED, dll.TUSBAUDIO_GetDeviceProperties(h, &p));
    // A 12-byte DSP message with 77 in its first word and 100 in its second.
    uint8_t message[12] = {77, 0, 0, 0, 100, 0, 0, 0};
    EXPECT_EQ(TSTATUS_DEVICE_REMOVED, dll.TUSBAUDIO_GetDspProperty(h, message, sizeof message));
    // A removed device's handle closes once; the second close finds it already released.
    EXPECT_EQ(0u, dll.TUSBAUDIO_CloseDevice(h));
    EXPECT_EQ(TSTATUS_INVALID_HANDLE, dll.TUSBAUDIO_CloseDevice(h));
    ASSERT_EQ(0u, dll.TUSBAUDIO_EnumerateDevices());
    EXPECT_EQ(0u, dll.TUSBAUDIO_GetDeviceCount());
    ASSERT_TRUE(driver().MXDRV_PlugDevice(id));
    // Update mode changes the reported product ID: this model comes back as 113.
    ASSERT_TRUE(driver().MXDRV_SetFirmwareUpdateMode(id, 1));
    const auto replugged = Properties(Open(dll));
    EXPECT_EQ(113, replugged.usbProductId);
    EXPECT_EQ(TSTATUS_INVALID_HANDLE, dll.TUSBAUDIO_GetDeviceProperties(0, &p));
}

TEST_F(UsbAudioDriverStandInTest, SettingsMemoryByModel)
{
    const uint32_t first = driver().Add(kProductIdModel1);
    const uint32_t third = driver().Add(kProductIdModel3);
    const TUsbAudioHandle h1 = Open(dll, 0);
    const TUsbAudioHandle h3 = Open(dll, 1);
    std::vector<uint8_t> block(14);
    uint32_t moved = 0;
    // The first model's settings are a 14-byte block read with request 0x85.
    ASSERT_EQ(0u, Get(h1, 0x85, block, moved));
    EXPECT_EQ(14u, moved);
    EXPECT_EQ(0x00, block[0]);
    EXPECT_EQ(0x14, block[1]) << "gain 0.5";
    // Request code, entity, channel and length are checked.
    EXPECT_EQ(TSTATUS_INVALID_PARAMETER, Get(h1, 0x03, block, moved));
    EXPECT_EQ(TSTATUS_INVALID_PARAMETER, Get(h1, 0x85, block, moved, 0x32));
    EXPECT_EQ(TSTATUS_INVALID_PARAMETER, Get(h1, 0x85, block, moved, 0x33, 1));
    // One byte short of 14 is refused as a length error, not treated as a short read.
    std::vector<uint8_t> wrong(13);
    EXPECT_EQ(TSTATUS_INVALID_LENGTH, Get(h1, 0x85, wrong, moved));
    // The third model reads with 0x03 and a 13-byte block; the 14-byte block and the first model's
    // 0x85 are both refused.
    std::vector<uint8_t> pro(13);
    ASSERT_EQ(0u, Get(h3, 0x03, pro, moved));
    EXPECT_EQ(13u, moved);
    EXPECT_EQ(TSTATUS_INVALID_LENGTH, Get(h3, 0x03, block, moved));
    EXPECT_EQ(TSTATUS_INVALID_PARAMETER, Get(h3, 0x85, pro, moved));

    // A write lands in the device; 0x05 writes the first model, 0x03 the third.
    block[0] = 0x00;
    block[1] = 0x0C;
    block[13] = 1;
    // The edited block is written with 0x05, while a Set using the read code 0x85 is refused.
    EXPECT_EQ(0u, dll.TUSBAUDIO_AudioControlRequestSet(h1, 0x33, 0x05, 0, 0, block.data(), 14, &moved, 500));
    EXPECT_EQ(TSTATUS_INVALID_PARAMETER,
              dll.TUSBAUDIO_AudioControlRequestSet(h1, 0x33, 0x85, 0, 0, block.data(), 14, &moved, 500));
    uint8_t stored[14] = {};
    // Reads the device's stored copy directly, without going through the API.
    ASSERT_EQ(14u, driver().MXDRV_GetSettingsBlock(first, stored, sizeof stored));
    EXPECT_EQ(0, std::memcmp(stored, block.data(), 14));
    pro[12] = 55;
    EXPECT_EQ(0u, dll.TUSBAUDIO_AudioControlRequestSet(h3, 0x33, 0x03, 0, 0, pro.data(), 13, &moved, 500));
    ASSERT_EQ(13u, driver().MXDRV_GetSettingsBlock(third, stored, sizeof stored));
    EXPECT_EQ(55, stored[12]);
    uint32_t gets = 0, sets = 0;
    ASSERT_TRUE(driver().MXDRV_GetSettingsRequestCounts(first, &gets, &sets));
    // The five gets are the accepted read plus the four refused ones, so refused requests count
    // too; the two sets are the accepted 0x05 and the refused 0x85.
    EXPECT_EQ(5u, gets);
    EXPECT_EQ(2u, sets);

    // Short transfers and failures on demand.
    driver().MXDRV_SetTransferLimit(6, 1);
    std::vector<uint8_t> part(14, 0xAA);
    EXPECT_EQ(0u, Get(h1, 0x85, part, moved));
    EXPECT_EQ(6u, moved);
    EXPECT_EQ(0xAA, part[6]);
    EXPECT_EQ(0u, Get(h1, 0x85, part, moved));
    EXPECT_EQ(14u, moved);
    // With these arguments one call passes, the next fails with TIMEOUT, and later calls pass
    // again.
    driver().MXDRV_SetFault("TUSBAUDIO_AudioControlRequestGet", TSTATUS_TIMEOUT, 1, 1);
    EXPECT_EQ(0u, Get(h1, 0x85, part, moved));
    EXPECT_EQ(TSTATUS_TIMEOUT, Get(h1, 0x85, part, moved));
    EXPECT_EQ(0u, Get(h1, 0x85, part, moved));
    // A device in firmware-update mode has no settings unit.
    driver().MXDRV_SetFirmwareUpdateMode(first, 1);
    // The handle opened before the mode change still works, but the settings request is refused as
    // INVALID_STATE.
    EXPECT_EQ(TSTATUS_INVALID_STATE, Get(h1, 0x85, part, moved));
}

// Every DSP message a device receives, accepted or not, is numbered from the
// first since the last clear, and the last 512 are kept whole; each call
// counts under its name and under its name with the command, and a fault on
// the latter fails that call before the device sees it.
TEST_F(UsbAudioDriverStandInTest, DspMessagesAreNumberedFromTheFirstAndTheLast512Kept)
{
    const uint32_t id = driver().Add(kProductIdModel1);
    const TUsbAudioHandle h = Open(dll);
    // Message n: command 999 (refused) with n in its third word, a Set when
    // n is even; the last one is longer than any the engine sends.
    constexpr uint32_t kSent = 601;
    // Each message starts as 12 bytes filled with n's low byte, then its first three words are
    // overwritten. Message 600 is 1000 bytes, so the buffer that reads it back must hold more than
    // 12.
    const auto message = [](uint32_t n)
    {
        std::vector<uint8_t> bytes(n + 1 == kSent ? 1000 : 12, static_cast<uint8_t>(n));
        const uint32_t words[3] = {77, 999, n};
        std::memcpy(bytes.data(), words, sizeof words);
        return bytes;
    };
    for (uint32_t n = 0; n < kSent; ++n)
    {
        std::vector<uint8_t> bytes = message(n);
        const auto length = static_cast<uint32_t>(bytes.size());
        // Command 999 is refused every time, yet each message is still numbered and kept.
        EXPECT_EQ(TSTATUS_INVALID_PARAMETER, n % 2 == 0 ? dll.TUSBAUDIO_SetDspProperty(h, bytes.data(), length)
                                                        : dll.TUSBAUDIO_GetDspProperty(h, bytes.data(), length));
    }
    // The count covers all 601 messages sent, although only 512 are kept.
    EXPECT_EQ(kSent, driver().MXDRV_GetDspMessageCount(id));
    struct Case
    {
        uint32_t n;
        bool kept;
    };
    // kSent - 513 = 88 is the newest dropped number, kSent - 512 = 89 the oldest kept, 600 the
    // last sent, and 601 is one past it.
    for (const Case c : {Case{0, false}, Case{kSent - 513, false}, Case{kSent - 512, true}, Case{300, true},
                         Case{kSent - 1, true}, Case{kSent, false}})
    {
        std::vector<uint8_t> stored(2000);
        // Starts at 7, so a kept message must overwrite it with 1 or 0.
        uint32_t isSet = 7;
        // The returned length sizes stored: 0 for a number not kept, 12 or 1000 for one that is.
        stored.resize(driver().MXDRV_GetDspMessage(id, c.n, stored.data(), 2000, &isSet));
        if (!c.kept)
        {
            EXPECT_TRUE(stored.empty()) << c.n;
            continue;
        }
        EXPECT_EQ(message(c.n), stored) << c.n;
        EXPECT_EQ(c.n % 2 == 0 ? 1u : 0u, isSet) << c.n;
    }
    // Even n from 0 to 600 give 301 Sets, kSent / 2 + 1 in integer division. The 300 odd n are
    // Gets, and the plain name counts the same 300 because every Get here carried command 999.
    EXPECT_EQ(kSent / 2 + 1, driver().MXDRV_GetCallCount("TUSBAUDIO_SetDspProperty:999"));
    EXPECT_EQ(kSent / 2, driver().MXDRV_GetCallCount("TUSBAUDIO_GetDspProperty:999"));
    EXPECT_EQ(kSent / 2, driver().MXDRV_GetCallCount("TUSBAUDIO_GetDspProperty"));

    // After a clear the numbers start again; a faulted call leaves no message.
    driver().MXDRV_ClearDspMessages(id);
    EXPECT_EQ(0u, driver().MXDRV_GetDspMessageCount(id));
    // After the clear, message 0 is gone; a null buffer with zero size returns 0.
    EXPECT_EQ(0u, driver().MXDRV_GetDspMessage(id, 0, nullptr, 0, nullptr));
    // Faults only Gets carrying command 100: one call passes, then the next fails.
    driver().MXDRV_SetFault("TUSBAUDIO_GetDspProperty:100", TSTATUS_TIMEOUT, 1, 1);
    uint8_t count[12] = {77, 0, 0, 0, 100, 0, 0, 0};
    EXPECT_EQ(0u, dll.TUSBAUDIO_GetDspProperty(h, count, sizeof count));
    EXPECT_EQ(TSTATUS_TIMEOUT, dll.TUSBAUDIO_GetDspProperty(h, count, sizeof count));
    // Only the passing call left a message, while the call count of 2 includes the faulted call.
    EXPECT_EQ(1u, driver().MXDRV_GetDspMessageCount(id));
    EXPECT_EQ(2u, driver().MXDRV_GetCallCount("TUSBAUDIO_GetDspProperty:100"));
    uint8_t stored[12] = {};
    ASSERT_EQ(12u, driver().MXDRV_GetDspMessage(id, 0, stored, sizeof stored, nullptr));
    // Byte 4 is the low byte of the second word, the command.
    EXPECT_EQ(100, stored[4]);
}

TEST_F(UsbAudioDriverStandInTest, SampleRates)
{
    // The first model lists four rates, from 44100 to 96000, and starts at 48000.
    const uint32_t id = driver().Add(kProductIdModel1);
    const TUsbAudioHandle h = Open(dll);
    uint32_t rates[64] = {};
    uint32_t count = 0;
    ASSERT_EQ(0u, dll.TUSBAUDIO_GetSupportedSampleRates(h, 64, rates, &count));
    ASSERT_EQ(4u, count);
    EXPECT_EQ(44100u, rates[0]);
    EXPECT_EQ(96000u, rates[3]);
    uint32_t rate = 0;
    ASSERT_EQ(0u, dll.TUSBAUDIO_GetCurrentSampleRate(h, &rate));
    EXPECT_EQ(48000u, rate);
    EXPECT_EQ(0u, dll.TUSBAUDIO_SetSampleRate(h, 96000));
    EXPECT_EQ(96000u, driver().MXDRV_GetSampleRate(id));
    // 32000 is not in the list, so it is refused and the device keeps 96000.
    EXPECT_EQ(TSTATUS_INVALID_PARAMETER, dll.TUSBAUDIO_SetSampleRate(h, 32000));
    EXPECT_EQ(96000u, driver().MXDRV_GetSampleRate(id));
    // With room for 2, the count reports the 2 entries written rather than the four supported.
    ASSERT_EQ(0u, dll.TUSBAUDIO_GetSupportedSampleRates(h, 2, rates, &count));
    EXPECT_EQ(2u, count);
}

TEST_F(UsbAudioDriverStandInTest, FirmwareDownloadReEnumeratesWithTheImagesVersion)
{
    const uint32_t id = driver().Add(kProductIdModel1, 0x0102);
    const TUsbAudioHandle h = Open(dll);
    std::vector<uint8_t> image(1000, 0);
    // Bytes 6, 8 and 10 hold 0x02, 0x01 and 0x07, which the download turns into revision 0x0217 in
    // place of 0x0102.
    image[6] = 0x02;
    image[8] = 0x01;
    image[10] = 0x07;
    // With nothing loaded yet, start reports NO_IMAGE.
    EXPECT_EQ(TSTATUS_NO_IMAGE, dll.TUSBAUDIO_StartDfuDownload(0, 0, 0));
    EXPECT_EQ(TSTATUS_FILE_ERROR, dll.TUSBAUDIO_LoadFirmwareImageFromFile(u"/no/such/image.dfu", 0));
    ASSERT_EQ(0u, dll.TUSBAUDIO_LoadFirmwareImageFromFile(test::U16(File(image)).c_str(), 0));
    std::vector<uint8_t> loaded(2000);
    // The driver keeps a byte-for-byte copy of the 1000-byte file.
    ASSERT_EQ(1000u, driver().MXDRV_GetFirmwareImage(loaded.data(), 2000));
    EXPECT_EQ(0, std::memcmp(loaded.data(), image.data(), 1000));
    ASSERT_EQ(0u, dll.TUSBAUDIO_StartDfuDownload(0, 0, 0));
    // A second start while the first is still running is refused.
    EXPECT_EQ(TSTATUS_INVALID_STATE, dll.TUSBAUDIO_StartDfuDownload(0, 0, 0));
    uint32_t current = 0, total = 0;
    // Starts at 1, so the check for 0 proves the status call wrote it.
    TSTATUS completion = 1;
    const auto states = Poll(current, total, completion);
    // States 1 and 2 appear once, 3 repeats while bytes move, and the run ends at 5; current and
    // total both reach the image's 1000 bytes.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 3, 3, 3, 5}), states);
    EXPECT_EQ(1000u, current);
    EXPECT_EQ(1000u, total);
    EXPECT_EQ(0u, completion);
    // The handle opened before the download still reads the re-enumerated device, now with the
    // image's revision.
    EXPECT_EQ(0x0217, Properties(h).usbRevision);
    EXPECT_EQ(0u, dll.TUSBAUDIO_EndDfuProc());
    EXPECT_EQ(0u, dll.TUSBAUDIO_UnloadFirmwareImage());
    // EndDfuProc and UnloadFirmwareImage each succeed once; called again, they report no process
    // and no image.
    EXPECT_EQ(TSTATUS_INVALID_STATE, dll.TUSBAUDIO_EndDfuProc());
    EXPECT_EQ(TSTATUS_NO_IMAGE, dll.TUSBAUDIO_UnloadFirmwareImage());
    uint32_t state = 0;
    // With the process ended, there is no status to report.
    EXPECT_EQ(TSTATUS_INVALID_STATE, dll.TUSBAUDIO_GetDfuStatus(&state, &current, &total, &completion));

    // A device in update mode comes back in normal mode; the final state can be 4.
    driver().MXDRV_SetFirmwareUpdateMode(id, 1);
    // With this behaviour the download ends in state 4 rather than 5.
    const MXDRV_DfuBehaviour restart{500, TUSBAUDIO_DFU_RESTARTING, 0, 0};
    driver().MXDRV_SetDfuBehaviour(&restart);
    ASSERT_EQ(0u, dll.TUSBAUDIO_LoadFirmwareImageFromFile(test::U16(File(image)).c_str(), 0));
    ASSERT_EQ(0u, dll.TUSBAUDIO_StartDfuDownload(0, 0, 0));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 3, 4}), Poll(current, total, completion));
    // The device came back out of update mode and reports 110 again rather than an update-mode ID.
    EXPECT_EQ(110, Properties(h).usbProductId);
}

TEST_F(UsbAudioDriverStandInTest, FirmwareDownloadFaults)
{
    driver().Add(kProductIdModel1);
    const TUsbAudioHandle h = Open(dll);
    // A 400-byte image, loaded once here and reused by the second start below.
    const std::u16string path = test::U16(File(std::vector<uint8_t>(400, 1)));
    uint32_t current = 0, total = 0;
    TSTATUS completion = 0;

    // With this behaviour the download stops at 250 of 400 bytes and ends in state 6 with
    // DFU_FAILED.
    const MXDRV_DfuBehaviour failing{100, TUSBAUDIO_DFU_SUCCEEDED, 250, 0};
    driver().MXDRV_SetDfuBehaviour(&failing);
    ASSERT_EQ(0u, dll.TUSBAUDIO_LoadFirmwareImageFromFile(path.c_str(), 0));
    ASSERT_EQ(0u, dll.TUSBAUDIO_StartDfuDownload(0, 0, 0));
    auto states = Poll(current, total, completion);
    EXPECT_EQ(6u, states.back());
    EXPECT_EQ(250u, current);
    EXPECT_EQ(TSTATUS_DFU_FAILED, completion);
    EXPECT_EQ(0u, dll.TUSBAUDIO_EndDfuProc());

    // With this behaviour the download never leaves state 3: all 50 polls are used and no bytes
    // move.
    const MXDRV_DfuBehaviour stalling{100, TUSBAUDIO_DFU_SUCCEEDED, 0, 1};
    driver().MXDRV_SetDfuBehaviour(&stalling);
    // No reload is needed, because EndDfuProc leaves the loaded image in place.
    ASSERT_EQ(0u, dll.TUSBAUDIO_StartDfuDownload(0, 0, 0));
    states = Poll(current, total, completion);
    EXPECT_EQ(50u, states.size());
    EXPECT_EQ(3u, states.back());
    EXPECT_EQ(0u, current);
    // Closing the device mid-download breaks it off.
    EXPECT_EQ(0u, dll.TUSBAUDIO_CloseDevice(h));
    uint32_t state = 0;
    ASSERT_EQ(0u, dll.TUSBAUDIO_GetDfuStatus(&state, &current, &total, &completion));
    // The stalled download ends in state 6, with DEVICE_REMOVED as its completion.
    EXPECT_EQ(6u, state);
    EXPECT_EQ(TSTATUS_DEVICE_REMOVED, completion);
    EXPECT_EQ(0u, dll.TUSBAUDIO_EndDfuProc());

    // Status, load and start failures come from armed faults.
    driver().MXDRV_SetFault("TUSBAUDIO_LoadFirmwareImageFromFile", TSTATUS_FILE_ERROR, 0, 1);
    EXPECT_EQ(TSTATUS_FILE_ERROR, dll.TUSBAUDIO_LoadFirmwareImageFromFile(path.c_str(), 0));
    driver().MXDRV_SetFault("TUSBAUDIO_StartDfuDownload", TSTATUS_REQUEST_FAILED, 0, 1);
    EXPECT_EQ(TSTATUS_REQUEST_FAILED, dll.TUSBAUDIO_StartDfuDownload(0, 0, 0));
    ASSERT_EQ(0u, dll.TUSBAUDIO_StartDfuDownload(0, 0, 0));
    // A count of -1 fails every call until ClearFaults, and the faulted calls are still counted.
    driver().MXDRV_SetFault("TUSBAUDIO_GetDfuStatus", TSTATUS_TIMEOUT, 0, -1);
    const uint32_t calls = driver().MXDRV_GetCallCount("TUSBAUDIO_GetDfuStatus");
    EXPECT_EQ(TSTATUS_TIMEOUT, dll.TUSBAUDIO_GetDfuStatus(&state, &current, &total, &completion));
    EXPECT_EQ(TSTATUS_TIMEOUT, dll.TUSBAUDIO_GetDfuStatus(&state, &current, &total, &completion));
    EXPECT_EQ(calls + 2, driver().MXDRV_GetCallCount("TUSBAUDIO_GetDfuStatus"));
    driver().MXDRV_ClearFaults();
    EXPECT_EQ(0u, dll.TUSBAUDIO_GetDfuStatus(&state, &current, &total, &completion));
}

TEST_F(UsbAudioDriverStandInTest, TheDefaultScenarioRegistersTheDriver)
{
    // realpath resolves both the registered path and the build's driver path, so relative or
    // linked names still compare equal.
    sim::LoadDefaultScenario();
    std::string registered;
    ASSERT_TRUE(sim::RegistryGetString(sim::RegRoot::ClassesRoot,
                                       std::string("CLSID\\") + sim::kUsbAudioDriverClassId + "\\InprocServer32", "",
                                       registered));
    char a[PATH_MAX] = {}, b[PATH_MAX] = {};
    ASSERT_NE(nullptr, ::realpath(registered.c_str(), a));
    ASSERT_NE(nullptr, ::realpath(MIXORA_USB_AUDIO_DRIVER, b));
    EXPECT_STREQ(b, a);
    const auto microphones = sim::Microphones();
    // The default machine has one microphone, of the first model.
    ASSERT_EQ(1u, microphones.size());
    EXPECT_EQ(kProductIdModel1, microphones[0].productId);
    // Without microphones nothing is registered.
    ASSERT_TRUE(sim::LoadScenario(R"({"endpoints": []})"));
    EXPECT_FALSE(sim::RegistryGetString(sim::RegRoot::ClassesRoot,
                                        std::string("CLSID\\") + sim::kUsbAudioDriverClassId + "\\InprocServer32",
                                        "", registered));
    std::string error;
    // An entry with productId 70000 is refused, and the error names microphones[0].
    EXPECT_FALSE(sim::LoadScenario(R"({"microphones": [{"productId": 70000}]})", &error));
    EXPECT_NE(std::string::npos, error.find("microphones[0]")) << error;
}

TEST_F(UsbAudioDriverStandInTest, PullingTheMicrophonesUsbCableOnTheMachineTakesTheDriversDeviceAway)
{
    // The default machine: the microphone's USB device with its audio
    // function and the driver's channels below it, one more USB speaker.
    sim::LoadDefaultScenario();
    // The driver's device is added alongside the machine's devices; unplugging the machine's USB
    // device below is what takes it away.
    driver().Add(kProductIdModel1);
    char usb[64];
    // The microphone's instance ID, with vendor and product each as four upper-case hex digits.
    std::snprintf(usb, sizeof usb, "USB\\VID_%04X&PID_%04X\\MX0000001", kMakerUsbVendorId, kProductIdModel1);
    const std::string speakers = "USB\\VID_FFF2&PID_0001&MI_00\\6&3C4D5E6F&0&0000";
    std::vector<std::string> channels;
    for (EDataFlow flow : {eRender, eCapture})
        for (const std::string& endpoint : sim::EndpointIds(flow))
            if (sim::GetEndpoint(endpoint)->instanceId.rfind("TUSBAUDIO_ENUM\\", 0) == 0)
                channels.push_back(endpoint);
    ASSERT_EQ(12u, channels.size());
    // Reads each driver channel's state in collection order, for comparison with active and gone.
    auto states = [&channels]
    {
        std::vector<DWORD> seen;
        for (const std::string& endpoint : channels)
            seen.push_back(sim::GetEndpoint(endpoint)->state);
        return seen;
    };
    const std::vector<DWORD> active(channels.size(), DEVICE_STATE_ACTIVE);
    const std::vector<DWORD> gone(channels.size(), DEVICE_STATE_NOTPRESENT);
    const TUsbAudioHandle before = Open(dll);
    ASSERT_EQ(1u, dll.TUSBAUDIO_GetDeviceCount());

    // Unplugging marks all 12 channels not present and empties the device list; the old handle
    // reports DEVICE_REMOVED but still closes.
    ASSERT_TRUE(sim::UnplugDevice(usb));
    EXPECT_EQ(gone, states());
    EXPECT_EQ(0u, dll.TUSBAUDIO_EnumerateDevices());
    EXPECT_EQ(0u, dll.TUSBAUDIO_GetDeviceCount());
    TUsbAudioDeviceProperties p{};
    EXPECT_EQ(TSTATUS_DEVICE_REMOVED, dll.TUSBAUDIO_GetDeviceProperties(before, &p));
    EXPECT_EQ(0u, dll.TUSBAUDIO_CloseDevice(before));

    // Plugging back in restores every channel to active and lists the device again.
    ASSERT_TRUE(sim::PlugDevice(usb));
    EXPECT_EQ(active, states());
    EXPECT_EQ(kProductIdModel1, Properties(Open(dll)).usbProductId);
    EXPECT_EQ(1u, dll.TUSBAUDIO_GetDeviceCount());

    // Another USB device comes and goes without the microphone.
    ASSERT_TRUE(sim::UnplugDevice(speakers));
    EXPECT_EQ(0u, dll.TUSBAUDIO_EnumerateDevices());
    EXPECT_EQ(1u, dll.TUSBAUDIO_GetDeviceCount());
    ASSERT_TRUE(sim::PlugDevice(speakers));

    // The audio function alone carries the driver's device as well, and a
    // device removed from the machine leaves with its microphone.
    const std::string function = std::string(usb).substr(0, 21) + "&MI_00\\7&1A2B3C4D&0&0000";
    ASSERT_TRUE(sim::UnplugDevice(function));
    EXPECT_EQ(0u, dll.TUSBAUDIO_EnumerateDevices());
    EXPECT_EQ(0u, dll.TUSBAUDIO_GetDeviceCount());
    ASSERT_TRUE(sim::PlugDevice(function));
    EXPECT_EQ(0u, dll.TUSBAUDIO_EnumerateDevices());
    EXPECT_EQ(1u, dll.TUSBAUDIO_GetDeviceCount());
    // Removing the USB device takes the driver's device away and leaves every channel not present.
    ASSERT_TRUE(sim::RemoveDevice(usb));
    EXPECT_EQ(0u, dll.TUSBAUDIO_EnumerateDevices());
    EXPECT_EQ(0u, dll.TUSBAUDIO_GetDeviceCount());
    EXPECT_EQ(gone, states());
}
