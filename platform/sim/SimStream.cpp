// Shared-mode streams of the simulated machine: IAudioClient and its render,
// capture and clock services.

#include "ComObject.h"
#include "PlatformFaults.h"
#include "SimInternal.h"
#include "SimRunJournal.h"
#include "WinSync.h"

#include <algorithm>
#include <cstring>

namespace mixora::platform
{
namespace
{

using Lock = std::lock_guard<std::recursive_mutex>;

// Initialize answers E_INVALIDARG for any stream flag bit outside this set, so a WASAPI flag left
// out here is rejected as unknown.
constexpr DWORD kKnownStreamFlags = AUDCLNT_STREAMFLAGS_CROSSPROCESS | AUDCLNT_STREAMFLAGS_LOOPBACK |
                                    AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_NOPERSIST |
                                    AUDCLNT_STREAMFLAGS_RATEADJUST | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY |
                                    AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM;
// Initialize rejects a requested buffer duration above this with AUDCLNT_E_BUFFER_SIZE_ERROR; the
// value is in 100-ns REFERENCE_TIME units.
constexpr REFERENCE_TIME kMaxSharedBuffer = 20000000; // 2 s

// When MIXORA_FAULT yields a value for the name, the enclosing method returns it as its HRESULT at
// once. Most methods use it after clearing their out-parameters, so an injected failure still
// leaves them cleared.
#define MIXORA_COM_FAULT(name)                                                                                         \
    if (auto fault = MIXORA_FAULT(name))                                                                               \
    return static_cast<HRESULT>(*fault)

// One shared-mode stream. Every member is guarded by the machine's lock.
class Stream final : public EndpointClient
{
public:
    // The stream holds its endpoint through a shared_ptr, so the endpoint outlives every client
    // object that shares this stream.
    explicit Stream(std::shared_ptr<Endpoint> endpoint) : endpoint(std::move(endpoint)) {}

    // True from Start until Stop or Invalidate; AfterTick signals the event only while this holds.
    bool Ticking() const override { return initialized && started && !invalidated; }
    // A loopback stream on a render endpoint reports false. GetService then gives it a capture
    // client, and GetCurrentPadding reports its queued frames instead of ring padding.
    bool Renders() const override { return endpoint->config.flow == eRender && !loopback; }

    // Adds this stream's next period into the endpoint mix instead of overwriting it, so several
    // streams sum. For example, with a 44100 Hz stream, a 48000 Hz mix and 480 frames, mine is
    // 441. If only 300 frames are padded, 300 are read, underrun is set and the last 141 frames
    // stay zero.
    void Produce(float* mix, uint32_t frames, uint32_t channels, bool& underrun) override
    {
        const uint32_t mine = StreamFrames(frames);
        const uint32_t take = padding < mine ? padding : mine;
        if (take < mine)
            underrun = true;
        // Zeroing the whole period first means frames past `take` are silence on an underrun.
        scratch.assign(static_cast<size_t>(mine) * channels, 0.0f);
        const uint32_t block = fmt.BlockAlign();
        uint32_t done = 0;
        // Reading is split where the ring wraps. For example, with bufferFrames 960, readPos 900
        // and take 100, the runs are 60 frames and then 40.
        while (done < take)
        {
            const uint32_t run = std::min(take - done, bufferFrames - readPos);
            ToFloat(fmt, ring.data() + static_cast<size_t>(readPos) * block, run,
                    scratch.data() + static_cast<size_t>(done) * channels, channels);
            readPos = (readPos + run) % bufferFrames;
            done += run;
        }
        padding -= take;
        // Position advances by the full period even on an underrun, so the stream clock keeps pace
        // with the endpoint.
        position += mine;
        for (uint32_t f = 0; f < frames; ++f)
        {
            // Nearest-earlier mapping from endpoint frame to stream frame. With 480 frames and
            // mine 441, frame 479 reads stream frame 440, so some stream frames are repeated.
            const uint64_t src = static_cast<uint64_t>(f) * mine / frames;
            for (uint32_t c = 0; c < channels; ++c)
                mix[f * channels + c] += scratch[src * channels + c];
        }
    }

