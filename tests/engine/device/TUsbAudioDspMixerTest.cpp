/*
 * Tests TUsbAudioDspMixer, a client that drives one device's DSP mixer through the loaded
 * library's DSP property entries. The fixture adds a device, loads the library and opens a handle.
 * Mixer() builds the client on first use, and TearDown destroys it before Unload. Most checks read
 * back the messages the driver recorded, their bytes and whether each was a Set, to pin down the
 * wire format: Open sends query 42 and then queries 100 to 105, and metering uses commands 300 and
 * 301. Calls depend on order: Open comes before gain or meter calls, StartLevelMetering before
 * UpdateLevelMeterData, and Close, a second Open or Open(0) ends metering.
 */
#include "support/UsbAudioDriverTestSupport.h"

#include "TUsbAudioDspMixer.h"

#include <memory>
#include <vector>

using namespace mixora;

namespace
{

// Gain and level value the driver starts output levels at; 2^24.
constexpr int32_t kUnity = 16777216;

// Builds a selector from an input (type, index) pair and an output (type, index) pair.
TUsbAudioDspMixerSelector Crosspoint(int inType, int inIndex, int outType, int outIndex)
{
    return TUsbAudioDspMixerSelector{{inType, inIndex}, {outType, outIndex}};
}

class TUsbAudioDspMixerTest : public test::UsbAudioDriverFixture
{
protected:
    void SetUp() override
    {
        UsbAudioDriverFixture::SetUp();
        // The device must exist before the library is loaded and a handle opened; a zero handle
        // would make every Open test fail for the wrong reason.
        device = driver().Add(110);
        Load(dll);
        handle = Open(dll);
        ASSERT_NE(0u, handle);
    }
    void TearDown() override
    {
        // The client is destroyed before Unload because its destructor still talks to the driver:
        // leaving a scope lowers the driver's metering count, as the close test shows.
        mixer.reset();
        dll.Unload();
        UsbAudioDriverFixture::TearDown();
    }

    TUsbAudioDspMixer& Mixer()
    {
        // Created on the first call and reused afterwards, so driver settings made before that
        // call are in place when the client first opens.
        if (!mixer)
            mixer = std::make_unique<TUsbAudioDspMixer>(dll);
        return *mixer;
    }

    uint32_t Messages() { return driver().MXDRV_GetDspMessageCount(device); }

    // The driver's copy of message n and whether it was a Set.
    std::vector<uint8_t> Message(uint32_t n, bool* isSet = nullptr)
    {
        std::vector<uint8_t> bytes(4096);
        uint32_t set = 0;
        // The 4096-byte buffer is cut to the length the driver returns; `set` is non-zero when the
        // message was a Set.
        bytes.resize(driver().MXDRV_GetDspMessage(device, n, bytes.data(), 4096, &set));
        if (isSet != nullptr)
            *isSet = set != 0;
        return bytes;
    }

    static uint32_t Word(const std::vector<uint8_t>& m, size_t at)
    {
        // Reads a little-endian 32-bit word at `at`; the top byte is made unsigned before the
        // shift so a byte of 0x80 or more cannot overflow an int. For bytes {0x2A, 0, 0, 0} it
        // gives 42.
        return m[at] | (m[at + 1] << 8) | (m[at + 2] << 16) | (static_cast<uint32_t>(m[at + 3]) << 24);
    }

    TUsbAudioApiDll dll;
    std::unique_ptr<TUsbAudioDspMixer> mixer;
    uint32_t device = 0;
    TUsbAudioHandle handle = 0;
};

} // namespace

