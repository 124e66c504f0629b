#pragma once

// Intrusive reference counting for objects shared between the audio classes
// (sockets, buffers, tags, per-sample filters). Derived classes inherit
// CCountedObject virtually, so one count serves an object with several
// counted bases, and CCountedPtr reaches it wherever it lies in the object.
//
// AddRef and Release may be called from any thread.

#include <atomic>
#include <cstdint>

class CCountedObject
{
public:
    // A heap object starts with a count of 0 and its first AddRef makes it
    // 1. An object that lies on the calling thread's stack starts at 1, so
    // releasing its last reference never deletes it.
    CCountedObject();
    // A copy is a new object with a count of its own.
    CCountedObject(const CCountedObject& other);
    // Assignment never copies the count.
    CCountedObject& operator=(const CCountedObject&) { return *this; }

    // Allocates a new plain counted object holding one reference and hands
    // it out through out; out is null when the allocation fails.
    virtual void CreateInstance(CCountedObject** out) const;
    // Size query; 0 in the base. Data buffers answer it.
    virtual int64_t QuerySize(int kind) const;
    virtual ~CCountedObject();
    // Called by AddRef when the count goes from 0 to 1.
    virtual void OnFirstReference();
    // Called by Release when the count goes from 1 to 0; deletes the object.
    virtual void OnLastRelease();
    // Deletes the object.
    virtual void DeleteThis();
    virtual int QueryState() const;
    virtual void Notify();
    virtual int64_t QueryLimit() const;
    // Atomic increment; returns the new count.
    virtual int32_t AddRef();
    // Atomic decrement; returns the new count. The release that takes the
    // count from 1 to 0 destroys the object.
    virtual int32_t Release();

    // The current count, for diagnostics and tests.
    int32_t GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_refCount;
};

// A smart pointer that holds at most one counted reference to a T derived
// from CCountedObject. Storing an object takes a reference on it and drops
// the one on the object held before; storing the same object does nothing.
template <class T>
class CCountedPtr
{
public:
    CCountedPtr() noexcept = default;
    // Takes a reference on p when it is not null.
    CCountedPtr(T* p) : m_ptr(p) { AddRefOf(m_ptr); }
    CCountedPtr(const CCountedPtr& other) : m_ptr(other.m_ptr) { AddRefOf(m_ptr); }
    CCountedPtr(CCountedPtr&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    template <class U>
    CCountedPtr(const CCountedPtr<U>& other) : m_ptr(other.Get())
    {
        AddRefOf(m_ptr);
    }
    ~CCountedPtr() { Release(); }

    CCountedPtr& operator=(T* p)
    {
        Assign(p);
        return *this;
    }
    CCountedPtr& operator=(const CCountedPtr& other)
    {
        Assign(other.m_ptr);
        return *this;
    }
    CCountedPtr& operator=(CCountedPtr&& other) noexcept
    {
        if (this != &other)
        {
            T* old = m_ptr;
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
            ReleaseOf(old);
        }
        return *this;
    }

    // Drops the reference, if any, and leaves the pointer empty.
    void Release()
    {
        T* old = m_ptr;
        m_ptr = nullptr;
        ReleaseOf(old);
    }

    // Hands the held reference to the caller and leaves the pointer empty.
    T* Detach() noexcept
    {
        T* p = m_ptr;
        m_ptr = nullptr;
        return p;
    }

    // Takes over a reference that the caller already holds on p.
    void Attach(T* p)
    {
        T* old = m_ptr;
        m_ptr = p;
        ReleaseOf(old);
    }

    T* Get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    T& operator*() const noexcept { return *m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

private:
    void Assign(T* p)
    {
        if (p == m_ptr)
        {
            return;
        }
        // Take the new reference before dropping the old one: the old object
        // may be what keeps the new one alive.
        AddRefOf(p);
        T* old = m_ptr;
        m_ptr = p;
        ReleaseOf(old);
    }
    static void AddRefOf(T* p)
    {
        if (p != nullptr)
        {
            static_cast<CCountedObject*>(p)->AddRef();
        }
    }
    static void ReleaseOf(T* p)
    {
        if (p != nullptr)
        {
            static_cast<CCountedObject*>(p)->Release();
        }
    }

    T* m_ptr = nullptr;
};

template <class T, class U>
bool operator==(const CCountedPtr<T>& a, const CCountedPtr<U>& b)
{
    return a.Get() == b.Get();
}
template <class T, class U>
bool operator!=(const CCountedPtr<T>& a, const CCountedPtr<U>& b)
{
    return a.Get() != b.Get();
}
