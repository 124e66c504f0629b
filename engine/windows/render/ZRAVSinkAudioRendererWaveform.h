#pragma once

// Sink type 6: plays audio buffers through the waveform-audio output of the
// default output (WAVE_MAPPER). No thread of its own: each buffer is written
// on the thread of the input pin's queue. The device opens with the format
// of the first buffer.
//
// Every written block keeps its own copy of the samples and its own header
// until the device marks it done (the framework's buffer goes back to its
// pool as soon as ProcessInputBuffer returns); finished headers are
// unprepared before their block is reused. The mutex serialises writing and
// closing.

#include "ZRAVSink.h"
#include "ZonThreadMutex.h"

#include "WinWaveOut.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class ZRAVSinkAudioRendererWaveform : public ZRAVSink
{
public:
    explicit ZRAVSinkAudioRendererWaveform(const ZRAVSinkConfiguration& configuration);
    ~ZRAVSinkAudioRendererWaveform() override;

    // The sink's Init (Threaded, or ThreadedBlocking when the configuration
    // asks for blocking); a device closed by an earlier Deinit may open again.
    ZRAVResult Init() override;
    // Resets the device, waits until it gave every header back, unprepares
    // them and closes it.
    void Deinit() override;
    ZRAVResult ProcessInputBuffer(const std::shared_ptr<ZRAVUnitPin>& pin, int32_t pinNumber,
                                  const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;

    bool AcceptsVideo() override { return false; }
    bool AcceptsAudio() override { return true; }

    // Blocks written and not yet given back by the device.
    size_t GetBlocksInFlight() const;
    bool IsDeviceOpen() const;

private:
    struct Block
    {
        WAVEHDR header{};
        std::vector<uint8_t> data;
    };

    void DeinitWaveform();
    // Unprepares the blocks the device has finished and keeps them for
    // reuse; mutex held.
    void ReclaimFinishedLocked();
    // Unprepares every block (after a reset), waiting in steps of 10 ms for
    // headers still held (bounded); mutex held.
    void UnprepareAllLocked();

    mutable CZonThreadMutex m_mutex;
    HWAVEOUT m_device = nullptr;
    bool m_closed = false;
    // Stable addresses: the device keeps the headers by pointer.
    std::list<Block> m_inFlight;
    std::list<Block> m_free;
};
