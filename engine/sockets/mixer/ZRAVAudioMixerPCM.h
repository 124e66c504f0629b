#pragma once

// Filter type 8: the software mixer for PCM audio. Eight input pins are
// source slots 0..7, eight output pins are buses 0..7. A buffer arriving on
// a slot is mixed, with the slot's gain, into every bus that routes the
// slot (Init routes slot 0 to bus 0; nothing else sets routing), and after
// each mix the bus's buffer goes to the bus's output pin, whose queue
// consumers read through the pull interface: a master buffer starts a new
// bus buffer, the other slots are added into it in place, and the queue
// holds it once. Each slot has a level
// processor that meters what arrives on it; the per-slot configuration is
// one JSON document ("Audio Mixer Channel Config").
//
// Threads: buffers arrive on the pushing threads (Passthrough inputs);
// Init, Deinit, ProcessInputBuffer and the property handlers are serialised
// by the mixer mutex, and each bus takes its own mutex inside it. Pulls
// take no mixer lock: the output queues lock themselves.

#include "CZonAudioProcessor.h"
#include "ZRAVAudioMixerConfiguration.h"
#include "ZRAVAudioMixerNode.h"
#include "ZRAVFilter.h"
#include "ZRAVUnitPullInterface.h"
#include "ZonThreadMutex.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZRAVAudioMixerPCM : public ZRAVFilter, public ZRAVUnitPullInterface
{
public:
    static constexpr int kSlotCount = 8;
    static constexpr int kBusCount = 8;

    explicit ZRAVAudioMixerPCM(const ZRAVFilterConfiguration& configuration);
    ~ZRAVAudioMixerPCM() override;

    static KVCMap* GetMyObjectProperties();

    // Passthrough inputs, Pull outputs; slot 0 routed to bus 0; every slot's
    // gains from the engine setting "liveCommentaryAudioGain" and a fresh
    // meter (float stereo 48 kHz, 48 dB/s).
    ZRAVResult Init() override;
    // Drops the meters and the slot ids; the buses keep their buffers,
    // masters and routing.
    void Deinit() override;
    // The buffer of source slot pinNumber.
    ZRAVResult ProcessInputBuffer(const std::shared_ptr<ZRAVUnitPin>& pin, int32_t pinNumber,
                                  const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;

    // ZRAVUnitPullInterface; bus -1 means bus 0.
    ZRAVResult RequestAudioFrame(const ZRAVTimestamp& timestamp, const ZRAVDuration& duration,
                                 int32_t outputPin) override;
    ZRAVResult PullAudioFrame(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out, int64_t frameCount,
                              int32_t outputPin) override;
    ZRAVResult PullAudioFrameForDuration(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                                         const ZRAVDuration& duration, int32_t outputPin) override;

    // "Audio Mixer Channel Config": the configuration with every metered
    // slot's decay and levels refreshed (a level above 1 dB clears that
    // slot's peaks).
    std::string GetChannelConfig();
    // Reads the configuration (a text it cannot use changes nothing), then
    // gives each meter the decay of its entry (0 or less is refused).
    void SetChannelConfig(const std::string& json);
    // "(Cmd) Dump Mixer Routing": logs the known slot ids.
    void DumpMixerRouting(bool);

    // The object ids of the units feeding the slots and reading the buses,
    // for DumpMixerRouting; Init and Deinit clear them.
    void SetSourceSlotID(int32_t slot, const std::string& objectId);
    void SetSinkSlotID(int32_t bus, const std::string& objectId);

    ZRAVAudioMixerNode& GetBus(int32_t bus) { return m_buses[static_cast<size_t>(bus)]; }

private:
    void ClearSlots();
    // Whether the bus's output queue holds this buffer.
    bool IsQueued(int32_t bus, const ZRAVMediaBuffer* buffer);
    // The slot's meter, rebuilt for the buffer's format when it differs
    // (keeping its decay). Mixer mutex held.
    CZonAudioProcessor* MeterFor(int32_t slot, const std::shared_ptr<ZRAVAudioBuffer>& buffer);

    std::array<ZRAVAudioMixerNode, kBusCount> m_buses;
    CZonThreadMutex m_mixerMutex;
    std::array<std::string, kSlotCount> m_sourceSlotIds;
    std::array<std::string, kBusCount> m_sinkSlotIds;
    ZRAVAudioMixerConfiguration m_configuration;
    std::array<std::unique_ptr<CZonAudioProcessor>, kSlotCount> m_processors;
    // What a meter reads when it must not write back into the source.
    std::vector<uint8_t> m_meterScratch;
};

// Registers the maker of filter type 8 with the manager unless the type has
// one. Any thread.
void ZRAVAudioMixer_RegisterMaker();
