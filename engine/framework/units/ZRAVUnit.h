#pragma once

// The processing element of the media pipeline: an object with observable
// properties that owns numbered input and output pins, has a unit state
// (Uninitialized, Paused, Running), may have an owner and may own child
// units whose state follows its own. Units always live in shared ownership.
//
// Locks: the child-unit lock, the input-pin lock and the output-pin lock
// (all recursive). A parent's locks come before its children's and before
// the manager's unit-list lock; the output-pin lock comes before a pin's
// receiver lock; the input-pin and output-pin locks are never held together.
//
// Exported: the program holds the engine's nodes and outputs as units.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "MixoraExport.h"
#include "ZRAVMediaBufferDelegate.h"
#include "ZRAVObject.h"
#include "ZRAVPinMode.h"
#include "ZRAVReadMostly.h"
#include "ZRAVResult.h"
#include "ZRAVUnitInterface.h"
#include "ZRAVUnitState.h"
#include "ZonThreadMutex.h"

class KVCMap;
class ZRAVMediaBuffer;
class ZRAVUnitInputPin;
class ZRAVUnitOutputPin;
class ZRAVUnitPin;

class MIXORA_API ZRAVUnit : public ZRAVObject, public ZRAVUnitInterface
{
public:
    // No table: the unit table. Creates no pins.
    ZRAVUnit(const std::string& name, KVCMap* properties, int32_t inputPins, int32_t outputPins);
    ~ZRAVUnit() override;

    ZRAVUnit(const ZRAVUnit&) = delete;
    ZRAVUnit& operator=(const ZRAVUnit&) = delete;

    // The unit table: the root table and the unit's keys.
    static KVCMap* GetMyObjectProperties();

    // Passes the flag to the queues of all pins.
    virtual void SetVerboseLogging(bool on);
    virtual bool GetVerboseLogging() const;
    // Passes the flag to the queues of the input pins and of the output pins
    // in a mode other than None. Pins made later do not inherit it.
    virtual void SetPreserveBuffer(bool on);
    virtual bool GetPreserveBuffer() const;
    // Input pin 0's queue frame rate; -1.0 without that pin or before it
    // received a buffer.
    virtual double GetInputPin0Framerate();
    virtual std::string GetOutputPin0ReceiverName();
    virtual std::string GetOutputPin1ReceiverName();
    virtual std::string GetOutputPin2ReceiverName();
    // Name of the pin's first receiver; "(no pin)", "(no receiver)".
    virtual std::string GetOutputPinReceiverName(int32_t pin);
    // SetUnitState with Paused or Running; the result is dropped.
    virtual void SetPauseState(bool pause);
    virtual bool GetPauseState() const;
    // Keeps a weak reference to the owner.
    virtual void SetOwner(const std::shared_ptr<ZRAVObject>& owner);
    // Pause, Deinit, Init, reconnect the output receivers, keep the
    // property observers, restore the state; the result of Init. Runs of one
    // unit are serialised.
    virtual ZRAVResult Reinit();
    // Reinit on a thread of its own, which holds the unit until it is done.
    virtual void ReinitAsync();
    virtual ZRAVResult SendBufferToOutputPin(int32_t pin, const std::shared_ptr<ZRAVMediaBuffer>& buffer);
    // What an input pin hands to the unit; the base: ErrNotImplemented.
    virtual ZRAVResult ProcessInputBuffer(const std::shared_ptr<ZRAVUnitPin>& pin, int32_t pinNumber,
                                          const std::shared_ptr<ZRAVMediaBuffer>& buffer);

