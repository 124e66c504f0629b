#include "ZRAVAudioMixerPCM.h"

#include "CZonScopeTrace.h"
#include "KVCMap.h"
#include "KVCProperty.h"
#include "SoundSampleType.h"
#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVConstants.h"
#include "ZRAVManager.h"
#include "ZRAVQueueInterface.h"
#include "ZRAVThreadedBufferQueue.h"
#include "ZRAVUnitOutputPin.h"
#include "ZonLog.h"

#include <cstring>
#include <typeinfo>

ZON_LOG_CHANNEL("ZRAVAudioMixerPCM");

namespace
{
const std::string kChannelConfigKey("Audio Mixer Channel Config");
const std::string kDumpMixerRoutingKey("(Cmd) Dump Mixer Routing");
constexpr double kMeterDecay = 48.0;
constexpr int32_t kMeterRate = 48000;
constexpr int32_t kMeterChannels = 2;

// Keeps the first failure; a success gives way to anything after it.
void KeepWorst(ZRAVResult& kept, const ZRAVResult& next)
{
    if (kept.Succeeded())
        kept = next;
}
} // namespace

ZRAVAudioMixerPCM::ZRAVAudioMixerPCM(const ZRAVFilterConfiguration& configuration)
    : ZRAVFilter("ZRAVAudioMixerPCM", GetMyObjectProperties(), configuration, kSlotCount, kBusCount),
      m_outputs{BusOutput(*this, 0), BusOutput(*this, 1), BusOutput(*this, 2), BusOutput(*this, 3),
                BusOutput(*this, 4), BusOutput(*this, 5), BusOutput(*this, 6), BusOutput(*this, 7)}
{
    static_assert(kBusCount == 8, "one output per bus");
    ZON_SCOPE_TRACE("ZRAVAudioMixerPCM::ZRAVAudioMixerPCM");
}

ZRAVAudioMixerPCM::~ZRAVAudioMixerPCM()
{
    ZON_SCOPE_TRACE("ZRAVAudioMixerPCM::~ZRAVAudioMixerPCM");
    if (GetUnitState() != ZRAVUnitState::Uninitialized)
    {
        ZON_WRN("ZRAVAudioMixerPCM::~ZRAVAudioMixerPCM", "Deinit called in destructor");
        ZRAVAudioMixerPCM::Deinit();
    }
    for (ZRAVAudioMixerNode& bus : m_buses)
        bus.Clear();
}

KVCMap* ZRAVAudioMixerPCM::GetMyObjectProperties()
{
    using M = ZRAVAudioMixerPCM;
    static KVCMap* table = KVCMap::Derive(
        ZRAVFilter::GetMyObjectProperties(),
        [](KVCMap& map)
        {
            map.Add(new KVCJsonProperty<M>(kChannelConfigKey, KVCAccessReadWrite, &M::SetChannelConfig,
                                           &M::GetChannelConfig));
            map.Add(new KVCBoolProperty<M>(kDumpMixerRoutingKey, KVCAccessWriteOnly, &M::DumpMixerRouting, nullptr));
            map.Add(new KVOProperty(kZRAVKeyCommonObserver));
        });
    return table;
}

void ZRAVAudioMixerPCM::ClearSlots()
{
    for (std::string& id : m_sourceSlotIds)
        id.clear();
    for (std::string& id : m_sinkSlotIds)
        id.clear();
}

ZRAVResult ZRAVAudioMixerPCM::Init()
{
    ZON_SCOPE_TRACE("ZRAVAudioMixerPCM::Init");
    CZonThreadMutexLock hold(m_mixerMutex);
    ZRAVResult result = ZRAVFilter::InitFilter(ZRAVPinMode::Passthrough, ZRAVPinMode::Pull);
    m_buses[0].SetRouted(0, true);
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        const double gain = ZRAVManager::GetZRAVManager()->GetEngineSettings().liveCommentaryAudioGain;
        ZRAVAudioMixerChannelEntry& entry = m_configuration.Entry(slot);
        entry.gain0 = gain;
        entry.gain1 = gain;
        auto processor = std::make_unique<CZonAudioProcessor>(kSampleFloat, kMeterChannels, kMeterRate);
        processor->SetDecay(kMeterDecay);
        SourceSlot& source = m_slots[static_cast<size_t>(slot)];
        CZonThreadMutexLock slotHold(source.mutex);
        source.processor = std::move(processor);
    }
    PublishGains();
    ClearSlots();
    if (result.Succeeded())
        SetInitialized(true);
    else
        Deinit();
    return result;
}