TEST_F(TUsbAudioDspMixerTest, OpenLearnsProtocolAndChannelCounts)
{
    ASSERT_EQ(0u, Mixer().Open(handle));
    EXPECT_EQ(handle, Mixer().GetHandle());
    EXPECT_EQ(2u, Mixer().GetProtocolVersion());
    // GetCount(i) holds the answer to command 100 + i.
    const uint32_t expected[6] = {2, 2, 2, 2, 16, 4}; // commands 100 to 105
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], Mixer().GetCount(i)) << i;
    // 42 first, then 100 to 105 in order.
    ASSERT_EQ(7u, Messages());
    // The command id sits at byte offset 4 of each message; query 42 is 16 bytes long and each
    // count query 12.
    EXPECT_EQ(42u, Word(Message(0), 4));
    EXPECT_EQ(16u, Message(0).size());
    for (uint32_t i = 1; i < 7; ++i)
    {
        // 99 + i gives commands 100 to 105 for messages 1 to 6.
        EXPECT_EQ(99u + i, Word(Message(i), 4));
        EXPECT_EQ(12u, Message(i).size());
    }
}

TEST_F(TUsbAudioDspMixerTest, OpenFailures)
{
    // A zero handle is refused before anything reaches the driver.
    EXPECT_EQ(0xEE000041u, Mixer().Open(0));
    EXPECT_EQ(0u, Messages());

    // Another protocol: refused, and the client closes again.
    driver().MXDRV_SetDspProtocol(device, 3, 0);
    EXPECT_EQ(0xEE000060u, Mixer().Open(handle));
    EXPECT_EQ(0u, Mixer().GetHandle());
    EXPECT_EQ(0u, Mixer().GetCount(4));
    bool isSet = false;
    // After the refusal, the client's last message is a Set of command 300 with value 0, the same
    // message that ends metering when a handle is let go.
    const auto last = Message(Messages() - 1, &isSet);
    EXPECT_TRUE(isSet);
    EXPECT_EQ(300u, Word(last, 4));
    EXPECT_EQ(0u, Word(last, 8));

    // A driver status comes back unchanged.
    driver().MXDRV_SetDspProtocol(device, 2, 0);
    // The fault fails one count query once; the second Open succeeding shows that the fault and
    // the failed Open leave no state behind.
    driver().MXDRV_SetFault("TUSBAUDIO_GetDspProperty:103", TSTATUS_TIMEOUT, 0, 1);
    EXPECT_EQ(TSTATUS_TIMEOUT, Mixer().Open(handle));
    EXPECT_EQ(0u, Mixer().GetHandle());
    EXPECT_EQ(0u, Mixer().Open(handle));
}

TEST_F(TUsbAudioDspMixerTest, CapacitiesClampCountsAtTheNextOpen)
{
    driver().MXDRV_SetDspChannelCount(device, 104, 20);
    ASSERT_EQ(0u, Mixer().Open(handle));
    EXPECT_EQ(20u, Mixer().GetCount(4)) << "no limit by default";
    // Each count becomes the smaller of the driver's answer and its capacity, but only at the next
    // Open. Index 4 goes from 20 to 16 and index 2 from 2 to 0.
    Mixer().capacities = {2, 2, 0, 2, 16, 4};
    EXPECT_EQ(20u, Mixer().GetCount(4)) << "changes only at the next Open";
    EXPECT_EQ(2u, Mixer().GetCount(2));
    ASSERT_EQ(0u, Mixer().Open(handle));
    EXPECT_EQ(16u, Mixer().GetCount(4));
    EXPECT_EQ(0u, Mixer().GetCount(2));
    // A kind with capacity 0 is left out of the meter request.
    ASSERT_EQ(0u, Mixer().StartLevelMetering());
    ASSERT_EQ(0u, Mixer().UpdateLevelMeterData());
    const auto request = Message(Messages() - 1);
    // With count 2 at zero, input type 0's block is absent from the request: 26 entries of 8 bytes
    // after the 8-byte head, 216 bytes in all.
    EXPECT_EQ(8u + 8u * (2 + 16 + 2 + 2 + 4), request.size());
    EXPECT_EQ(0u, Mixer().GetMeterEntries(0).count);
    EXPECT_EQ(-12000, Mixer().GetMeterLevel(0, 0));
}

