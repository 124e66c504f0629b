#pragma once

// Reference counting for the layer's own COM objects: deleted by their last
// Release. They hold the machine's state through shared pointers, so a
// Release never deletes state that something else still owns.

#include "WinCom.h"

#include <atomic>

namespace mixora::platform
{

template <class Interface>
class ComObject : public Interface
{
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++mRefs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG refs = --mRefs;
        if (refs == 0)
            delete this;
        return refs;
    }

protected:
    // Answers IUnknown and the given interface ids with this object.
    HRESULT Answer(REFIID riid, void** ppv, std::initializer_list<const IID*> ids)
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown))
        {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        for (const IID* id : ids)
        {
            if (IsEqualIID(riid, *id))
            {
                *ppv = static_cast<Interface*>(this);
                AddRef();
                return S_OK;
            }
        }
        return E_NOINTERFACE;
    }

private:
    std::atomic<ULONG> mRefs{1};
};

} // namespace mixora::platform
