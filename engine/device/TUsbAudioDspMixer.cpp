/*
 * Builds property-77 messages for the driver's DSP: an 8-byte little-endian header (property,
 * command) followed by the command's fields. Get and Set pass each message on the open handle, and
 * a Get reply overwrites the same buffer. Open queries the protocol and the six channel counts.
 * StartLevelMetering then lays out one long meter request from those counts, UpdateLevelMeterData
 * has the driver fill it in place, and GetMeterEntries and GetMeterLevel walk the same layout to
 * read levels back. Close and Clear stop metering and forget the handle and counts.
 */
#include "TUsbAudioDspMixer.h"

#include <cstddef>

namespace
{

constexpr uint32_t kProperty = 77;
constexpr uint32_t kCmdProtocol = 42;
constexpr uint32_t kCmdCrosspoint = 200;
constexpr uint32_t kCmdOutputLevel = 201;
constexpr uint32_t kCmdMetering = 300;
constexpr uint32_t kCmdMeters = 301;
constexpr uint32_t kProtocolVersion = 2;

// Byte order is fixed whatever the host uses: Put32(p, 0x12345678) writes 78 56 34 12, and Get32
// reverses it.
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t Get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void Header(uint8_t* p, uint32_t command)
{
    Put32(p, kProperty);
    Put32(p + 4, command);
}

// The unsigned cast turns a negative type into a large value, so only 0, 1 and 2 pass.
bool IsInputType(int type)
{
    return static_cast<unsigned>(type) <= 2;
}

bool IsOutputType(int type)
{
    return type >= 4 && type <= 6;
}

// The position of a type's block in the meter request and its count index
// (into the counts of commands 100 to 105).
struct MeterBlock
{
    int type;
    int countIndex;
    uint32_t direction;
};
// Blocks appear in the request in this order: inputs 0, 1, 2, then outputs 5, 4, 6. Direction 0
// marks inputs and 1 marks outputs; it separates input 0 from output 4, which share wire type 0.
constexpr MeterBlock kMeterBlocks[6] = {{0, 2, 0}, {1, 1, 0}, {2, 4, 0}, {5, 0, 1}, {4, 3, 1}, {6, 5, 1}};

} // namespace

TUsbAudioDspMixer::TUsbAudioDspMixer(const TUsbAudioApiDll& binding) : mBinding(binding) {}

TUsbAudioDspMixer::~TUsbAudioDspMixer()
{
    Close();
    mMeterBuffer.clear();
    mMeterBuffer.shrink_to_fit();
}

TSTATUS TUsbAudioDspMixer::Get(uint8_t* buffer, uint32_t length)
{
    if (mBinding.TUSBAUDIO_GetDspProperty == nullptr)
        return kTUsbAudioStatusNotBound;
    return mBinding.TUSBAUDIO_GetDspProperty(mHandle, buffer, length);
}

TSTATUS TUsbAudioDspMixer::Set(const uint8_t* buffer, uint32_t length)
{
    if (mBinding.TUSBAUDIO_SetDspProperty == nullptr)
        return kTUsbAudioStatusNotBound;
    return mBinding.TUSBAUDIO_SetDspProperty(mHandle, buffer, length);
}

TSTATUS TUsbAudioDspMixer::SendMetering(uint32_t enable)
{
    uint8_t message[12] = {};
    Header(message, kCmdMetering);
    Put32(message + 8, enable);
    return Set(message, sizeof message);
}

void TUsbAudioDspMixer::Clear()
{
    // The driver has just been told to stop metering on the old handle.
    mMeteringActive = false;
    mHandle = 0;
    mProtocol = 0;
    mSecondWord = 0;
    mCounts.fill(0);
    mMeterBuffer.clear();
}

