/*
 * Implements the common source base: a property table of source settings, eight slots of internal
 * child filters, audio pulls and the lifecycle. Pulls and requests go to the audio converter when
 * it offers a pull interface, and otherwise to an output pin's queue. InitSource creates output
 * pins and may switch one of them to a pull ring buffer. While Running, buffers reaching
 * OnMediaBuffer, from the subclass or from internal filters, leave on output pin 0. Deinit, and
 * the destructor for a unit left initialised, release every slot before the unit's own tear-down.
 */
#include "ZRAVSource.h"

#include "CZonScopeTrace.h"
#include "KVCMap.h"
#include "KVCProperty.h"
#include "ZRAVAudioFormatConfiguration.h"
#include "ZRAVConstants.h"
#include "ZRAVFilterConfiguration.h"
#include "ZRAVQueueInterface.h"
#include "ZRAVUnitOutputPin.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRAVSource");

namespace
{
// Sources of this type never switch a pin to the ring buffer.
constexpr int32_t kSourceTypeWithoutRingBuffer = 5;
} // namespace

// A null table falls back to the source table. The kind's type and usage stay fixed for the
// object's life, and a source has no input pins.
ZRAVSource::ZRAVSource(const std::string& name, KVCMap* properties, const ZRAVSourceKind& kind, int32_t outputPins)
    : ZRAVUnit(name, properties != nullptr ? properties : GetMyObjectProperties(), 0, outputPins),
      m_sourceType(kind.sourceType), m_sourceUsage(kind.sourceUsage)
{
}

ZRAVSource::~ZRAVSource()
{
    // Only a unit not back in Uninitialized is torn down here; exceptions are logged, not
    // propagated.
    if (GetUnitState() != ZRAVUnitState::Uninitialized)
    {
        ZON_WRN("ZRAVSource::~ZRAVSource", "Deinit called in destructor");
        try
        {
            // This class's own tear-down: a subclass's part is gone already.
            DeinitSource();
        }
        catch (...)
        {
            ZON_ERR("ZRAVSource::~ZRAVSource", "Exception when calling Deinit() in destructor");
        }
    }
}

KVCMap* ZRAVSource::GetMyObjectProperties()
{
    // Built on the first call and shared by every source; read-only entries register no setter.
    static KVCMap* table = KVCMap::Derive(
        ZRAVUnit::GetMyObjectProperties(),
        [](KVCMap& map)
        {
            using S = ZRAVSource;
            map.Add(
                new KVCDoubleProperty<S>(kZRAVKeyVideoFramerateFps, KVCAccessReadOnly, nullptr, &S::GetVideoFramerate));
            map.Add(new KVCSizeProperty<S>(kZRAVKeyVideoSize, KVCAccessReadOnly, nullptr, &S::GetVideoSize));
            map.Add(new KVCBoolProperty<S>(kZRAVKeySourceSupportsInterlacedFormats, KVCAccessReadWrite,
                                           &S::SetSupportsInterlacedFormats, &S::GetSupportsInterlacedFormats));
            map.Add(new KVCBoolProperty<S>(kZRAVKeySourceSupportsPictureSettings, KVCAccessReadOnly, nullptr,
                                           &S::GetSupportsPictureSettings));
            map.Add(new KVCBoolProperty<S>(kZRAVKeySourceIsSupportedResolution, KVCAccessReadOnly, nullptr,
                                           &S::IsSupportedResolution));
            map.Add(new KVCBoolProperty<S>(kZRAVKeySourceMuteAudio, KVCAccessReadWrite, &S::SetMuteAudio,
                                           &S::GetMuteAudio));
            map.Add(new KVCBoolProperty<S>(kZRAVKeySourceMuteVideo, KVCAccessReadWrite, &S::SetMuteVideo,
                                           &S::GetMuteVideo));
            map.Add(new KVCDoubleProperty<S>(kZRAVKeySourceAudioGain, KVCAccessReadWrite, &S::SetAudioGain,
                                             &S::GetAudioGain));
            map.Add(new KVCIntProperty<S>(kZRAVKeySourceAudioDelayMs, KVCAccessReadWrite, &S::SetAudioDelay,
                                          &S::GetAudioDelay));
            map.Add(new KVCIntProperty<S>(kZRAVKeyAudioBufferSizeMs, KVCAccessReadWrite, &S::SetAudioBufferSize,
                                          &S::GetAudioBufferSize));
            map.Add(new KVCIntProperty<S>(kZRAVKeySourceStartTimeUsec, KVCAccessReadWrite, &S::SetSourceStartTime,
                                          &S::GetSourceStartTime));
            map.Add(new KVCBoolProperty<S>(kZRAVKeyTimestampWatchdog, KVCAccessReadWrite, &S::SetTimestampWatchdog,
                                           &S::GetTimestampWatchdog));
            map.Add(new KVCBoolProperty<S>(kZRAVKeySourceEnableSourceCopy, KVCAccessReadWrite, &S::SetEnableSourceCopy,
                                           &S::GetEnableSourceCopy));
        });
    return table;
}

