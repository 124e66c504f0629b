/*
 * Implements the unit: the property table binds unit keys to setters and getters, InitPins creates
 * the pins, Deinit tears them down, and state changes are handed to child units in a fixed order
 * by kind. Each pin list is changed only under its own lock and then republished to a read-mostly
 * copy, which GetInputPin and GetOutputPin read without that lock, and so do PushBuffer and
 * SendBufferToOutputPin. Ownership is a weak reference under its own lock, walked up through owner
 * units for ancestry checks. Reinit rebuilds the pins while carrying over output receivers and
 * property observers, and ReinitAsync runs it on a thread of its own that holds the unit.
 */
#include "ZRAVUnit.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "CZonThread.h"
#include "KVCMap.h"
#include "KVCProperty.h"
#include "ZRAVConstants.h"
#include "ZRAVFilter.h"
#include "ZRAVManager.h"
#include "ZRAVQueueInterface.h"
#include "ZRAVQueueStatistics.h"
#include "ZRAVSink.h"
#include "ZRAVSource.h"
#include "ZRAVUnitInputPin.h"
#include "ZRAVUnitOutputPin.h"
#include "ZRAVUnitStateRestorer.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRAVUnit");

namespace
{
// Returned by GetOwnerName when the owner reference is empty or expired.
const std::string kNotOwned("(not owned)");

// What the thread of one ReinitAsync owns. The thread touches nothing else
// but the unit it holds, so it may safely outlive whoever started it.
struct ReinitJob
{
    explicit ReinitJob(std::shared_ptr<ZRAVUnit> held) : unit(std::move(held)) {}
    // Keeps the unit alive for the whole Reinit, even if every other reference is dropped
    // meanwhile; it goes when the thread's unique_ptr deletes the job.
    std::shared_ptr<ZRAVUnit> unit;
    // Set once the starter no longer touches the thread object, which
    // deletes itself when the job returns.
    std::mutex gate;
    std::condition_variable opened;
    // The wait predicate, read under gate: a notify sent before the thread starts waiting is not
    // lost, and spurious wakeups are ignored.
    bool released = false;
};

} // namespace

// Negative pin counts are clamped to 0, e.g. (-1, 2) gives no input pins and two output pins;
// these counts stay fixed for the unit's life.
ZRAVUnit::ZRAVUnit(const std::string& name, KVCMap* properties, int32_t inputPins, int32_t outputPins)
    : ZRAVObject(name, properties != nullptr ? properties : GetMyObjectProperties()),
      m_numberOfInputPins(inputPins < 0 ? 0 : inputPins), m_numberOfOutputPins(outputPins < 0 ? 0 : outputPins)
{
}

// Releases the pin and child lists one lock at a time, in the order output, input, child; pins are
// not deinitialised here, only dropped.
ZRAVUnit::~ZRAVUnit()
{
    {
        CZonThreadMutexLock hold(m_outputPinLock);
        m_outputPins.clear();
    }
    {
        CZonThreadMutexLock hold(m_inputPinLock);
        m_inputPins.clear();
    }
    {
        CZonThreadMutexLock hold(m_childUnitLock);
        m_childUnits.clear();
    }
}

