#pragma once

// The observer interface of object properties. Notifications arrive
// synchronously on the thread that changed the property, while that
// property's lock is held.

#include <string>

#include "MixoraExport.h"
#include "ZRAVPropertyKVPair.h"

class KVCProperty;

class MIXORA_API KVObserver
{
public:
    virtual ~KVObserver() = default;

    // Used for registrations by raw or shared pointer; hands on to the
    // three-argument form without a property.
    virtual void UpdateObserver(const std::string& objectId, ZRAVPropertyKVPair pair)
    {
        UpdateObserver(objectId, std::move(pair), nullptr);
    }

    // Used for registrations by weak pointer, with the changed property.
    virtual void UpdateObserver(const std::string& objectId, ZRAVPropertyKVPair pair, KVCProperty* property) = 0;
};
