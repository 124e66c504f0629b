/*
 * Maps opaque handle values to shared handle objects in one process-wide table guarded by a mutex.
 * InsertHandle gives out a fresh value from a counter that only grows. LookupHandle returns a
 * shared reference that keeps the object alive even if another thread removes the handle
 * meanwhile. RemoveHandle takes the entry out and hands its reference to the caller.
 */
#include "PlatformHandles.h"

#include <mutex>
#include <unordered_map>

namespace mixora::platform
{
namespace
{

struct HandleTable
{
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<HandleObject>> objects;
    // Grows by 4 per handle (0x1000, 0x1004, 0x1008, ...), so every value is nonzero, a multiple
    // of four and not handed out twice.
    uintptr_t next = 0x1000;
};

HandleTable& Table()
{
    static HandleTable* table = new HandleTable; // outlives every static user
    return *table;
}

} // namespace

void* InsertHandle(std::shared_ptr<HandleObject> object)
{
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    const uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<void*>(value);
}

std::shared_ptr<HandleObject> LookupHandle(const void* handle)
{
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

std::shared_ptr<HandleObject> LookupHandle(const void* handle, HandleKind kind)
{
    auto object = LookupHandle(handle);
    // A handle of another kind yields null just like an unknown one, so LookupAs only ever casts
    // an object of the kind asked for.
    return (object && object->Kind() == kind) ? object : nullptr;
}

std::shared_ptr<HandleObject> RemoveHandle(const void* handle)
{
    std::shared_ptr<HandleObject> object;
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it != t.objects.end())
    {
        // Moved out rather than destroyed here, so the object's destructor runs when the caller
        // drops it, after the lock is released.
        object = std::move(it->second);
        t.objects.erase(it);
    }
    return object;
}

} // namespace mixora::platform
