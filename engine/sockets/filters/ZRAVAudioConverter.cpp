/*
 * Converts audio from a filter unit's input pin into the configured output format for downstream
 * pulls. The first format announced by the input queue configures the unit directly: conversion
 * flags, a channel route matrix and, for the audio-converter filter type, a sound socket chain
 * from a pin-reading audio socket to the output sample type and rate. Later announcements are
 * parked and applied by the next pull. A pull reads frames through the chain or straight from the
 * socket, and mixes channels through the routes when needed. Finally it stamps the first frame's
 * time. Locks are taken as m_mutex, then m_configMutex.
 */
#include "ZRAVAudioConverter.h"

#include "CDataRequest.h"
#include "CSampleRateConverter.h"
#include "CSampleRateConverterExact.h"
#include "CSampleRateConverterOptions.h"
#include "CSoundConverterInputSocket.h"
#include "CSoundSocket.h"
#include "CZonScopeTrace.h"
#include "KVCMap.h"
#include "KVCProperty.h"
#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioSocket.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVQueueInterface.h"
#include "ZRAVUnitInputPin.h"
#include "ZonLog.h"

#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <typeinfo>

ZON_LOG_CHANNEL("ZRAVAudioConverter");

namespace
{
constexpr int kLogWarning = 1;

// 48 kHz stereo float, used until a format is configured and after every reset.
ZRAVAudioFormat DefaultFormat()
{
    return ZRAVAudioFormat(48000, 2, ZRAVAudioSampleType(ZRAVAudioSampleType::Float), 0);
}

uint32_t BitsOf(const ZRAVAudioFormat& format)
{
    return format.GetSampleType().GetBitsPerSample();
}

// A function-local static, built on first use and the same object on every later call.
const std::string& UnitName()
{
    static const std::string name("ZRAVAudioConverter");
    return name;
}

// The rate converter of a chain that adapts socket's frames to another rate,
// when it reads socket itself; else null.
CSampleRateConverter* RateConverterReading(CSoundPullSocket* chain, const ZRAVAudioSocket* socket)
{
    // The chain may start with a forwarding input socket; its upstream slot is then where a rate
    // converter would be. Only a rate converter whose exact inner converter reads socket is
    // returned.
    auto* forward = dynamic_cast<CSoundConverterInputSocket*>(chain);
    auto* rate = dynamic_cast<CSampleRateConverter*>(forward ? forward->UpstreamSlot().Get() : chain);
    const auto* exact = rate ? dynamic_cast<const CSampleRateConverterExact*>(rate->GetInner()) : nullptr;
    return exact && exact->GetInput() == socket ? rate : nullptr;
}
} // namespace

ZRAVAudioConverter::ZRAVAudioConverter(const ZRAVFilterConfiguration& configuration)
    : ZRAVFilter("ZRAVAudioConverter", GetMyObjectProperties(), configuration, 1, 1), m_inputFormat(DefaultFormat()),
      m_outputFormat(DefaultFormat()), m_requestLog(ZRAVDuration::OneMinute(), kLogWarning),
      m_pullLog(ZRAVDuration::OneMinute(), kLogWarning), m_timestampLog(ZRAVDuration::TenSeconds(), kLogWarning),
      m_chainLog(ZRAVDuration::OneMinute(), kLogWarning)
{
    ZON_SCOPE_TRACE("ZRAVAudioConverter::ZRAVAudioConverter");
}

ZRAVAudioConverter::~ZRAVAudioConverter()
{
    ZON_SCOPE_TRACE("ZRAVAudioConverter::~ZRAVAudioConverter");
    // Deinit runs here when the owner did not call it, so the chain and pins are released before
    // the members go.
    if (GetUnitState() != ZRAVUnitState::Uninitialized)
    {
        ZON_WRN("ZRAVAudioConverter::~ZRAVAudioConverter", "Deinit called in destructor");
        ZRAVAudioConverter::Deinit();
    }
    // Both mutexes are taken in the order every method uses: m_mutex first, then m_configMutex.
    CZonThreadMutexLock hold(m_mutex);
    CZonThreadMutexLock configuration(m_configMutex);
    m_chainOutput.Release();
    m_audioSocket.Release();
    m_socketPin.reset();
}

