/*
 * Each builder first makes sure the framework manager is initialised, then fills an interleaved
 * sample vector, wraps it in a buffer whose format matches the samples, and sets the buffer's
 * timestamp and a duration computed from its byte size. FloatsOf goes the other way: it locks a
 * buffer's RAM and copies its bytes out as floats.
 */
#pragma once

// Framework audio buffers for the tests of the audio socket and converter.

#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVManager.h"

#include <cstring>
#include <memory>
#include <vector>

namespace audio_test
{

inline void EnsureManager()
{
    // The manager is a singleton, so the Init call runs only the first time any builder is used.
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    if (!manager->IsInitialized())
        manager->Init();
}

// Interleaved float frames: channel c of frame f is value(f, c).
template <class F>
std::shared_ptr<ZRAVAudioBuffer> FloatBuffer(uint32_t rate, uint32_t channels, int frames, int64_t timestamp, F value)
{
    EnsureManager();
    // Interleaved layout puts sample (f, c) at index f * channels + c; with 2 channels, frame 3
    // channel 1 lands at index 7.
    std::vector<float> samples(static_cast<size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            samples[static_cast<size_t>(f) * channels + c] = value(f, c);
    const ZRAVAudioFormat format(rate, channels, ZRAVAudioSampleType(ZRAVAudioSampleType::Float), 0);
    const int64_t bytes = static_cast<int64_t>(samples.size() * sizeof(float));
    // The same byte count is passed as both the buffer size and the length of the data copied in,
    // so the buffer is exactly full.
    auto buffer = ZRAVAudioBuffer::GetAudioBuffer("test", bytes, format, samples.data(), bytes);
    buffer->SetTimestamp(ZRAVTimestamp(timestamp));
    buffer->SetDuration(format.GetDurationFromSize(bytes));
    return buffer;
}

inline std::shared_ptr<ZRAVAudioBuffer> Int16Buffer(uint32_t rate, uint32_t channels, int frames, int64_t timestamp,
                                                   int16_t value)
{
    EnsureManager();
    // Every sample of every channel gets the same value.
    std::vector<int16_t> samples(static_cast<size_t>(frames) * channels, value);
    const ZRAVAudioFormat format(rate, channels, ZRAVAudioSampleType(ZRAVAudioSampleType::Int16), 0);
    const int64_t bytes = static_cast<int64_t>(samples.size() * sizeof(int16_t));
    auto buffer = ZRAVAudioBuffer::GetAudioBuffer("test", bytes, format, samples.data(), bytes);
    buffer->SetTimestamp(ZRAVTimestamp(timestamp));
    buffer->SetDuration(format.GetDurationFromSize(bytes));
    return buffer;
}

inline std::vector<float> FloatsOf(const std::shared_ptr<ZRAVAudioBuffer>& buffer)
{
    std::shared_ptr<ZRAVBufferRAM> ram;
    ZRAVBufferLock lock(buffer, ram);
    std::vector<float> out;
    // An empty vector is returned when the lock fails or the buffer has no data.
    if (lock.IsLocked() && ram && ram->GetData())
    {
        // A trailing partial float is dropped: a 10-byte buffer yields 2 floats.
        out.resize(static_cast<size_t>(ram->GetDataSize()) / sizeof(float));
        std::memcpy(out.data(), ram->GetData(), out.size() * sizeof(float));
    }
    return out;
}

} // namespace audio_test