KVCMap* ZRAVUnit::GetMyObjectProperties()
{
    // Built once, on the first call, as a function-local static derived from the object table; the
    // command keys are write-only with no getter, and the pin keys are read-only with no setter.
    static KVCMap* table = KVCMap::Derive(
        ZRAVObject::GetMyObjectProperties(),
        [](KVCMap& map)
        {
            map.Add(new KVCBoolProperty<ZRAVUnit>(kZRAVKeyCmdDumpPinStatistics, KVCAccessWriteOnly,
                                                  &ZRAVUnit::SetDumpPinStatistics, nullptr));
            map.Add(new KVCBoolProperty<ZRAVUnit>(kZRAVKeyCmdResetPinStatistics, KVCAccessWriteOnly,
                                                  &ZRAVUnit::SetResetPinStatistics, nullptr));
            map.Add(new KVCBoolProperty<ZRAVUnit>(kZRAVKeyUnitPauseState, KVCAccessReadWrite, &ZRAVUnit::SetPauseState,
                                                  &ZRAVUnit::GetPauseState));
            map.Add(new KVCBoolProperty<ZRAVUnit>(kZRAVKeyUnitVerboseLogging, KVCAccessReadWrite,
                                                  &ZRAVUnit::SetVerboseLogging, &ZRAVUnit::GetVerboseLogging));
            map.Add(new KVCBoolProperty<ZRAVUnit>(kZRAVKeyUnitPreserveBuffer, KVCAccessReadWrite,
                                                  &ZRAVUnit::SetPreserveBuffer, &ZRAVUnit::GetPreserveBuffer));
            map.Add(new KVCDoubleProperty<ZRAVUnit>(kZRAVKeyPinInput0FramerateFps, KVCAccessReadOnly, nullptr,
                                                    &ZRAVUnit::GetInputPin0Framerate));
            map.Add(new KVCStringProperty<ZRAVUnit>(kZRAVKeyPinOutput0ConnectedTo, KVCAccessReadOnly, nullptr,
                                                    &ZRAVUnit::GetOutputPin0ReceiverName));
            map.Add(new KVCStringProperty<ZRAVUnit>(kZRAVKeyPinOutput1ConnectedTo, KVCAccessReadOnly, nullptr,
                                                    &ZRAVUnit::GetOutputPin1ReceiverName));
            map.Add(new KVCStringProperty<ZRAVUnit>(kZRAVKeyPinOutput2ConnectedTo, KVCAccessReadOnly, nullptr,
                                                    &ZRAVUnit::GetOutputPin2ReceiverName));
        });
    return table;
}

std::shared_ptr<ZRAVUnit> ZRAVUnit::GetSharedUnit()
{
    // weak_from_this yields an empty pointer both before the unit is put into a shared_ptr and
    // once its destruction has begun, and the result then stays empty.
    return std::static_pointer_cast<ZRAVUnit>(weak_from_this().lock());
}

// ---- flags and simple properties

void ZRAVUnit::SetVerboseLogging(bool on)
{
    // The flag is stored before it is forwarded, so GetVerboseLogging reports it even for pins
    // without a queue; the two pin locks are taken one after the other, never nested.
    m_verboseLogging.store(on);
    {
        CZonThreadMutexLock hold(m_inputPinLock);
        for (const auto& pin : m_inputPins)
            if (std::shared_ptr<ZRAVQueueInterface> queue = pin->GetQueue())
                queue->SetVerboseLogging(on);
    }
    {
        CZonThreadMutexLock hold(m_outputPinLock);
        for (const auto& pin : m_outputPins)
            if (std::shared_ptr<ZRAVQueueInterface> queue = pin->GetQueue())
                queue->SetVerboseLogging(on);
    }
    ZON_INF("ZRAVUnit::SetVerboseLogging", "%s verbose logging for %s", on ? "Enabled" : "Disabled",
            GetFriendlyName().c_str());
}

bool ZRAVUnit::GetVerboseLogging() const
{
    return m_verboseLogging.load();
}

void ZRAVUnit::SetPreserveBuffer(bool on)
{
    m_preserveBuffer.store(on);
    {
        CZonThreadMutexLock hold(m_inputPinLock);
        for (const auto& pin : m_inputPins)
            if (std::shared_ptr<ZRAVQueueInterface> queue = pin->GetQueue())
                queue->SetPreserveBuffer(on);
    }
    {
        // Output pins in mode None are skipped, unlike the input pins, which all get the flag.
        CZonThreadMutexLock hold(m_outputPinLock);
        for (const auto& pin : m_outputPins)
            if (pin->GetPinMode() != ZRAVPinMode::None)
                if (std::shared_ptr<ZRAVQueueInterface> queue = pin->GetQueue())
                    queue->SetPreserveBuffer(on);
    }
    ZON_INF("ZRAVUnit::SetPreserveBuffer", "%s preserve buffer for %s", on ? "Enabled" : "Disabled",
            GetFriendlyName().c_str());
}