// If a handle is already open, metering on it is stopped before anything else, so the driver never
// keeps metering a handle this client has dropped. A zero handle leaves the client closed.
TSTATUS TUsbAudioDspMixer::Open(TUsbAudioHandle handle)
{
    if (mHandle != 0)
    {
        SendMetering(0);
        Clear();
    }
    mMeterBuffer.clear();
    if (handle == 0)
        return kTUsbAudioStatusInvalidArgument;
    mHandle = handle;
    const TSTATUS status = QueryMixerInfo();
    if (status != 0)
    {
        SendMetering(0);
        Clear();
        return status;
    }
    return 0;
}

void TUsbAudioDspMixer::Close()
{
    if (mHandle == 0)
        return;
    SendMetering(0);
    Clear();
}

TSTATUS TUsbAudioDspMixer::QueryMixerInfo()
{
    uint8_t message[16] = {};
    Header(message, kCmdProtocol);
    const TSTATUS status = Get(message, sizeof message);
    if (status != 0)
        return status;
    mProtocol = Get32(message + 8);
    mSecondWord = Get32(message + 12);
    if (mProtocol != kProtocolVersion)
        return kTUsbAudioStatusNotSupported;
    for (int i = 0; i < 6; ++i)
    {
        uint32_t count = 0;
        const TSTATUS st = GetChannelCount(kCountCommands[i], count);
        if (st != 0)
            return st;
        // Each count is limited by its capacity: an answer of 12 with a capacity of 8 stores 8. A
        // failing count query returns at once, and Open then clears all the counts.
        mCounts[i] = count < capacities[i] ? count : capacities[i];
    }
    return 0;
}

TSTATUS TUsbAudioDspMixer::GetChannelCount(uint32_t command, uint32_t& count)
{
    uint8_t message[12] = {};
    Header(message, command);
    const TSTATUS status = Get(message, sizeof message);
    if (status == 0)
        count = Get32(message + 8);
    return status;
}

TSTATUS TUsbAudioDspMixer::GetCrosspointGain(const TUsbAudioDspMixerSelector& selector, int32_t& gain)
{
    gain = 0;
    if (!IsInputType(selector.input.type) || !IsOutputType(selector.output.type))
        return kTUsbAudioStatusInvalidArgument;
    uint8_t message[16] = {};
    Header(message, kCmdCrosspoint);
    // Types travel as their low two bits and indexes as their low eight, so output 5 is sent as 1.
    // The gain reply comes back at byte 12 of the same buffer.
    message[8] = static_cast<uint8_t>(selector.input.type & 3);
    message[9] = static_cast<uint8_t>(selector.input.index);
    message[10] = static_cast<uint8_t>(selector.output.type & 3);
    message[11] = static_cast<uint8_t>(selector.output.index);
    const TSTATUS status = Get(message, sizeof message);
    if (status == 0)
        gain = static_cast<int32_t>(Get32(message + 12));
    return status;
}

TSTATUS TUsbAudioDspMixer::SetCrosspointGain(const TUsbAudioDspMixerSelector& selector, int32_t gain)
{
    if (!IsInputType(selector.input.type) || !IsOutputType(selector.output.type))
        return kTUsbAudioStatusInvalidArgument;
    uint8_t message[16] = {};
    Header(message, kCmdCrosspoint);
    message[8] = static_cast<uint8_t>(selector.input.type & 3);
    message[9] = static_cast<uint8_t>(selector.input.index);
    message[10] = static_cast<uint8_t>(selector.output.type & 3);
    message[11] = static_cast<uint8_t>(selector.output.index);
    Put32(message + 12, static_cast<uint32_t>(gain));
    return Set(message, sizeof message);
}

TSTATUS TUsbAudioDspMixer::GetOutputLevel(const TUsbAudioDspChannel& output, int32_t& level)
{
    level = 0;
    if (!IsOutputType(output.type))
        return kTUsbAudioStatusInvalidArgument;
    // This message is 14 bytes, with the level at byte 10.
    uint8_t message[14] = {};
    Header(message, kCmdOutputLevel);
    message[8] = static_cast<uint8_t>(output.type & 3);
    message[9] = static_cast<uint8_t>(output.index);
    const TSTATUS status = Get(message, sizeof message);
    if (status == 0)
        level = static_cast<int32_t>(Get32(message + 10));
    return status;
}