    // Turns one tick of endpoint audio into exactly one capture packet, resampled to the stream
    // rate by dropping or repeating frames.
    void Consume(const float* samples, uint32_t frames, uint32_t channels) override
    {
        const uint32_t mine = StreamFrames(frames);
        // A packet that does not fit in the buffer is dropped whole, and position does not
        // advance. The pending discontinuity then marks the next packet that is queued.
        if (queuedFrames + mine > bufferFrames)
        {
            discontinuity = true; // overflow: the packet is lost
            return;
        }
        scratch.resize(static_cast<size_t>(mine) * channels);
        bool silent = true;
        for (uint32_t f = 0; f < mine; ++f)
        {
            const uint64_t src = static_cast<uint64_t>(f) * frames / mine;
            for (uint32_t c = 0; c < channels; ++c)
            {
                const float v = samples[src * channels + c];
                scratch[f * channels + c] = v;
                // A packet counts as silent only when every sample is exactly 0.0.
                silent = silent && v == 0.0f;
            }
        }
        // The slot may hold an older packet's bytes and fields, so data, frames, position and
        // flags are all set below.
        Packet& packet = packets.emplace_back();
        packet.data.resize(static_cast<size_t>(mine) * fmt.BlockAlign());
        FromFloat(fmt, scratch.data(), channels, mine, packet.data.data());
        // When the endpoint asks for it, silent packets carry a fixed nonzero byte pattern instead
        // of zeros. A reader that ignores the SILENT flag therefore sees non-silent bytes.
        if (silent && endpoint->undefinedSilentContent)
            std::fill(packet.data.begin(), packet.data.end(), static_cast<uint8_t>(0x5A));
        packet.frames = mine;
        packet.position = position;
        packet.flags =
            (silent ? AUDCLNT_BUFFERFLAGS_SILENT : 0) | (discontinuity ? AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY : 0);
        // The discontinuity is reported on one packet only, then cleared.
        discontinuity = false;
        position += mine;
        queuedFrames += mine;
    }

    // Signals the client's event after each tick while the stream is running, event-driven and has
    // a handle.
    void AfterTick() override
    {
        if (Ticking() && eventDriven && event != nullptr)
            SetEvent(event);
    }

    // Invalidation is permanent. Check then fails every later call with
    // AUDCLNT_E_DEVICE_INVALIDATED, and Ticking turns false.
    void Invalidate() override
    {
        invalidated = true;
        started = false;
    }

    // Converts an endpoint frame count to this stream's rate, rounding down but never below 1. For
    // example, 480 frames at 48000 Hz become 441 at 44100 Hz, and 1 frame becomes 1 at 8000 Hz
    // instead of 0.
    uint32_t StreamFrames(uint32_t endpointFrames) const
    {
        if (fmt.rate == endpoint->mix.rate)
            return endpointFrames;
        const uint64_t n = static_cast<uint64_t>(endpointFrames) * fmt.rate / endpoint->mix.rate;
        return n == 0 ? 1 : static_cast<uint32_t>(n);
    }

    // Invalidation is checked before initialization, so a lost device is reported even on a stream
    // that was never initialized.
    HRESULT Check() const
    {
        if (invalidated || !endpoint->Active())
            return AUDCLNT_E_DEVICE_INVALIDATED;
        if (!initialized)
            return AUDCLNT_E_NOT_INITIALIZED;
        return S_OK;
    }

    // One captured packet. Position is the stream frame of its first frame, and flags carry SILENT
    // and DATA_DISCONTINUITY.
    struct Packet
    {
        std::vector<uint8_t> data;
        uint32_t frames = 0;
        uint64_t position = 0;
        DWORD flags = 0;
    };

