#include "ZRAVAudioMixerNode.h"

#include "MixKernels.h"
#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVConstants.h"
#include "ZonLog.h"

#include <cstring>
#include <thread>

ZON_LOG_CHANNEL("ZRAVAudioMixerPCM");

namespace
{
uint32_t ChannelsOf(const std::shared_ptr<ZRAVAudioBuffer>& buffer)
{
    std::shared_ptr<ZRAVAudioFormat> format = buffer->GetAudioFormat();
    return format ? format->GetNumChannels() : 0;
}

// A float copy of a buffer that is not float, or the failure.
ZRAVResult FloatConversionOf(const std::shared_ptr<ZRAVAudioBuffer>& buffer, std::shared_ptr<ZRAVAudioBuffer>& out)
{
    std::shared_ptr<ZRAVAudioBuffer> converted;
    ZRAVResult result = buffer->ConvertToFloat(converted);
    if (result.Succeeded() && !converted)
        result = ZRAVResult(ZRAVResult::ErrNullPointer);
    if (result.Succeeded())
        out = converted;
    return result;
}
// The valid bytes of a block into another, each whole float sample scaled
// by gain on the way: the bytes that a copy (SetData) scaled in place by
// MixScaleFloats afterwards would hold, in one pass. Nothing is written
// where SetData writes nothing.
void SetScaledData(ZRAVBufferRAM& to, const uint8_t* data, int64_t count, float gain)
{
    uint8_t* target = to.GetData();
    if (!target || count < 0 || count > to.GetBufferSize() || (!data && count > 0))
        return;
    const int64_t samples = count / static_cast<int64_t>(sizeof(float));
    MixCopyScaledFloats(reinterpret_cast<float*>(target), reinterpret_cast<const float*>(data), samples, gain);
    // The bytes past the last whole sample are copied as they are.
    const int64_t scaledBytes = samples * static_cast<int64_t>(sizeof(float));
    if (count > scaledBytes)
        std::memcpy(target + scaledBytes, data + scaledBytes, static_cast<size_t>(count - scaledBytes));
    to.SetDataSize(count);
}

// A new float copy of a buffer that is float already: what ConvertToFloat
// makes of it (the buffer's name and size, a copy of its format, its valid
// bytes, time stamp and duration), made here without the buffer's
// conversion helper, so the master's copy takes no lock of the source
// buffer's. With a gain given, the samples are scaled by it as they are
// copied. ErrNullPointer when there is no memory for it, or the failure of
// holding either buffer.
ZRAVResult FloatCopyOf(const std::shared_ptr<ZRAVAudioBuffer>& buffer, const ZRAVAudioFormat& format,
                       std::shared_ptr<ZRAVAudioBuffer>& out, const float* gain)
{
    std::shared_ptr<ZRAVAudioBuffer> copy =
        ZRAVAudioBuffer::GetAudioBuffer(buffer->GetName(), buffer->GetBufferSize(), format, nullptr, 0);
    if (!copy)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    ZRAVResult result(ZRAVResult::Ok);
    {
        std::shared_ptr<ZRAVBufferRAM> from;
        ZRAVBufferLock sourceLock(buffer, from, &result);
        if (result.Failed())
            return result;
        std::shared_ptr<ZRAVBufferRAM> to;
        ZRAVRawBufferLock copyLock(copy, to, &result);
        if (result.Failed())
            return result;
        if (gain)
            SetScaledData(*to, from->GetData(), from->GetValidSize(), *gain);
        else
            to->SetData(from->GetData(), from->GetValidSize());
    }
    copy->SetTimestamp(buffer->GetTimestamp());
    copy->SetDuration(buffer->GetDuration());
    out = std::move(copy);
    return ZRAVResult(ZRAVResult::Ok);
}
} // namespace

ZRAVAudioMixerNode::ZRAVAudioMixerNode()
    : m_throttledLog(std::make_unique<ZRAVThrottledLog>(kZRAVDurationTwoMinutes, ZON_LOG_ERR))
{
}

ZRAVAudioMixerNode::~ZRAVAudioMixerNode() = default;

bool ZRAVAudioMixerNode::TryEnter()
{
    bool expected = false;
    return m_busy.compare_exchange_strong(expected, true, std::memory_order_seq_cst);
}

void ZRAVAudioMixerNode::Enter()
{
    while (!TryEnter())
        std::this_thread::yield();
    MixPending();
}

void ZRAVAudioMixerNode::Leave()
{
    // A producer adds to its ring, then tries the flag; the holder lets the
    // flag go, then looks at the rings: one of the two sees the other's
    // step (both are in the single total order), so a left buffer is mixed.
    for (;;)
    {
        m_busy.store(false, std::memory_order_seq_cst);
        if (!AnyPending() || !TryEnter())
            return;
        MixPending();
    }
}

bool ZRAVAudioMixerNode::AnyPending()
{
    for (const PendingRing& ring : m_pending)
        if (ring.head.load(std::memory_order_relaxed) != ring.tail.load(std::memory_order_seq_cst))
            return true;
    return false;
}

