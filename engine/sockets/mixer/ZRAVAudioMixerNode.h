#pragma once

// One bus of the PCM mixer: the float buffer that holds the bus's current
// mix, the source slots it routes and its master slot. The first slot that
// delivers audio becomes the master for the bus's lifetime; each master
// buffer starts a new mix (a float copy, scaled when its gain is below 1),
// and every other routed slot is added to it sample by sample.
//
// A master buffer starts a new bus buffer; every other slot is added into
// that same buffer object in place, under the buffer's exclusive lock, so a
// consumer that read it under a shared hold never sees a half-made sum and
// one that reads it after every slot has delivered gets the whole mix.
//
// One thread at a time works on the bus: the one that holds its work flag.
// A slot's thread that finds the flag free takes it and mixes its buffer
// itself; one that finds it taken leaves the buffer in its slot's pending
// ring (that slot's callers are the ring's only producer, the flag's holder
// its only consumer) and goes on without waiting: the holder mixes what is
// pending before it lets the flag go, and looks again after it has, so no
// buffer stays behind. The slots' threads thus share no mutex, and none
// waits for another. What receives the bus buffer after a mix gets it from
// the thread that mixed, still holding the flag, so buffers leave the bus
// in the order of the mixes. The control calls (routing, GetBuffer,
// GetMaster, Clear) wait for the flag and mix what is pending first. The
// routing is read on every delivered buffer for every bus, so it is kept in
// atomics that are read without the flag.

#include "ZRAVResult.h"
#include "ZRAVThrottledLog.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class ZRAVAudioBuffer;
class ZRAVAudioFormat;
class ZRAVMediaBuffer;

// Takes the bus buffer after each successful mix, with the mix's result,
// on the thread that mixed while it holds the bus's work flag: it must not
// call back into the bus, and it must live as long as the bus may still
// have the mix pending.
class ZRAVAudioMixerDelivery
{
public:
    virtual void Deliver(const ZRAVResult& mixed, const std::shared_ptr<ZRAVAudioBuffer>& mix) = 0;

protected:
    ~ZRAVAudioMixerDelivery() = default;
};

class ZRAVAudioMixerNode
{
public:
    static constexpr int kSlotCount = 8;

    ZRAVAudioMixerNode();
    ~ZRAVAudioMixerNode();

    ZRAVAudioMixerNode(const ZRAVAudioMixerNode&) = delete;
    ZRAVAudioMixerNode& operator=(const ZRAVAudioMixerNode&) = delete;

    // Mixes buffer from slot with gain into the bus: Ok for the master (the
    // bus buffer is a new float copy), OkNoDataChanged for an added slot
    // (added into the bus buffer in place),
    // ErrInvalidParameter for a slot outside 0..7, ErrNullPointer for an
    // added slot before the first master buffer, ErrInvalidFormat when the
    // channel or sample count differs from the bus buffer (throttled ERR
    // line), or the failure of the float conversion. A failure leaves the
    // bus as it was. On success `mix`, when given, receives the bus buffer
    // as it stands after the mix (what GetBuffer would return), and
    // `delivery`, when given, is handed it, both by the same holder of the
    // work flag. While another thread holds the flag, the mix is left to it
    // and Mix returns Ok at once (its outcome is then that thread's; a
    // mismatch logs as always), except when `mix` is asked for: then Mix
    // waits for the flag. So it does when the slot's pending ring is full,
    // which takes a holder that stalls for many buffers.
    ZRAVResult Mix(const std::shared_ptr<ZRAVAudioBuffer>& buffer, int32_t slot, double gain,
                   std::shared_ptr<ZRAVAudioBuffer>* mix = nullptr, ZRAVAudioMixerDelivery* delivery = nullptr);

    // Whether the bus routes the slot; false outside 0..7.
    bool IsRouted(int32_t slot);
    void SetRouted(int32_t slot, bool routed);
    // The current bus buffer (empty before the first master buffer).
    std::shared_ptr<ZRAVAudioBuffer> GetBuffer();
    int32_t GetMaster();
    // Drops the bus buffer, the master and the routing.
    void Clear();

    // Waits for the work flag and mixes what is pending: every mix that a
    // Mix call before this one left to another thread is done on return.
    void Settle();

private:
    static constexpr uint32_t kPendingPerSlot = 32;

    // A mix left to the holder of the work flag.
    struct PendingMix
    {
        std::shared_ptr<ZRAVAudioBuffer> buffer;
        double gain = 0.0;
        ZRAVAudioMixerDelivery* delivery = nullptr;
    };
    // One slot's pending mixes, oldest first.
    struct PendingRing
    {
        std::array<PendingMix, kPendingPerSlot> entries;
        std::atomic<uint32_t> head{0};
        std::atomic<uint32_t> tail{0};
    };

    bool TryEnter();
    // Takes the flag, waiting for it; then mixes what is pending.
    void Enter();
    // Lets the flag go; takes it again and mixes when buffers were left
    // meanwhile and no other thread took it.
    void Leave();
    // Mixes every pending buffer, slot by slot in turns. Flag held.
    void MixPending();
    bool AnyPending();
    // A mix and its hand-over. Flag held.
    ZRAVResult MixAndDeliver(const std::shared_ptr<ZRAVAudioBuffer>& buffer, int32_t slot, double gain,
                             std::shared_ptr<ZRAVAudioBuffer>* mix, ZRAVAudioMixerDelivery* delivery);
    // Mix with the work flag held.
    ZRAVResult MixHeld(const std::shared_ptr<ZRAVAudioBuffer>& buffer, int32_t slot, double gain);
    // Elects the master; for the master replaces the bus buffer by a new
    // float copy of buffer. OkNoDataChanged when slot is not the master.
    // With a gain given, a float buffer's copy is scaled by it as it is
    // made (scaled tells).
    ZRAVResult AcceptSource(const std::shared_ptr<ZRAVAudioBuffer>& buffer, int32_t slot, const float* gain,
                            bool& scaled);
    // format is the buffer's audio format (null when it has none).
    ZRAVResult CheckAudioBuffer(const std::shared_ptr<ZRAVAudioBuffer>& buffer, const ZRAVAudioFormat* format);

    std::atomic<bool> m_busy{false};
    std::array<PendingRing, kSlotCount> m_pending;
    std::shared_ptr<ZRAVAudioBuffer> m_buffer;
    uint32_t m_channels = 0;
    uint64_t m_samples = 0;
    std::array<std::atomic<uint8_t>, kSlotCount> m_routing = {};
    int32_t m_master = -1;
    std::unique_ptr<ZRAVThrottledLog> m_throttledLog;
};
