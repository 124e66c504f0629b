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
// Init, Deinit and the property handlers are serialised by the mixer mutex.
// A pushing thread takes no lock that the other slots' threads take: it
// holds its slot's mutex, which only that slot's thread and the control
// calls take, while its buffer is mixed (or left to the thread that mixes
// on that bus at the time) and metered; each bus orders what it hands to
// its output queue itself. Pulls take no mixer lock: the output queues lock
// themselves.

#include "CZonAudioProcessor.h"
#include "ZRAVAudioMixerConfiguration.h"
#include "ZRAVAudioMixerNode.h"
#include "ZRAVFilter.h"
#include "ZRAVUnitPullInterface.h"
#include "ZonThreadMutex.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZRAVBufferRAM;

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
    // Whether this buffer is the one that the bus's output queue holds last
    // (the current bus buffer is queued exactly then); takes no lock.
    bool IsQueued(int32_t bus, const ZRAVMediaBuffer* buffer);
    // What a source slot's buffers use besides the buses. A buffer holds the
    // slot's mutex while it is mixed (or left to a bus's mixing thread) and
    // metered; the control calls take it
    // (inside the mixer mutex) for the meter. The gain mirrors the slot's
    // configured gain0, so the buffer path never reads the configuration,
    // which the control calls change under the mixer mutex only.
    struct SourceSlot
    {
        CZonThreadMutex mutex;
        std::unique_ptr<CZonAudioProcessor> processor;
        // What the meter reads when it must not write back into the source.
        std::vector<uint8_t> meterScratch;
        std::atomic<double> gain{0.0};
    };

    // The slot's meter, rebuilt for the buffer's format when it differs
    // (keeping its decay). Slot mutex held.
    static CZonAudioProcessor* MeterFor(SourceSlot& slot, const std::shared_ptr<ZRAVAudioBuffer>& buffer);
    // Meters the buffer on its slot. Slot mutex held.
    static void Meter(SourceSlot& slot, ZRAVBufferRAM& ram);

    // Hands a bus's buffer to the bus's output pin after each mix.
    class BusOutput final : public ZRAVAudioMixerDelivery
    {
    public:
        BusOutput(ZRAVAudioMixerPCM& mixer, int32_t bus) : m_mixer(mixer), m_bus(bus) {}
        void Deliver(const ZRAVResult& mixed, const std::shared_ptr<ZRAVAudioBuffer>& mix) override;

    private:
        ZRAVAudioMixerPCM& m_mixer;
        int32_t m_bus;
    };

    // Copies every entry's gain0 to its slot. Mixer mutex held.
    void PublishGains();

    std::array<ZRAVAudioMixerNode, kBusCount> m_buses;
    CZonThreadMutex m_mixerMutex;
    std::array<std::string, kSlotCount> m_sourceSlotIds;
    std::array<std::string, kBusCount> m_sinkSlotIds;
    ZRAVAudioMixerConfiguration m_configuration;
    std::array<SourceSlot, kSlotCount> m_slots;
    // One per bus; a bus may hold mixes for them until it settles.
    std::array<BusOutput, kBusCount> m_outputs;
};

// Registers the maker of filter type 8 with the manager unless the type has
// one. Any thread.
void ZRAVAudioMixer_RegisterMaker();