void ZRAVAudioMixerNode::MixPending()
{
    for (bool mixed = true; mixed;)
    {
        mixed = false;
        for (int32_t slot = 0; slot < kSlotCount; ++slot)
        {
            PendingRing& ring = m_pending[static_cast<size_t>(slot)];
            const uint32_t head = ring.head.load(std::memory_order_relaxed);
            if (head == ring.tail.load(std::memory_order_acquire))
                continue;
            PendingMix& entry = ring.entries[head % kPendingPerSlot];
            const std::shared_ptr<ZRAVAudioBuffer> buffer = std::move(entry.buffer);
            const double gain = entry.gain;
            ZRAVAudioMixerDelivery* delivery = entry.delivery;
            ring.head.store(head + 1, std::memory_order_release);
            MixAndDeliver(buffer, slot, gain, nullptr, delivery);
            mixed = true;
        }
    }
}

void ZRAVAudioMixerNode::Settle()
{
    Enter();
    Leave();
}

bool ZRAVAudioMixerNode::IsRouted(int32_t slot)
{
    if (slot < 0 || slot >= kSlotCount)
        return false;
    return m_routing[static_cast<size_t>(slot)].load(std::memory_order_acquire) == 1;
}

void ZRAVAudioMixerNode::SetRouted(int32_t slot, bool routed)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    Enter();
    m_routing[static_cast<size_t>(slot)].store(routed ? 1 : 0, std::memory_order_release);
    Leave();
}

std::shared_ptr<ZRAVAudioBuffer> ZRAVAudioMixerNode::GetBuffer()
{
    Enter();
    std::shared_ptr<ZRAVAudioBuffer> buffer = m_buffer;
    Leave();
    return buffer;
}

int32_t ZRAVAudioMixerNode::GetMaster()
{
    Enter();
    const int32_t master = m_master;
    Leave();
    return master;
}

void ZRAVAudioMixerNode::Clear()
{
    Enter();
    m_buffer.reset();
    m_channels = 0;
    m_samples = 0;
    m_master = -1;
    for (std::atomic<uint8_t>& routed : m_routing)
        routed.store(0, std::memory_order_release);
    Leave();
}