TEST_F(TUsbAudioDspMixerTest, GainsAndOutputLevelsRoundTrip)
{
    ASSERT_EQ(0u, Mixer().Open(handle));
    // 1677721 is about a tenth of unity; each set also lands in the driver's journal, kind 0 for a
    // crosspoint and kind 1 for an output level.
    EXPECT_EQ(0u, Mixer().SetCrosspointGain(Crosspoint(2, 3, 6, 1), 1677721));
    EXPECT_EQ(0u, Mixer().SetCrosspointGain(Crosspoint(1, 0, 5, 0), kUnity));
    EXPECT_EQ(0u, Mixer().SetOutputLevel({6, 2}, 8388608));
    int32_t value = 0;
    ASSERT_TRUE(driver().MXDRV_GetCrosspointGain(device, 2, 3, 6, 1, &value));
    EXPECT_EQ(1677721, value);
    ASSERT_TRUE(driver().MXDRV_GetCrosspointGain(device, 1, 0, 5, 0, &value));
    EXPECT_EQ(kUnity, value);
    ASSERT_TRUE(driver().MXDRV_GetOutputLevel(device, 6, 2, &value));
    EXPECT_EQ(8388608, value);
    ASSERT_EQ(3u, driver().MXDRV_GetJournalSize(device));
    MXDRV_JournalEntry entry{};
    ASSERT_TRUE(driver().MXDRV_GetJournalEntry(device, 0, &entry));
    EXPECT_EQ(0u, entry.kind);
    EXPECT_EQ(2, entry.inputType);
    EXPECT_EQ(3u, entry.inputIndex);
    EXPECT_EQ(6, entry.outputType);
    EXPECT_EQ(1u, entry.outputIndex);
    EXPECT_EQ(1677721, entry.value);
    ASSERT_TRUE(driver().MXDRV_GetJournalEntry(device, 2, &entry));
    EXPECT_EQ(1u, entry.kind);
    EXPECT_EQ(6, entry.outputType);
    EXPECT_EQ(2u, entry.outputIndex);

    // What the driver holds comes back through the client.
    driver().MXDRV_SetCrosspointGain(device, 0, 1, 4, 1, -5);
    driver().MXDRV_SetOutputLevel(device, 5, 1, 123456);
    EXPECT_EQ(0u, Mixer().GetCrosspointGain(Crosspoint(0, 1, 4, 1), value));
    EXPECT_EQ(-5, value);
    EXPECT_EQ(0u, Mixer().GetCrosspointGain(Crosspoint(2, 3, 6, 1), value));
    EXPECT_EQ(1677721, value);
    EXPECT_EQ(0u, Mixer().GetOutputLevel({5, 1}, value));
    EXPECT_EQ(123456, value);
    EXPECT_EQ(0u, Mixer().GetOutputLevel({4, 0}, value));
    EXPECT_EQ(kUnity, value) << "output levels start at unity";

    // An index the mixer does not have is the driver's error, passed on.
    EXPECT_EQ(TSTATUS_INDEX_OUT_OF_RANGE, Mixer().SetCrosspointGain(Crosspoint(2, 16, 6, 0), 1));
    EXPECT_EQ(TSTATUS_INDEX_OUT_OF_RANGE, Mixer().GetOutputLevel({6, 4}, value));
    EXPECT_EQ(0, value);
}