bool ZRAVUnit::GetPreserveBuffer() const
{
    return m_preserveBuffer.load();
}

double ZRAVUnit::GetInputPin0Framerate()
{
    CZonThreadMutexLock hold(m_inputPinLock);
    // Checks both the configured count and the created list, so before InitPins or after Deinit it
    // answers -1.0 instead of indexing an empty list.
    if (m_numberOfInputPins < 1 || m_inputPins.empty())
        return -1.0;
    ZRAVQueueStatistics statistics;
    if (m_inputPins[0]->GetPinStatistics(&statistics).Succeeded())
        return statistics.frameRate;
    return -1.0;
}

std::string ZRAVUnit::GetOutputPin0ReceiverName()
{
    return GetOutputPinReceiverName(0);
}

std::string ZRAVUnit::GetOutputPin1ReceiverName()
{
    return GetOutputPinReceiverName(1);
}

std::string ZRAVUnit::GetOutputPin2ReceiverName()
{
    return GetOutputPinReceiverName(2);
}

std::string ZRAVUnit::GetOutputPinReceiverName(int32_t pin)
{
    // Copies the receiver list under the lock and resolves it afterwards, so GetDelegateName runs
    // without the output-pin lock held.
    std::list<std::weak_ptr<ZRAVMediaBufferDelegate>> receivers;
    {
        CZonThreadMutexLock hold(m_outputPinLock);
        // An index outside either the configured count or the pins created so far gives "(no
        // pin)", e.g. pin 2 on a unit with two output pins.
        if (pin < 0 || pin >= m_numberOfOutputPins || static_cast<size_t>(pin) >= m_outputPins.size())
            return "(no pin)";
        receivers = m_outputPins[static_cast<size_t>(pin)]->GetReceivers();
    }
    // Only the first entry is looked at: if it has expired, the answer is "(no receiver)" even
    // when later receivers are alive.
    if (!receivers.empty())
        if (std::shared_ptr<ZRAVMediaBufferDelegate> first = receivers.front().lock())
            return first->GetDelegateName();
    return "(no receiver)";
}

void ZRAVUnit::SetPauseState(bool pause)
{
    SetUnitState(pause ? ZRAVUnitState::Paused : ZRAVUnitState::Running);
}

bool ZRAVUnit::GetPauseState() const
{
    return GetUnitState() == ZRAVUnitState::Paused;
}

std::string ZRAVUnit::GetInfoText() const
{
    CZonThreadMutexLock hold(m_infoLock);
    return m_infoText;
}

void ZRAVUnit::SetInfoText(const std::string& text)
{
    CZonThreadMutexLock hold(m_infoLock);
    m_infoText = text;
}

// ---- ownership

void ZRAVUnit::SetOwner(const std::shared_ptr<ZRAVObject>& owner)
{
    CZonThreadMutexLock hold(m_ownerLock);
    m_owner = owner;
}

std::string ZRAVUnit::GetOwnerObjectID() const
{
    // The owner is turned into a strong reference under the lock and queried after the lock is
    // released, so the owner's methods never run under this unit's owner lock.
    std::shared_ptr<ZRAVObject> owner;
    {
        CZonThreadMutexLock hold(m_ownerLock);
        owner = m_owner.lock();
    }
    return owner ? owner->GetObjectID() : std::string();
}

std::string ZRAVUnit::GetOwnerName() const
{
    std::shared_ptr<ZRAVObject> owner;
    {
        CZonThreadMutexLock hold(m_ownerLock);
        owner = m_owner.lock();
    }
    return owner ? owner->GetFriendlyName() : kNotOwned;
}

bool ZRAVUnit::HasOwner() const
{
    CZonThreadMutexLock hold(m_ownerLock);
    // expired tests the reference without making a shared pointer; the owner may still die right
    // after this returns.
    return !m_owner.expired();
}

bool ZRAVUnit::IsOwner(const std::shared_ptr<ZRAVObject>& object) const
{
    if (!object)
        return false;
    CZonThreadMutexLock hold(m_ownerLock);
    // Compares the live owner with the argument by address; an expired owner locks to empty and
    // never equals a non-null object.
    return m_owner.lock() == object;
}