ZRAVResult ZRAVAudioMixerNode::AcceptSource(const std::shared_ptr<ZRAVAudioBuffer>& buffer, int32_t slot,
                                            const float* gain, bool& scaled)
{
    scaled = false;
    if (m_master < 0)
        m_master = slot;
    if (slot != m_master)
        return ZRAVResult(ZRAVResult::OkNoDataChanged);
    std::shared_ptr<ZRAVAudioBuffer> copy;
    std::shared_ptr<ZRAVAudioFormat> format = buffer->GetAudioFormat();
    const bool isFloat = format && format->GetSampleType() == ZRAVAudioSampleType::Float;
    ZRAVResult result = isFloat ? FloatCopyOf(buffer, *format, copy, gain) : buffer->ConvertToFloat(copy);
    scaled = isFloat && gain;
    if (result.Succeeded() && !copy)
        result = ZRAVResult(ZRAVResult::ErrNullPointer);
    if (result.Failed())
        return result;
    m_buffer = copy;
    m_channels = ChannelsOf(copy);
    m_samples = static_cast<uint64_t>(copy->GetSampleCount());
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRAVAudioMixerNode::CheckAudioBuffer(const std::shared_ptr<ZRAVAudioBuffer>& buffer,
                                                const ZRAVAudioFormat* format)
{
    const uint32_t channels = format ? format->GetNumChannels() : 0;
    const int64_t samples = buffer->GetSampleCount();
    if (channels == m_channels && samples >= 0 && static_cast<uint64_t>(samples) == m_samples)
        return ZRAVResult(ZRAVResult::Ok);
    m_throttledLog->Print("ZRAVAudioMixerNode::CheckAudioBuffer",
                          "Input buffer doesn't match to mixer buffer -> mix/src: %d/%d samples, mix/src: %d/%d "
                          "channels",
                          static_cast<int>(m_samples), static_cast<int>(samples), static_cast<int>(m_channels),
                          static_cast<int>(channels));
    return ZRAVResult(ZRAVResult::ErrInvalidFormat);
}

ZRAVResult ZRAVAudioMixerNode::Mix(const std::shared_ptr<ZRAVAudioBuffer>& buffer, int32_t slot, double gain,
                                   std::shared_ptr<ZRAVAudioBuffer>* mix, ZRAVAudioMixerDelivery* delivery)
{
    if (slot < 0 || slot >= kSlotCount)
        return ZRAVResult(ZRAVResult::ErrInvalidParameter);
    if (!buffer)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    // The slot's pending ring has one producer: calls for one slot do not
    // overlap (the mixer makes them under the slot's mutex).
    if (mix != nullptr)
    {
        Enter();
    }
    else if (TryEnter())
    {
        // What was left before this buffer is mixed first.
        MixPending();
    }
    else
    {
        PendingRing& ring = m_pending[static_cast<size_t>(slot)];
        const uint32_t tail = ring.tail.load(std::memory_order_relaxed);
        if (tail - ring.head.load(std::memory_order_acquire) < kPendingPerSlot)
        {
            PendingMix& entry = ring.entries[tail % kPendingPerSlot];
            entry.buffer = buffer;
            entry.gain = gain;
            entry.delivery = delivery;
            ring.tail.store(tail + 1, std::memory_order_seq_cst);
            // The holder may have let the flag go before it saw this entry.
            if (TryEnter())
            {
                MixPending();
                Leave();
            }
            return ZRAVResult(ZRAVResult::Ok);
        }
        Enter();
    }
    const ZRAVResult result = MixAndDeliver(buffer, slot, gain, mix, delivery);
    Leave();
    return result;
}

ZRAVResult ZRAVAudioMixerNode::MixAndDeliver(const std::shared_ptr<ZRAVAudioBuffer>& buffer, int32_t slot, double gain,
                                             std::shared_ptr<ZRAVAudioBuffer>* mix, ZRAVAudioMixerDelivery* delivery)
{
    const ZRAVResult result = MixHeld(buffer, slot, gain);
    if (result.Failed())
        return result;
    if (mix)
        *mix = m_buffer;
    if (delivery)
        delivery->Deliver(result, m_buffer);
    return result;
}

ZRAVResult ZRAVAudioMixerNode::MixHeld(const std::shared_ptr<ZRAVAudioBuffer>& buffer, int32_t slot, double gain)
{
    // What a master's failed scaling puts back; an added slot changes none
    // of it.
    std::shared_ptr<ZRAVAudioBuffer> previous;
    if (m_master < 0 || slot == m_master)
        previous = m_buffer;
    const uint32_t previousChannels = m_channels;
    const uint64_t previousSamples = m_samples;
    const float g = static_cast<float>(gain);
    // A float master is scaled as it is copied; any other is scaled below.
    bool scaled = false;
    ZRAVResult result = AcceptSource(buffer, slot, gain < 1.0 ? &g : nullptr, scaled);
    if (result.Failed())
        return result;
    if (!m_buffer)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    if (result != ZRAVResult::OkNoDataChanged)
    {
        // The master's copy is new and not handed on yet: scaled in place.
        if (gain < 1.0 && !scaled)
        {
            std::shared_ptr<ZRAVBufferRAM> ram;
            ZRAVRawBufferLock lock(m_buffer, ram, &result);
            if (!lock.IsLocked() || !ram || !ram->GetData())
            {
                m_buffer = previous;
                m_channels = previousChannels;
                m_samples = previousSamples;
                return result.Failed() ? result : ZRAVResult(ZRAVResult::ErrNullPointer);
            }
            MixScaleFloats(reinterpret_cast<float*>(ram->GetData()),
                           ram->GetDataSize() / static_cast<int64_t>(sizeof(float)), g);
        }
        return ZRAVResult(ZRAVResult::Ok);
    }
    const std::shared_ptr<ZRAVAudioFormat> format = buffer->GetAudioFormat();
    result = CheckAudioBuffer(buffer, format.get());
    if (result.Failed())
        return result;
    // An added slot goes into the bus buffer itself, under its exclusive
    // lock: a reader of the buffer is waited for, and reads after this see
    // the sum. The float samples are the buffer's own or a converted copy;
    // the caller's buffer and the bus buffer stay in place while they are
    // held, so the holds take no references of their own.
    std::shared_ptr<ZRAVAudioBuffer> converted;
    if (!format || format->GetSampleType() != ZRAVAudioSampleType::Float)
    {
        result = FloatConversionOf(buffer, converted);
        if (result.Failed())
            return result;
    }
    ZRAVAudioBuffer& source = converted ? *converted : *buffer;
    ZRAVBufferRAM* sourceRam = nullptr;
    ZRAVBufferLock sourceLock(source, sourceRam, &result);
    if (!sourceLock.IsLocked() || !sourceRam || !sourceRam->GetData())
        return result.Failed() ? result : ZRAVResult(ZRAVResult::ErrNullPointer);
    ZRAVBufferRAM* busRam = nullptr;
    ZRAVRawBufferLock busLock(*m_buffer, busRam, &result);
    if (!busLock.IsLocked() || !busRam || !busRam->GetData())
        return result.Failed() ? result : ZRAVResult(ZRAVResult::ErrNullPointer);
    float* __restrict mixed = reinterpret_cast<float*>(busRam->GetData());
    const float* __restrict added = reinterpret_cast<const float*>(sourceRam->GetData());
    int64_t count = busRam->GetDataSize() / static_cast<int64_t>(sizeof(float));
    const int64_t available = sourceRam->GetDataSize() / static_cast<int64_t>(sizeof(float));
    if (available < count)
        count = available;
    MixAddScaledFloats(mixed, added, count, g);
    return ZRAVResult(ZRAVResult::OkNoDataChanged);
}
