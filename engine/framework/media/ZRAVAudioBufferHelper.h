#pragma once

// Makes converted copies of one audio buffer and keeps the converter for the
// next conversion to the same type. Owned by its buffer and used under the
// buffer's conversion mutex only.

#include "ZRAVAudioSampleType.h"
#include "ZRAVResult.h"

#include <cstdint>
#include <memory>
#include <string>

class CSampleFunnel;
class ZRAVAudioBuffer;

class ZRAVAudioBufferHelper
{
public:
    explicit ZRAVAudioBufferHelper(const std::string& name);
    // Deletes the converter.
    virtual ~ZRAVAudioBufferHelper();

    ZRAVAudioBufferHelper(const ZRAVAudioBufferHelper&) = delete;
    ZRAVAudioBufferHelper& operator=(const ZRAVAudioBufferHelper&) = delete;

    // Keeps the owner; ErrNullPointer when it has no audio format.
    virtual ZRAVResult Init(const std::weak_ptr<ZRAVAudioBuffer>& owner);
    // A copy of the owner in the target sample type; see ZRAVAudioBuffer.
    virtual ZRAVResult Convert(std::shared_ptr<ZRAVAudioBuffer>& out, ZRAVAudioSampleType target);

    // The helper of a recycled buffer serves the buffer's next life under
    // its new name (the name's memory is kept when it fits). It starts that
    // life as a new helper would, without a converter; the converter of the
    // last life is kept aside and taken up again when the same conversion
    // is asked for.
    void Renew(const std::string& name);

    // The current converter (null before one was needed); for tests.
    const CSampleFunnel* GetConverter() const { return m_converter; }

private:
    std::weak_ptr<ZRAVAudioBuffer> m_owner;
    CSampleFunnel* m_converter = nullptr;
    ZRAVAudioSampleType m_converterType;
    std::string m_name;
    // What the current converter converts: source type and channels.
    ZRAVAudioSampleType m_converterSource;
    uint32_t m_converterChannels = 0;
    // The converter of an earlier life and what it converts.
    CSampleFunnel* m_spare = nullptr;
    ZRAVAudioSampleType m_spareSource;
    ZRAVAudioSampleType m_spareTarget;
    uint32_t m_spareChannels = 0;
};