    // The captured packets in order, in a ring of slots that keep their
    // memory: a running stream queues and releases packets without
    // allocating.
    class PacketQueue
    {
    public:
        // front and the index operator assume a nonempty queue; callers test empty or held first.
        bool empty() const { return m_count == 0; }
        size_t size() const { return m_count; }
        Packet& front() { return m_slots[m_head]; }
        // Index 0 is the oldest packet, whatever slot the ring head is in.
        Packet& operator[](size_t index) { return m_slots[(m_head + index) % m_slots.size()]; }
        // The slot after the last packet, holding whatever an earlier packet
        // left in it; the caller fills every field.
        Packet& emplace_back()
        {
            // A full ring grows, to 8 slots the first time and then doubling.
            if (m_count == m_slots.size())
                Grow();
            Packet& packet = m_slots[(m_head + m_count) % m_slots.size()];
            ++m_count;
            return packet;
        }
        void pop_front()
        {
            m_head = (m_head + 1) % m_slots.size();
            --m_count;
        }
        // Clearing only resets the counters; the slots and their byte buffers stay for reuse.
        void clear()
        {
            m_head = 0;
            m_count = 0;
        }

    private:
        // Moves the packets into slots 0 to count-1 of the larger vector, which unwraps the ring,
        // so the head can restart at 0. For example, 8 slots with head 6 move slots 6, 7 and 0 to
        // 5 into new slots 0 to 7.
        void Grow()
        {
            std::vector<Packet> slots(m_slots.empty() ? 8 : m_slots.size() * 2);
            for (size_t i = 0; i < m_count; ++i)
                slots[i] = std::move((*this)[i]);
            m_slots.swap(slots);
            m_head = 0;
        }

        std::vector<Packet> m_slots;
        size_t m_head = 0;
        size_t m_count = 0;
    };