// ---- properties

double ZRAVSource::GetVideoFramerate() const
{
    // Base answers are no frame rate, a 0x0 size, no picture settings and every resolution
    // supported.
    return 0.0;
}

ZRCSizeInteger ZRAVSource::GetVideoSize() const
{
    return ZRCSizeInteger(0, 0);
}

void ZRAVSource::SetSupportsInterlacedFormats(bool on)
{
    m_supportsInterlacedFormats.store(on);
}

bool ZRAVSource::GetSupportsInterlacedFormats() const
{
    return m_supportsInterlacedFormats.load();
}

bool ZRAVSource::GetSupportsPictureSettings() const
{
    return false;
}

void ZRAVSource::SetEnableSourceCopy(bool on)
{
    m_enableSourceCopy.store(on);
}

bool ZRAVSource::GetEnableSourceCopy() const
{
    return m_enableSourceCopy.load();
}

void ZRAVSource::SetMuteAudio(bool on)
{
    m_muteAudio.store(on);
}

bool ZRAVSource::GetMuteAudio() const
{
    return m_muteAudio.load();
}

void ZRAVSource::SetMuteVideo(bool on)
{
    m_muteVideo.store(on);
}

bool ZRAVSource::GetMuteVideo() const
{
    return m_muteVideo.load();
}

void ZRAVSource::SetAudioGain(double) {}

double ZRAVSource::GetAudioGain() const
{
    return 0.0;
}

void ZRAVSource::SetAudioDelay(int64_t milliseconds)
{
    // The delay filter, when its slot holds one, receives the same value under the same key.
    // Moving the start time also resets the pin statistics, and the flush drops whatever output
    // pin 0 had queued before the change.
    m_audioDelay.store(milliseconds);
    if (std::shared_ptr<ZRAVUnit> delay = m_slots[kSlotDelayFilter].Get())
        delay->SetIntProperty(kZRAVKeySourceAudioDelayMs, milliseconds);
    SetSourceStartTime(ZRAVTimestamp::Now().GetUSeconds());
    if (std::shared_ptr<ZRAVUnitOutputPin> pin = GetOutputPin(0))
        if (std::shared_ptr<ZRAVQueueInterface> queue = pin->GetQueue())
            queue->Flush();
}

int64_t ZRAVSource::GetAudioDelay() const
{
    return m_audioDelay.load();
}

void ZRAVSource::SetAudioBufferSize(int64_t milliseconds)
{
    m_audioBufferSize.store(milliseconds);
}

int64_t ZRAVSource::GetAudioBufferSize() const
{
    return m_audioBufferSize.load();
}

void ZRAVSource::SetTimestampWatchdog(bool on)
{
    m_timestampWatchdog.store(on);
}

bool ZRAVSource::GetTimestampWatchdog() const
{
    return m_timestampWatchdog.load();
}

bool ZRAVSource::IsSupportedResolution() const
{
    return true;
}

void ZRAVSource::SourceHook() {}

