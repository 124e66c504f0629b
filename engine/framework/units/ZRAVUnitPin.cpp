/*
 * Runs the pin's mode-dependent buffer path around a queue that the pin owns. ZRAVPinQueueFactory
 * creates the queue from the mode at construction and again whenever ChangePinType replaces it.
 * Each replacement publishes the pointer to the lock-free view and advances the generation
 * counter. The expected order is construction, then InitPin to prepare the queue with the pin as
 * its delegate, then AddBuffer or the pull calls, and finally DeinitPin or destruction to stop it.
 */
#include "ZRAVUnitPin.h"

#include "CZonScopeTrace.h"
#include "ZRAVAudioBuffer.h"
#include "ZRAVMediaBuffer.h"
#include "ZRAVPinQueueFactory.h"
#include "ZRAVQueueInterface.h"
#include "ZRAVQueueStatistics.h"
#include "ZRAVThreadedBufferQueue.h"
#include "ZonLog.h"

// Pins log on the channel of the units that own them.
ZON_LOG_CHANNEL("ZRAVUnit");

ZRAVUnitPin::ZRAVUnitPin(const std::string& name, const std::string& queueName, bool isInput, int32_t pinNumber,
                         const std::shared_ptr<ZRAVUnit>& unit, ZRAVPinMode mode)
    : ZRAVObject(name, nullptr), m_mode(mode), m_unit(unit), m_pinNumber(pinNumber), m_isInput(isInput)
{
    CreateQueue(queueName);
}

ZRAVUnitPin::~ZRAVUnitPin()
{
    std::shared_ptr<ZRAVQueueInterface> queue;
    {
        std::lock_guard<std::mutex> hold(m_queueMutex);
        // The queue is detached under the mutex but stopped after the mutex is released, so
        // Unblock and Deinit never run while m_queueMutex is held.
        queue.swap(m_queue);
        m_queueView.Set(nullptr);
        // Readers that cached the old queue see a new generation.
        m_queueGeneration.fetch_add(1, std::memory_order_release);
    }
    StopQueue(queue);
    m_statistics.Clear();
}

void ZRAVUnitPin::CreateQueue(const std::string& queueName)
{
    std::shared_ptr<ZRAVQueueInterface> queue;
    // The second argument is true for output pins; the factory chooses the queue type from the
    // mode and the direction.
    const ZRAVResult result = ZRAVPinQueueFactory::CreateQueue(m_mode.load(), !m_isInput, queueName, queue);
    // After a failure the warning is logged and whatever the factory left in queue is installed;
    // without a queue, the later AddBuffer, pull and InitPin calls return ErrNullPointer.
    if (result.Failed())
        ZON_WRN("ZRAVUnitPin::CreateQueue", "<%s> has no queue: %s", GetFriendlyName().c_str(),
                result.GetMessage().c_str());
    std::lock_guard<std::mutex> hold(m_queueMutex);
    m_queue = std::move(queue);
    m_queueView.Set(m_queue);
    m_queueGeneration.fetch_add(1, std::memory_order_release);
}

std::shared_ptr<ZRAVQueueInterface> ZRAVUnitPin::GetQueue() const
{
    return m_queueView.Get();
}

void ZRAVUnitPin::StopQueue(const std::shared_ptr<ZRAVQueueInterface>& queue)
{
    if (!queue)
        return;
    // A producer waiting in a blocking AddBuffer gives up first.
    queue->Unblock();
    queue->Deinit();
}

bool ZRAVUnitPin::IsPullMode() const
{
    const ZRAVPinMode mode = m_mode.load();
    return mode == ZRAVPinMode::Pull || mode == ZRAVPinMode::PullBlocking || mode == ZRAVPinMode::PullRingBuffer;
}

ZRAVResult ZRAVUnitPin::InitPin()
{
    const ZRAVPinMode mode = m_mode.load();
    // Mode None needs no queue, so it succeeds without touching one.
    if (mode == ZRAVPinMode::None)
        return ZRAVResult::Ok;
    std::shared_ptr<ZRAVQueueInterface> queue = GetQueue();
    // The mode is checked before the queue, so an unsupported mode reports ErrNotSupported even
    // when no queue was created.
    if (!ZRAVPinQueueFactory::IsModeAllowed(mode, !m_isInput))
        return ZRAVResult(ZRAVResult::ErrNotSupported, "pin mode %s is not supported on output pin <%s>",
                          ZRAVPinMode_GetName(mode), GetFriendlyName().c_str());
    if (!queue)
        return ZRAVResult::ErrNullPointer;
    std::shared_ptr<ZRAVMediaBufferDelegate> self;
    // The aliasing constructor shares ownership of the whole object while pointing at the delegate
    // base; when no shared pointer owns the pin, the queue gets an empty delegate.
    if (std::shared_ptr<ZRAVObject> object = weak_from_this().lock())
        self = std::shared_ptr<ZRAVMediaBufferDelegate>(object, static_cast<ZRAVMediaBufferDelegate*>(this));
    return ZRAVPinQueueFactory::InitQueue(mode, !m_isInput, queue, self);
}

void ZRAVUnitPin::DeinitPin()
{
    // The queue stays installed but stopped; only ChangePinType replaces it.
    StopQueue(GetQueue());
    m_statistics.Clear();
}

