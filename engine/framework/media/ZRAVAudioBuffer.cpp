#include "ZRAVAudioBuffer.h"

#include "ZRAVAudioBufferHelper.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVBlockPool.h"
#include "ZRAVLockFreeStack.h"

#include <atomic>
#include <limits>
#include <typeinfo>

#if defined(__SANITIZE_ADDRESS__)
#define MIXORA_BUFFER_STOCK_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIXORA_BUFFER_STOCK_OFF 1
#endif
#endif

namespace
{
// Lets the factory reach the protected constructor.
struct ZRAVAudioBufferInstance : ZRAVAudioBuffer
{
    explicit ZRAVAudioBufferInstance(const std::string& name) : ZRAVAudioBuffer(name) {}
};

constexpr uint32_t kNotStocked = ZRAVLockFreeStack::kNone;

// The format object when it is exactly a ZRAVAudioFormat (not a class made
// from it), the kind a buffer's format is written over in place; null
// otherwise. One type comparison instead of a search of the class tree.
ZRAVAudioFormat* OwnFormatOf(ZRAVMediaFormat* format)
{
    return format && typeid(*format) == typeid(ZRAVAudioFormat) ? static_cast<ZRAVAudioFormat*>(format) : nullptr;
}

// The format object as an audio format: for one that is exactly a
// ZRAVAudioFormat (what buffers are made with), without a search of the
// class tree.
ZRAVAudioFormat* AudioFormatOf(ZRAVMediaFormat* format)
{
    if (ZRAVAudioFormat* own = OwnFormatOf(format))
        return own;
    return dynamic_cast<ZRAVAudioFormat*>(format);
}

// The deleter of every audio buffer: its objects are recycled.
struct RecycleBuffer
{
    void operator()(ZRAVAudioBuffer* buffer) const noexcept;
};
} // namespace

// The buffers that died and wait to be made again. Buffer objects join it
// when they are first made (up to its capacity; others are deleted when they
// die) and stay for the life of the process. Address-sanitizer builds
// delete every buffer, so that a use after free stays visible.
class ZRAVAudioBufferStock
{
public:
    static constexpr uint32_t kCapacity = 8192;

    static ZRAVAudioBufferStock& Get()
    {
        // Never destroyed: buffers may die in the last static destructors.
        static ZRAVAudioBufferStock* const stock = new ZRAVAudioBufferStock();
        return *stock;
    }

    // A dead buffer to make again, or null.
    ZRAVAudioBuffer* Take()
    {
        uint32_t index = 0;
        if (!m_free.Pop(index))
            return nullptr;
        return m_buffers[index].load(std::memory_order_relaxed);
    }

    // A new buffer object, registered for recycling while there is room.
    // A registered object gets its conversion helper at once, so that a
    // conversion in a later life finds it made.
    ZRAVAudioBuffer* Make(const std::string& name)
    {
        ZRAVAudioBuffer* buffer = new ZRAVAudioBufferInstance(name);
        buffer->m_stockIndex = kNotStocked;
#if !defined(MIXORA_BUFFER_STOCK_OFF)
        const uint32_t index = m_registered.fetch_add(1, std::memory_order_relaxed);
        if (index < kCapacity)
        {
            m_buffers[index].store(buffer, std::memory_order_relaxed);
            buffer->m_stockIndex = index;
            buffer->m_spareHelper =
                std::allocate_shared<ZRAVAudioBufferHelper>(ZRAVPoolAllocator<ZRAVAudioBufferHelper>(), name);
        }
#endif
        return buffer;
    }

    // The last holder let go: the buffer's block goes back to the pool and
    // its objects wait here (or are deleted).
    static void Recycle(ZRAVAudioBuffer* buffer) noexcept
    {
        // No conversion can still run: a conversion holds a reference to
        // its buffer, and this is the last one gone. The conversion mutex is
        // not needed (it would cost a lock per buffer).
        if (buffer->m_helper)
            buffer->m_spareHelper = std::move(buffer->m_helper);
        buffer->Retire();
        Get().Give(buffer);
    }

    void Give(ZRAVAudioBuffer* buffer)
    {
        if (buffer->m_stockIndex == kNotStocked)
            delete buffer;
        else
            m_free.Push(buffer->m_stockIndex);
    }

private:
    // Objects made with the stock, before any stream runs: the buffers that
    // a few streams and a mixer hold at once, so that the first seconds of
    // a stream (and a burst of late packets) find them made.
    static constexpr uint32_t kPrepared = 256;