KVCMap* ZRAVAudioConverter::GetMyObjectProperties()
{
    using C = ZRAVAudioConverter;
    // Built once on the first call. It derives from the filter's table and adds the JSON format
    // configuration and the mono-mix flag as read-write properties.
    static KVCMap* table =
        KVCMap::Derive(ZRAVFilter::GetMyObjectProperties(),
                       [](KVCMap& map)
                       {
                           map.Add(new KVCJsonProperty<C>("Audio Format Configuration", KVCAccessReadWrite,
                                                          &C::SetFormatConfiguration, &C::GetFormatConfiguration));
                           map.Add(new KVCBoolProperty<C>("Audio Converter Mono Mix", KVCAccessReadWrite,
                                                          &C::SetMonoMix, &C::GetMonoMix));
                       });
    return table;
}

// Callers hold m_mutex and m_configMutex. The flags must be cleared here, because
// ConfigureForInputFormat only ORs flags in, so the first configuration after a reset starts from
// none.
void ZRAVAudioConverter::ResetLocked()
{
    m_inputFormatKnown.store(false);
    m_inputFormat = DefaultFormat();
    m_outputFormat = ZRAVAudioFormatConfiguration(DefaultFormat());
    m_chainOutput.Release();
    m_audioSocket.Release();
    m_socketPin.reset();
    m_directRead = false;
    m_staging.reset();
    m_mixed.reset();
    m_flags.store(0);
    std::lock_guard<std::mutex> pending(m_pendingMutex);
    m_pendingFormat.reset();
    m_pendingSet.store(false);
}

ZRAVResult ZRAVAudioConverter::Init()
{
    ZON_SCOPE_TRACE("ZRAVAudioConverter::Init");
    ZRAVResult result(ZRAVResult::Ok);
    {
        CZonThreadMutexLock hold(m_mutex);
        CZonThreadMutexLock configuration(m_configMutex);
        ResetLocked();
    }
    // The input pin is in pull ring-buffer mode, and there is no output pin.
    result = InitFilter(ZRAVPinMode::PullRingBuffer, ZRAVPinMode::None);
    if (result.Succeeded())
    {
        std::shared_ptr<ZRAVUnitInputPin> pin = GetInputPin(0);
        {
            CZonThreadMutexLock hold(m_mutex);
            CZonThreadMutexLock configuration(m_configMutex);
            m_inputPin = pin;
        }
        if (!pin)
        {
            result = ZRAVResult(ZRAVResult::ErrNullPointer);
        }
        else if (std::shared_ptr<ZRAVQueueInterface> queue = pin->GetQueue())
        {
            // The queue gets a weak reference, so it does not keep the converter alive; format
            // announcements then arrive in OnMediaFormatChanged.
            std::shared_ptr<ZRAVAudioConverter> self = std::dynamic_pointer_cast<ZRAVAudioConverter>(GetSharedUnit());
            queue->SetFormatChangeDelegate(std::weak_ptr<ZRAVMediaFormatChangeDelegate>(self));
        }
    }
    // Any failure undoes the partial setup through Deinit.
    if (result.Succeeded())
        SetInitialized(true);
    else
        Deinit();
    return result;
}

void ZRAVAudioConverter::Deinit()
{
    ZON_SCOPE_TRACE("ZRAVAudioConverter::Deinit");
    // Uninitialized first: announcements arriving meanwhile return at once.
    SetInitialized(false);
    {
        CZonThreadMutexLock hold(m_mutex);
        CZonThreadMutexLock configuration(m_configMutex);
        ResetLocked();
        m_inputPin.reset();
    }
    // The pins go outside the mutex: their lock is taken around the queue's,
    // whose announcements take the mutex.
    ZRAVFilter::Deinit();
}

std::string ZRAVAudioConverter::GetFormatConfiguration() const
{
    CZonThreadMutexLock hold(m_configMutex);
    return m_outputFormat.ToJSON();
}

void ZRAVAudioConverter::SetFormatConfiguration(const std::string& json)
{
    CZonThreadMutexLock hold(m_mutex);
    CZonThreadMutexLock configuration(m_configMutex);
    // This only stores the configuration. The chain and routes follow it from the next
    // configuration for an input format on.
    m_outputFormat.FromJSON(json);
}

