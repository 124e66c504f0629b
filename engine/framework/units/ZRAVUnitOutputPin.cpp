/*
 * Sends a buffer from an output pin to its registered receivers, or queues it for pulling,
 * depending on the pin mode. Writers change the list under m_receiverLock and publish it again as
 * a vector snapshot, which delivery reads without taking the lock. Receivers that are gone stay in
 * the list until RemoveReceiver prunes them.
 */
#include "ZRAVUnitOutputPin.h"

#include "ZRAVUnit.h"
#include "ZRAVUnitInputPin.h"

namespace
{
std::string OutputPinName(int32_t pinNumber, const std::shared_ptr<ZRAVUnit>& unit)
{
    return (unit ? unit->GetFriendlyName() : std::string("ZRAVUnitOutputPin")) + "-Out " + std::to_string(pinNumber);
}

std::string OutputQueueName(const std::string& pinName, const std::shared_ptr<ZRAVUnit>& unit)
{
    return pinName + " (" + (unit ? unit->GetOwnerName() : std::string("(not owned)")) + ")";
}
} // namespace

ZRAVUnitOutputPin::ZRAVUnitOutputPin(int32_t pinNumber, const std::shared_ptr<ZRAVUnit>& unit, ZRAVPinMode mode)
    : ZRAVUnitPin(OutputPinName(pinNumber, unit), OutputQueueName(OutputPinName(pinNumber, unit), unit), false,
                  pinNumber, unit, mode)
{
}

ZRAVUnitOutputPin::~ZRAVUnitOutputPin()
{
    CZonThreadMutexLock hold(m_receiverLock);
    m_receivers.clear();
    m_receiverView.Set({});
}

ZRAVResult ZRAVUnitOutputPin::OnMediaBuffer(const std::shared_ptr<ZRAVUnit>&,
                                            const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    if (GetPinMode() != ZRAVPinMode::Passthrough)
        return AddBuffer(buffer);

    // Taken once, so every receiver that is not an input pin sees the same sender, or null when
    // the unit is gone.
    std::shared_ptr<ZRAVUnit> unit = GetUnit();
    return m_receiverView.Read(
        [&](const std::vector<std::weak_ptr<ZRAVMediaBufferDelegate>>& receivers)
        {
            ZRAVResult result = ZRAVResult::Ok;
            for (const std::weak_ptr<ZRAVMediaBufferDelegate>& entry : receivers)
            {
                std::shared_ptr<ZRAVMediaBufferDelegate> receiver = entry.lock();
                if (!receiver)
                    continue;
                ZRAVResult delivered;
                // An input pin gets the buffer through AddBuffer, so it counts the buffer and
                // applies its own mode: the buffer is queued or passed on at once to its unit.
                if (auto* inputPin = dynamic_cast<ZRAVUnitInputPin*>(receiver.get()))
                    delivered = inputPin->AddBuffer(buffer);
                else
                    delivered = receiver->OnMediaBuffer(unit, buffer);
                // A later success does not clear an earlier failure: if receivers 1 and 3 fail,
                // the result is receiver 3's.
                if (delivered.Failed())
                    result = delivered;
            }
            return result;
        });
}

ZRAVResult ZRAVUnitOutputPin::AddReceiver(const std::shared_ptr<ZRAVMediaBufferDelegate>& receiver)
{
    CZonThreadMutexLock hold(m_receiverLock);
    m_receivers.push_back(receiver);
    // The snapshot is rebuilt from the whole list on every change.
    m_receiverView.Set({m_receivers.begin(), m_receivers.end()});
    return ZRAVResult::Ok;
}

ZRAVResult ZRAVUnitOutputPin::RemoveReceiver(const std::shared_ptr<ZRAVMediaBufferDelegate>& receiver)
{
    CZonThreadMutexLock hold(m_receiverLock);
    m_receivers.remove_if(
        [&receiver](const std::weak_ptr<ZRAVMediaBufferDelegate>& entry)
        {
            std::shared_ptr<ZRAVMediaBufferDelegate> live = entry.lock();
            // Expired entries match too, so each removal also prunes receivers that are gone.
            return !live || live == receiver;
        });
    m_receiverView.Set({m_receivers.begin(), m_receivers.end()});
    return ZRAVResult::Ok;
}

std::list<std::weak_ptr<ZRAVMediaBufferDelegate>> ZRAVUnitOutputPin::GetReceivers()
{
    CZonThreadMutexLock hold(m_receiverLock);
    return m_receivers;
}