void ZRAVAudioMixerPCM::Deinit()
{
    ZON_SCOPE_TRACE("ZRAVAudioMixerPCM::Deinit");
    CZonThreadMutexLock hold(m_mixerMutex);
    SetInitialized(false);
    for (SourceSlot& slot : m_slots)
    {
        CZonThreadMutexLock slotHold(slot.mutex);
        slot.processor.reset();
    }
    // The mixes that buffers delivered so far left to other threads are
    // done before the pins go.
    for (ZRAVAudioMixerNode& bus : m_buses)
        bus.Settle();
    ClearSlots();
    ZRAVUnit::Deinit();
}

void ZRAVAudioMixerPCM::PublishGains()
{
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        m_slots[static_cast<size_t>(slot)].gain.store(m_configuration.Entry(slot).gain0, std::memory_order_release);
}

CZonAudioProcessor* ZRAVAudioMixerPCM::MeterFor(SourceSlot& slot, const std::shared_ptr<ZRAVAudioBuffer>& buffer)
{
    std::unique_ptr<CZonAudioProcessor>& processor = slot.processor;
    std::shared_ptr<ZRAVAudioFormat> format = buffer->GetAudioFormat();
    if (processor && format && format->IsValid())
    {
        const int32_t type = ZRAVAudioFormat::ToSoundSampleType(format->GetSampleType());
        const int32_t channels = static_cast<int32_t>(format->GetNumChannels());
        const int32_t rate = static_cast<int32_t>(format->GetSampleRate());
        if (processor->GetSampleType() != type || processor->GetChannels() != channels ||
            processor->GetSampleRate() != rate)
        {
            double decay = kMeterDecay;
            processor->GetDecay(&decay);
            processor = std::make_unique<CZonAudioProcessor>(type, channels, rate);
            processor->SetDecay(decay);
        }
    }
    return processor.get();
}

// Runs on the thread that mixed, while it works alone on the bus: the same
// buffer object goes out again after an addition unless it still waits in
// the queue, so a consumer that pulls one buffer per period gets each mix
// once, with all that was added to it, and a consumer that took it early
// gets it again. No other slot's mix or hand-over on the bus comes between
// the check and the add. Only the bus adds to its queue, and only its
// current buffer, so that buffer is queued exactly when it is the queue's
// newest: a check that takes no lock.
void ZRAVAudioMixerPCM::BusOutput::Deliver(const ZRAVResult& mixed, const std::shared_ptr<ZRAVAudioBuffer>& mix)
{
    if (mixed == ZRAVResult::Ok || !m_mixer.IsQueued(m_bus, mix.get()))
        m_mixer.SendBufferToOutputPin(m_bus, mix);
}

ZRAVResult ZRAVAudioMixerPCM::ProcessInputBuffer(const std::shared_ptr<ZRAVUnitPin>&, int32_t pinNumber,
                                                 const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    if (!buffer)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    if (!IsInitialized())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    if (GetUnitState() != ZRAVUnitState::Running)
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    std::shared_ptr<ZRAVAudioBuffer> audio = ZRAVAudioBuffer::AudioBufferOf(buffer);
    if (!audio)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    const int32_t slot = pinNumber;
    if (slot < 0 || slot >= kSlotCount)
    {
        // Routed nowhere and metered by nobody: only the buffer's hold is
        // tried, as for any slot.
        ZRAVResult lockResult(ZRAVResult::Ok);
        std::shared_ptr<ZRAVBufferRAM> ram;
        const ZRAVBufferLock lock(buffer, ram, &lockResult);
        return lockResult;
    }
    // The slot's mutex is held for the whole buffer, as Deinit and the
    // channel configuration expect: they see a buffer's metering whole or
    // not at all, and Deinit settles the buses after it has the slots, so
    // the buffer's mixes are done by then too. It also keeps the slot's
    // callers one at a time, as the buses' pending rings need.
    SourceSlot& source = m_slots[static_cast<size_t>(slot)];
    CZonThreadMutexLock slotHold(source.mutex);
    ZRAVResult result(ZRAVResult::Ok);
    const double gain = source.gain.load(std::memory_order_acquire);
    for (int32_t b = 0; b < kBusCount; ++b)
    {
        ZRAVAudioMixerNode& bus = m_buses[static_cast<size_t>(b)];
        if (!bus.IsRouted(slot))
            continue;
        KeepWorst(result, bus.Mix(audio, slot, gain, nullptr, &m_outputs[static_cast<size_t>(b)]));
    }
    ZRAVResult lockResult(ZRAVResult::Ok);
    ZRAVBufferRAM* ram = nullptr;
    {
        // The caller keeps the buffer for the whole call.
        ZRAVBufferLock lock(*buffer, ram, &lockResult);
        CZonAudioProcessor* meter = MeterFor(source, audio);
        if (lock.IsLocked() && ram && ram->GetData() && meter)
            Meter(source, *ram);
    }
    KeepWorst(result, lockResult);
    return result;
}