void ZRAVAudioConverter::SetMonoMix(bool on)
{
    // The flag is stored at once. Routes are rebuilt now only when an input format is known;
    // otherwise the first configuration reads the flag. Pulls check m_monoMix themselves, because
    // turning it on later does not set kMapChannels.
    m_monoMix.store(on);
    if (m_inputFormatKnown.load())
    {
        CZonThreadMutexLock hold(m_mutex);
        CZonThreadMutexLock configuration(m_configMutex);
        const ZRAVAudioFormat input = m_inputFormat;
        SetupChannelRouting(&input);
    }
}

ZRAVAudioFormat ZRAVAudioConverter::GetInputFormat() const
{
    CZonThreadMutexLock hold(m_configMutex);
    return m_inputFormat;
}

ZRAVAudioFormat ZRAVAudioConverter::GetOutputFormat() const
{
    CZonThreadMutexLock hold(m_configMutex);
    return m_outputFormat;
}

bool ZRAVAudioConverter::GetRoute(int input, int output) const
{
    // Indexes outside 0 to kMaxChannels - 1 give false without reading the matrix.
    if (input < 0 || input >= kMaxChannels || output < 0 || output >= kMaxChannels)
        return false;
    CZonThreadMutexLock hold(m_configMutex);
    return m_routes[input][output] != 0;
}

ZRAVResult ZRAVAudioConverter::OnMediaFormatChanged(const std::shared_ptr<ZRAVUnit>&,
                                                    const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    // Announcements that arrive once Deinit has set the state to uninitialized are refused.
    if (GetUnitState() == ZRAVUnitState::Uninitialized)
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    auto audio = std::dynamic_pointer_cast<ZRAVAudioBuffer>(buffer);
    std::shared_ptr<ZRAVAudioFormat> format = audio ? audio->GetAudioFormat() : nullptr;
    if (!format)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    if (m_inputFormatKnown.load())
    {
        // A producer that changed its format: the chain is rebuilt for it by
        // the next pull (which holds the converter mutex before the queue's
        // lock, so it is not taken here).
        std::lock_guard<std::mutex> pending(m_pendingMutex);
        // A newer announcement before the next pull replaces the parked one, so only the last is
        // applied.
        m_pendingFormat = std::make_shared<ZRAVAudioFormat>(*format);
        m_pendingSet.store(true, std::memory_order_release);
        return ZRAVResult(ZRAVResult::Ok);
    }
    // No pull reads the configuration while no format is known (it returns
    // before taking the converter mutex), so this takes only the
    // configuration lock: the queue's lock is held here, and a pull takes
    // the converter mutex before the queue's lock.
    CZonThreadMutexLock configuration(m_configMutex);
    // This is checked again under the lock, because another announcement may have configured the
    // unit since the first check.
    if (m_inputFormatKnown.load())
        return ZRAVResult(ZRAVResult::Ok);
    // On failure the format stays unknown. The next announcement then tries the first
    // configuration again, and pulls keep returning ErrNotInitialized.
    ZRAVResult result = ConfigureForInputFormat(format.get());
    if (result.Succeeded())
    {
        m_inputFormat = *format;
        m_inputFormatKnown.store(true);
    }
    return result;
}

void ZRAVAudioConverter::TakePendingFormatLocked()
{
    // The acquire load pairs with the release store in OnMediaFormatChanged, so a set flag means
    // the parked format is visible. When nothing changed, a pull takes no lock here.
    if (!m_pendingSet.load(std::memory_order_acquire))
        return;
    std::shared_ptr<ZRAVAudioFormat> format;
    {
        std::lock_guard<std::mutex> pending(m_pendingMutex);
        format.swap(m_pendingFormat);
        m_pendingSet.store(false, std::memory_order_relaxed);
    }
    // A null format leaves the current chain and formats in place.
    if (!format)
        return;
    ZON_INF("ZRAVAudioConverter::PullAudioFrame", "Input format changed to %s <%s>", format->ToString().c_str(),
            GetOwnerName().c_str());
    CZonThreadMutexLock configuration(m_configMutex);
    // Flags are rebuilt from none for the new format, since ConfigureForInputFormat only adds
    // flags.
    m_flags.store(0);
    if (ConfigureForInputFormat(format.get()).Succeeded())
    {
        // Both branches take the new format as the input format, so later pulls size their staging
        // buffer from its channel count.
        m_inputFormat = *format;
    }
    else
    {
        // No chain for the new format: pulls fail (silence) rather than
        // read the new samples as the old format.
        m_chainOutput.Release();
        m_audioSocket.Release();
        m_socketPin.reset();
        m_directRead = false;
        m_inputFormat = *format;
    }
}

