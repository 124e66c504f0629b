#pragma once

// An observer that hands notifications to a function object. Defined whole
// in this header, so the engine and the program each compile their own copy.
// Registered by weak pointer it receives the changed property; registered
// by raw or shared pointer the property is null.

#include <functional>
#include <string>

#include "KVObserver.h"
#include "MixoraExport.h"

class MIXORA_API KVObserverDelegate : public KVObserver
{
public:
    using Callback =
        std::function<void(void* context, const std::string& objectId, ZRAVPropertyKVPair pair, KVCProperty* property)>;

    KVObserverDelegate() = default;
    ~KVObserverDelegate() override = default;

    void SetCallback(Callback callback, void* context)
    {
        m_callback = std::move(callback);
        m_context = context;
    }

    using KVObserver::UpdateObserver;
    void UpdateObserver(const std::string& objectId, ZRAVPropertyKVPair pair, KVCProperty* property) override
    {
        if (m_callback)
            m_callback(m_context, objectId, std::move(pair), property);
    }

private:
    Callback m_callback;
    void* m_context = nullptr;
};