bool ZRAVUnit::IsOwnerOf(const ZRAVUnit& child) const
{
    // Compares the control blocks, so it also answers while this unit is
    // being destroyed and its shared references have already expired.
    const std::weak_ptr<const ZRAVObject> self = weak_from_this();
    CZonThreadMutexLock hold(child.m_ownerLock);
    const std::weak_ptr<const ZRAVObject> owner = child.m_owner;
    const std::weak_ptr<const ZRAVObject> none;
    // Two control blocks are the same when owner_before holds in neither direction; ownerSet is
    // true for any owner ever assigned, even an expired one, and the second test matches it
    // against this unit's block.
    const bool ownerSet = owner.owner_before(none) || none.owner_before(owner);
    return ownerSet && !owner.owner_before(self) && !self.owner_before(owner);
}

bool ZRAVUnit::IsOwnedByObjectID(const std::string& id) const
{
    std::shared_ptr<ZRAVObject> owner;
    {
        CZonThreadMutexLock hold(m_ownerLock);
        owner = m_owner.lock();
    }
    // Bounded by the number of live objects: ownership never forms a cycle
    // in practice, but a chain is walked at most this many steps.
    for (int steps = 0; owner && steps < 1024; ++steps)
    {
        if (owner->GetObjectID() == id)
            return true;
        // A non-unit owner ends the chain: for unit C owned by unit B, which is owned by a
        // non-unit object M, the ids of B and M answer true and any other id answers false.
        auto* unit = dynamic_cast<ZRAVUnit*>(owner.get());
        if (unit == nullptr)
            return false;
        std::shared_ptr<ZRAVObject> next;
        {
            // Only one owner lock is held at a time, because the next link is copied out before
            // moving up, so no lock order between units is needed.
            CZonThreadMutexLock hold(unit->m_ownerLock);
            next = unit->m_owner.lock();
        }
        owner = std::move(next);
    }
    return false;
}

bool ZRAVUnit::IsOwnedBy(const std::shared_ptr<ZRAVObject>& object) const
{
    // A null object is never an owner; otherwise the match goes by object id through
    // IsOwnedByObjectID.
    return object && IsOwnedByObjectID(object->GetObjectID());
}

void ZRAVUnit::AddChildUnit(const std::shared_ptr<ZRAVUnit>& child)
{
    // Null children are ignored; the same child may be added twice, and RemoveChildUnit then
    // removes both entries.
    if (!child)
        return;
    CZonThreadMutexLock hold(m_childUnitLock);
    m_childUnits.push_back(child);
}

void ZRAVUnit::RemoveChildUnit(const std::shared_ptr<ZRAVUnit>& child)
{
    CZonThreadMutexLock hold(m_childUnitLock);
    m_childUnits.remove(child);
}

std::vector<std::shared_ptr<ZRAVUnit>> ZRAVUnit::GetChildUnits()
{
    CZonThreadMutexLock hold(m_childUnitLock);
    // The copy lets callers walk the children without holding the child-unit lock.
    return std::vector<std::shared_ptr<ZRAVUnit>>(m_childUnits.begin(), m_childUnits.end());
}

// ---- pins and lifecycle

std::shared_ptr<ZRAVUnitInputPin> ZRAVUnit::GetInputPin(int32_t index)
{
    return m_inputPinView.Read(
        [index](const std::vector<std::shared_ptr<ZRAVUnitInputPin>>& pins) {
            // A negative index, or one at or past the end of the published list, gives an empty
            // pointer; after Deinit the published list is empty, so every index does.
            return index < 0 || static_cast<size_t>(index) >= pins.size() ? nullptr : pins[static_cast<size_t>(index)];
        });
}

std::shared_ptr<ZRAVUnitOutputPin> ZRAVUnit::GetOutputPin(int32_t index)
{
    return m_outputPinView.Read(
        [index](const std::vector<std::shared_ptr<ZRAVUnitOutputPin>>& pins) {
            return index < 0 || static_cast<size_t>(index) >= pins.size() ? nullptr : pins[static_cast<size_t>(index)];
        });
}

