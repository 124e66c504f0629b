#pragma once

// A media buffer of interleaved PCM audio. Created only through
// GetAudioBuffer. It can make a converted copy of itself in the other sample
// type; conversions of one buffer run one at a time.
//
// GetAudioBuffer takes its objects from a process-wide stock of buffers
// that died (the buffer object, its memory and format objects, its
// conversion helper), refilled without a lock by whichever thread lets a
// buffer go, so a running stream makes its buffers without the heap.

#include "ZRAVAudioSampleType.h"
#include "ZRAVMediaBuffer.h"
#include "ZonThreadMutex.h"

#include <cstdint>
#include <memory>
#include <string>

class ZRAVAudioBufferHelper;
class ZRAVAudioFormat;

class ZRAVAudioBuffer : public ZRAVMediaBuffer
{
public:
    // A new buffer of size bytes rounded up to whole frames, named name, with
    // a copy of format, time stamp -1 and duration 0. data (dataSize bytes)
    // is copied in when given and it fits; otherwise all bytes count as
    // valid. Empty when the format has no frame size, the size is negative or
    // too large, or no memory could be had.
    static std::shared_ptr<ZRAVAudioBuffer> GetAudioBuffer(const std::string& name, int64_t size,
                                                           const ZRAVAudioFormat& format, const void* data,
                                                           int64_t dataSize);

    // GetAudioBuffer(name, size, format, nullptr, 0) for a caller that
    // makes one buffer after the other and keeps the last in `kept`: when
    // `kept` holds the only reference to its buffer, that buffer is made
    // new in place (its block kept when it is of the same name and size),
    // otherwise `kept` gets a new buffer. Returns `kept` itself (empty when
    // GetAudioBuffer would return empty), so a caller that reads it through
    // the reference takes no count.
    static const std::shared_ptr<ZRAVAudioBuffer>& RenewAudioBuffer(std::shared_ptr<ZRAVAudioBuffer>& kept,
                                                                    const std::string& name, int64_t size,
                                                                    const ZRAVAudioFormat& format);

    // Waits for a running conversion before the helper goes.
    ~ZRAVAudioBuffer() override;

    int GetMediaType() override { return 1; }
    // A new copy of the full audio format; ErrNullPointer when the buffer
    // has no audio format.
    ZRAVResult CopyFormat(std::shared_ptr<ZRAVMediaFormat>& out) override;

    // The buffer as an audio buffer (what dynamic_pointer_cast gives), with
    // one type comparison for the buffers that GetAudioBuffer makes.
    static std::shared_ptr<ZRAVAudioBuffer> AudioBufferOf(const std::shared_ptr<ZRAVMediaBuffer>& buffer);

    // The own format as an audio format (shared with the format pointer);
    // empty when it is missing or not audio.
    virtual std::shared_ptr<ZRAVAudioFormat> GetAudioFormat();
    // Samples summed over all channels in the valid bytes; 0 without an
    // audio format or with frame size 0.
    virtual int64_t GetSampleCount();
    // A converted copy with sample type 16-bit integer / float, carrying the
    // time stamp and duration. out is set once the copy exists, even when a
    // later step fails: use it only on success.
    virtual ZRAVResult ConvertToInt16(std::shared_ptr<ZRAVAudioBuffer>& out);
    virtual ZRAVResult ConvertToFloat(std::shared_ptr<ZRAVAudioBuffer>& out);

    // The conversion helper, empty before the first conversion; for tests.
    std::shared_ptr<ZRAVAudioBufferHelper> GetConversionHelper();

protected:
    explicit ZRAVAudioBuffer(const std::string& name);

private:
    friend class ZRAVAudioBufferStock;

    ZRAVResult Convert(std::shared_ptr<ZRAVAudioBuffer>& out, ZRAVAudioSampleType target);

    std::shared_ptr<ZRAVAudioBufferHelper> m_helper;
    // The helper of an earlier life, taken up again by the first
    // conversion (its converter stays made).
    std::shared_ptr<ZRAVAudioBufferHelper> m_spareHelper;
    CZonThreadMutex m_conversionMutex;
    // The buffer's place in the stock; kNotStocked when the stock was full.
    uint32_t m_stockIndex;
};
