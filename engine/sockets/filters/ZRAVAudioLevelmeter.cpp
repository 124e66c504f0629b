/*
 * Measures the peak level of the audio buffers arriving on its single input and offers it, along
 * with the meter's decay value, as filter properties. A CZonAudioProcessor does the measuring.
 * InitFilter creates one for float samples, eight channels and 48000 Hz, and ProcessInputBuffer
 * replaces it whenever a buffer's own valid format differs, keeping the decay set so far. The
 * meter mutex orders the pushing thread's processing against property reads and writes from other
 * threads.
 */
#include "ZRAVAudioLevelmeter.h"

#include "CZonScopeTrace.h"
#include "KVCMap.h"
#include "KVCProperty.h"
#include "SoundSampleType.h"
#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRAVAudioLevelmeter");

ZRAVAudioLevelmeter::ZRAVAudioLevelmeter(const ZRAVFilterConfiguration& configuration)
    : ZRAVFilter("ZRAVAudioLevelmeter", GetMyObjectProperties(), configuration, 1, 1)
{
    ZON_SCOPE_TRACE("ZRAVAudioLevelmeter::ZRAVAudioLevelmeter");
}

ZRAVAudioLevelmeter::~ZRAVAudioLevelmeter()
{
    ZON_SCOPE_TRACE("ZRAVAudioLevelmeter::~ZRAVAudioLevelmeter");
    // Only a unit that left the uninitialised state needs teardown; the qualified call runs this
    // class's Deinit, which drops the processor under the meter mutex.
    if (GetUnitState() != ZRAVUnitState::Uninitialized)
    {
        ZON_WRN("ZRAVAudioLevelmeter::~ZRAVAudioLevelmeter", "Deinit called in destructor");
        ZRAVAudioLevelmeter::Deinit();
    }
}

KVCMap* ZRAVAudioLevelmeter::GetMyObjectProperties()
{
    using M = ZRAVAudioLevelmeter;
    // Built once on the first call and shared by every instance: the filter base's table, the
    // read-write decay, and two read-only channel levels that have no setter.
    static KVCMap* table = KVCMap::Derive(
        ZRAVFilter::GetMyObjectProperties(),
        [](KVCMap& map)
        {
            map.Add(new KVCDoubleProperty<M>("Audio VU Level Decrease Value", KVCAccessReadWrite, &M::SetDecreaseValue,
                                             &M::GetDecreaseValue));
            map.Add(new KVCDoubleProperty<M>("Audio VU Level Channel 1", KVCAccessReadOnly, nullptr,
                                             &M::GetLevelChannel1));
            map.Add(new KVCDoubleProperty<M>("Audio VU Level Channel 2", KVCAccessReadOnly, nullptr,
                                             &M::GetLevelChannel2));
        });
    return table;
}

ZRAVResult ZRAVAudioLevelmeter::Init()
{
    return InitFilter(ZRAVPinMode::Passthrough, ZRAVPinMode::Passthrough);
}

void ZRAVAudioLevelmeter::BuildProcessor(int32_t sampleType, int32_t channels, int32_t rate)
{
    m_processor = std::make_unique<CZonAudioProcessor>(sampleType, channels, rate);
    // Each new processor starts with a decay of 48; a rebuild in ProcessInputBuffer then sets the
    // previous value again.
    m_processor->SetDecay(48.0);
}

ZRAVResult ZRAVAudioLevelmeter::InitFilter(ZRAVPinMode inputMode, ZRAVPinMode outputMode)
{
    ZON_SCOPE_TRACE("ZRAVAudioLevelmeter::InitFilter");
    ZRAVResult result = ZRAVFilter::InitFilter(inputMode, outputMode);
    if (result.Succeeded())
        SetInitialized(true);
    else
        Deinit();
    // A placeholder processor lets the decay property work before the first buffer arrives; the
    // first buffer with a different valid format replaces it.
    CZonThreadMutexLock hold(m_meterMutex);
    BuildProcessor(kSampleFloat, 8, 48000);
    return result;
}

void ZRAVAudioLevelmeter::Deinit()
{
    ZON_SCOPE_TRACE("ZRAVAudioLevelmeter::Deinit");
    SetInitialized(false);
    {
        CZonThreadMutexLock hold(m_meterMutex);
        m_processor.reset();
    }
    ZRAVUnit::Deinit();
}

ZRAVResult ZRAVAudioLevelmeter::ProcessInputBuffer(const std::shared_ptr<ZRAVUnitPin>&, int32_t,
                                                   const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    if (!IsInitialized())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    if (GetUnitState() != ZRAVUnitState::Running)
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    // A missing buffer or another media type is skipped with Ok rather than an error.
    if (!buffer || buffer->GetMediaType() != 1)
        return ZRAVResult(ZRAVResult::Ok);
    auto audio = std::dynamic_pointer_cast<ZRAVAudioBuffer>(buffer);
    if (!audio)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    std::shared_ptr<ZRAVAudioFormat> format = audio->GetAudioFormat();
    std::shared_ptr<ZRAVBufferRAM> ram;
    ZRAVBufferLock lock(buffer, ram);
    // Without a locked RAM view holding a data pointer there is nothing to measure, so the buffer
    // is skipped.
    if (!lock.IsLocked() || !ram || !ram->GetData())
        return ZRAVResult(ZRAVResult::Ok);
    CZonThreadMutexLock hold(m_meterMutex);
    // The processor follows the buffer's own format, so that samples are
    // read with their real type and channel count.
    if (format && format->IsValid())
    {
        const int32_t type = ZRAVAudioFormat::ToSoundSampleType(format->GetSampleType());
        const int32_t channels = static_cast<int32_t>(format->GetNumChannels());
        const int32_t rate = static_cast<int32_t>(format->GetSampleRate());
        if (!m_processor || m_processor->GetSampleType() != type || m_processor->GetChannels() != channels ||
            m_processor->GetSampleRate() != rate)
        {
            // Example: after SetDecreaseValue(20), a buffer at a new rate reads 20 from the old
            // processor and sets 20 on the rebuilt one; with no old processor the default of 48
            // stays.
            double decay = 48.0;
            if (m_processor)
                m_processor->GetDecay(&decay);
            BuildProcessor(type, channels, rate);
            m_processor->SetDecay(decay);
        }
    }
    // With no valid format, the existing processor reads the data as its last known format.
    if (m_processor)
        m_processor->Process(ram->GetData(), static_cast<int>(ram->GetDataSize()));
    return ZRAVResult(ZRAVResult::Ok);
}

double ZRAVAudioLevelmeter::GetDecreaseValue() const
{
    CZonThreadMutexLock hold(m_meterMutex);
    double value = 0.0;
    if (m_processor)
        m_processor->GetDecay(&value);
    return value;
}

void ZRAVAudioLevelmeter::SetDecreaseValue(double decibelsPerSecond)
{
    CZonThreadMutexLock hold(m_meterMutex);
    if (m_processor)
        m_processor->SetDecay(decibelsPerSecond);
}

double ZRAVAudioLevelmeter::GetChannelLevel(int channel) const
{
    CZonThreadMutexLock hold(m_meterMutex);
    // Channel indices above 7 and a meter without a processor read as 0.
    if (!m_processor || channel > 7)
        return 0.0;
    const double level = m_processor->GetLevelDb(channel);
    if (level > 1.0)
        m_processor->Reset();
    return level;
}