// A program that moves its faders for hours: the driver's journal keeps the
// latest 4096 changes, oldest first, and no more.
TEST_F(TUsbAudioDspMixerTest, JournalKeepsOnlyTheLatestChanges)
{
    ASSERT_EQ(0u, Mixer().Open(handle));
    constexpr uint32_t kKept = 4096;
    constexpr int32_t kChanges = 10000;
    for (int32_t n = 1; n <= kChanges; ++n)
    {
        // Every fifth change is an output level.
        if (n % 5 == 0)
            ASSERT_EQ(0u, Mixer().SetOutputLevel({6, 2}, n));
        else
            ASSERT_EQ(0u, Mixer().SetCrosspointGain(Crosspoint(2, 3, 6, 1), n));
    }
    ASSERT_EQ(kKept, driver().MXDRV_GetJournalSize(device));
    for (const uint32_t n : {0u, 1u, kKept - 2, kKept - 1})
    {
        MXDRV_JournalEntry entry{};
        ASSERT_TRUE(driver().MXDRV_GetJournalEntry(device, n, &entry)) << n;
        // Entry n holds change kChanges − (kKept − 1 − n): entry 0 is change 5905 and entry 4095
        // is change 10000. 5905 is a multiple of 5, so entry 0 is an output level (kind 1).
        const int32_t change = kChanges - static_cast<int32_t>(kKept - 1 - n);
        EXPECT_EQ(change, entry.value) << n;
        EXPECT_EQ(change % 5 == 0 ? 1u : 0u, entry.kind) << n;
    }
    MXDRV_JournalEntry entry{};
    EXPECT_FALSE(driver().MXDRV_GetJournalEntry(device, kKept, &entry));

    // Clearing empties the journal, and the next change is entry 0.
    driver().MXDRV_ClearJournal(device);
    EXPECT_EQ(0u, driver().MXDRV_GetJournalSize(device));
    ASSERT_EQ(0u, Mixer().SetCrosspointGain(Crosspoint(2, 3, 6, 1), 7));
    ASSERT_EQ(1u, driver().MXDRV_GetJournalSize(device));
    ASSERT_TRUE(driver().MXDRV_GetJournalEntry(device, 0, &entry));
    EXPECT_EQ(7, entry.value);
}

TEST_F(TUsbAudioDspMixerTest, ChannelTypesOutOfRangeSendNothing)
{
    ASSERT_EQ(0u, Mixer().Open(handle));
    const uint32_t before = Messages();
    int32_t gain = 77;
    // Input types outside 0 to 2 and output types outside 4 to 6 are refused by the client with
    // 0xEE000041.
    const TUsbAudioDspMixerSelector bad[] = {Crosspoint(3, 0, 6, 0), Crosspoint(-1, 0, 6, 0),
                                             Crosspoint(4, 0, 6, 0), Crosspoint(1, 0, 3, 0),
                                             Crosspoint(1, 0, 7, 0), Crosspoint(1, 0, 2, 0)};
    for (const auto& selector : bad)
    {
        EXPECT_EQ(0xEE000041u, Mixer().SetCrosspointGain(selector, 1));
        gain = 77;
        // The refused Get still zeroes the caller's value, and no refused call adds a message.
        EXPECT_EQ(0xEE000041u, Mixer().GetCrosspointGain(selector, gain));
        EXPECT_EQ(0, gain);
    }
    int32_t level = 77;
    EXPECT_EQ(0xEE000041u, Mixer().GetOutputLevel({3, 0}, level));
    EXPECT_EQ(0, level);
    EXPECT_EQ(0xEE000041u, Mixer().SetOutputLevel({7, 0}, 1));
    EXPECT_EQ(0xEE000041u, Mixer().SetOutputLevel({2, 0}, 1));
    EXPECT_EQ(before, Messages());
}

