// waveOut devices of the simulated machine.

#include "WinWaveOut.h"

#include "PlatformFaults.h"
#include "PlatformHandles.h"
#include "SimInternal.h"

#include <algorithm>
#include <cstring>

using namespace mixora::platform;

namespace
{

using Lock = std::lock_guard<std::recursive_mutex>;

// The render client behind one waveOut handle. The endpoint's mixer pulls frames through Produce,
// which drains the queued WAVEHDR buffers in order and hands each back through Finish once it is
// used up.
class WaveClient final : public EndpointClient
{
public:
    bool Ticking() const override { return open && !invalidated; }
    bool Renders() const override { return true; }
    void Produce(float* mix, uint32_t frames, uint32_t channels, bool& /*underrun*/) override
    {
        // Converts the mix request into frames at the client's rate, at least 1. For example, 480
        // frames at a 48000 Hz mix with a 44100 Hz client give 441 frames.
        const uint32_t mine = fmt.rate == endpoint->mix.rate
                                  ? frames
                                  : std::max<uint32_t>(1, static_cast<uint32_t>(static_cast<uint64_t>(frames) *
                                                                                fmt.rate / endpoint->mix.rate));
        // Zero-filled, so frames the queue cannot supply stay silent.
        scratch.assign(static_cast<size_t>(mine) * channels, 0.0f);
        const uint32_t block = fmt.BlockAlign();
        uint32_t done = 0;
        while (done < mine && !queue.empty())
        {
            WAVEHDR* header = queue.front();
            const uint32_t total = header->dwBufferLength / block;
            // offset is the frame position within the front header; run takes whatever fits in
            // both the request and that header.
            const uint32_t run = std::min(mine - done, total - offset);
            ToFloat(fmt, reinterpret_cast<const uint8_t*>(header->lpData) + static_cast<size_t>(offset) * block, run,
                    scratch.data() + static_cast<size_t>(done) * channels, channels);
            done += run;
            offset += run;
            if (offset >= total)
                Finish();
        }
        // Nearest-lower resampling. With mine 441 and frames 480, output frame 479 reads source
        // frame 479*441/480 = 440. Adding into mix lets several clients sum on one endpoint.
        for (uint32_t f = 0; f < frames; ++f)
        {
            const uint64_t src = static_cast<uint64_t>(f) * mine / frames;
            for (uint32_t c = 0; c < channels; ++c)
                mix[f * channels + c] += scratch[src * channels + c];
        }
    }
    // Hands back every queued buffer and stops ticking; later waveOutWrite calls get
    // MMSYSERR_NODRIVER.
    void Invalidate() override
    {
        invalidated = true;
        while (!queue.empty())
            Finish();
    }
    // Requires a non-empty queue. It pops the front header, resets offset for the next header,
    // moves the header from INQUEUE to DONE and signals the event if one was given.
    void Finish()
    {
        WAVEHDR* header = queue.front();
        queue.pop_front();
        offset = 0;
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        if (event != nullptr)
            SetEvent(event);
    }

    std::shared_ptr<Endpoint> endpoint;
    Fmt fmt;
    bool open = true;
    bool invalidated = false;
    HANDLE event = nullptr;
    std::deque<WAVEHDR*> queue;
    // Frames already consumed from the front header.
    uint32_t offset = 0;
    std::vector<float> scratch;
};

// Handle object that owns the client, so a handle lookup leads to the client.
class WaveDevice final : public HandleObject
{
public:
    WaveDevice() : HandleObject(HandleKind::WaveOut) {}
    std::shared_ptr<WaveClient> client;
};

std::shared_ptr<WaveClient> ClientOf(HWAVEOUT hwo)
{
    auto device = LookupAs<WaveDevice>(hwo, HandleKind::WaveOut);
    return device ? device->client : nullptr;
}

// WAVE_MAPPER picks the default console render endpoint, but only if it is active. Any other id
// counts active render endpoints in list order, the same filter waveOutGetNumDevs counts, so id 1
// is the second active render endpoint.
std::shared_ptr<Endpoint> EndpointFor(Machine& m, UINT id)
{
    if (id == WAVE_MAPPER)
    {
        auto e = m.Find(m.defaults[eRender][eConsole]);
        return e && e->Active() ? e : nullptr;
    }
    UINT index = 0;
    for (auto& e : m.endpoints)
        if (e->config.flow == eRender && e->Active() && index++ == id)
            return e;
    return nullptr;
}

} // namespace

UINT waveOutGetNumDevs()
{
    auto& m = TheMachine();
    Lock lock(m.mutex);
    UINT n = 0;
    for (auto& e : m.endpoints)
        if (e->config.flow == eRender && e->Active())
            ++n;
    return n;
}