void ZRAVUnit::PublishInputPins()
{
    // Publishes a copy of the current list; it is only called with m_inputPinLock held, so
    // publications follow the order of the changes.
    m_inputPinView.Set(m_inputPins);
}

void ZRAVUnit::PublishOutputPins()
{
    m_outputPinView.Set(m_outputPins);
}

ZRAVResult ZRAVUnit::Init()
{
    return InitPins(ZRAVPinMode::Threaded, ZRAVPinMode::Passthrough);
}

ZRAVResult ZRAVUnit::InitPins(ZRAVPinMode inputMode, ZRAVPinMode outputMode)
{
    // Pins are built with a shared reference to the unit, so a unit that is not held by a
    // shared_ptr cannot create them.
    std::shared_ptr<ZRAVUnit> self = GetSharedUnit();
    if (!self)
        return ZRAVResult(ZRAVResult::ErrNullPointer, "unit <%s> is not held by a shared pointer",
                          GetFriendlyName().c_str());
    {
        CZonThreadMutexLock hold(m_inputPinLock);
        // Starts at the number of pins already present, so a repeated call only fills up to the
        // configured count and leaves existing pins and their modes as they are; with 2 configured
        // and 2 present, nothing is made.
        for (int32_t i = static_cast<int32_t>(m_inputPins.size()); i < m_numberOfInputPins; ++i)
        {
            // Each pin is initialised before it is added, and the list is published only after the
            // loop, so readers see no half-made pin.
            auto pin = std::make_shared<ZRAVUnitInputPin>(i, self, inputMode);
            pin->InitPin();
            m_inputPins.push_back(std::move(pin));
        }
        PublishInputPins();
    }
    {
        CZonThreadMutexLock hold(m_outputPinLock);
        for (int32_t i = static_cast<int32_t>(m_outputPins.size()); i < m_numberOfOutputPins; ++i)
        {
            auto pin = std::make_shared<ZRAVUnitOutputPin>(i, self, outputMode);
            pin->InitPin();
            m_outputPins.push_back(std::move(pin));
        }
        PublishOutputPins();
    }
    return ZRAVResult::Ok;
}

void ZRAVUnit::Deinit()
{
    // The state goes to Uninitialized first, so PushBuffer and SendBufferToOutputPin refuse with
    // ErrNotInitialized while the pins are torn down.
    SetInitialized(false);
    {
        CZonThreadMutexLock hold(m_outputPinLock);
        // Outputs are torn down before inputs; each pin is deinitialised before its list is
        // cleared and the empty list is published.
        for (const auto& pin : m_outputPins)
            pin->DeinitPin();
        m_outputPins.clear();
        PublishOutputPins();
    }
    {
        CZonThreadMutexLock hold(m_inputPinLock);
        for (const auto& pin : m_inputPins)
            pin->DeinitPin();
        m_inputPins.clear();
        PublishInputPins();
    }
    // The child-unit lock stays held through each child's Deinit, following the
    // parent-before-children lock order; once swapped out, the member list is empty from here on.
    CZonThreadMutexLock hold(m_childUnitLock);
    std::list<std::shared_ptr<ZRAVUnit>> children;
    children.swap(m_childUnits);
    for (std::shared_ptr<ZRAVUnit>& child : children)
    {
        // Only children this unit owns are removed from the manager, but every child is
        // deinitialised and released.
        if (IsOwnerOf(*child))
            ZRAVManager::GetZRAVManager()->RemoveUnit(child);
        child->Deinit();
        child.reset();
    }
}

void ZRAVUnit::SetInitialized(bool initialized)
{
    // Initialising leaves the unit Paused, never Running; Running is reached only through
    // SetUnitState.
    m_unitState.store(initialized ? ZRAVUnitState::Paused : ZRAVUnitState::Uninitialized);
}

bool ZRAVUnit::IsInitialized() const
{
    return m_unitState.load() != ZRAVUnitState::Uninitialized;
}

ZRAVUnitState ZRAVUnit::GetUnitState() const
{
    return m_unitState.load();
}

