/*
 * Plays audio buffers through the waveOut device, opened lazily on the pushing thread with the
 * format of the first buffer. ProcessInputBuffer copies each buffer's samples into a block, moves
 * the block from the free list to the in-flight list and queues its header. Before taking a block
 * it reclaims the headers the device has finished. Deinit clears the initialised flag, then resets
 * the device and reclaims every header before closing it. It also marks the unit closed, so a late
 * buffer cannot reopen the device until Init lifts that mark. Every use of the device and the
 * lists happens under the one mutex.
 */
#include "ZRAVSinkAudioRendererWaveform.h"

#include "CZonScopeTrace.h"
#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVAudioWASAPI.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVSinkAudioRendererWASAPI.h"
#include "ZonLog.h"
#include "ZonSystem.h"

#include <cstring>

ZON_LOG_CHANNEL("ZRAVSinkAudioRendererWaveform");

namespace
{
// How long Deinit waits for a header the device still holds (10 ms steps).
constexpr int kUnprepareAttempts = 500;
// Finished blocks kept for reuse.
constexpr size_t kMaxFreeBlocks = 16;
} // namespace

ZRAVSinkAudioRendererWaveform::ZRAVSinkAudioRendererWaveform(const ZRAVSinkConfiguration& configuration)
    : ZRAVSink("ZRAVSinkAudioRendererWaveform", nullptr, configuration, 1)
{
    ZON_SCOPE_TRACE("ZRAVSinkAudioRendererWaveform::ZRAVSinkAudioRendererWaveform");
    ZRAVAudioRenderers_RegisterMakers();
}

ZRAVSinkAudioRendererWaveform::~ZRAVSinkAudioRendererWaveform()
{
    ZON_SCOPE_TRACE("ZRAVSinkAudioRendererWaveform::~ZRAVSinkAudioRendererWaveform");
    if (GetUnitState() != ZRAVUnitState::Uninitialized)
    {
        ZON_WRN("ZRAVSinkAudioRendererWaveform::~ZRAVSinkAudioRendererWaveform", "Deinit called in destructor");
        DeinitWaveform();
    }
    else
    {
        // When the device is already closed, this only forgets the in-flight records; otherwise it
        // resets the device and reclaims the headers as Deinit does.
        CZonThreadMutexLock hold(m_mutex);
        UnprepareAllLocked();
    }
}

ZRAVResult ZRAVSinkAudioRendererWaveform::Init()
{
    ZON_SCOPE_TRACE("ZRAVSinkAudioRendererWaveform::Init");
    ZRAVResult result = ZRAVSink::Init();
    if (result.Succeeded())
    {
        {
            CZonThreadMutexLock hold(m_mutex);
            // Lifts the closed mark left by an earlier Deinit, so the next buffer may open the
            // device again.
            m_closed = false;
        }
        SetInitialized(true);
    }
    else
    {
        Deinit();
    }
    return result;
}

void ZRAVSinkAudioRendererWaveform::Deinit()
{
    ZON_SCOPE_TRACE("ZRAVSinkAudioRendererWaveform::Deinit");
    DeinitWaveform();
}

void ZRAVSinkAudioRendererWaveform::DeinitWaveform()
{
    // Cleared before taking the lock, so new buffers are rejected at once; a buffer already past
    // that check waits for the mutex and then finds the device closed.
    SetInitialized(false);
    {
        CZonThreadMutexLock hold(m_mutex);
        UnprepareAllLocked();
        if (m_device)
        {
            waveOutClose(m_device);
            m_device = nullptr;
        }
        m_closed = true;
    }
    ZRAVUnit::Deinit();
}

void ZRAVSinkAudioRendererWaveform::ReclaimFinishedLocked()
{
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();)
    {
        // The device answers "still playing" for a header it holds; a done
        // header is unprepared here, before its block is used again.
        if (waveOutUnprepareHeader(m_device, &it->header, sizeof(WAVEHDR)) == WAVERR_STILLPLAYING)
        {
            ++it;
            continue;
        }
        auto done = it++;
        // At most kMaxFreeBlocks finished blocks are kept: with 16 already free, a 17th finished
        // block is destroyed instead.
        if (m_free.size() < kMaxFreeBlocks)
            m_free.splice(m_free.end(), m_inFlight, done);
        else
            m_inFlight.erase(done);
    }
}

