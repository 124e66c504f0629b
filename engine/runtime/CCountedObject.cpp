#include "CCountedObject.h"

#include <pthread.h>

#include <cstdint>
#include <new>

namespace
{

// The calling thread's stack limits, read once per thread.
struct ThreadStackRange
{
    uintptr_t low = 0;
    uintptr_t high = 0;
    bool known = false;
    bool queried = false;
};

thread_local ThreadStackRange t_stackRange;

const ThreadStackRange& CurrentThreadStack()
{
    ThreadStackRange& range = t_stackRange;
    if (!range.queried)
    {
        range.queried = true;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0)
        {
            void* base = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &base, &size) == 0 && base != nullptr && size != 0)
            {
                range.low = reinterpret_cast<uintptr_t>(base);
                range.high = range.low + size;
                range.known = true;
            }
            pthread_attr_destroy(&attr);
        }
    }
    return range;
}

// 1 when address lies on the calling thread's stack, 0 when it does not, -1
// when that cannot be told. Without known stack limits, an address at most a
// page above this function's frame counts as on the stack.
__attribute__((noinline)) int AddressIsOnStack(const void* address)
{
    const uintptr_t where = reinterpret_cast<uintptr_t>(address);
    const uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const ThreadStackRange& range = CurrentThreadStack();
    if (range.known && frame >= range.low && frame < range.high)
    {
        return (where >= range.low && where < range.high) ? 1 : 0;
    }
    if (where >= frame && where - frame <= 4096)
    {
        return 1;
    }
    return -1;
}

int32_t InitialCount(const void* object)
{
    return AddressIsOnStack(object) == 1 ? 1 : 0;
}

} // namespace

CCountedObject::CCountedObject() : m_refCount(InitialCount(this)) {}

CCountedObject::CCountedObject(const CCountedObject&) : m_refCount(InitialCount(this)) {}

CCountedObject::~CCountedObject() = default;

void CCountedObject::CreateInstance(CCountedObject** out) const
{
    if (out == nullptr)
    {
        return;
    }
    CCountedObject* object = new (std::nothrow) CCountedObject();
    if (object != nullptr)
    {
        object->AddRef();
    }
    *out = object;
}

int64_t CCountedObject::QuerySize(int) const
{
    return 0;
}

void CCountedObject::OnFirstReference() {}

void CCountedObject::OnLastRelease()
{
    DeleteThis();
}

void CCountedObject::DeleteThis()
{
    delete this;
}

int CCountedObject::QueryState() const
{
    return 0;
}

void CCountedObject::Notify() {}

int64_t CCountedObject::QueryLimit() const
{
    return 10000000000LL;
}

int32_t CCountedObject::AddRef()
{
    const int32_t count = m_refCount.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (count == 1)
    {
        OnFirstReference();
    }
    return count;
}

int32_t CCountedObject::Release()
{
    const int32_t before = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1)
    {
        OnLastRelease();
    }
    return before - 1;
}