void ZRAVSource::SetSourceStartTime(int64_t microseconds)
{
    // The statistics reset is requested on every call, even when the time does not change.
    SetResetPinStatistics(true);
    m_sourceStartTime.store(microseconds);
}

int64_t ZRAVSource::GetSourceStartTime() const
{
    return m_sourceStartTime.load();
}

// ---- internal filters

std::shared_ptr<ZRAVMediaBufferDelegate> ZRAVSource::GetSharedDelegate()
{
    // Uses the aliasing constructor: the result shares ownership with the unit's own shared
    // pointer but points at the delegate base, so a filter holding it keeps the whole source
    // alive. It is null when the unit has no shared handle.
    std::shared_ptr<ZRAVUnit> self = GetSharedUnit();
    if (!self)
        return nullptr;
    return std::shared_ptr<ZRAVMediaBufferDelegate>(self, static_cast<ZRAVMediaBufferDelegate*>(this));
}

ZRAVResult ZRAVSource::CreateFilterInSlot(size_t slot, int32_t filterType,
                                          const std::shared_ptr<ZRAVMediaBufferDelegate>& receiver)
{
    // Callers pass the fixed slot constants, all below kSlotCount. The slot's Create receives this
    // unit's shared handle and the receiver for the new filter's output.
    return m_slots[slot].Create(ZRAVChildUnitSlot::kKindFilter, filterType, GetSharedUnit(), receiver, true);
}

ZRAVResult ZRAVSource::CreateAudioConverter()
{
    // The converter's output comes back to this source. Once created, it is set to stereo float
    // 48k and asked to preserve buffers; an empty slot after success is not an error.
    ZRAVResult result = CreateFilterInSlot(kSlotAudioConverter, ZRAVFilterTypeAudioConverter, GetSharedDelegate());
    if (result.Succeeded())
    {
        if (std::shared_ptr<ZRAVUnit> converter = m_slots[kSlotAudioConverter].Get())
        {
            const ZRAVAudioFormatConfiguration format(kZRAVAudioFormatStereoFloat48k);
            converter->SetJsonProperty(kZRAVKeyAudioFormatConfiguration, format.ToJSON());
            converter->SetPreserveBuffer(true);
        }
    }
    return result;
}

ZRAVResult ZRAVSource::CreateDelayFilter()
{
    return CreateFilterInSlot(kSlotDelayFilter, ZRAVFilterTypeFilterDelay, GetSharedDelegate());
}

ZRAVResult ZRAVSource::CreateLevelmeter()
{
    // The level meter gets no receiver, so its output is not routed back to this source.
    return CreateFilterInSlot(kSlotLevelmeter, ZRAVFilterTypeAudioLevelmeter, nullptr);
}

ZRAVResult ZRAVSource::CreateOutputFilter(const std::shared_ptr<ZRAVMediaBufferDelegate>& receiver)
{
    // The output filter sends to the caller's receiver rather than to this source.
    return CreateFilterInSlot(kSlotOutputFilter, ZRAVFilterTypeOutputFilter, receiver);
}

// ---- pulls

int32_t ZRAVSource::ResolvePullPin(int32_t outputPin) const
{
    // An index of -1 means pin 1 when there are two or more output pins, else pin 0. For example,
    // with 2 pins -1 becomes 1; any other index is used as given.
    if (outputPin == -1)
        return GetNumberOfOutputPins() > 1 ? 1 : 0;
    return outputPin;
}

