#pragma once

// A numbered pin of a pipeline unit. The pin mode decides how a buffer
// handed to the pin travels on: at once on the caller's thread
// (Passthrough), through a queue drained by a worker thread (Threaded),
// or into a queue from which a consumer pulls (Pull modes). The pin owns
// the queue its mode needs and counts what passes through it. Pins are
// created by the unit's InitPins and dropped by its Deinit; a pin still
// held elsewhere keeps a stopped queue.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ZRAVDuration.h"
#include "ZRAVMediaBufferDelegate.h"
#include "ZRAVObject.h"
#include "ZRAVPinMode.h"
#include "ZRAVReadMostly.h"
#include "ZRAVResult.h"
#include "ZRAVTimestamp.h"
#include "ZRAVUnitPinStatistics.h"

class ZRAVAudioBuffer;
class ZRAVMediaBuffer;
class ZRAVQueueInterface;
class ZRAVUnit;
struct ZRAVQueueStatistics;

class ZRAVUnitPin : public ZRAVObject, public ZRAVMediaBufferDelegate
{
public:
    ~ZRAVUnitPin() override;

    // Prepares the queue for the mode (a threaded queue starts its worker).
    virtual ZRAVResult InitPin();
    // Stops the queue and clears the statistics.
    virtual void DeinitPin();
    // Pull modes only (ErrInvalidState otherwise, ErrNullPointer without a
    // queue): the queue's operation of the same name.
    virtual ZRAVResult PullBuffer(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVMediaBuffer>* out, bool remove);
    virtual ZRAVResult PullAudioBuffer(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                                       int64_t frameCount);
    virtual ZRAVResult PullAudioBuffer(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                                       const ZRAVDuration& duration);
    // Counts the buffer and hands it to the queue.
    virtual ZRAVResult AddBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer);

    std::string GetDelegateName() override { return GetFriendlyName(); }

    // Replaces the queue by one for the new mode. A mode the pin cannot run
    // (a threaded mode on an output pin) is refused with ErrNotSupported and
    // the pin stays as it was.
    ZRAVResult ChangePinType(ZRAVPinMode mode);
    // Delivery delay of a threaded pin; other modes only log a warning.
    void SetDelayMsec(int32_t delayMs);
    // Has the queue fill the record and sets its pin mode; the caller sets
    // the input flag and the pin number.
    ZRAVResult GetPinStatistics(ZRAVQueueStatistics* statistics);
    // Logs the statistics line (nothing before the first time stamp).
    void DumpStatistics() const;
    // Clears the statistics as DeinitPin does; the queue is not touched.
    void ResetStatistics();

    bool IsInputPin() const { return m_isInput; }
    // Pull, PullBlocking or PullRingBuffer.
    bool IsPullMode() const;
    ZRAVPinMode GetPinMode() const { return m_mode.load(); }
    int32_t GetPinNumber() const { return m_pinNumber; }
    std::shared_ptr<ZRAVQueueInterface> GetQueue() const;
    // Moves on whenever the pin's queue is replaced: a reader that keeps
    // the queue looks at this (one load) instead of asking for the queue per
    // buffer.
    uint32_t GetQueueGeneration() const { return m_queueGeneration.load(std::memory_order_acquire); }
    std::shared_ptr<ZRAVUnit> GetUnit() const { return m_unit.lock(); }
    // A copy of the counters, for diagnostics.
    ZRAVUnitPinStatistics GetStatistics() const { return m_statistics; }

protected:
    // The queue is named queueName; the pin name is the object's name.
    ZRAVUnitPin(const std::string& name, const std::string& queueName, bool isInput, int32_t pinNumber,
                const std::shared_ptr<ZRAVUnit>& unit, ZRAVPinMode mode);

private:
    // Creates the queue for the current mode into m_queue.
    void CreateQueue(const std::string& queueName);
    void StopQueue(const std::shared_ptr<ZRAVQueueInterface>& queue);

    std::atomic<ZRAVPinMode> m_mode;
    // Guards the queue pointer only (ChangePinType replaces it).
    mutable std::mutex m_queueMutex;
    std::shared_ptr<ZRAVQueueInterface> m_queue;
    // The queue pointer for GetQueue, which the buffer path calls per
    // buffer without a lock; set with m_queue.
    ZRAVReadMostly<std::shared_ptr<ZRAVQueueInterface>> m_queueView;
    std::atomic<uint32_t> m_queueGeneration{0};
    std::weak_ptr<ZRAVUnit> m_unit;
    const int32_t m_pinNumber;
    const bool m_isInput;
    ZRAVUnitPinStatistics m_statistics;
};