    std::shared_ptr<Endpoint> endpoint;
    // Set once by a successful Initialize and never cleared; Check answers
    // AUDCLNT_E_NOT_INITIALIZED until then.
    bool initialized = false;
    bool started = false;
    bool invalidated = false;
    bool loopback = false;
    bool eventDriven = false;
    // The first Start sets discontinuity, so the first captured packet carries DATA_DISCONTINUITY;
    // later restarts do not.
    bool everStarted = false;
    // The client's format; ring, staging and packet bytes use its BlockAlign, and positions count
    // frames at its rate.
    Fmt fmt;
    // Capacity in stream frames: the larger of the requested duration and one endpoint period.
    uint32_t bufferFrames = 0;
    // The handle given to SetEventHandle; it is signalled but never closed here.
    HANDLE event = nullptr;
    // Stream frames played or captured since Initialize or the last Reset. Both capture and clock
    // positions come from it.
    uint64_t position = 0;
    std::vector<float> scratch;
    // Render: a ring of bufferFrames; GetBuffer hands out the staging area.
    std::vector<uint8_t> ring;
    // Same size as the ring. GetBuffer hands out its start, and ReleaseBuffer copies the written
    // frames into the ring.
    std::vector<uint8_t> staging;
    uint32_t readPos = 0;
    // Frames written but not yet played. The write position is always readPos plus padding, modulo
    // bufferFrames.
    uint32_t padding = 0;
    // True between a render GetBuffer and its ReleaseBuffer; Reset refuses while it is set.
    bool bufferOut = false;
    // Frames granted by the last GetBuffer, the upper limit for NumFramesWritten.
    uint32_t requested = 0;
    // Capture: packets in order.
    PacketQueue packets;
    // Total frames over the queued packets. Consume compares it with bufferFrames to detect
    // overflow.
    uint32_t queuedFrames = 0;
    // True while the front packet is handed out by capture GetBuffer and not yet released.
    bool held = false;
    bool discontinuity = false;
};

// Shares the Stream with the AudioClient that created it, so it keeps working after that
// AudioClient is released.
class RenderClient final : public ComObject<IAudioRenderClient>
{
public:
    explicit RenderClient(std::shared_ptr<Stream> stream) : mStream(std::move(stream)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return Answer(riid, ppv, {&IID_IAudioRenderClient});
    }
    // Free space is bufferFrames minus padding. For example, a 960-frame buffer with 480 padded
    // allows requests of up to 480 frames. A request for 0 frames succeeds with a null pointer but
    // still counts as an outstanding buffer.
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT32 NumFramesRequested, BYTE** ppData) override
    {
        if (ppData == nullptr)
            return E_POINTER;
        *ppData = nullptr;
        MIXORA_COM_FAULT("IAudioRenderClient::GetBuffer");
        Lock lock(TheMachine().mutex);
        auto& s = *mStream;
        if (HRESULT hr = s.Check(); FAILED(hr))
            return hr;
        // Only one render buffer may be outstanding at a time.
        if (s.bufferOut)
            return AUDCLNT_E_OUT_OF_ORDER;
        if (NumFramesRequested > s.bufferFrames - s.padding)
            return AUDCLNT_E_BUFFER_TOO_LARGE;
        s.bufferOut = true;
        s.requested = NumFramesRequested;
        if (NumFramesRequested > 0)
            *ppData = s.staging.data();
        return S_OK;
    }
    // Copies the written frames from staging into the ring at the write position, splitting the
    // copy where the ring wraps. Only the SILENT flag is accepted.
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 NumFramesWritten, DWORD dwFlags) override
    {
        MIXORA_COM_FAULT("IAudioRenderClient::ReleaseBuffer");
        Lock lock(TheMachine().mutex);
        auto& s = *mStream;
        if (HRESULT hr = s.Check(); FAILED(hr))
            return hr;
        if (!s.bufferOut)
            return AUDCLNT_E_OUT_OF_ORDER;
        if (NumFramesWritten > s.requested)
            return AUDCLNT_E_INVALID_SIZE;
        if ((dwFlags & ~static_cast<DWORD>(AUDCLNT_BUFFERFLAGS_SILENT)) != 0)
            return E_INVALIDARG;
        const uint32_t block = s.fmt.BlockAlign();
        // With SILENT set, the written frames are zeroed before the copy, so the client's bytes
        // are ignored.
        if (dwFlags & AUDCLNT_BUFFERFLAGS_SILENT)
            std::memset(s.staging.data(), 0, static_cast<size_t>(NumFramesWritten) * block);
        uint32_t done = 0;
        uint32_t writePos = (s.readPos + s.padding) % s.bufferFrames;
        while (done < NumFramesWritten)
        {
            const uint32_t run = std::min(NumFramesWritten - done, s.bufferFrames - writePos);
            std::memcpy(s.ring.data() + static_cast<size_t>(writePos) * block,
                        s.staging.data() + static_cast<size_t>(done) * block, static_cast<size_t>(run) * block);
            writePos = (writePos + run) % s.bufferFrames;
            done += run;
        }
        // The new frames become padding, which Produce drains on later ticks.
        s.padding += NumFramesWritten;
        s.bufferOut = false;
        return S_OK;
    }

private:
    std::shared_ptr<Stream> mStream;
};