    // ZRAVUnitInterface. Init: InitPins with Threaded and Passthrough.
    ZRAVResult Init() override;
    ZRAVResult InitPins(ZRAVPinMode inputMode, ZRAVPinMode outputMode) override;
    void Deinit() override;
    void SetInitialized(bool initialized) override;
    bool IsInitialized() const override;
    ZRAVUnitState GetUnitState() const override;
    ZRAVResult SetUnitState(ZRAVUnitState target) override;
    ZRAVResult PushBuffer(int32_t pin, const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;
    ZRAVResult PushBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;
    ZRAVResult AddOutputPinReceiver(int32_t pin, const std::shared_ptr<ZRAVMediaBufferDelegate>& receiver) override;
    ZRAVResult RemoveOutputPinReceiver(int32_t pin, const std::shared_ptr<ZRAVMediaBufferDelegate>& receiver) override;

    // Empty when the index is out of range or the pins do not exist.
    std::shared_ptr<ZRAVUnitInputPin> GetInputPin(int32_t index);
    std::shared_ptr<ZRAVUnitOutputPin> GetOutputPin(int32_t index);
    int32_t GetNumberOfInputPins() const { return m_numberOfInputPins; }
    int32_t GetNumberOfOutputPins() const { return m_numberOfOutputPins; }

    // Empty without a live owner.
    std::string GetOwnerObjectID() const;
    // "(not owned)" without a live owner.
    std::string GetOwnerName() const;
    bool HasOwner() const;
    bool IsOwner(const std::shared_ptr<ZRAVObject>& object) const;
    // The owner's id, or its owner's if the owner is a unit, up the chain.
    bool IsOwnedByObjectID(const std::string& id) const;
    bool IsOwnedBy(const std::shared_ptr<ZRAVObject>& object) const;
    // True when child's owner is this very unit; also answers while this
    // unit is being destroyed.
    bool IsOwnerOf(const ZRAVUnit& child) const;

    void AddChildUnit(const std::shared_ptr<ZRAVUnit>& child);
    // Removes every entry of the child.
    void RemoveChildUnit(const std::shared_ptr<ZRAVUnit>& child);
    // A copy of the child list.
    std::vector<std::shared_ptr<ZRAVUnit>> GetChildUnits();

    std::string GetInfoText() const;
    void SetInfoText(const std::string& text);

    // The unit commands "(Cmd) Dump Pin Statistics" and "(Cmd) Reset Pin
    // Statistics"; they act only when on is true.
    void SetDumpPinStatistics(bool on);
    void SetResetPinStatistics(bool on);

    // True while a ReinitAsync of this unit has not finished.
    bool IsReinitPending() const { return m_pendingReinits.load() > 0; }

protected:
    // A shared reference to this unit; empty when it is not (or no longer)
    // held by a shared pointer.
    std::shared_ptr<ZRAVUnit> GetSharedUnit();
    // The state as stored; for units that override SetUnitState.
    void StoreUnitState(ZRAVUnitState state) { m_unitState.store(state); }

private:
    static uint32_t ReinitThread(void* user);

    CZonThreadMutex m_childUnitLock;
    std::list<std::shared_ptr<ZRAVUnit>> m_childUnits;
    std::atomic<ZRAVUnitState> m_unitState{ZRAVUnitState::Uninitialized};
    mutable CZonThreadMutex m_infoLock;
    std::string m_infoText;
    mutable CZonThreadMutex m_ownerLock;
    std::weak_ptr<ZRAVObject> m_owner;
    // Publishes the pin lists to the lock-free readers of GetInputPin and
    // GetOutputPin; called with the list's lock held after every change.
    void PublishInputPins();
    void PublishOutputPins();

    CZonThreadMutex m_inputPinLock;
    std::vector<std::shared_ptr<ZRAVUnitInputPin>> m_inputPins;
    CZonThreadMutex m_outputPinLock;
    std::vector<std::shared_ptr<ZRAVUnitOutputPin>> m_outputPins;
    // Copies of the lists for the buffer path, which looks pins up per
    // buffer and takes no lock for it.
    ZRAVReadMostly<std::vector<std::shared_ptr<ZRAVUnitInputPin>>> m_inputPinView;
    ZRAVReadMostly<std::vector<std::shared_ptr<ZRAVUnitOutputPin>>> m_outputPinView;
    std::atomic<bool> m_verboseLogging{false};
    std::atomic<bool> m_preserveBuffer{false};
    const int32_t m_numberOfInputPins;
    const int32_t m_numberOfOutputPins;
    // Serialises re-initialisations of this unit.
    CZonThreadMutex m_reinitLock;
    std::atomic<int32_t> m_pendingReinits{0};
};
