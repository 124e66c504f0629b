/*
 * Converts one audio buffer into a new buffer of another sample type with a CSampleFunnel
 * converter. Renew starts a new life: it drops the weak owner and keeps the last converter as a
 * spare, tagged with its source type, target and channel count. Init then binds the owner. Convert
 * reuses the current converter or that spare, or creates one, and then fills a buffer from
 * GetAudioBuffer under locks on both buffers.
 */
#include "ZRAVAudioBufferHelper.h"

#include "CSampleFunnel.h"
#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVBuffer.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"

ZRAVAudioBufferHelper::ZRAVAudioBufferHelper(const std::string& name) : m_name(name)
{
    // Room for the names of later buffers that the helper serves.
    m_name.reserve(ZRAVBuffer::kNameCapacity);
}

ZRAVAudioBufferHelper::~ZRAVAudioBufferHelper()
{
    // The helper owns both converters as raw pointers.
    delete m_converter;
    delete m_spare;
}

void ZRAVAudioBufferHelper::Renew(const std::string& name)
{
    if (m_name != name)
        m_name = name;
    // The old owner is dropped so a recycled helper cannot reach the buffer of its earlier life.
    m_owner.reset();
    if (m_converter)
    {
        // Only one spare is kept: an older spare is deleted and the current converter takes its
        // place.
        delete m_spare;
        m_spare = m_converter;
        m_spareSource = m_converterSource;
        m_spareTarget = m_converterType;
        m_spareChannels = m_converterChannels;
        m_converter = nullptr;
    }
    m_converterType = ZRAVAudioSampleType();
}

ZRAVResult ZRAVAudioBufferHelper::Init(const std::weak_ptr<ZRAVAudioBuffer>& owner)
{
    // The owner is stored even when the check below fails.
    m_owner = owner;
    auto buffer = owner.lock();
    if (!buffer || !buffer->GetAudioFormat())
        return ZRAVResult::ErrNullPointer;
    return ZRAVResult::Ok;
}

ZRAVResult ZRAVAudioBufferHelper::Convert(std::shared_ptr<ZRAVAudioBuffer>& out, ZRAVAudioSampleType target)
{
    std::shared_ptr<ZRAVAudioBuffer> source = m_owner.lock();
    if (!source)
        return ZRAVResult::ErrNullPointer;
    std::shared_ptr<ZRAVAudioFormat> sourceFormat = source->GetAudioFormat();
    if (!sourceFormat)
        return ZRAVResult::ErrNullPointer;

    const ZRAVAudioSampleType sourceType = sourceFormat->GetSampleType();
    const int64_t sourceBits = sourceType.GetBitsPerSample();
    const int64_t targetBits = target.GetBitsPerSample();
    // A type reporting 0 bits is refused, which also keeps the divisions by sourceBits below off
    // zero.
    if (sourceBits == 0 || targetBits == 0)
        return ZRAVResult::ErrNullPointer;

    // The current converter is kept only when its target matches. The spare is reused only when
    // source, target and channel count all match.
    if (sourceType != target && (!m_converter || m_converterType != target))
    {
        delete m_converter;
        m_converter = nullptr;
        const uint32_t channels = sourceFormat->GetNumChannels();
        if (m_spare && m_spareSource == sourceType && m_spareTarget == target && m_spareChannels == channels)
        {
            m_converter = m_spare;
            m_spare = nullptr;
        }
        else
        {
            const SoundSampleType from = ZRAVAudioFormat::ToSoundSampleType(sourceType);
            const SoundSampleType to = ZRAVAudioFormat::ToSoundSampleType(target);
            CCountedPtr<CSampleFunnel::Filter> filter;
            m_converter = CSampleFunnel::Create(from, to, static_cast<int32_t>(channels), filter);
            filter.Release();
        }
        m_converterType = target;
        m_converterSource = sourceType;
        m_converterChannels = channels;
        // The types are recorded before this check, so a failed creation is retried only on a
        // later call whose target differs.
        if (!m_converter)
            return ZRAVResult::ErrNullPointer;
    }

    ZRAVAudioFormat targetFormat(*sourceFormat);
    targetFormat.SetSampleType(target);
    // Capacity scales with the sample width: 4096 bytes of 16-bit samples become 8192 bytes for a
    // 32-bit target.
    const int64_t capacity = source->GetBufferSize() * targetBits / sourceBits;
    std::shared_ptr<ZRAVAudioBuffer> converted =
        ZRAVAudioBuffer::GetAudioBuffer(m_name, capacity, targetFormat, nullptr, 0);
    // out is set before the steps that can still fail.
    out = converted;
    if (!converted)
        return ZRAVResult::ErrNullPointer;

    ZRAVResult result;
    {
        // The source is only read: a shared hold keeps writers out without
        // shutting out other readers, also one on this thread.
        std::shared_ptr<ZRAVBufferRAM> from;
        ZRAVBufferLock sourceLock(source, from, &result);
        if (result.Failed())
            return result;
        std::shared_ptr<ZRAVBufferRAM> to;
        ZRAVRawBufferLock targetLock(converted, to, &result);
        if (result.Failed())
            return result;

        const int64_t sourceBytes = from->GetValidSize();
        int64_t targetBytes = sourceBytes * targetBits / sourceBits;
        if (sourceType == target)
        {
            to->SetData(from->GetData(), sourceBytes);
        }
        else
        {
            // Whole frames only: a trailing part frame is not converted.
            const int64_t channels = sourceFormat->GetNumChannels();
            // For 16-bit stereo, 1002 bytes give 501 samples, 500 after dropping the part frame,
            // and a 32-bit target gets 2000 bytes.
            int64_t samples = sourceBytes * 8 / sourceBits;
            samples -= channels > 0 ? samples % channels : 0;
            targetBytes = samples * targetBits / 8;
            try
            {
                m_converter->Convert(to->GetData(), from->GetData(), static_cast<int32_t>(samples));
            }
            catch (...)
            {
                // Any exception from the converter becomes ErrConversionFailed.
                return ZRAVResult::ErrConversionFailed;
            }
        }
        to->SetDataSize(targetBytes);
    }
    // Timing is copied after both locks are released.
    converted->SetTimestamp(source->GetTimestamp());
    converted->SetDuration(source->GetDuration());
    return ZRAVResult::Ok;
}