class CaptureClient final : public ComObject<IAudioCaptureClient>
{
public:
    explicit CaptureClient(std::shared_ptr<Stream> stream) : mStream(std::move(stream)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return Answer(riid, ppv, {&IID_IAudioCaptureClient});
    }
    // Hands out the oldest packet's own bytes without copying; they stay in the queue until
    // ReleaseBuffer.
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** ppData, UINT32* pNumFramesToRead, DWORD* pdwFlags,
                                        UINT64* pu64DevicePosition, UINT64* pu64QPCPosition) override
    {
        if (ppData == nullptr || pNumFramesToRead == nullptr || pdwFlags == nullptr)
            return E_POINTER;
        *ppData = nullptr;
        *pNumFramesToRead = 0;
        *pdwFlags = 0;
        MIXORA_COM_FAULT("IAudioCaptureClient::GetBuffer");
        Lock lock(TheMachine().mutex);
        auto& s = *mStream;
        if (HRESULT hr = s.Check(); FAILED(hr))
            return hr;
        if (s.held)
            return AUDCLNT_E_OUT_OF_ORDER;
        // An empty queue is a success code, with a null pointer and zero frames.
        if (s.packets.empty())
            return AUDCLNT_S_BUFFER_EMPTY;
        auto& packet = s.packets.front();
        s.held = true;
        *ppData = packet.data.data();
        *pNumFramesToRead = packet.frames;
        *pdwFlags = packet.flags;
        if (pu64DevicePosition != nullptr)
            *pu64DevicePosition = packet.position;
        if (pu64QPCPosition != nullptr)
            *pu64QPCPosition = packet.position * 10000000ull / s.fmt.rate;
        return S_OK;
    }
    // Releasing 0 frames keeps the packet for the next GetBuffer. Any other count must equal the
    // packet's size, and then the packet is removed.
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 NumFramesRead) override
    {
        MIXORA_COM_FAULT("IAudioCaptureClient::ReleaseBuffer");
        Lock lock(TheMachine().mutex);
        auto& s = *mStream;
        if (HRESULT hr = s.Check(); FAILED(hr))
            return hr;
        if (!s.held)
            return AUDCLNT_E_OUT_OF_ORDER;
        if (NumFramesRead != 0 && NumFramesRead != s.packets.front().frames)
            return AUDCLNT_E_INVALID_SIZE;
        if (NumFramesRead != 0)
        {
            s.queuedFrames -= s.packets.front().frames;
            s.packets.pop_front();
        }
        s.held = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* pNumFramesInNextPacket) override
    {
        if (pNumFramesInNextPacket == nullptr)
            return E_POINTER;
        *pNumFramesInNextPacket = 0;
        MIXORA_COM_FAULT("IAudioCaptureClient::GetNextPacketSize");
        Lock lock(TheMachine().mutex);
        auto& s = *mStream;
        if (HRESULT hr = s.Check(); FAILED(hr))
            return hr;
        // While a packet is held, the size reported is that of the packet after it. With no such
        // packet it is 0.
        const size_t next = s.held ? 1 : 0;
        if (s.packets.size() > next)
            *pNumFramesInNextPacket = s.packets[next].frames;
        return S_OK;
    }

private:
    std::shared_ptr<Stream> mStream;
};