void ZRAVSinkAudioRendererWaveform::UnprepareAllLocked()
{
    if (!m_device)
    {
        m_inFlight.clear();
        return;
    }
    // The reset marks every queued header done.
    waveOutReset(m_device);
    // Bounded at 500 tries 10 ms apart, about 5 s, for a device that still holds a header after
    // the reset.
    for (int attempt = 0; attempt < kUnprepareAttempts && !m_inFlight.empty(); ++attempt)
    {
        ReclaimFinishedLocked();
        if (!m_inFlight.empty())
            ZonThread_Sleep(10);
    }
    if (!m_inFlight.empty())
        ZON_ERR("ZRAVSinkAudioRendererWaveform::Deinit", "%d headers not given back by the device",
                static_cast<int>(m_inFlight.size()));
    m_free.clear();
}

size_t ZRAVSinkAudioRendererWaveform::GetBlocksInFlight() const
{
    CZonThreadMutexLock hold(m_mutex);
    return m_inFlight.size();
}

bool ZRAVSinkAudioRendererWaveform::IsDeviceOpen() const
{
    CZonThreadMutexLock hold(m_mutex);
    return m_device != nullptr;
}

ZRAVResult ZRAVSinkAudioRendererWaveform::ProcessInputBuffer(const std::shared_ptr<ZRAVUnitPin>&, int32_t,
                                                             const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    if (!IsInitialized())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    auto audio = std::dynamic_pointer_cast<ZRAVAudioBuffer>(buffer);
    if (!audio)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    CZonThreadMutexLock hold(m_mutex);
    WAVEFORMATEX format{};
    if (std::shared_ptr<ZRAVAudioFormat> audioFormat = audio->GetAudioFormat())
        ZRAVAudioFormatWindows::GetAsWaveFormatEx(*audioFormat, format);
    // The format is all zero when the buffer carries none; a failed open leaves m_device null, so
    // this buffer fails and the next one tries again.
    if (!m_device && !m_closed)
    {
        HWAVEOUT device = nullptr;
        if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR)
            m_device = device;
    }
    if (!m_device)
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    // Reclaiming first lets a finished block be reused for this buffer rather than allocating a
    // new one.
    ReclaimFinishedLocked();

    std::shared_ptr<ZRAVBufferRAM> ram;
    ZRAVBufferLock lock(buffer, ram);
    // A buffer that cannot be locked or has no data is dropped, and the call still answers Ok.
    if (!lock.IsLocked() || !ram || !ram->GetData())
        return ZRAVResult(ZRAVResult::Ok);
    if (m_free.empty())
        m_free.emplace_back();
    // The block is moved into the in-flight list before its header is prepared, so the header's
    // address stays fixed while the device holds it.
    m_inFlight.splice(m_inFlight.end(), m_free, m_free.begin());
    Block& block = m_inFlight.back();
    // A negative data size counts as 0 bytes.
    const size_t bytes = static_cast<size_t>(ram->GetDataSize() > 0 ? ram->GetDataSize() : 0);
    block.data.assign(ram->GetData(), ram->GetData() + bytes);
    std::memset(&block.header, 0, sizeof(block.header));
    block.header.lpData = reinterpret_cast<LPSTR>(block.data.data());
    block.header.dwBufferLength = static_cast<DWORD>(bytes);
    // On a failed prepare or write the block goes back to the free list; its samples are not
    // played, and the call still answers Ok.
    if (waveOutPrepareHeader(m_device, &block.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
        waveOutWrite(m_device, &block.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
    {
        waveOutUnprepareHeader(m_device, &block.header, sizeof(WAVEHDR));
        m_free.splice(m_free.end(), m_inFlight, std::prev(m_inFlight.end()));
    }
    return ZRAVResult(ZRAVResult::Ok);
}