TEST_F(TUsbAudioDspMixerTest, IndicesTravelAsTheirLowByte)
{
    ASSERT_EQ(0u, Mixer().Open(handle));
    // Types go out as type & 3 and indices as their low byte: input 2 → byte 8 = 2, index 258 →
    // byte 9 = 2, output 6 → byte 10 = 2, index 259 → byte 11 = 3.
    EXPECT_EQ(0u, Mixer().SetCrosspointGain(Crosspoint(2, 258, 6, 259), 42));
    const auto m = Message(Messages() - 1);
    ASSERT_EQ(16u, m.size());
    EXPECT_EQ(2u, m[8]);
    EXPECT_EQ(2u, m[9]);
    EXPECT_EQ(2u, m[10]);
    EXPECT_EQ(3u, m[11]);
    int32_t gain = 0;
    // The driver still files the gain under output type 6, so the type's low bits are enough in a
    // crosspoint message.
    ASSERT_TRUE(driver().MXDRV_GetCrosspointGain(device, 2, 2, 6, 3, &gain));
    EXPECT_EQ(42, gain);
    EXPECT_EQ(0u, Mixer().SetOutputLevel({4, 257}, 9));
    const auto level = Message(Messages() - 1);
    // A level message is 14 bytes: type 4 & 3 = 0 at byte 8, index 257 → 1 at byte 9, and the
    // value word at byte 10.
    ASSERT_EQ(14u, level.size());
    EXPECT_EQ(0u, level[8]);
    EXPECT_EQ(1u, level[9]);
    EXPECT_EQ(9u, Word(level, 10));
}

TEST_F(TUsbAudioDspMixerTest, MeterRequestFollowsTheTypeOrder)
{
    ASSERT_EQ(0u, Mixer().Open(handle));
    ASSERT_EQ(0u, Mixer().StartLevelMetering());
    EXPECT_EQ(1, driver().MXDRV_GetMeteringEnables(device));
    ASSERT_EQ(0u, Mixer().UpdateLevelMeterData());
    const auto request = Message(Messages() - 1);
    // Blocks of types 0, 1, 2, 5, 4, 6: (direction, type & 3, count).
    const uint32_t blocks[6][3] = {{0, 0, 2}, {0, 1, 2}, {0, 2, 16}, {1, 1, 2}, {1, 0, 2}, {1, 2, 4}};
    ASSERT_EQ(8u + 8u * 28u, request.size());
    EXPECT_EQ(77u, Word(request, 0));
    EXPECT_EQ(301u, Word(request, 4));
    size_t at = 8;
    for (const auto& block : blocks)
    {
        for (uint32_t i = 0; i < block[2]; ++i, at += 8)
        {
            // Each 8-byte entry is the direction word, the type's low bits, the index, and two
            // zero bytes.
            EXPECT_EQ(block[0], Word(request, at)) << at;
            EXPECT_EQ(block[1], request[at + 4]) << at;
            EXPECT_EQ(i, request[at + 5]) << at;
            EXPECT_EQ(0u, request[at + 6] | request[at + 7]) << at;
        }
    }
    const int types[] = {0, 1, 2, 5, 4, 6};
    const uint8_t* first = Mixer().GetMeterEntries(0).first;
    uint32_t offset = 0;
    for (int type : types)
    {
        const auto entries = Mixer().GetMeterEntries(type);
        // GetMeterEntries points into the reply in the same type order, so each type's first entry
        // follows the previous type's count × 8 bytes.
        EXPECT_EQ(first + offset, entries.first) << type;
        offset += 8 * entries.count;
    }
}