void ZRAVAudioMixerPCM::Meter(SourceSlot& slot, ZRAVBufferRAM& ram)
{
    CZonAudioProcessor* meter = slot.processor.get();
    const int bytes = static_cast<int>(ram.GetDataSize() > INT32_MAX ? INT32_MAX : ram.GetDataSize());
    bool unity = true;
    for (int c = 0; c < meter->GetChannels(); ++c)
        unity = unity && meter->GetGain(c) == 1.0;
    if (unity && meter->GetSampleType() == kSampleFloat)
    {
        // With unit gains the meter only reads: the source keeps its exact
        // samples. Every use of the meter holds the slot's mutex, so the
        // meter needs no lock of its own here.
        meter->MeasureUnlocked(ram.GetData(), bytes);
    }
    else if (unity)
    {
        // Other sample types are metered through the per-sample filter,
        // which writes what it reads: it reads a copy.
        if (slot.meterScratch.size() < static_cast<size_t>(bytes))
            slot.meterScratch.resize(static_cast<size_t>(bytes));
        std::memcpy(slot.meterScratch.data(), ram.GetData(), static_cast<size_t>(bytes));
        meter->Process(slot.meterScratch.data(), bytes);
    }
    else
    {
        meter->Process(ram.GetData(), bytes);
    }
}

bool ZRAVAudioMixerPCM::IsQueued(int32_t bus, const ZRAVMediaBuffer* buffer)
{
    std::shared_ptr<ZRAVUnitOutputPin> pin = GetOutputPin(bus);
    std::shared_ptr<ZRAVQueueInterface> queue = pin ? pin->GetQueue() : nullptr;
    // Output pins make queues of this very class: no search of the class
    // tree for them.
    ZRAVQueueInterface* any = queue.get();
    auto* threaded = any && typeid(*any) == typeid(ZRAVThreadedBufferQueue)
                         ? static_cast<ZRAVThreadedBufferQueue*>(any)
                         : dynamic_cast<ZRAVThreadedBufferQueue*>(any);
    return threaded && threaded->IsNewest(buffer);
}

ZRAVResult ZRAVAudioMixerPCM::RequestAudioFrame(const ZRAVTimestamp& timestamp, const ZRAVDuration& duration,
                                                int32_t outputPin)
{
    if (!IsInitialized())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    if (GetUnitState() != ZRAVUnitState::Running)
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    std::shared_ptr<ZRAVUnitOutputPin> pin = GetOutputPin(outputPin == -1 ? 0 : outputPin);
    if (!pin)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    std::shared_ptr<ZRAVQueueInterface> queue = pin->GetQueue();
    if (!queue)
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    return queue->DropBuffersBefore(ZRAVTimestamp(timestamp.GetUSeconds() - duration.GetUSeconds()));
}

ZRAVResult ZRAVAudioMixerPCM::PullAudioFrame(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                                             int64_t frameCount, int32_t outputPin)
{
    if (!IsInitialized())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    std::shared_ptr<ZRAVUnitOutputPin> pin = GetOutputPin(outputPin == -1 ? 0 : outputPin);
    if (!pin)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    return pin->PullAudioBuffer(timestamp, out, frameCount);
}

