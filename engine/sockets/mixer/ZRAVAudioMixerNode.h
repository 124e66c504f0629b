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
// All members but the routing are used under the bus mutex, the only lock
// that the slots routed to one bus share; what receives the bus buffer after
// a mix gets it under that same hold, so buffers leave the bus in the order
// of the mixes. The routing is read on every delivered buffer for every bus,
// so it is kept in atomics that are read without the mutex.

#include "ZRAVResult.h"
#include "ZRAVThrottledLog.h"
#include "ZonThreadMutex.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class ZRAVAudioBuffer;
class ZRAVMediaBuffer;

// Takes the bus buffer after each successful mix, with the mix's result,
// while the bus mutex is held: it must not call back into the bus.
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
    // `delivery`, when given, is handed it, both under the same hold of the
    // bus mutex.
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

private:
    // Mix with the bus mutex held.
    ZRAVResult MixHeld(const std::shared_ptr<ZRAVAudioBuffer>& buffer, int32_t slot, double gain);
    // Elects the master; for the master replaces the bus buffer by a new
    // float copy of buffer. OkNoDataChanged when slot is not the master.
    ZRAVResult AcceptSource(const std::shared_ptr<ZRAVAudioBuffer>& buffer, int32_t slot);
    ZRAVResult CheckAudioBuffer(const std::shared_ptr<ZRAVAudioBuffer>& buffer);

    CZonThreadMutex m_mutex;
    std::shared_ptr<ZRAVAudioBuffer> m_buffer;
    uint32_t m_channels = 0;
    uint64_t m_samples = 0;
    std::array<std::atomic<uint8_t>, kSlotCount> m_routing = {};
    int32_t m_master = -1;
    std::unique_ptr<ZRAVThrottledLog> m_throttledLog;
};
