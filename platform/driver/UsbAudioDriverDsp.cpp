// The DSP mixer's property messages (property 77). Every message is checked
// for property, command, length, channel type and index before anything
// changes; all fields are little-endian.

#include "UsbAudioDriver.h"

#include "SimRunJournal.h"

#include <cstdio>
#include <cstring>

namespace mixora::driver
{
namespace
{

// Assembles the four bytes least significant first, so {0x01, 0x02, 0x00, 0x00} reads as 0x0201,
// which is 513.
uint32_t Read32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Reverses Read32: each cast keeps only the low 8 bits, so 513 is written as 0x01, 0x02, 0x00,
// 0x00.
void Write32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// A channel (direction 0 input, 1 output; type as it travels, 0 to 2).
TSTATUS CheckChannel(const Dsp& dsp, uint32_t direction, uint32_t wire, uint32_t index)
{
    // A bad direction or type yields TSTATUS_INVALID_PARAMETER, while an index at or past the
    // channel count yields TSTATUS_INDEX_OUT_OF_RANGE; a count of 0 rejects every index.
    if (direction > 1 || wire > 2)
        return TSTATUS_INVALID_PARAMETER;
    return index < ChannelCount(dsp, direction, wire) ? TSTATUS_SUCCESS : TSTATUS_INDEX_OUT_OF_RANGE;
}

TSTATUS CheckHeader(const uint8_t* buffer, uint32_t length, uint32_t& command)
{
    // A null or short buffer is rejected before the property word is read, so every later check
    // may read bytes 0 to 7.
    if (buffer == nullptr || length < 8)
        return TSTATUS_INVALID_LENGTH;
    if (Read32(buffer) != kDspProperty)
        return TSTATUS_INVALID_PARAMETER;
    command = Read32(buffer + 4);
    return TSTATUS_SUCCESS;
}

// The accepted change in the device's journal (the oldest entry goes past
// kKeptJournalEntries), and in the simulated machine's run journal too (for
// a program that runs as a process of its own).
void Journal(Dsp& dsp, const MXDRV_JournalEntry& entry)
{
    // The journal is capped at kKeptJournalEntries by dropping the oldest entries, so entry 0 is
    // always the oldest one kept.
    dsp.journal.push_back(entry);
    while (dsp.journal.size() > kKeptJournalEntries)
        dsp.journal.pop_front();
    if (!sim::RunJournalEnabled())
        return;
    char line[96];
    if (entry.kind == 0)
        std::snprintf(line, sizeof line, "crosspoint %d.%u %d.%u %d", static_cast<int>(entry.inputType),
                      static_cast<unsigned>(entry.inputIndex), static_cast<int>(entry.outputType),
                      static_cast<unsigned>(entry.outputIndex), static_cast<int>(entry.value));
    else
        std::snprintf(line, sizeof line, "level %d.%u %d", static_cast<int>(entry.outputType),
                      static_cast<unsigned>(entry.outputIndex), static_cast<int>(entry.value));
    sim::RunJournalLine(line);
}

} // namespace

// Slots are allocated on the first message, each with kDspMessageRoom bytes reserved. mCount
// counts every message ever recorded, and its remainder by kKeptDspMessages picks the slot, so the
// oldest slot is overwritten. A null buffer is recorded as an empty message.
void DspMessageStore::Record(const uint8_t* bytes, uint32_t length, bool isSet)
{
    if (mSlots.empty())
    {
        mSlots.resize(kKeptDspMessages);
        for (Slot& slot : mSlots)
            slot.bytes.reserve(kDspMessageRoom);
    }
    Slot& slot = mSlots[mCount % kKeptDspMessages];
    ++mCount;
    if (bytes != nullptr)
        slot.bytes.assign(bytes, bytes + length);
    else
        slot.bytes.clear();
    slot.isSet = isSet;
}

const std::vector<uint8_t>* DspMessageStore::Bytes(uint32_t n, bool& isSet) const
{
    const uint32_t kept = mCount < kKeptDspMessages ? mCount : kKeptDspMessages;
    // Only the last `kept` message numbers are valid. With kKeptDspMessages 512 and mCount 600, n
    // runs from 88 to 599, and n = 88 reads slot 88. With mCount 0 nothing is valid, so the
    // unallocated slots are never indexed.
    if (n < mCount - kept || n >= mCount)
        return nullptr;
    const Slot& slot = mSlots[n % kKeptDspMessages];
    isSet = slot.isSet;
    return &slot.bytes;
}

uint32_t CrosspointKey(uint32_t inputWire, uint32_t inputIndex, uint32_t outputWire, uint32_t outputIndex)
{
    // Only the low 8 bits of each index count. For example, input type 2 index 3 to output type 1
    // index 0 gives 0x02030100.
    return (inputWire << 24) | ((inputIndex & 0xFF) << 16) | (outputWire << 8) | (outputIndex & 0xFF);
}

uint32_t OutputKey(uint32_t outputWire, uint32_t outputIndex)
{
    return (outputWire << 8) | (outputIndex & 0xFF);
}

uint32_t MeterKey(uint32_t direction, uint32_t wire, uint32_t index)
{
    return (direction << 16) | (wire << 8) | (index & 0xFF);
}

// ChannelCount maps a direction and type to the counts slot of its command. For example, input
// type 1 reads counts[1], which is command 101. Out-of-range values give 0, so CheckChannel
// rejects every index.
uint32_t ChannelCount(const Dsp& dsp, uint32_t direction, uint32_t wire)
{
    // counts[] follow commands 100..105: output 5, input 1, input 0,
    // output 4, input 2, output 6.
    static const int kInput[3] = {2, 1, 4};
    static const int kOutput[3] = {3, 0, 5};
    if (wire > 2 || direction > 1)
        return 0;
    return dsp.counts[direction == 0 ? kInput[wire] : kOutput[wire]];
}

int16_t MeterLevel(const Dsp& dsp, uint32_t direction, uint32_t wire, uint32_t index)
{
    // An override wins over the measured meter; a channel with neither reports kMeterFloor.
    const uint32_t key = MeterKey(direction, wire, index);
    auto o = dsp.overrides.find(key);
    if (o != dsp.overrides.end())
        return o->second;
    auto m = dsp.meters.find(key);
    return m != dsp.meters.end() ? m->second.Level() : kMeterFloor;
}

TSTATUS HandleDspGet(Device& device, uint8_t* buffer, uint32_t length)
{
    Dsp& dsp = device.dsp;
    // The message is recorded before any check, so rejected messages appear in the record too.
    dsp.messages.Record(buffer, length, false);
    uint32_t command = 0;
    TSTATUS st = CheckHeader(buffer, length, command);
    if (st != 0)
        return st;
    // The reply is 16 bytes: the protocol version at offset 8 and the second value at offset 12.
    if (command == kCmdProtocol)
    {
        if (length != 16)
            return TSTATUS_INVALID_LENGTH;
        Write32(buffer + 8, dsp.protocol);
        Write32(buffer + 12, dsp.second);
        return TSTATUS_SUCCESS;
    }
    // Six consecutive commands from kCmdCountFirst each answer one channel count at offset 8.
    if (command >= kCmdCountFirst && command < kCmdCountFirst + 6)
    {
        if (length != 12)
            return TSTATUS_INVALID_LENGTH;
        Write32(buffer + 8, dsp.counts[command - kCmdCountFirst]);
        return TSTATUS_SUCCESS;
    }
    if (command == kCmdCrosspoint)
    {
        if (length != 16)
            return TSTATUS_INVALID_LENGTH;
        // Bytes 8 to 11 are the input type and index, then the output type and index. Both ends
        // are checked before the lookup, and a gain never set reads as 0.
        if ((st = CheckChannel(dsp, 0, buffer[8], buffer[9])) != 0 || (st = CheckChannel(dsp, 1, buffer[10], buffer[11])) != 0)
            return st;
        auto it = dsp.gains.find(CrosspointKey(buffer[8], buffer[9], buffer[10], buffer[11]));
        Write32(buffer + 12, static_cast<uint32_t>(it != dsp.gains.end() ? it->second : 0));
        return TSTATUS_SUCCESS;
    }
    if (command == kCmdOutputLevel)
    {
        if (length != 14)
            return TSTATUS_INVALID_LENGTH;
        if ((st = CheckChannel(dsp, 1, buffer[8], buffer[9])) != 0)
            return st;
        auto it = dsp.levels.find(OutputKey(buffer[8], buffer[9]));
        // A level never set reads as kUnity. The value sits at offset 10, which is why the message
        // is 14 bytes.
        Write32(buffer + 10, static_cast<uint32_t>(it != dsp.levels.end() ? it->second : kUnity));
        return TSTATUS_SUCCESS;
    }
    if (command == kCmdMeters)
    {
        // Each 8-byte entry holds a direction word, a type, an index and a 16-bit level slot. A
        // bare 8-byte header passes and returns success with nothing written. CheckHeader already
        // ensured length is at least 8, so length - 8 cannot wrap.
        if ((length - 8) % 8 != 0)
            return TSTATUS_INVALID_LENGTH;
        if (dsp.meteringEnables == 0)
            return TSTATUS_METERING_OFF;
        // Every entry is validated before any level is written, so one bad entry leaves the whole
        // buffer unchanged.
        for (uint32_t e = 8; e < length; e += 8)
            if ((st = CheckChannel(dsp, Read32(buffer + e), buffer[e + 4], buffer[e + 5])) != 0)
                return st;
        for (uint32_t e = 8; e < length; e += 8)
        {
            const int16_t level = MeterLevel(dsp, Read32(buffer + e), buffer[e + 4], buffer[e + 5]);
            // The level goes out as a two's-complement little-endian word: -6000 becomes 0xE890,
            // sent as 0x90, 0xE8.
            const auto word = static_cast<uint16_t>(level);
            buffer[e + 6] = static_cast<uint8_t>(word);
            buffer[e + 7] = static_cast<uint8_t>(word >> 8);
        }
        return TSTATUS_SUCCESS;
    }
    // Unknown commands, and those only a Set accepts such as kCmdMetering, end here.
    return TSTATUS_INVALID_PARAMETER;
}

TSTATUS HandleDspSet(Device& device, const uint8_t* buffer, uint32_t length)
{
    Dsp& dsp = device.dsp;
    // Set messages are also recorded before validation, marked as Sets.
    dsp.messages.Record(buffer, length, true);
    uint32_t command = 0;
    TSTATUS st = CheckHeader(buffer, length, command);
    if (st != 0)
        return st;
    if (command == kCmdCrosspoint)
    {
        if (length != 16)
            return TSTATUS_INVALID_LENGTH;
        if ((st = CheckChannel(dsp, 0, buffer[8], buffer[9])) != 0 || (st = CheckChannel(dsp, 1, buffer[10], buffer[11])) != 0)
            return st;
        const auto gain = static_cast<int32_t>(Read32(buffer + 12));
        dsp.gains[CrosspointKey(buffer[8], buffer[9], buffer[10], buffer[11])] = gain;
        // The journal stores output types as type + 4, so output type 0 is journalled as 4.
        Journal(dsp, {0, static_cast<int32_t>(buffer[8]), buffer[9], 4 + static_cast<int32_t>(buffer[10]), buffer[11],
                      gain});
        return TSTATUS_SUCCESS;
    }
    if (command == kCmdOutputLevel)
    {
        if (length != 14)
            return TSTATUS_INVALID_LENGTH;
        if ((st = CheckChannel(dsp, 1, buffer[8], buffer[9])) != 0)
            return st;
        const auto level = static_cast<int32_t>(Read32(buffer + 10));
        dsp.levels[OutputKey(buffer[8], buffer[9])] = level;
        // An output level has no input, so its entry carries input type -1 and index 0.
        Journal(dsp, {1, -1, 0, 4 + static_cast<int32_t>(buffer[8]), buffer[9], level});
        return TSTATUS_SUCCESS;
    }
    if (command == kCmdMetering)
    {
        if (length != 12)
            return TSTATUS_INVALID_LENGTH;
        const uint32_t enable = Read32(buffer + 8);
        // Only 0 and 1 are accepted; any other value changes nothing.
        if (enable > 1)
            return TSTATUS_INVALID_PARAMETER;
        // Each client switches metering on and off for itself: it stays on
        // while more enables than disables have arrived.
        if (enable == 1)
            ++dsp.meteringEnables;
        else if (dsp.meteringEnables > 0)
            --dsp.meteringEnables;
        return TSTATUS_SUCCESS;
    }
    // Read-only commands such as kCmdProtocol and the channel counts are rejected when sent as a
    // Set.
    return TSTATUS_INVALID_PARAMETER;
}

} // namespace mixora::driver