class StreamClock final : public ComObject<IAudioClock>
{
public:
    explicit StreamClock(std::shared_ptr<Stream> stream) : mStream(std::move(stream)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return Answer(riid, ppv, {&IID_IAudioClock});
    }
    // Reports the stream's own rate, so clock positions are stream frames. Like
    // GetCharacteristics, it does no Check and answers even after invalidation.
    HRESULT STDMETHODCALLTYPE GetFrequency(UINT64* pu64Frequency) override
    {
        if (pu64Frequency == nullptr)
            return E_POINTER;
        Lock lock(TheMachine().mutex);
        *pu64Frequency = mStream->fmt.rate;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPosition(UINT64* pu64Position, UINT64* pu64QPCPosition) override
    {
        if (pu64Position == nullptr)
            return E_POINTER;
        Lock lock(TheMachine().mutex);
        if (HRESULT hr = mStream->Check(); FAILED(hr))
            return hr;
        *pu64Position = mStream->position;
        if (pu64QPCPosition != nullptr)
            *pu64QPCPosition = mStream->position * 10000000ull / mStream->fmt.rate;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCharacteristics(DWORD* pdwCharacteristics) override
    {
        if (pdwCharacteristics == nullptr)
            return E_POINTER;
        *pdwCharacteristics = 0;
        return S_OK;
    }

private:
    std::shared_ptr<Stream> mStream;
};

// Allocates with CoTaskMemAlloc, so the receiver frees it with CoTaskMemFree. A failed allocation
// returns null, which callers turn into E_OUTOFMEMORY.
WAVEFORMATEX* TaskFormat(const Fmt& fmt)
{
    auto* out = static_cast<WAVEFORMATEXTENSIBLE*>(CoTaskMemAlloc(sizeof(WAVEFORMATEXTENSIBLE)));
    if (out != nullptr)
        *out = MakeExtensible(fmt);
    return reinterpret_cast<WAVEFORMATEX*>(out);
}

class AudioClient final : public ComObject<IAudioClient>
{
public:
    // The stream exists from construction, but the endpoint learns of it only when Initialize
    // succeeds.
    explicit AudioClient(std::shared_ptr<Endpoint> endpoint) : mStream(std::make_shared<Stream>(std::move(endpoint))) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return Answer(riid, ppv, {&IID_IAudioClient});
    }

    // Checks run in a fixed order: invalidation, double initialization, pointer, share mode,
    // flags, duration, loopback direction, then format. The requested periodicity and session are
    // ignored.
    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE ShareMode, DWORD StreamFlags,
                                         REFERENCE_TIME hnsBufferDuration, REFERENCE_TIME /*hnsPeriodicity*/,
                                         const WAVEFORMATEX* pFormat, LPCGUID /*AudioSessionGuid*/) override
    {
        MIXORA_COM_FAULT("IAudioClient::Initialize");
        auto& m = TheMachine();
        Lock lock(m.mutex);
        auto& s = *mStream;
        if (s.invalidated || !s.endpoint->Active())
            return AUDCLNT_E_DEVICE_INVALIDATED;
        if (s.initialized)
            return AUDCLNT_E_ALREADY_INITIALIZED;
        if (pFormat == nullptr)
            return E_POINTER;
        if (ShareMode != AUDCLNT_SHAREMODE_SHARED)
            return AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED;
        if ((StreamFlags & ~kKnownStreamFlags) != 0 || hnsBufferDuration < 0)
            return E_INVALIDARG;
        if (hnsBufferDuration > kMaxSharedBuffer)
            return AUDCLNT_E_BUFFER_SIZE_ERROR;
        const bool loopback = (StreamFlags & AUDCLNT_STREAMFLAGS_LOOPBACK) != 0;
        if (loopback && s.endpoint->config.flow != eRender)
            return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
        Fmt fmt;
        if (!ParseFormat(pFormat, fmt))
            return AUDCLNT_E_UNSUPPORTED_FORMAT;
        const auto policy = s.endpoint->config.formatPolicy;
        const bool convert = (StreamFlags & AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM) != 0;
        // Refuse rejects every format. MixFormatOnly accepts a layout other than the mix layout
        // only with AUTOCONVERTPCM. AcceptAny accepts every format that parses.
        if (policy == sim::FormatPolicy::Refuse ||
            (policy == sim::FormatPolicy::MixFormatOnly && !convert && !SameSampleLayout(fmt, s.endpoint->mix)))
            return AUDCLNT_E_UNSUPPORTED_FORMAT;
        s.fmt = fmt;
        s.loopback = loopback;
        s.eventDriven = (StreamFlags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK) != 0;
        const uint32_t period = s.StreamFrames(s.endpoint->PeriodFrames());
        // Rounds the duration up to whole frames. For example, 200000 (20 ms) at 48000 Hz gives
        // 960. A zero duration gives 0, so the one-period minimum (480 at a 10 ms period) applies.
        const auto wanted =
            static_cast<uint32_t>((static_cast<uint64_t>(hnsBufferDuration) * fmt.rate + 9999999) / 10000000);
        s.bufferFrames = wanted > period ? wanted : period;
        // Only render streams need the ring and staging buffers; capture streams keep packets
        // instead.
        if (s.Renders())
        {
            s.ring.assign(static_cast<size_t>(s.bufferFrames) * fmt.BlockAlign(), 0);
            s.staging.assign(s.ring.size(), 0);
        }
        s.initialized = true;
        // Registration comes last, so a failed Initialize leaves nothing attached to the endpoint.
        s.endpoint->clients.push_back(mStream);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* pNumBufferFrames) override
    {
        if (pNumBufferFrames == nullptr)
            return E_POINTER;
        MIXORA_COM_FAULT("IAudioClient::GetBufferSize");
        Lock lock(TheMachine().mutex);
        if (HRESULT hr = mStream->Check(); FAILED(hr))
            return hr;
        *pNumBufferFrames = mStream->bufferFrames;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME* phnsLatency) override
    {
        if (phnsLatency == nullptr)
            return E_POINTER;
        Lock lock(TheMachine().mutex);
        if (HRESULT hr = mStream->Check(); FAILED(hr))
            return hr;
        *phnsLatency = static_cast<REFERENCE_TIME>(mStream->endpoint->config.periodMs * 10000.0);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32* pNumPaddingFrames) override
    {
        if (pNumPaddingFrames == nullptr)
            return E_POINTER;
        MIXORA_COM_FAULT("IAudioClient::GetCurrentPadding");
        Lock lock(TheMachine().mutex);
        if (HRESULT hr = mStream->Check(); FAILED(hr))
            return hr;
        *pNumPaddingFrames = mStream->Renders() ? mStream->padding : mStream->queuedFrames;
        return S_OK;
    }

