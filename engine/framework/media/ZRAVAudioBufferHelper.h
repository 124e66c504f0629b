#pragma once

// Makes converted copies of one audio buffer and keeps the converter for the
// next conversion to the same type. Owned by its buffer and used under the
// buffer's conversion mutex only.

#include "ZRAVAudioSampleType.h"
#include "ZRAVResult.h"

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

    // The current converter (null before one was needed); for tests.
    const CSampleFunnel* GetConverter() const { return m_converter; }

private:
    std::weak_ptr<ZRAVAudioBuffer> m_owner;
    CSampleFunnel* m_converter = nullptr;
    ZRAVAudioSampleType m_converterType;
    std::string m_name;
};