ZRAVResult ZRAVUnit::SetUnitState(ZRAVUnitState target)
{
    if (!IsInitialized())
        return ZRAVResult::ErrNotInitialized;
    // A request for the current state returns OkNoDataChanged before the children are touched, so
    // they are not driven again.
    if (target == m_unitState.load())
        return ZRAVResult::OkNoDataChanged;
    // Only Paused and Running are states a unit is moved to; Uninitialized
    // is reached through Deinit.
    if (target != ZRAVUnitState::Paused && target != ZRAVUnitState::Running)
        return ZRAVResult(ZRAVResult::ErrInvalidParameter, "unit state %d is no target of a state change",
                          static_cast<int>(target));

    // Sources, sinks, other filters, processors; the reverse when pausing.
    std::vector<std::shared_ptr<ZRAVUnit>> order;
    {
        CZonThreadMutexLock hold(m_childUnitLock);
        std::vector<std::shared_ptr<ZRAVUnit>> sources, sinks, filters, processors;
        for (const auto& child : m_childUnits)
        {
            // Source is tested first, then sink, then filter, so a unit of more than one kind
            // lands in the first matching group; children of none of these kinds are left out of
            // the state change.
            if (dynamic_cast<ZRAVSource*>(child.get()) != nullptr)
                sources.push_back(child);
            else if (dynamic_cast<ZRAVSink*>(child.get()) != nullptr)
                sinks.push_back(child);
            else if (auto* filter = dynamic_cast<ZRAVFilter*>(child.get()))
                (filter->GetFilterType() == ZRAVFilterTypeProcessor ? processors : filters).push_back(child);
        }
        // Example: children processor P, source S, sink K and filter F give S, K, F, P for Running
        // and P, F, K, S for Paused.
        for (auto* group : {&sources, &sinks, &filters, &processors})
            order.insert(order.end(), group->begin(), group->end());
    }
    if (target == ZRAVUnitState::Paused)
        std::reverse(order.begin(), order.end());

    // Children are changed outside the child-unit lock; a failing child is logged and the rest
    // still change.
    for (const auto& child : order)
    {
        const ZRAVResult result = child->SetUnitState(target);
        if (result.Failed())
            result.LogError("<%s> Set child unit <%s> to state <%s> failed.", child->GetOwnerName().c_str(),
                            child->GetFriendlyName().c_str(), GetUnitStateName(target));
    }
    // The unit's own state is stored after all children and whatever their results, so Ok is
    // returned even when a child failed.
    m_unitState.store(target);
    return ZRAVResult::Ok;
}

ZRAVResult ZRAVUnit::PushBuffer(int32_t pin, const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    if (!IsInitialized())
        return ZRAVResult::ErrNotInitialized;
    // Looks the pin up in the published copy, not under the pin lock; an unknown pin gives
    // ErrNullPointer.
    std::shared_ptr<ZRAVUnitInputPin> input = GetInputPin(pin);
    if (!input)
        return ZRAVResult::ErrNullPointer;
    return input->AddBuffer(buffer);
}

ZRAVResult ZRAVUnit::PushBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    return PushBuffer(0, buffer);
}

ZRAVResult ZRAVUnit::SendBufferToOutputPin(int32_t pin, const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    if (!IsInitialized())
        return ZRAVResult::ErrNotInitialized;
    std::shared_ptr<ZRAVUnitOutputPin> output = GetOutputPin(pin);
    if (!output)
        return ZRAVResult::ErrNullPointer;
    return output->AddBuffer(buffer);
}

ZRAVResult ZRAVUnit::ProcessInputBuffer(const std::shared_ptr<ZRAVUnitPin>&, int32_t,
                                        const std::shared_ptr<ZRAVMediaBuffer>&)
{
    return ZRAVResult::ErrNotImplemented;
}