TSTATUS TUsbAudioDspMixer::SetOutputLevel(const TUsbAudioDspChannel& output, int32_t level)
{
    if (!IsOutputType(output.type))
        return kTUsbAudioStatusInvalidArgument;
    uint8_t message[14] = {};
    Header(message, kCmdOutputLevel);
    message[8] = static_cast<uint8_t>(output.type & 3);
    message[9] = static_cast<uint8_t>(output.index);
    Put32(message + 10, static_cast<uint32_t>(level));
    return Set(message, sizeof message);
}

TSTATUS TUsbAudioDspMixer::EnableLevelMetering(bool enable)
{
    // The flag is cleared first, so a failed send leaves metering inactive; it becomes true only
    // when enabling succeeds.
    mMeteringActive = false;
    const TSTATUS status = SendMetering(enable ? 1 : 0);
    if (status == 0)
        mMeteringActive = enable;
    return status;
}

TSTATUS TUsbAudioDspMixer::StartLevelMetering()
{
    uint64_t total = 0;
    for (uint32_t count : mCounts)
        total += count;
    // The request holds 8 header bytes plus 8 bytes per channel: direction, type, index, and two
    // level bytes that the driver fills. Counts of {2, 2, 8, 2, 2, 0} total 16, giving 136 bytes.
    // The buffer stays built even if enabling fails.
    mMeterBuffer.assign(8 + 8 * total, 0);
    Header(mMeterBuffer.data(), kCmdMeters);
    uint8_t* entry = mMeterBuffer.data() + 8;
    for (const MeterBlock& block : kMeterBlocks)
    {
        for (uint32_t i = 0; i < mCounts[block.countIndex]; ++i, entry += 8)
        {
            Put32(entry, block.direction);
            entry[4] = static_cast<uint8_t>(block.type & 3);
            entry[5] = static_cast<uint8_t>(i);
        }
    }
    return EnableLevelMetering(true);
}

TSTATUS TUsbAudioDspMixer::StopLevelMetering()
{
    const TSTATUS status = EnableLevelMetering(false);
    mMeterBuffer.clear();
    return status;
}

TSTATUS TUsbAudioDspMixer::UpdateLevelMeterData()
{
    if (!mMeteringActive || mMeterBuffer.empty())
        return kTUsbAudioStatusMeteringInactive;
    return Get(mMeterBuffer.data(), static_cast<uint32_t>(mMeterBuffer.size()));
}

TUsbAudioDspMeterEntries TUsbAudioDspMixer::GetMeterEntries(int type) const
{
    TUsbAudioDspMeterEntries found;
    if (!mMeteringActive || mMeterBuffer.empty())
        return found;
    // The offset of a type is the sum of the counts of the blocks before it. With the counts
    // above, type 5 starts at byte 8 + 8 × (8 + 2 + 2) = 104 and has mCounts[0] = 2 entries. A
    // type not in the table, such as 3, yields no entries.
    const uint8_t* entry = mMeterBuffer.data() + 8;
    for (const MeterBlock& block : kMeterBlocks)
    {
        const uint32_t count = mCounts[block.countIndex];
        if (block.type == type)
        {
            found.first = entry;
            found.count = count;
            return found;
        }
        entry += 8 * static_cast<size_t>(count);
    }
    return found;
}

int16_t TUsbAudioDspMixer::GetMeterLevel(int type, int index) const
{
    const TUsbAudioDspMeterEntries entries = GetMeterEntries(type);
    if (entries.first == nullptr || index < 0 || static_cast<uint32_t>(index) >= entries.count)
        return kNoMeterLevel;
    const uint8_t* entry = entries.first + 8 * static_cast<size_t>(index);
    // The level is bytes 6 and 7, little-endian and signed, in 1/100 dB: bytes 18 FC give -1000,
    // that is -10.00 dB.
    return static_cast<int16_t>(static_cast<uint16_t>(entry[6] | (entry[7] << 8)));
}
