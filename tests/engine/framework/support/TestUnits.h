#pragma once

// Small concrete units and receivers for the pipeline tests.
//
// Every test unit writes its name into a shared journal when its state is
// changed, so tests can check the order in which a parent visits its
// children. Units that can fail are told so through their public fields.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVFilter.h"
#include "ZRAVFilterDelay.h"
#include "ZRAVManager.h"
#include "ZRAVMediaBufferDelegate.h"
#include "ZRAVSink.h"
#include "ZRAVSource.h"
#include "ZRAVUnit.h"
#include "ZRAVUnitPin.h"

// Names of state changes, in the order they happened.
class Journal
{
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_entries.push_back(entry);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<std::string> out;
        out.swap(m_entries);
        return out;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_entries;
};

// One buffer as a unit or receiver saw it.
struct Delivery
{
    int32_t pinNumber = -1;
    std::shared_ptr<ZRAVMediaBuffer> buffer;
    std::thread::id thread;
};

class DeliveryLog
{
public:
    void Add(int32_t pin, const std::shared_ptr<ZRAVMediaBuffer>& buffer)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_deliveries.push_back(Delivery{pin, buffer, std::this_thread::get_id()});
    }
    std::vector<Delivery> Get()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_deliveries;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_deliveries.size();
    }
    // Waits (bounded, generously) until at least count deliveries arrived.
    bool WaitFor(size_t count)
    {
        for (int i = 0; i < 5000; ++i)
        {
            if (Count() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return Count() >= count;
    }

private:
    std::mutex m_lock;
    std::vector<Delivery> m_deliveries;
};

// A plain unit: the base Init, then initialised unless told to fail.
class TestUnit : public ZRAVUnit
{
public:
    TestUnit(const std::string& name, int32_t inputs, int32_t outputs, Journal* journal = nullptr)
        : ZRAVUnit(name, nullptr, inputs, outputs), journal(journal)
    {
    }

    ZRAVResult Init() override
    {
        ++initCalls;
        ZRAVResult result = ZRAVUnit::Init();
        if (result.Succeeded() && !failInit)
            SetInitialized(true);
        else
        {
            Deinit();
            if (result.Succeeded())
                result = ZRAVResult::ErrUnknown;
        }
        return result;
    }
    ZRAVResult SetUnitState(ZRAVUnitState target) override
    {
        if (journal != nullptr)
            journal->Add(GetFriendlyName());
        return ZRAVUnit::SetUnitState(target);
    }
    ZRAVResult ProcessInputBuffer(const std::shared_ptr<ZRAVUnitPin>&, int32_t pinNumber,
                                  const std::shared_ptr<ZRAVMediaBuffer>& buffer) override
    {
        received.Add(pinNumber, buffer);
        return ZRAVResult::Ok;
    }

    Journal* journal;
    std::atomic<bool> failInit{false};
    std::atomic<int> initCalls{0};
    DeliveryLog received;
};

// A source that wants its audio output as a ring buffer.
class TestSource : public ZRAVSource
{
public:
    TestSource(const std::string& name, int32_t sourceType, int32_t outputs, Journal* journal = nullptr)
        : ZRAVSource(name, nullptr, ZRAVSourceKind{sourceType, 0}, outputs), journal(journal)
    {
    }

    ZRAVResult InitSource(ZRAVPinMode mode) override
    {
        ZRAVResult result = ZRAVSource::InitSource(mode);
        if (result.Succeeded())
            SetInitialized(true);
        else
            Deinit();
        return result;
    }
    ZRAVResult SetUnitState(ZRAVUnitState target) override
    {
        if (journal != nullptr)
            journal->Add(GetFriendlyName());
        return ZRAVUnit::SetUnitState(target);
    }
    bool HasSeparateRingBufferOutput() const override { return separateRingBuffer; }
    bool WantsRingBufferOutput() const override { return wantsRingBuffer; }

    Journal* journal;
    bool separateRingBuffer = false;
    bool wantsRingBuffer = true;
};

// A sink that records what reaches its input pins; a failing one refuses
// every state change.
class TestSink : public ZRAVSink
{
public:
    static constexpr int32_t kType = 90;

    explicit TestSink(const ZRAVSinkConfiguration& configuration, const std::string& name = "TestSink",
                      int32_t inputs = 1, Journal* journal = nullptr)
        : ZRAVSink(name, nullptr, configuration, inputs), journal(journal)
    {
    }

    ZRAVResult Init() override
    {
        ZRAVResult result = ZRAVSink::Init();
        if (result.Succeeded())
            SetInitialized(true);
        else
            Deinit();
        return result;
    }
    ZRAVResult SetUnitState(ZRAVUnitState target) override
    {
        if (journal != nullptr)
            journal->Add(GetFriendlyName());
        if (refuseStates)
            return ZRAVResult::ErrInvalidState;
        return ZRAVUnit::SetUnitState(target);
    }
    bool AcceptsVideo() override { return false; }
    bool AcceptsAudio() override { return true; }
    ZRAVResult ProcessInputBuffer(const std::shared_ptr<ZRAVUnitPin>&, int32_t pinNumber,
                                  const std::shared_ptr<ZRAVMediaBuffer>& buffer) override
    {
        received.Add(pinNumber, buffer);
        return ZRAVResult::Ok;
    }

    Journal* journal;
    std::atomic<bool> refuseStates{false};
    DeliveryLog received;
};

// A filter of any type that records its state changes; Init marks it
// initialised.
class TestFilter : public ZRAVFilter
{
public:
    TestFilter(const std::string& name, int32_t filterType, Journal* journal = nullptr, int32_t inputs = 1,
               int32_t outputs = 1)
        : ZRAVFilter(name, nullptr, ZRAVFilterConfiguration{filterType, false}, inputs, outputs), journal(journal)
    {
    }

    ZRAVResult Init() override
    {
        ZRAVResult result = InitFilter(ZRAVPinMode::Passthrough, ZRAVPinMode::Passthrough);
        if (result.Succeeded())
            SetInitialized(true);
        return result;
    }
    ZRAVResult SetUnitState(ZRAVUnitState target) override
    {
        if (journal != nullptr)
            journal->Add(GetFriendlyName());
        return ZRAVUnit::SetUnitState(target);
    }
    // Passes input pin n to output pin n.
    ZRAVResult ProcessInputBuffer(const std::shared_ptr<ZRAVUnitPin>&, int32_t pinNumber,
                                  const std::shared_ptr<ZRAVMediaBuffer>& buffer) override
    {
        return SendBufferToOutputPin(pinNumber, buffer);
    }

    Journal* journal;
};

// A receiver that is no pin.
class TestReceiver : public ZRAVMediaBufferDelegate
{
public:
    explicit TestReceiver(const std::string& name, ZRAVResult answer = ZRAVResult::Ok, DeliveryLog* order = nullptr)
        : name(name), answer(answer), order(order)
    {
    }
    ZRAVResult OnMediaBuffer(const std::shared_ptr<ZRAVUnit>& sender,
                             const std::shared_ptr<ZRAVMediaBuffer>& buffer) override
    {
        lastSender = sender;
        received.Add(-1, buffer);
        if (order != nullptr)
            order->Add(static_cast<int32_t>(tag), buffer);
        return answer;
    }
    std::string GetDelegateName() override { return name; }

    std::string name;
    ZRAVResult answer;
    DeliveryLog* order;
    int tag = 0;
    std::weak_ptr<ZRAVUnit> lastSender;
    DeliveryLog received;
};

// The manager with its memory pool, for tests that make buffers. The
// filter factory answers with the engine's own filters (the PCM mixer, the
// delay filter, the level meter), as it does in the engine.
inline ZRAVManager* TestManager()
{
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    if (!manager->IsInitialized())
        manager->Init();
    ZRAVAudioFilters_RegisterMakers();
    return manager;
}

// Puts a test maker in place of the engine's maker of one filter type for
// the scope (a maker that returns nothing makes the type unknown); the
// engine's makers are back afterwards.
class ScopedFilterMaker
{
public:
    ScopedFilterMaker(int32_t filterType, ZRAVManager::FilterMaker maker) : m_type(filterType)
    {
        ZRAVManager* manager = TestManager();
        manager->UnregisterFilterMaker(filterType);
        m_registered = manager->RegisterFilterMaker(filterType, std::move(maker));
    }
    ~ScopedFilterMaker()
    {
        ZRAVManager::GetZRAVManager()->UnregisterFilterMaker(m_type);
        ZRAVAudioFilters_RegisterMakers();
    }
    ScopedFilterMaker(const ScopedFilterMaker&) = delete;
    ScopedFilterMaker& operator=(const ScopedFilterMaker&) = delete;

    bool Registered() const { return m_registered; }
    // A maker for a type the factory does not know.
    static ZRAVManager::FilterMaker None()
    {
        return [](const ZRAVFilterConfiguration&) -> std::shared_ptr<ZRAVUnit> { return nullptr; };
    }

private:
    int32_t m_type;
    bool m_registered = false;
};

// A stereo float buffer of durationUs at 48 kHz, stamped timestampUs.
inline std::shared_ptr<ZRAVAudioBuffer> TestBuffer(int64_t timestampUs, int64_t durationUs = 10000)
{
    TestManager();
    const ZRAVAudioFormat format(48000, 2, ZRAVAudioSampleType::Float, 0);
    const int64_t frames = durationUs * 48000 / 1000000;
    std::shared_ptr<ZRAVAudioBuffer> buffer =
        ZRAVAudioBuffer::GetAudioBuffer("test", frames * 8 > 0 ? frames * 8 : 8, format, nullptr, 0);
    if (buffer)
    {
        buffer->SetTimestamp(ZRAVTimestamp(timestampUs));
        buffer->SetDuration(ZRAVDuration(durationUs));
    }
    return buffer;
}
