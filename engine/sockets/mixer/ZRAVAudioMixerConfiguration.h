#pragma once

// The per-slot settings of the PCM mixer and their JSON form:
//
//   {"inputChannels": [{"inputGain0": ..., "inputGain1": ..., "vuLevel0": ...,
//     "vuLevel1": ..., "vuDecreaseValue": ..., "inputSourceID": "...",
//     "isBaseTrack": false, "outputSinkID<n>": "..."}, ...]}
//
// Only entries with a source id are written, in slot order, and only the
// sink ids that are not empty; the text is "null" when no entry has a
// source id. Reading fills entries 0, 1, 2 ... by array position, so a
// document read back moves the written entries to the first slots. Not
// locked: the mixer serialises its use.

#include "ZRAVJSONSerializationInterface.h"

#include <array>
#include <string>

struct ZRAVAudioMixerChannelEntry
{
    static constexpr int kSinkCount = 8;

    // The slot's mix gain (linear).
    double gain0 = 0.0;
    // Stored and reported only.
    double gain1 = 0.0;
    // Levels of the slot's two first channels in dB, as last read.
    double level0 = 0.0;
    double level1 = 0.0;
    // Decay of the slot's meter in dB per second.
    double decreaseValue = 0.0;
    std::string sourceId;
    std::array<std::string, kSinkCount> sinkIds;
    bool baseTrack = false;
};

class ZRAVAudioMixerConfiguration : public ZRAVJSONSerializationInterface
{
public:
    static constexpr int kEntryCount = 8;

    std::string ToJSON() const override;
    // Text that is not JSON, a document that is not an object, or an
    // "inputChannels" that is neither missing, null nor an array gives
    // ErrInvalidParameter and leaves every entry as it was. Otherwise every
    // field of all 8 entries is overwritten (absent ones with defaults): Ok.
    ZRAVResult FromJSON(const std::string& json) override;

    ZRAVAudioMixerChannelEntry& Entry(int slot) { return m_entries[static_cast<size_t>(slot)]; }
    const ZRAVAudioMixerChannelEntry& Entry(int slot) const { return m_entries[static_cast<size_t>(slot)]; }

private:
    std::array<ZRAVAudioMixerChannelEntry, kEntryCount> m_entries;
};