ZRAVResult ZRAVAudioMixerPCM::PullAudioFrameForDuration(const ZRAVTimestamp& timestamp,
                                                        std::shared_ptr<ZRAVAudioBuffer>* out,
                                                        const ZRAVDuration& duration, int32_t outputPin)
{
    if (!IsInitialized())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    std::shared_ptr<ZRAVUnitOutputPin> pin = GetOutputPin(outputPin == -1 ? 0 : outputPin);
    if (!pin)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    return pin->PullAudioBuffer(timestamp, out, duration);
}

std::string ZRAVAudioMixerPCM::GetChannelConfig()
{
    CZonThreadMutexLock hold(m_mixerMutex);
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        SourceSlot& source = m_slots[static_cast<size_t>(slot)];
        CZonThreadMutexLock slotHold(source.mutex);
        CZonAudioProcessor* processor = source.processor.get();
        if (!processor)
            continue;
        ZRAVAudioMixerChannelEntry& entry = m_configuration.Entry(slot);
        processor->GetDecay(&entry.decreaseValue);
        entry.level0 = processor->GetLevelDb(0);
        if (entry.level0 > 1.0)
            processor->Reset();
        entry.level1 = processor->GetLevelDb(1);
        if (entry.level1 > 1.0)
            processor->Reset();
    }
    return m_configuration.ToJSON();
}

void ZRAVAudioMixerPCM::SetChannelConfig(const std::string& json)
{
    CZonThreadMutexLock hold(m_mixerMutex);
    const ZRAVResult result = m_configuration.FromJSON(json);
    if (result.Failed())
        ZON_WRN("ZRAVAudioMixerPCM::SetChannelConfig", "Channel config not taken: %s", result.GetMessage().c_str());
    PublishGains();
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        SourceSlot& source = m_slots[static_cast<size_t>(slot)];
        CZonThreadMutexLock slotHold(source.mutex);
        if (CZonAudioProcessor* processor = source.processor.get())
            processor->SetDecay(m_configuration.Entry(slot).decreaseValue);
    }
}

void ZRAVAudioMixerPCM::DumpMixerRouting(bool)
{
    CZonThreadMutexLock hold(m_mixerMutex);
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        const std::string& id = m_sourceSlotIds[static_cast<size_t>(slot)];
        if (!id.empty())
            ZON_INF("ZRAVAudioMixerPCM::DumpMixerRouting", "Source slot\t<%d> -> <%30s>(%s)", static_cast<int>(slot),
                    manager->GetUnitDescriptionByObjectID(id).name.c_str(), id.c_str());
    }
    for (int32_t bus = 0; bus < kBusCount; ++bus)
    {
        const std::string& id = m_sinkSlotIds[static_cast<size_t>(bus)];
        if (!id.empty())
            ZON_INF("ZRAVAudioMixerPCM::DumpMixerRouting", "Sink slot\t\t\t<%d> -> <%30s>(%s)", static_cast<int>(bus),
                    manager->GetUnitDescriptionByObjectID(id).name.c_str(), id.c_str());
    }
}

void ZRAVAudioMixerPCM::SetSourceSlotID(int32_t slot, const std::string& objectId)
{
    CZonThreadMutexLock hold(m_mixerMutex);
    if (slot >= 0 && slot < kSlotCount)
        m_sourceSlotIds[static_cast<size_t>(slot)] = objectId;
}

void ZRAVAudioMixerPCM::SetSinkSlotID(int32_t bus, const std::string& objectId)
{
    CZonThreadMutexLock hold(m_mixerMutex);
    if (bus >= 0 && bus < kBusCount)
        m_sinkSlotIds[static_cast<size_t>(bus)] = objectId;
}

void ZRAVAudioMixer_RegisterMaker()
{
    ZRAVManager::GetZRAVManager()->RegisterFilterMaker(ZRAVFilterTypeAudioMixerPCM,
                                                       [](const ZRAVFilterConfiguration& c) -> std::shared_ptr<ZRAVUnit>
                                                       { return std::make_shared<ZRAVAudioMixerPCM>(c); });
}
