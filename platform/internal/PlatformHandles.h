#pragma once

// The process's table of kernel-object handles (internal). Handle values are
// never reused, so a stale handle is reported as invalid.

#include "WinTypes.h"

#include <memory>

namespace mixora::platform
{

enum class HandleKind
{
    Event,
    Mutex,
    FileMapping,
    MmcssTask,
    Process,
    RegistryKey,
    DeviceInfoList,
    DeviceNotify,
    WaveOut,
    File,
};

class HandleObject
{
public:
    explicit HandleObject(HandleKind kind) : mKind(kind) {}
    virtual ~HandleObject() = default;
    HandleKind Kind() const { return mKind; }

private:
    HandleKind mKind;
};

void* InsertHandle(std::shared_ptr<HandleObject> object);
std::shared_ptr<HandleObject> LookupHandle(const void* handle);
// The object of the handle when it is of that kind, else null.
std::shared_ptr<HandleObject> LookupHandle(const void* handle, HandleKind kind);
// Removes the handle; the object goes when its last user lets it go.
std::shared_ptr<HandleObject> RemoveHandle(const void* handle);

template <class T>
std::shared_ptr<T> LookupAs(const void* handle, HandleKind kind)
{
    return std::static_pointer_cast<T>(LookupHandle(handle, kind));
}

} // namespace mixora::platform