ZRAVResult ZRAVSource::RequestAudioFrame(const ZRAVTimestamp& timestamp, const ZRAVDuration& duration,
                                         int32_t outputPin)
{
    if (!IsInitialized())
        return ZRAVResult::ErrNotInitialized;
    if (GetUnitState() != ZRAVUnitState::Running)
        return ZRAVResult::ErrInvalidState;
    // A pullable converter takes the request with the caller's original pin index, not the
    // resolved one.
    std::shared_ptr<ZRAVUnit> converter = m_slots[kSlotAudioConverter].Get();
    if (auto* pull = dynamic_cast<ZRAVUnitPullInterface*>(converter.get()))
        return pull->RequestAudioFrame(timestamp, duration, outputPin);
    std::shared_ptr<ZRAVUnitOutputPin> pin = GetOutputPin(ResolvePullPin(outputPin));
    if (!pin)
        return ZRAVResult::ErrNullPointer;
    std::shared_ptr<ZRAVQueueInterface> queue = pin->GetQueue();
    if (!queue)
        return ZRAVResult::ErrInvalidState;
    // Without a converter, a request only drops queued buffers older than timestamp minus
    // duration. For example, a request at 100 ms for 20 ms drops everything before 80 ms.
    return queue->DropBuffersBefore(timestamp + (-duration));
}

ZRAVResult ZRAVSource::PullAudioFrame(const ZRAVTimestamp&, std::shared_ptr<ZRAVAudioBuffer>*, int64_t, int32_t)
{
    // Pulling by frame count always gives ErrNoData in the base; audio is delivered only by the
    // duration pull.
    return ZRAVResult::ErrNoData;
}

ZRAVResult ZRAVSource::PullAudioFrameForDuration(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                                                 const ZRAVDuration& duration, int32_t outputPin)
{
    if (!IsInitialized())
        return ZRAVResult::ErrNotInitialized;
    if (GetUnitState() != ZRAVUnitState::Running)
        return ZRAVResult::ErrInvalidState;
    std::shared_ptr<ZRAVUnit> converter = m_slots[kSlotAudioConverter].Get();
    if (auto* pull = dynamic_cast<ZRAVUnitPullInterface*>(converter.get()))
        return pull->PullAudioFrameForDuration(timestamp, out, duration, outputPin);
    std::shared_ptr<ZRAVUnitOutputPin> pin = GetOutputPin(ResolvePullPin(outputPin));
    if (!pin)
        return ZRAVResult::ErrNullPointer;
    // Without a converter, the output pin serves the pull directly for the given span.
    return pin->PullAudioBuffer(timestamp, out, duration);
}

// ---- lifecycle

ZRAVResult ZRAVSource::InitSource(ZRAVPinMode outputMode)
{
    ZON_SCOPE_TRACE("ZRAVSource::InitSource");
    // Stored first, so a later Init reuses this mode.
    m_outputPinMode.store(outputMode);
    ZRAVResult result = InitPins(ZRAVPinMode::None, outputMode);
    // Pin 1 is switched when the subclass has a separate ring-buffer output, else pin 0; sources
    // of type 5 skip this. When the switch runs, its result is returned in place of the InitPins
    // result.
    if (WantsRingBufferOutput() && m_sourceType != kSourceTypeWithoutRingBuffer)
    {
        std::shared_ptr<ZRAVUnitOutputPin> pin = GetOutputPin(HasSeparateRingBufferOutput() ? 1 : 0);
        if (pin && pin->GetPinMode() != ZRAVPinMode::PullRingBuffer)
            result = pin->ChangePinType(ZRAVPinMode::PullRingBuffer);
    }
    return result;
}

ZRAVResult ZRAVSource::OnMediaBuffer(const std::shared_ptr<ZRAVUnit>&, const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    if (GetUnitState() != ZRAVUnitState::Running)
        return ZRAVResult::ErrInvalidState;
    // Every buffer goes to output pin 0, whatever its sender.
    return SendBufferToOutputPin(0, buffer);
}

ZRAVResult ZRAVSource::Init()
{
    // The stored mode is Pull unless InitSource was called with another.
    return InitSource(m_outputPinMode.load());
}

void ZRAVSource::Deinit()
{
    DeinitSource();
}

void ZRAVSource::DeinitSource()
{
    ZON_SCOPE_TRACE("ZRAVSource::Deinit");
    // Each of the eight slots releases its unit, given this source, before the unit base tears
    // down. Deinit and the destructor share this path.
    for (ZRAVChildUnitSlot& slot : m_slots)
        slot.Release(this);
    ZRAVUnit::Deinit();
}