    ZRAVAudioBufferStock() : m_free(kCapacity)
    {
        for (auto& slot : m_buffers)
            slot.store(nullptr, std::memory_order_relaxed);
#if !defined(MIXORA_BUFFER_STOCK_OFF)
        const std::string name;
        for (uint32_t i = 0; i < kPrepared; ++i)
        {
            ZRAVAudioBuffer* buffer = Make(name);
            buffer->PrepareMemoryObject();
            m_free.Push(buffer->m_stockIndex);
        }
#endif
    }

    std::atomic<ZRAVAudioBuffer*> m_buffers[kCapacity];
    std::atomic<uint32_t> m_registered{0};
    ZRAVLockFreeStack m_free;
};

namespace
{
void RecycleBuffer::operator()(ZRAVAudioBuffer* buffer) const noexcept
{
    if (buffer)
        ZRAVAudioBufferStock::Recycle(buffer);
}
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

    ZRAVAudioBufferStock& stock = ZRAVAudioBufferStock::Get();
    ZRAVAudioBuffer* object = stock.Take();
    if (object)
        object->Renew(name);
    else
        object = stock.Make(name);
    // The shared-ownership record comes from the block pool; a failure to
    // make it gives the object back through the deleter.
    std::shared_ptr<ZRAVAudioBuffer> buffer(object, RecycleBuffer(), ZRAVPoolAllocator<ZRAVAudioBuffer>());
    // A format object that nobody else holds is written in place.
    ZRAVAudioFormat* own = OwnFormatOf(buffer->m_format.get());
    if (own && HeldHereOnly(buffer->m_format.use_count()))
        *own = format;
    else
        buffer->m_format = std::allocate_shared<ZRAVAudioFormat>(ZRAVPoolAllocator<ZRAVAudioFormat>(), format);
    if (buffer->AllocateRAM(static_cast<uint32_t>(rounded), data, dataSize).Failed())
        return nullptr;
    return buffer;
}

const std::shared_ptr<ZRAVAudioBuffer>& ZRAVAudioBuffer::RenewAudioBuffer(std::shared_ptr<ZRAVAudioBuffer>& kept,
                                                                          const std::string& name, int64_t size,
                                                                          const ZRAVAudioFormat& format)
{
    const int64_t frameSize = format.GetFrameSize();
    const int64_t maxSize = std::numeric_limits<uint32_t>::max();
    // Nobody else holds the buffer (no other thread can reach it: only the
    // buffer itself and its helper keep weak references to it), so it is
    // made new here as the stock would make a dead one.
    if (kept && frameSize != 0 && size >= 0 && size <= maxSize - frameSize && HeldHereOnly(kept.use_count()))
    {
        const int64_t rounded = (size + frameSize - 1) / frameSize * frameSize;
        ZRAVAudioFormat* own = OwnFormatOf(kept->m_format.get());
        if (own && HeldHereOnly(kept->m_format.use_count()) &&
            kept->RenewKeepingBlock(name, static_cast<uint32_t>(rounded)))
        {
            // The conversion helper of the earlier life waits for the next
            // conversion, as in a recycled buffer.
            if (kept->m_helper)
                kept->m_spareHelper = std::move(kept->m_helper);
            *own = format;
            return kept;
        }
    }
    kept = GetAudioBuffer(name, size, format, nullptr, 0);
    return kept;
}

ZRAVAudioBuffer::ZRAVAudioBuffer(const std::string& name) : ZRAVMediaBuffer(name), m_stockIndex(kNotStocked) {}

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

std::shared_ptr<ZRAVAudioBuffer> ZRAVAudioBuffer::AudioBufferOf(const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    const ZRAVMediaBuffer* object = buffer.get();
    if (object && typeid(*object) == typeid(ZRAVAudioBufferInstance))
        return std::static_pointer_cast<ZRAVAudioBuffer>(buffer);
    return std::dynamic_pointer_cast<ZRAVAudioBuffer>(buffer);
}

std::shared_ptr<ZRAVAudioFormat> ZRAVAudioBuffer::GetAudioFormat()
{
    ZRAVAudioFormat* audio = AudioFormatOf(m_format.get());
    return audio ? std::shared_ptr<ZRAVAudioFormat>(m_format, audio) : nullptr;
}

int64_t ZRAVAudioBuffer::GetSampleCount()
{
    // The format stays in m_format for the count: no reference of its own.
    const ZRAVAudioFormat* audio = AudioFormatOf(m_format.get());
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
        if (m_spareHelper)
            m_helper = std::move(m_spareHelper);
        else
            m_helper =
                std::allocate_shared<ZRAVAudioBufferHelper>(ZRAVPoolAllocator<ZRAVAudioBufferHelper>(), GetName());
        m_helper->Renew(GetName());
        result = m_helper->Init(std::static_pointer_cast<ZRAVAudioBuffer>(shared_from_this()));
    }
    if (result.Succeeded())
        result = m_helper->Convert(out, target);
    return result;
}