    // Shared mode requires a closest-match pointer, and exclusive mode always answers unsupported.
    // A parsed format with a different layout gets S_FALSE and the mix format, unless the policy
    // is AcceptAny.
    HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE ShareMode, const WAVEFORMATEX* pFormat,
                                                WAVEFORMATEX** ppClosestMatch) override
    {
        if (ppClosestMatch != nullptr)
            *ppClosestMatch = nullptr;
        if (pFormat == nullptr || (ShareMode == AUDCLNT_SHAREMODE_SHARED && ppClosestMatch == nullptr))
            return E_POINTER;
        MIXORA_COM_FAULT("IAudioClient::IsFormatSupported");
        Lock lock(TheMachine().mutex);
        auto& s = *mStream;
        if (s.invalidated || !s.endpoint->Active())
            return AUDCLNT_E_DEVICE_INVALIDATED;
        if (ShareMode != AUDCLNT_SHAREMODE_SHARED)
            return AUDCLNT_E_UNSUPPORTED_FORMAT;
        Fmt fmt;
        const auto policy = s.endpoint->config.formatPolicy;
        if (!ParseFormat(pFormat, fmt) || policy == sim::FormatPolicy::Refuse)
            return AUDCLNT_E_UNSUPPORTED_FORMAT;
        if (policy == sim::FormatPolicy::AcceptAny || SameSampleLayout(fmt, s.endpoint->mix))
            return S_OK;
        *ppClosestMatch = TaskFormat(s.endpoint->mix);
        return *ppClosestMatch != nullptr ? S_FALSE : E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** ppDeviceFormat) override
    {
        if (ppDeviceFormat == nullptr)
            return E_POINTER;
        *ppDeviceFormat = nullptr;
        MIXORA_COM_FAULT("IAudioClient::GetMixFormat");
        Lock lock(TheMachine().mutex);
        if (mStream->invalidated || !mStream->endpoint->Active())
            return AUDCLNT_E_DEVICE_INVALIDATED;
        *ppDeviceFormat = TaskFormat(mStream->endpoint->mix);
        return *ppDeviceFormat != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    // Needs no initialization. The minimum period is a fixed 30000 (3 ms), and the default period
    // follows the endpoint's configured period.
    HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME* phnsDefaultDevicePeriod,
                                              REFERENCE_TIME* phnsMinimumDevicePeriod) override
    {
        if (phnsDefaultDevicePeriod == nullptr && phnsMinimumDevicePeriod == nullptr)
            return E_POINTER;
        Lock lock(TheMachine().mutex);
        if (phnsDefaultDevicePeriod != nullptr)
            *phnsDefaultDevicePeriod = static_cast<REFERENCE_TIME>(mStream->endpoint->config.periodMs * 10000.0);
        if (phnsMinimumDevicePeriod != nullptr)
            *phnsMinimumDevicePeriod = 30000;
        return S_OK;
    }

    // An event-driven stream must have its handle set before Start. UpdateTicking lets the machine
    // re-evaluate ticking for this endpoint, and the start is written to the run journal.
    HRESULT STDMETHODCALLTYPE Start() override
    {
        MIXORA_COM_FAULT("IAudioClient::Start");
        auto& m = TheMachine();
        Lock lock(m.mutex);
        auto& s = *mStream;
        if (HRESULT hr = s.Check(); FAILED(hr))
            return hr;
        if (s.started)
            return AUDCLNT_E_NOT_STOPPED;
        if (s.eventDriven && s.event == nullptr)
            return AUDCLNT_E_EVENTHANDLE_NOT_SET;
        s.started = true;
        if (!s.everStarted)
            s.discontinuity = true;
        s.everStarted = true;
        m.UpdateTicking(*s.endpoint);
        sim::RunJournalLine("IAudioClient::Start " + s.endpoint->config.id);
        return S_OK;
    }

    // Stopping an already stopped stream returns S_FALSE. Buffered render frames and queued
    // packets are kept until Reset.
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        MIXORA_COM_FAULT("IAudioClient::Stop");
        auto& m = TheMachine();
        Lock lock(m.mutex);
        auto& s = *mStream;
        if (HRESULT hr = s.Check(); FAILED(hr))
            return hr;
        if (!s.started)
            return S_FALSE;
        s.started = false;
        m.UpdateTicking(*s.endpoint);
        sim::RunJournalLine("IAudioClient::Stop " + s.endpoint->config.id);
        return S_OK;
    }

    // Unlike most methods, Reset has no fault hook. It clears render padding, capture packets and
    // position, but leaves everStarted and any pending discontinuity as they are.
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        Lock lock(TheMachine().mutex);
        auto& s = *mStream;
        if (HRESULT hr = s.Check(); FAILED(hr))
            return hr;
        if (s.started)
            return AUDCLNT_E_NOT_STOPPED;
        if (s.bufferOut || s.held)
            return AUDCLNT_E_BUFFER_OPERATION_PENDING;
        s.padding = 0;
        s.readPos = 0;
        s.packets.clear();
        s.queuedFrames = 0;
        s.position = 0;
        return S_OK;
    }

    // A handle is accepted only on a stream initialized with EVENTCALLBACK, and it may be replaced
    // at any time.
    HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE eventHandle) override
    {
        MIXORA_COM_FAULT("IAudioClient::SetEventHandle");
        Lock lock(TheMachine().mutex);
        auto& s = *mStream;
        if (HRESULT hr = s.Check(); FAILED(hr))
            return hr;
        if (!s.eventDriven)
            return AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED;
        if (eventHandle == nullptr || eventHandle == INVALID_HANDLE_VALUE)
            return E_INVALIDARG;
        s.event = eventHandle;
        return S_OK;
    }

    // Each call creates a new service object sharing this stream. The render and capture services
    // require the matching direction, while the clock is available for both.
    HRESULT STDMETHODCALLTYPE GetService(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        MIXORA_COM_FAULT("IAudioClient::GetService");
        Lock lock(TheMachine().mutex);
        auto& s = *mStream;
        if (HRESULT hr = s.Check(); FAILED(hr))
            return hr;
        if (IsEqualIID(riid, IID_IAudioRenderClient))
        {
            if (!s.Renders())
                return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
            *ppv = static_cast<IAudioRenderClient*>(new RenderClient(mStream));
            return S_OK;
        }
        if (IsEqualIID(riid, IID_IAudioCaptureClient))
        {
            if (s.Renders())
                return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
            *ppv = static_cast<IAudioCaptureClient*>(new CaptureClient(mStream));
            return S_OK;
        }
        if (IsEqualIID(riid, IID_IAudioClock))
        {
            *ppv = static_cast<IAudioClock*>(new StreamClock(mStream));
            return S_OK;
        }
        return E_NOINTERFACE;
    }

private:
    std::shared_ptr<Stream> mStream;
};

} // namespace

// The returned client is not yet initialized or registered with the endpoint.
IAudioClient* CreateAudioClient(std::shared_ptr<Endpoint> endpoint)
{
    return new AudioClient(std::move(endpoint));
}

} // namespace mixora::platform