ZRAVResult ZRAVUnit::AddOutputPinReceiver(int32_t pin, const std::shared_ptr<ZRAVMediaBufferDelegate>& receiver)
{
    // Unlike the buffer path, this goes through the locked list, and an index out of range gives
    // ErrNullPointer; the output-pin lock is held while the pin takes its receiver lock.
    CZonThreadMutexLock hold(m_outputPinLock);
    if (pin < 0 || static_cast<size_t>(pin) >= m_outputPins.size())
        return ZRAVResult::ErrNullPointer;
    return m_outputPins[static_cast<size_t>(pin)]->AddReceiver(receiver);
}

ZRAVResult ZRAVUnit::RemoveOutputPinReceiver(int32_t pin, const std::shared_ptr<ZRAVMediaBufferDelegate>& receiver)
{
    CZonThreadMutexLock hold(m_outputPinLock);
    if (pin < 0 || static_cast<size_t>(pin) >= m_outputPins.size())
        return ZRAVResult::ErrNullPointer;
    return m_outputPins[static_cast<size_t>(pin)]->RemoveReceiver(receiver);
}

// ---- re-initialisation

ZRAVResult ZRAVUnit::Reinit()
{
    std::shared_ptr<ZRAVUnit> self = GetSharedUnit();
    // Two re-initialisations of one unit would tear down each other's pins.
    CZonThreadMutexLock serial(m_reinitLock);
    // Built from the state before pausing and destroyed before the serial lock, so it is the last
    // step of the method and still runs under m_reinitLock, after Init and the reconnections.
    ZRAVUnitStateRestorer restorer(self, GetUnitState());

    // The result is ignored: an uninitialised unit simply stays as it is, and the
    // re-initialisation still goes ahead.
    SetUnitState(ZRAVUnitState::Paused);

    // Receivers are saved by pin index before Deinit, which drops the pins that hold them.
    std::vector<std::pair<int32_t, std::list<std::weak_ptr<ZRAVMediaBufferDelegate>>>> receivers;
    for (int32_t i = 0; i < m_numberOfOutputPins; ++i)
        if (std::shared_ptr<ZRAVUnitOutputPin> pin = GetOutputPin(i))
            receivers.emplace_back(i, pin->GetReceivers());

    std::vector<std::pair<KVCProperty*, std::list<KVOItem>>> observers;
    if (KVCMap* table = GetObjectProperties())
    {
        for (const auto& entry : *table)
        {
            KVCProperty* property = entry.second;
            if (property == nullptr)
                continue;
            // Each property's observer list is copied under that property's own lock.
            property->Lock();
            observers.emplace_back(property, property->GetObservers());
            property->Unlock();
        }
    }

    Deinit();
    const ZRAVResult result = Init();

    // Receivers go back to the pin with the same index; an index that the new Init did not create
    // is skipped, and receivers that expired meanwhile are dropped.
    for (const auto& [index, list] : receivers)
    {
        std::shared_ptr<ZRAVUnitOutputPin> pin = GetOutputPin(index);
        if (!pin)
            continue;
        for (const auto& entry : list)
            if (std::shared_ptr<ZRAVMediaBufferDelegate> receiver = entry.lock())
                pin->AddReceiver(receiver);
    }
    // Only observers that are still set and have not lapsed are put back.
    for (const auto& [property, items] : observers)
        for (const KVOItem& item : items)
            if (!item.IsUnset() && !item.HasLapsed())
                property->AddObserver(item);
    // Only the result of Init is returned; the reconnection calls report nothing.
    return result;
}

void ZRAVUnit::ReinitAsync()
{
    ZON_INF("ZRAVUnit::ReinitAsync", "#### ReinitAsync() 0");
    std::shared_ptr<ZRAVUnit> self = GetSharedUnit();
    if (!self)
    {
        ZON_ERR("ZRAVUnit::ReinitAsync", "unit <%s> is not held by a shared pointer", GetFriendlyName().c_str());
        return;
    }
    // The job and the thread live on the heap because both outlive this call.
    auto* job = new ReinitJob(self);
    auto* thread = new CZonThread(true);
    // Counted before Start, so IsReinitPending is already true when the thread can run; the count
    // is undone if Start fails.
    m_pendingReinits.fetch_add(1);
    if (!thread->Start(&ZRAVUnit::ReinitThread, job, nullptr))
    {
        m_pendingReinits.fetch_sub(1);
        delete thread;
        delete job;
        ZON_ERR("ZRAVUnit::ReinitAsync", "no thread for the re-initialisation of <%s>", GetFriendlyName().c_str());
        return;
    }
    // From here the thread owns the job and deletes itself when done.
    std::lock_guard<std::mutex> hold(job->gate);
    // The gate stays locked until this method returns, so the woken thread cannot pass its wait
    // until the starter no longer touches the job or the thread.
    job->released = true;
    job->opened.notify_one();
}