ZRAVResult ZRAVAudioConverter::ConfigureForInputFormat(const ZRAVAudioFormat* format)
{
    if (!format)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    CZonThreadMutexLock hold(m_configMutex);
    if (!m_outputFormat.IsValid() || !format->IsValid())
        return ZRAVResult(ZRAVResult::ErrUnknown);
    ZRAVResult result(ZRAVResult::Ok);
    // Each difference adds a flag; none is cleared here.
    if (format->GetSampleType() != m_outputFormat.GetSampleType())
        m_flags.fetch_or(kConvertSampleType);
    // Mono mix maps channels even when the channel counts match.
    if (format->GetNumChannels() != m_outputFormat.GetNumChannels() || m_monoMix.load())
    {
        m_flags.fetch_or(kMapChannels);
        result = SetupChannelRouting(format);
    }
    // Only the audio-converter filter type builds a chain and the rate flag; for other types only
    // the flags and routes are set here.
    if (result.Succeeded() && GetFilterType() == ZRAVFilterTypeAudioConverter)
    {
        if (format->GetSampleRate() != m_outputFormat.GetSampleRate())
            m_flags.fetch_or(kConvertRate);
        result = BuildSocketChain(format);
    }
    return result;
}

ZRAVResult ZRAVAudioConverter::SetupChannelRouting(const ZRAVAudioFormat* format)
{
    if (!format)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    CZonThreadMutexLock hold(m_configMutex);
    if (!m_outputFormat.IsValid() || !format->IsValid())
        return ZRAVResult(ZRAVResult::ErrUnknown);
    // Routes are cleared first. A pairing that matches no case below keeps them all at 0, so
    // MixChannels writes silence for every output channel. With 1 input and 6 outputs, only
    // outputs 0 and 1 carry sound.
    std::memset(m_routes, 0, sizeof(m_routes));
    const uint32_t in = format->GetNumChannels();
    const uint32_t out = m_outputFormat.GetNumChannels();
    const bool evenOut = out == 2 || out == 4 || out == 6 || out == 8;
    if (in == 1 && evenOut)
    {
        m_routes[0][0] = 1;
        m_routes[0][1] = 1;
    }
    else if (in == 2 && evenOut && !m_monoMix.load())
    {
        m_routes[0][0] = 1;
        m_routes[1][1] = 1;
    }
    else if (in == 2 && evenOut)
    {
        // With mono mix on a stereo input, both inputs are routed to both outputs, so outputs 0
        // and 1 each carry left plus right, unscaled.
        m_routes[0][0] = 1;
        m_routes[0][1] = 1;
        m_routes[1][0] = 1;
        m_routes[1][1] = 1;
    }
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRAVAudioConverter::BuildSocketChain(const ZRAVAudioFormat* format)
{
    if (!format)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    CZonThreadMutexLock hold(m_configMutex);
    if (!m_outputFormat.IsValid())
        return ZRAVResult(ZRAVResult::ErrUnknown);
    m_directRead = false;
    try
    {
        const CSoundTraits input(static_cast<uint32_t>(ZRAVAudioFormat::ToSoundSampleType(format->GetSampleType())),
                                 static_cast<int32_t>(format->GetNumChannels()),
                                 static_cast<int32_t>(format->GetSampleRate()));
        // The chain keeps the input's channel count; channel changes are left to MixChannels after
        // the read.
        const CSoundTraits wanted(
            static_cast<uint32_t>(ZRAVAudioFormat::ToSoundSampleType(m_outputFormat.GetSampleType())),
            static_cast<int32_t>(format->GetNumChannels()), static_cast<int32_t>(m_outputFormat.GetSampleRate()));
        std::shared_ptr<ZRAVUnitInputPin> pin = m_inputPin.lock();
        // The converter keeps both the audio socket and the pin it reads, because direct reads in
        // a pull use the two together.
        CCountedPtr<ZRAVAudioSocket> socket(new ZRAVAudioSocket(input, GetSharedUnit(), pin));
        m_audioSocket = socket;
        m_socketPin = std::move(pin);
        CSampleRateConverterOptions options;
        options.quality = 0.2;
        options.bufferBytes = 0x400000;
        options.mode = 1;
        options.flag = false;
        CCountedPtr<CSoundPullSocket> chain;
        // The last argument is the input rate / 100: 480 frames at 48000.
        socket->AdaptTo(chain, wanted, options, static_cast<int64_t>(format->GetSampleRate() / 100));
        m_chainOutput = chain;
        if (!m_chainOutput)
            return ZRAVResult(ZRAVResult::ErrNullPointer);
        const auto* forward = dynamic_cast<const CSoundConverterInputSocket*>(chain.Get());
        // When the chain adds no conversion (it is the socket itself, or a forwarding socket that
        // passes straight through), pulls read the socket directly and skip the chain's request.
        m_directRead = chain.Get() == socket.Get() || (forward && forward->PassesThrough(socket.Get()));
        // The resampled stream starts before the input's first frame by the
        // filter's reach past an output's time: every output is then made
        // from input at or before its own time, and a pull needs no more of
        // the queue than a pull at the input's rate does. From 0, a pull
        // would need the first frames of the next capture period; when that
        // period is not there yet, the read fails, the audio socket stands in
        // silence for it and the stream plays a whole period later.
        if (CSampleRateConverter* rate = RateConverterReading(chain.Get(), socket.Get()))
            rate->SetPosition(-rate->GetLookAheadFrames());
    }
    catch (...)
    {
        // Any exception while building leaves no chain, so pulls take the branch that reads
        // nothing. With m_directRead cleared, no direct read happens either.
        m_chainOutput.Release();
        m_directRead = false;
        return ZRAVResult(ZRAVResult::ErrUnknown);
    }
    return ZRAVResult(ZRAVResult::Ok);
}

void ZRAVAudioConverter::ReplaceChainOutput(const CCountedPtr<CSoundPullSocket>& output)
{
    CZonThreadMutexLock hold(m_mutex);
    CZonThreadMutexLock configuration(m_configMutex);
    // Whatever output is supplied, it is read through its Read from now on, never directly.
    m_chainOutput = output;
    m_directRead = false;
}

ZRAVResult ZRAVAudioConverter::RequestAudioFrame(const ZRAVTimestamp& timestamp, const ZRAVDuration& duration, int32_t)
{
    if (!IsInitialized())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    if (GetUnitState() != ZRAVUnitState::Running)
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    if (!m_inputFormatKnown.load())
    {
        if (m_requestLog.IsDue())
            m_requestLog.Print("ZRAVAudioConverter::RequestAudioFrame", "AudioConverter not yet initialized <%s>",
                               GetOwnerName().c_str());
        else
            m_requestLog.Skip();
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    }
    std::shared_ptr<ZRAVUnitInputPin> pin = GetInputPin(0);
    if (!pin)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    std::shared_ptr<ZRAVQueueInterface> queue = pin->GetQueue();
    if (!queue)
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    // Asks the queue to drop input older than timestamp minus duration: at 10 s with 20 ms, that
    // is buffers before 9.98 s.
    return queue->DropBuffersBefore(timestamp + (-duration));
}

ZRAVResult ZRAVAudioConverter::PullAudioFrameForDuration(const ZRAVTimestamp& timestamp,
                                                         std::shared_ptr<ZRAVAudioBuffer>* out,
                                                         const ZRAVDuration& duration, int32_t outputPin)
{
    if (GetUnitState() != ZRAVUnitState::Running)
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    // m_mutex is held across PullAudioFrame, which takes it again, so no other pull runs between
    // working out the frame count and the read.
    CZonThreadMutexLock hold(m_mutex);
    int64_t frames = 0;
    {
        // Released before the pull, which reads the queue.
        CZonThreadMutexLock configuration(m_configMutex);
        if (!m_outputFormat.IsValid())
            return ZRAVResult(ZRAVResult::ErrUnknown);
        if (!m_inputFormat.IsValid())
            return ZRAVResult(ZRAVResult::ErrInvalidState);
        const int64_t frameSize = m_outputFormat.GetFrameSize();
        // The frame count is the byte size of the duration divided by the output frame size. With
        // 8-byte stereo float frames, 3840 bytes gives 480 frames. A frame size of 0 gives 0
        // frames, which PullAudioFrame refuses.
        frames = frameSize > 0 ? m_outputFormat.GetSizeFromDuration(duration) / frameSize : 0;
    }
    return PullAudioFrame(timestamp, out, frames, outputPin);
}

ZRAVResult ZRAVAudioConverter::PullAudioFrame(const ZRAVTimestamp&, std::shared_ptr<ZRAVAudioBuffer>* out,
                                              int64_t frames, int32_t)
{
    if (!IsInitialized())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    if (GetUnitState() != ZRAVUnitState::Running)
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    if (!m_inputFormatKnown.load())
    {
        if (m_pullLog.IsDue())
            m_pullLog.Print("ZRAVAudioConverter::PullAudioFrame", "AudioConverter not yet initialized <%s>",
                            GetOwnerName().c_str());
        else
            m_pullLog.Skip();
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    }
    CZonThreadMutexLock hold(m_mutex);
    // A format parked by an announcement is applied here, under m_mutex, before anything reads the
    // formats.
    TakePendingFormatLocked();
    if (!m_outputFormat.IsValid() || !m_inputFormat.IsValid())
        return ZRAVResult(ZRAVResult::ErrUnknown);
    if (frames <= 0)
        return ZRAVResult(ZRAVResult::ErrInvalidParameter);
    ZRAVResult result(ZRAVResult::Ok);

    // The chain's output: the output format's rate, sample type and mask
    // with the input's channels. Written field by field into the kept
    // object rather than made anew per pull.
    ZRAVAudioFormat& staged = m_stagedFormat;
    staged.SetSampleRate(m_outputFormat.GetSampleRate());
    staged.SetNumChannels(m_inputFormat.GetNumChannels());
    staged.SetSampleType(m_outputFormat.GetSampleType());
    staged.SetChannelMask(m_outputFormat.GetChannelMask());
    const uint32_t bits = BitsOf(m_outputFormat);
    const uint32_t channels = m_inputFormat.GetNumChannels();
    // The staging size uses the output bit depth and the input channel count: 480 frames of 32-bit
    // stereo is 480 * 32 * 2 / 8 = 3840 bytes.
    const int64_t size = frames * bits * channels / 8;
    // The converter's own buffers are read through references: they stay
    // in place, under m_mutex, for the whole pull.
    const std::shared_ptr<ZRAVAudioBuffer>& staging =
        ZRAVAudioBuffer::RenewAudioBuffer(m_staging, UnitName(), size, staged);
    if (!staging)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    // Every pull of a stream stages the same size in the same format: the
    // duration is worked out again only when one of them changed.
    StagedDuration& known = m_stagedDuration;
    const uint32_t rate = m_outputFormat.GetSampleRate();
    if (known.size != size || known.rate != rate || known.channels != channels || known.bits != bits)
    {
        known.duration = staged.GetDurationFromSize(size);
        known.size = size;
        known.rate = rate;
        known.channels = channels;
        known.bits = bits;
    }
    staging->SetDuration(known.duration);

    // Filled by the chain's read (which empties it first); emptied again
    // before the pull returns.
    CSidebandList& tags = m_tags;
    // The time stamp of the read's first frame: the socket hands it back to
    // a direct read; a read through the chain tags it.
    int64_t stamp = -1;
    bool tagged = false;
    {
        // A staging buffer that only this converter holds (as a renewed one
        // is until the pull hands it out) is filled without its lock.
        ZRAVBufferRAM* ram = nullptr;
        std::optional<ZRAVBufferLock> lock;
        if (!staging->UnsharedRAM(staging.use_count(), ram))
            lock.emplace(*staging, ram);
        // Nothing is read when there is no chain, the lock failed or the buffer has no memory.
        // result then stays Ok, but with no stamp the pull ends in ErrNoData.
        if (m_chainOutput && (!lock || lock->IsLocked()) && ram && ram->GetData())
        {
            if (m_directRead && m_audioSocket && m_socketPin)
            {
                // A direct read fills the staging memory and the stamp in one call; a nonzero
                // status is logged and becomes ErrUnknown.
                const int32_t status = m_audioSocket->ReadFrames(*m_socketPin, ram->GetData(), frames, stamp);
                if (status != 0)
                    result = ChainFailed(status);
            }
            else
            {
                try
                {
                    // The request asks for frames frames into the staging memory at no set
                    // position. Its flags make failures, short reads and timeouts anywhere in the
                    // chain throw, and tags collects the chain's tags.
                    CDataRequest request(frames, CFramePointer(m_chainOutput->GetDataTraits(), ram->GetData()),
                                         kPositionNone,
                                         CDataRequest::ThrowOnNestedFailure | CDataRequest::ThrowOnNestedShort |
                                             CDataRequest::ThrowOnNestedTimeout | CDataRequest::ThrowOnFailure,
                                         &tags, nullptr, std::numeric_limits<int64_t>::max());
                    // The list may be filled from here on, also by a read
                    // that throws.
                    tagged = true;
                    m_chainOutput->Read(request);
                }
                catch (int32_t code)
                {
                    // An int32_t thrown by the chain is its failure code, which ChainFailed logs
                    // in hex.
                    result = ChainFailed(code);
                }
                catch (const std::bad_alloc&)
                {
                    if (m_chainLog.IsDue())
                        m_chainLog.Print("ZRAVAudioConverter::PullAudioFrame", "Sound socket chain out of memory <%s>",
                                         GetOwnerName().c_str());
                    else
                        m_chainLog.Skip();
                    result = ZRAVResult(ZRAVResult::ErrInsufficientMemory);
                }
                catch (...)
                {
                    if (m_chainLog.IsDue())
                        m_chainLog.Print("ZRAVAudioConverter::PullAudioFrame", "Sound socket chain failed <%s>",
                                         GetOwnerName().c_str());
                    else
                        m_chainLog.Skip();
                    result = ZRAVResult(ZRAVResult::ErrUnknown);
                }
            }
            // The data size is set to the full request even after a failure; a failed result keeps
            // the buffer from being handed out.
            ram->SetDataSize(size);
        }
        else
        {
            ZON_ERR("ZRAVAudioConverter::PullAudioFrame", "Error reading audio buffer from converter");
        }
    }

    const std::shared_ptr<ZRAVAudioBuffer>* output = &staging;
    // kMapChannels covers channel counts that differ, and the m_monoMix check covers mono mix
    // turned on after configuration.
    if (result.Succeeded() && ((m_flags.load() & kMapChannels) != 0 || m_monoMix.load()))
    {
        const std::shared_ptr<ZRAVAudioBuffer>& mixed = ZRAVAudioBuffer::RenewAudioBuffer(
            m_mixed, UnitName(), m_outputFormat.GetFrameSize() * frames, m_outputFormat);
        // If the mixed buffer cannot be made, the unmixed staging buffer goes out with the input's
        // channel count.
        if (mixed)
        {
            mixed->SetDuration(staging->GetDuration());
            // The routes are read as they stand. SetMonoMix rebuilds them under m_mutex, which
            // this pull holds.
            result = MixChannels(m_routes, staging, mixed);
            if (result.Succeeded())
                output = &mixed;
            else
                ZON_ERR("ZRAVAudioConverter::PullAudioFrame", "Error during up/down mix");
        }
    }
    if (result.Succeeded())
    {
        if (tagged)
        {
            // The first entry's tag; the list holds it until the pull returns.
            const CBitstreamTag* first = tags.GetHead() ? tags.GetHead()->tag.Get() : nullptr;
            // The audio socket's own tags are of this very class: no search of
            // the class tree for them.
            const auto* pts = first && typeid(*first) == typeid(CBitstreamTagPTS)
                                  ? static_cast<const CBitstreamTagPTS*>(first)
                                  : dynamic_cast<const CBitstreamTagPTS*>(first);
            stamp = pts ? pts->GetPTS() : -1;
        }
        // A time stamp of 0 is valid; only a negative one means none.
        if (stamp >= 0)
        {
            (*output)->SetTimestamp(ZRAVTimestamp(stamp));
            // out is written only on success; on any failure the caller's pointer keeps what it
            // held.
            if (out)
                *out = *output;
        }
        else
        {
            if (m_timestampLog.IsDue())
                m_timestampLog.Print("ZRAVAudioConverter::PullAudioFrame",
                                     "Invalid buffer from sound socket due to empty time stamp <%s>",
                                     GetOwnerName().c_str());
            else
                m_timestampLog.Skip();
            result = ZRAVResult(ZRAVResult::ErrNoData);
        }
    }
    // Only a read through the chain fills the list.
    if (tagged)
        tags.Clear();
    return result;
}

// Every chain failure code maps to ErrUnknown. m_chainLog prints at most once per the one-minute
// period set in the constructor, and other failures go to Skip.
ZRAVResult ZRAVAudioConverter::ChainFailed(int32_t code)
{
    if (m_chainLog.IsDue())
        m_chainLog.Print("ZRAVAudioConverter::PullAudioFrame", "Sound socket chain failed with 0x%08X <%s>",
                         static_cast<unsigned>(code), GetOwnerName().c_str());
    else
        m_chainLog.Skip();
    return ZRAVResult(ZRAVResult::ErrUnknown);
}

ZRAVResult ZRAVAudioConverter::MixChannels(const RouteMatrix& routes, const std::shared_ptr<ZRAVAudioBuffer>& input,
                                           const std::shared_ptr<ZRAVAudioBuffer>& output)
{
    // Both buffers must be float, with 1 to kMaxChannels channels.
    std::shared_ptr<ZRAVAudioFormat> inFormat = input ? input->GetAudioFormat() : nullptr;
    std::shared_ptr<ZRAVAudioFormat> outFormat = output ? output->GetAudioFormat() : nullptr;
    if (!inFormat || !outFormat)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    const ZRAVAudioSampleType floatType(ZRAVAudioSampleType::Float);
    ZRAVResult result(ZRAVResult::Ok);
    if (inFormat->GetSampleType() != floatType || outFormat->GetSampleType() != floatType)
        result = ZRAVResult(ZRAVResult::ErrInvalidFormat);
    const uint32_t inChannels = inFormat->GetNumChannels();
    const uint32_t outChannels = outFormat->GetNumChannels();
    if (inChannels > kMaxChannels || outChannels > kMaxChannels || inChannels == 0 || outChannels == 0)
        result = ZRAVResult(ZRAVResult::ErrInvalidFormat);
    if (result.Failed())
        return result;
    std::shared_ptr<ZRAVBufferRAM> inRam;
    std::shared_ptr<ZRAVBufferRAM> outRam;
    // Both buffers stay locked for the whole mix.
    ZRAVBufferLock inLock(input, inRam);
    ZRAVBufferLock outLock(output, outRam);
    if (!inLock.IsLocked() || !outLock.IsLocked() || !inRam || !outRam || !inRam->GetData() || !outRam->GetData())
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    const int64_t inFrames = inRam->GetDataSize() / inFormat->GetFrameSize();
    const int64_t outFrames = outRam->GetDataSize() / outFormat->GetFrameSize();
    // Both buffers must hold the same number of frames; a mismatch is reported as
    // ErrInsufficientMemory.
    if (inFrames != outFrames)
        return ZRAVResult(ZRAVResult::ErrInsufficientMemory);
    const auto* in = reinterpret_cast<const float*>(inRam->GetData());
    auto* mixed = reinterpret_cast<float*>(outRam->GetData());
    // The output is cleared first because routed inputs are added in: two routes into one output
    // sum, so 0.5 and 0.25 give 0.75.
    std::memset(mixed, 0, static_cast<size_t>(outFrames * outFormat->GetFrameSize()));
    for (int64_t f = 0; f < inFrames; ++f)
    {
        const float* frameIn = in + f * inChannels;
        float* frameOut = mixed + f * outChannels;
        // Each output sample is the sum of the inputs routed to it.
        for (uint32_t i = 0; i < inChannels; ++i)
            for (uint32_t j = 0; j < outChannels; ++j)
                if (routes[i][j] != 0)
                    frameOut[j] += frameIn[i];
    }
    return result;
}
