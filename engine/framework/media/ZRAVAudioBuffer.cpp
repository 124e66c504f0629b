#include "ZRAVAudioBuffer.h"

#include "ZRAVAudioBufferHelper.h"
#include "ZRAVAudioFormat.h"

#include <limits>

namespace
{
// Lets make_shared reach the protected constructor, so that the buffer and
// its control block share one allocation.
struct ZRAVAudioBufferInstance : ZRAVAudioBuffer
{
    explicit ZRAVAudioBufferInstance(const std::string& name) : ZRAVAudioBuffer(name) {}
};
} // namespace

std::shared_ptr<ZRAVAudioBuffer> ZRAVAudioBuffer::GetAudioBuffer(const std::string& name, int64_t size,
                                                                 const ZRAVAudioFormat& format, const void* data,
                                                                 int64_t dataSize)
{
    const int64_t frameSize = format.GetFrameSize();
    if (frameSize == 0 || size < 0)
        return nullptr;
    const int64_t maxSize = std::numeric_limits<uint32_t>::max();
    if (size > maxSize - frameSize)
        return nullptr;
    const int64_t rounded = (size + frameSize - 1) / frameSize * frameSize;

    std::shared_ptr<ZRAVAudioBuffer> buffer = std::make_shared<ZRAVAudioBufferInstance>(name);
    buffer->m_format = std::make_shared<ZRAVAudioFormat>(format);
    if (buffer->AllocateRAM(static_cast<uint32_t>(rounded), data, dataSize).Failed())
        return nullptr;
    return buffer;
}

ZRAVAudioBuffer::ZRAVAudioBuffer(const std::string& name) : ZRAVMediaBuffer(name) {}

ZRAVAudioBuffer::~ZRAVAudioBuffer()
{
    m_conversionMutex.Lock();
    m_conversionMutex.Unlock();
}

ZRAVResult ZRAVAudioBuffer::CopyFormat(std::shared_ptr<ZRAVMediaFormat>& out)
{
    auto audio = std::dynamic_pointer_cast<ZRAVAudioFormat>(m_format);
    if (!audio)
        return ZRAVResult::ErrNullPointer;
    out = std::make_shared<ZRAVAudioFormat>(*audio);
    return ZRAVResult::Ok;
}

std::shared_ptr<ZRAVAudioFormat> ZRAVAudioBuffer::GetAudioFormat()
{
    return std::dynamic_pointer_cast<ZRAVAudioFormat>(m_format);
}

int64_t ZRAVAudioBuffer::GetSampleCount()
{
    auto audio = GetAudioFormat();
    if (!audio)
        return 0;
    const int64_t frameSize = audio->GetFrameSize();
    if (frameSize == 0)
        return 0;
    return static_cast<int64_t>(audio->GetNumChannels()) * GetDataSize() / frameSize;
}

ZRAVResult ZRAVAudioBuffer::ConvertToInt16(std::shared_ptr<ZRAVAudioBuffer>& out)
{
    return Convert(out, ZRAVAudioSampleType(ZRAVAudioSampleType::Int16));
}

ZRAVResult ZRAVAudioBuffer::ConvertToFloat(std::shared_ptr<ZRAVAudioBuffer>& out)
{
    return Convert(out, ZRAVAudioSampleType(ZRAVAudioSampleType::Float));
}

std::shared_ptr<ZRAVAudioBufferHelper> ZRAVAudioBuffer::GetConversionHelper()
{
    CZonThreadMutexLock lock(m_conversionMutex);
    return m_helper;
}

ZRAVResult ZRAVAudioBuffer::Convert(std::shared_ptr<ZRAVAudioBuffer>& out, ZRAVAudioSampleType target)
{
    CZonThreadMutexLock lock(m_conversionMutex);
    ZRAVResult result = ZRAVResult::Ok;
    if (!m_helper)
    {
        m_helper = std::make_shared<ZRAVAudioBufferHelper>(GetName());
        result = m_helper->Init(std::static_pointer_cast<ZRAVAudioBuffer>(shared_from_this()));
    }
    if (result.Succeeded())
        result = m_helper->Convert(out, target);
    return result;
}