uint32_t ZRAVUnit::ReinitThread(void* user)
{
    // Takes ownership of the job at once, so the job and its unit reference are freed however the
    // function returns.
    std::unique_ptr<ReinitJob> job(static_cast<ReinitJob*>(user));
    {
        std::unique_lock<std::mutex> wait(job->gate);
        job->opened.wait(wait, [&job] { return job->released; });
    }
    job->unit->Reinit();
    // The count drops only after Reinit has returned; the job still holds the unit here, and
    // deleting the job may release the unit's last reference on this thread.
    job->unit->m_pendingReinits.fetch_sub(1);
    return 0;
}

// ---- pin statistics commands

void ZRAVUnit::SetDumpPinStatistics(bool on)
{
    // Acts only on true, so writing false to the command does nothing.
    if (!on)
        return;
    ZON_INF("ZRAVUnit::SetDumpPinStatistics", "%s", GetFriendlyName().c_str());
    ZON_INF("ZRAVUnit::SetDumpPinStatistics", "%s", std::string(95, '-').c_str());
    {
        CZonThreadMutexLock hold(m_inputPinLock);
        if (!m_inputPins.empty())
        {
            for (const auto& pin : m_inputPins)
                pin->DumpStatistics();
            // Each offset is pin 0's last timestamp minus pin i's: pin 0 at 10.500 s and pin 1 at
            // 10.250 s prints +0.250 sec; a pair in which either timestamp is negative is skipped.
            const ZRAVTimestamp first = m_inputPins[0]->GetStatistics().last;
            for (size_t i = 1; i < m_inputPins.size(); ++i)
            {
                const ZRAVTimestamp last = m_inputPins[i]->GetStatistics().last;
                if (last.GetUSeconds() >= 0 && first.GetUSeconds() >= 0)
                    ZON_INF("ZRAVUnit::SetDumpPinStatistics", "|  In %2d | Offset to In 0: %+.3f sec",
                            static_cast<int>(i), static_cast<double>((first - last).GetUSeconds()) / 1000000.0);
            }
        }
    }
    {
        // The output pins are dumped after the inputs, under their own lock; the two locks are
        // never held together.
        CZonThreadMutexLock hold(m_outputPinLock);
        if (!m_outputPins.empty())
        {
            for (const auto& pin : m_outputPins)
                pin->DumpStatistics();
            const ZRAVTimestamp first = m_outputPins[0]->GetStatistics().last;
            for (size_t i = 1; i < m_outputPins.size(); ++i)
            {
                const ZRAVTimestamp last = m_outputPins[i]->GetStatistics().last;
                if (last.GetUSeconds() >= 0 && first.GetUSeconds() >= 0)
                    ZON_INF("ZRAVUnit::SetDumpPinStatistics", "| Out %2d | Offset to Out 0: %+.3f sec",
                            static_cast<int>(i), static_cast<double>((first - last).GetUSeconds()) / 1000000.0);
            }
        }
    }
    ZON_INF("ZRAVUnit::SetDumpPinStatistics", "%s", "\n");
}

void ZRAVUnit::SetResetPinStatistics(bool on)
{
    if (!on)
        return;
    {
        // Inputs are reset before outputs, each list under its own lock and never both at once.
        CZonThreadMutexLock hold(m_inputPinLock);
        for (const auto& pin : m_inputPins)
            pin->ResetStatistics();
    }
    CZonThreadMutexLock hold(m_outputPinLock);
    for (const auto& pin : m_outputPins)
        pin->ResetStatistics();
}