TEST_F(TUsbAudioDspMixerTest, MeterLevels)
{
    ASSERT_EQ(0u, Mixer().Open(handle));
    EXPECT_EQ(-12000, Mixer().GetMeterLevel(1, 0)) << "before StartLevelMetering";
    // Without StartLevelMetering, an update answers 0xEE000039 and levels read -12000.
    EXPECT_EQ(0xEE000039u, Mixer().UpdateLevelMeterData());
    driver().MXDRV_SetMeterOverride(device, 1, 0, -3000);
    driver().MXDRV_SetMeterOverride(device, 6, 3, 500);
    driver().MXDRV_SetMeterOverride(device, 2, 15, -1);
    // -32768 is the lowest int16 level and must come through as it is, not as the floor.
    driver().MXDRV_SetMeterOverride(device, 4, 1, -32768);
    ASSERT_EQ(0u, Mixer().StartLevelMetering());
    // After the start but before the first update, a level reads the zeros the client's request
    // buffer holds.
    EXPECT_EQ(0, Mixer().GetMeterLevel(1, 0)) << "the request's own zeros until the first fetch";
    ASSERT_EQ(0u, Mixer().UpdateLevelMeterData());
    EXPECT_EQ(-3000, Mixer().GetMeterLevel(1, 0));
    EXPECT_EQ(500, Mixer().GetMeterLevel(6, 3));
    EXPECT_EQ(-1, Mixer().GetMeterLevel(2, 15));
    EXPECT_EQ(-32768, Mixer().GetMeterLevel(4, 1));
    struct Missing
    {
        int type;
        int index;
    };
    // Indices past a type's count, unknown types and a negative index all read -12000 instead of
    // reaching outside the reply.
    const Missing missing[] = {{1, 2}, {6, 4}, {2, 16}, {3, 0}, {7, 0}, {-1, 0}, {1, -1}};
    for (const auto& m : missing)
        EXPECT_EQ(-12000, Mixer().GetMeterLevel(m.type, m.index)) << m.type << "/" << m.index;
    EXPECT_EQ(nullptr, Mixer().GetMeterEntries(3).first);
    // Reading sends nothing.
    const uint32_t before = Messages();
    Mixer().GetMeterLevel(6, 3);
    EXPECT_EQ(before, Messages());

    // After a stop, reads fall back to -12000 and updates are refused again.
    EXPECT_EQ(0u, Mixer().StopLevelMetering());
    EXPECT_EQ(-12000, Mixer().GetMeterLevel(1, 0));
    EXPECT_EQ(0xEE000039u, Mixer().UpdateLevelMeterData());
    EXPECT_EQ(0, driver().MXDRV_GetMeteringEnables(device));
}

TEST_F(TUsbAudioDspMixerTest, AFailedEnableLeavesMeteringOff)
{
    ASSERT_EQ(0u, Mixer().Open(handle));
    // The fault fails the first metering Set once; the client must not count metering as on after
    // that failure, and a second start succeeds.
    driver().MXDRV_SetFault("TUSBAUDIO_SetDspProperty:300", TSTATUS_REQUEST_FAILED, 0, 1);
    EXPECT_EQ(TSTATUS_REQUEST_FAILED, Mixer().StartLevelMetering());
    EXPECT_FALSE(Mixer().IsMeteringActive());
    EXPECT_EQ(0xEE000039u, Mixer().UpdateLevelMeterData());
    EXPECT_EQ(0u, Mixer().StartLevelMetering());
    EXPECT_EQ(0u, Mixer().UpdateLevelMeterData());
    // The driver's failure of a meter read is passed on.
    driver().MXDRV_SetFault("TUSBAUDIO_GetDspProperty:301", TSTATUS_DEVICE_REMOVED, 0, 1);
    EXPECT_EQ(TSTATUS_DEVICE_REMOVED, Mixer().UpdateLevelMeterData());
}

TEST_F(TUsbAudioDspMixerTest, CloseSwitchesMeteringOffAndForgetsTheDevice)
{
    ASSERT_EQ(0u, Mixer().Open(handle));
    ASSERT_EQ(0u, Mixer().StartLevelMetering());
    {
        TUsbAudioDspMixer second(dll);
        ASSERT_EQ(0u, second.Open(handle));
        ASSERT_EQ(0u, second.StartLevelMetering());
        // The driver counts metering enables per client, so two clients on one handle give 2.
        EXPECT_EQ(2, driver().MXDRV_GetMeteringEnables(device));
    }
    // Leaving the scope destroyed `second`, and its destructor ended its own metering only.
    EXPECT_EQ(1, driver().MXDRV_GetMeteringEnables(device)) << "the first client still meters";
    EXPECT_EQ(0u, Mixer().UpdateLevelMeterData());
    Mixer().Close();
    EXPECT_EQ(0, driver().MXDRV_GetMeteringEnables(device));
    EXPECT_EQ(0u, Mixer().GetHandle());
    EXPECT_EQ(0u, Mixer().GetCount(4));
    EXPECT_EQ(0xEE000039u, Mixer().UpdateLevelMeterData());
    const uint32_t before = Messages();
    Mixer().Close();
    EXPECT_EQ(before, Messages()) << "closing a closed client sends nothing";
    // Opening again while open closes the old handle first.
    ASSERT_EQ(0u, Mixer().Open(handle));
    ASSERT_EQ(0u, Mixer().Open(handle));
    bool isSet = false;
    // The first Open after Close sends 7 messages (query 42 and queries 100 to 105), numbered
    // before to before + 6. Message before + 7 therefore opens the second Open, and it is the Set
    // of 300 that lets go of the old handle.
    EXPECT_EQ(300u, Word(Message(before + 7, &isSet), 4));
    EXPECT_TRUE(isSet);
}

