#pragma once

// Helpers of the media-path tests: the manager's pool, audio buffers with
// chosen bytes and time stamps, and bounded waits.

#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVManager.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace mediatest
{

inline void EnsureManagerInitialized()
{
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    if (!manager->IsInitialized())
        manager->Init();
}

inline ZRAVAudioFormat StereoFloat48k()
{
    return ZRAVAudioFormat(48000, 2, ZRAVAudioSampleType(ZRAVAudioSampleType::Float), 0);
}

inline ZRAVAudioFormat StereoInt16_48k()
{
    return ZRAVAudioFormat(48000, 2, ZRAVAudioSampleType(ZRAVAudioSampleType::Int16), 0);
}

// A buffer of the bytes given, stamped timestamp with the duration of its
// bytes in its format.
inline std::shared_ptr<ZRAVAudioBuffer> MakeBuffer(const ZRAVAudioFormat& format, const std::vector<uint8_t>& bytes,
                                                   int64_t timestampUs, const std::string& name = "test buffer")
{
    auto buffer = ZRAVAudioBuffer::GetAudioBuffer(name, static_cast<int64_t>(bytes.size()), format, nullptr, 0);
    if (!buffer)
        return buffer;
    {
        std::shared_ptr<ZRAVBufferRAM> memory;
        ZRAVRawBufferLock lock(buffer, memory);
        if (!bytes.empty())
            std::memcpy(memory->GetData(), bytes.data(), bytes.size());
        memory->SetDataSize(static_cast<int64_t>(bytes.size()));
    }
    buffer->SetTimestamp(ZRAVTimestamp(timestampUs));
    buffer->SetDuration(format.GetDurationFromSize(static_cast<int64_t>(bytes.size())));
    return buffer;
}

// durationUs of audio whose every byte is fill.
inline std::shared_ptr<ZRAVAudioBuffer> MakeFilledBuffer(const ZRAVAudioFormat& format, int64_t durationUs,
                                                         int64_t timestampUs, uint8_t fill)
{
    const int64_t size = format.GetSizeFromDuration(ZRAVDuration(durationUs));
    return MakeBuffer(format, std::vector<uint8_t>(static_cast<size_t>(size), fill), timestampUs);
}

// The valid bytes of a buffer.
inline std::vector<uint8_t> BytesOf(const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    std::shared_ptr<ZRAVBufferRAM> memory;
    ZRAVBufferLock lock(buffer, memory);
    if (!lock.IsLocked())
        return {};
    return std::vector<uint8_t>(memory->GetData(), memory->GetData() + memory->GetValidSize());
}

// Polls until done() holds or the generous time-out passes.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace mediatest