// The fault check comes first. After it, *phwo is cleared before any validation, so a failed open
// leaves it null.
MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR /*dwInstance*/, DWORD fdwOpen)
{
    if (auto fault = MIXORA_FAULT("waveOutOpen"))
        return *fault;
    const bool query = (fdwOpen & WAVE_FORMAT_QUERY) != 0;
    if (phwo != nullptr)
        *phwo = nullptr;
    if (pwfx == nullptr || (phwo == nullptr && !query))
        return MMSYSERR_INVALPARAM;
    // Keeps the bits compared with the CALLBACK_ constants; any callback kind other than none or
    // event is refused.
    const DWORD callback = fdwOpen & 0x00070000;
    if (callback != CALLBACK_NULL && callback != CALLBACK_EVENT)
        return MMSYSERR_INVALFLAG;
    auto& m = TheMachine();
    Lock lock(m.mutex);
    auto endpoint = EndpointFor(m, uDeviceID);
    if (!endpoint)
        return MMSYSERR_BADDEVICEID;
    Fmt fmt;
    // The wave mapper converts whatever PCM or float format it is given.
    if (!ParseFormat(pwfx, fmt) || endpoint->config.formatPolicy == mixora::sim::FormatPolicy::Refuse)
        return WAVERR_BADFORMAT;
    // A format query stops after validation and creates no client or handle, which is why phwo may
    // be null here.
    if (query)
        return MMSYSERR_NOERROR;
    auto client = std::make_shared<WaveClient>();
    client->endpoint = endpoint;
    client->fmt = fmt;
    client->event = callback == CALLBACK_EVENT ? reinterpret_cast<HANDLE>(dwCallback) : nullptr;
    // The client joins the endpoint before UpdateTicking, so the endpoint sees the new ticking
    // client.
    endpoint->clients.push_back(client);
    m.UpdateTicking(*endpoint);
    auto device = std::make_shared<WaveDevice>();
    device->client = std::move(client);
    *phwo = static_cast<HWAVEOUT>(InsertHandle(std::move(device)));
    return MMSYSERR_NOERROR;
}

// Only sets the prepared flag. The handle is checked before the lock, and the size must match
// WAVEHDR exactly.
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh)
{
    if (auto fault = MIXORA_FAULT("waveOutPrepareHeader"))
        return *fault;
    if (!ClientOf(hwo))
        return MMSYSERR_INVALHANDLE;
    if (pwh == nullptr || cbwh != sizeof(WAVEHDR) || pwh->lpData == nullptr)
        return MMSYSERR_INVALPARAM;
    Lock lock(TheMachine().mutex);
    // Flags are changed under the machine lock, the same lock the other waveOut calls hold when
    // they read or change them.
    pwh->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh)
{
    if (auto fault = MIXORA_FAULT("waveOutWrite"))
        return *fault;
    auto client = ClientOf(hwo);
    if (!client)
        return MMSYSERR_INVALHANDLE;
    if (pwh == nullptr || cbwh != sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    Lock lock(TheMachine().mutex);
    // The checks run in order: prepared, not already queued, client not invalidated. Only then is
    // the header queued.
    if ((pwh->dwFlags & WHDR_PREPARED) == 0)
        return WAVERR_UNPREPARED;
    if (pwh->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    if (client->invalidated)
        return MMSYSERR_NODRIVER;
    pwh->dwFlags = (pwh->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    if (pwh->dwBufferLength < client->fmt.BlockAlign())
    {
        client->queue.push_back(pwh);
        client->Finish(); // nothing to play
        return MMSYSERR_NOERROR;
    }
    client->queue.push_back(pwh);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh)
{
    if (auto fault = MIXORA_FAULT("waveOutUnprepareHeader"))
        return *fault;
    if (!ClientOf(hwo))
        return MMSYSERR_INVALHANDLE;
    if (pwh == nullptr || cbwh != sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    Lock lock(TheMachine().mutex);
    // A header still queued cannot be unprepared; waveOutReset or playback must return it first.
    if (pwh->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// Returns every queued buffer as done and signals the event for each one; the handle stays open
// and usable.
MMRESULT waveOutReset(HWAVEOUT hwo)
{
    if (auto fault = MIXORA_FAULT("waveOutReset"))
        return *fault;
    auto client = ClientOf(hwo);
    if (!client)
        return MMSYSERR_INVALHANDLE;
    Lock lock(TheMachine().mutex);
    while (!client->queue.empty())
        client->Finish();
    return MMSYSERR_NOERROR;
}

// Refused while buffers are queued. Clearing open before UpdateTicking stops the endpoint pulling
// from this client, and the handle is removed only after the lock is released.
MMRESULT waveOutClose(HWAVEOUT hwo)
{
    if (auto fault = MIXORA_FAULT("waveOutClose"))
        return *fault;
    auto client = ClientOf(hwo);
    if (!client)
        return MMSYSERR_INVALHANDLE;
    auto& m = TheMachine();
    {
        Lock lock(m.mutex);
        if (!client->queue.empty())
            return WAVERR_STILLPLAYING;
        client->open = false;
        m.UpdateTicking(*client->endpoint);
    }
    RemoveHandle(hwo);
    return MMSYSERR_NOERROR;
}
