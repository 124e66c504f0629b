/*
 * Implements the counted base. The first count depends on where the object lies. AddRef and
 * Release move one atomic count and call the first-reference and last-release hooks, and the last
 * release deletes through DeleteThis.
 */
#include "CCountedObject.h"

#include "ZonSystem.h"

#include <cstdint>
#include <new>

namespace
{

// Gives 1 for an object the platform reports as on the stack, so an AddRef and Release pair on it
// never reaches 0.
int32_t InitialCount(const void* object)
{
    return ZonMemory_IsOnStack(object) == 1 ? 1 : 0;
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
    // Tests the value before the decrement; a release at 0 leaves -1 and calls no hook.
    const int32_t before = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1)
    {
        OnLastRelease();
    }
    return before - 1;
}