TEST_F(TUsbAudioDspMixerTest, LettingGoOfAMeteringHandleEndsMetering)
{
    // Each way of letting go of a handle tells the driver to stop metering;
    // the client then reports metering off as well.
    struct Case
    {
        const char* what;
        void (*release)(TUsbAudioDspMixer& mixer, TUsbAudioHandle handle);
    };
    const Case cases[] = {
        {"Close", [](TUsbAudioDspMixer& mixer, TUsbAudioHandle) { mixer.Close(); }},
        {"Open again", [](TUsbAudioDspMixer& mixer, TUsbAudioHandle handle) { EXPECT_EQ(0u, mixer.Open(handle)); }},
        {"Open with handle 0",
         [](TUsbAudioDspMixer& mixer, TUsbAudioHandle) { EXPECT_EQ(0xEE000041u, mixer.Open(0)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0u, Mixer().Open(handle));
        ASSERT_EQ(0u, Mixer().StartLevelMetering());
        ASSERT_TRUE(Mixer().IsMeteringActive());
        ASSERT_EQ(1, driver().MXDRV_GetMeteringEnables(device));
        // Each way of releasing must also clear the client's own metering flag, not only the
        // driver's count.
        c.release(Mixer(), handle);
        EXPECT_EQ(0, driver().MXDRV_GetMeteringEnables(device));
        EXPECT_FALSE(Mixer().IsMeteringActive());
        EXPECT_EQ(0xEE000039u, Mixer().UpdateLevelMeterData());
        EXPECT_EQ(TUsbAudioDspMixer::kNoMeterLevel, Mixer().GetMeterLevel(1, 0));
        // Closes so the next case starts from a closed client.
        Mixer().Close();
    }
}

TEST_F(TUsbAudioDspMixerTest, WithoutTheDriverEveryCallAnswersNotBound)
{
    TUsbAudioApiDll unbound;
    TUsbAudioDspMixer client(unbound);
    // With no entries bound, calls that would reach the driver answer 0xEE000030.
    EXPECT_EQ(0xEE000030u, client.Open(handle));
    EXPECT_EQ(0u, client.GetHandle());
    int32_t value = 5;
    uint32_t count = 5;
    EXPECT_EQ(0xEE000030u, client.GetChannelCount(100, count));
    // A failed GetChannelCount leaves the caller's count alone, while a failed GetCrosspointGain
    // zeroes the gain.
    EXPECT_EQ(5u, count);
    EXPECT_EQ(0xEE000030u, client.SetCrosspointGain(Crosspoint(1, 0, 6, 0), 1));
    EXPECT_EQ(0xEE000030u, client.GetCrosspointGain(Crosspoint(1, 0, 6, 0), value));
    EXPECT_EQ(0, value);
    EXPECT_EQ(0xEE000030u, client.SetOutputLevel({6, 0}, 1));
    EXPECT_EQ(0xEE000030u, client.StartLevelMetering());
    // UpdateLevelMeterData answers 0xEE000039 instead, because metering never started.
    EXPECT_EQ(0xEE000039u, client.UpdateLevelMeterData());
    EXPECT_EQ(0xEE000030u, client.StopLevelMetering());
    EXPECT_EQ(0u, Messages());
}