void ZRAVUnitPin::ResetStatistics()
{
    m_statistics.Clear();
}

ZRAVResult ZRAVUnitPin::PullBuffer(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVMediaBuffer>* out, bool remove)
{
    if (!IsPullMode())
        return ZRAVResult::ErrInvalidState;
    std::shared_ptr<ZRAVQueueInterface> queue = GetQueue();
    if (!queue)
        return ZRAVResult::ErrNullPointer;
    return queue->PullBuffer(timestamp, out, remove);
}

ZRAVResult ZRAVUnitPin::PullAudioBuffer(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                                        int64_t frameCount)
{
    if (!IsPullMode())
        return ZRAVResult::ErrInvalidState;
    std::shared_ptr<ZRAVQueueInterface> queue = GetQueue();
    if (!queue)
        return ZRAVResult::ErrNullPointer;
    return queue->PullAudioBuffer(timestamp, out, frameCount);
}

ZRAVResult ZRAVUnitPin::PullAudioBuffer(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                                        const ZRAVDuration& duration)
{
    if (!IsPullMode())
        return ZRAVResult::ErrInvalidState;
    std::shared_ptr<ZRAVQueueInterface> queue = GetQueue();
    if (!queue)
        return ZRAVResult::ErrNullPointer;
    return queue->PullAudioBuffer(timestamp, out, duration);
}

ZRAVResult ZRAVUnitPin::AddBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    if (m_mode.load() == ZRAVPinMode::None)
        return ZRAVResult::ErrInvalidState;
    std::shared_ptr<ZRAVQueueInterface> queue = GetQueue();
    if (!queue)
        return ZRAVResult::ErrNullPointer;
    // Counted before delivery, so a buffer that the queue or a receiver then rejects still appears
    // in the statistics; a null buffer only marks the pin as having received.
    m_statistics.Count(buffer.get());
    // A passthrough queue delivers at once but drops the delivery's result;
    // delivering here hands the receiver's answer back to the sender.
    if (m_mode.load() == ZRAVPinMode::Passthrough)
        return OnMediaBuffer(nullptr, buffer);
    return queue->AddBuffer(buffer);
}

ZRAVResult ZRAVUnitPin::ChangePinType(ZRAVPinMode mode)
{
    ZON_SCOPE_TRACE("ZRAVUnitPin::ChangePinType");
    const ZRAVPinMode old = m_mode.load();
    ZON_INF("ZRAVUnitPin::ChangePinType", "#### <%s> changes pin type from %d to %d", GetFriendlyName().c_str(),
            static_cast<int>(old), static_cast<int>(mode));
    if (!ZRAVPinQueueFactory::IsModeAllowed(mode, !m_isInput))
    {
        // Its queue's worker would hand every buffer back to this pin.
        ZON_WRN("ZRAVUnitPin::ChangePinType", "<%s>: pin mode %s is not supported on an output pin; pin unchanged",
                GetFriendlyName().c_str(), ZRAVPinMode_GetName(mode));
        return ZRAVResult(ZRAVResult::ErrNotSupported, "pin mode %s is not supported on an output pin",
                          ZRAVPinMode_GetName(mode));
    }
    // The old queue is stopped before the mode changes, and the new queue is built from the stored
    // mode. The new queue is named after the pin alone, without the owner suffix that the
    // constructor added.
    DeinitPin();
    m_mode.store(mode);
    CreateQueue(GetFriendlyName());
    // If InitPin fails, the pin keeps the new mode and its new queue, and the failure is returned.
    return InitPin();
}

void ZRAVUnitPin::SetDelayMsec(int32_t delayMs)
{
    const ZRAVPinMode mode = m_mode.load();
    if (mode == ZRAVPinMode::Threaded || mode == ZRAVPinMode::ThreadedBlocking)
    {
        // Both the mode and the queue's actual type must match; a queue of any other type falls
        // through to the warning.
        if (auto threaded = std::dynamic_pointer_cast<ZRAVThreadedBufferQueue>(GetQueue()))
        {
            threaded->SetDelayMsec(delayMs);
            return;
        }
    }
    ZON_WRN("ZRAVUnitPin::SetDelayMsec", "SetDelayMS works only for threaded push mode. Pin mode is: %x",
            static_cast<unsigned>(mode));
}

ZRAVResult ZRAVUnitPin::GetPinStatistics(ZRAVQueueStatistics* statistics)
{
    const ZRAVPinMode mode = m_mode.load();
    if (mode == ZRAVPinMode::None)
        return ZRAVResult::ErrInvalidState;
    // Answers ErrNoData until the first AddBuffer after construction or after a clear.
    if (!m_statistics.received)
        return ZRAVResult::ErrNoData;
    std::shared_ptr<ZRAVQueueInterface> queue = GetQueue();
    if (!queue)
        return ZRAVResult::ErrNullPointer;
    ZRAVResult result = queue->GetQueueStatistics(statistics);
    if (result.Succeeded())
        statistics->pinMode = static_cast<int32_t>(mode);
    return result;
}

void ZRAVUnitPin::DumpStatistics() const
{
    m_statistics.Dump(m_isInput, m_pinNumber);
}
