#pragma once

// One observer registration: by raw pointer (removed by its owner before
// the observer dies), by shared pointer (keeps the observer alive until
// removed) or by weak pointer (lapses by itself). Exactly one is set.

#include <memory>

#include "KVObserver.h"

struct KVOItem
{
    KVObserver* rawObserver = nullptr;
    std::shared_ptr<KVObserver> sharedObserver;
    std::weak_ptr<KVObserver> weakObserver;

    KVOItem() = default;

    static KVOItem FromRaw(KVObserver* observer)
    {
        KVOItem item;
        item.rawObserver = observer;
        return item;
    }
    static KVOItem FromShared(std::shared_ptr<KVObserver> observer)
    {
        KVOItem item;
        item.sharedObserver = std::move(observer);
        return item;
    }
    static KVOItem FromWeak(std::weak_ptr<KVObserver> observer)
    {
        KVOItem item;
        item.weakObserver = std::move(observer);
        return item;
    }

    // True when none of the three was ever set (or all were cleared).
    bool IsUnset() const
    {
        const std::weak_ptr<KVObserver> none;
        return rawObserver == nullptr && !sharedObserver && !weakObserver.owner_before(none) &&
               !none.owner_before(weakObserver);
    }

    // True for a weak registration whose observer is gone.
    bool HasLapsed() const { return rawObserver == nullptr && !sharedObserver && !IsUnset() && weakObserver.expired(); }

    // Asymmetric: this item is the one looked for, other the one in a list.
    bool operator==(const KVOItem& other) const
    {
        std::shared_ptr<KVObserver> mine = weakObserver.lock();
        std::shared_ptr<KVObserver> theirs = other.weakObserver.lock();
        if (mine && theirs)
            return mine == theirs;
        if (rawObserver != nullptr)
            return rawObserver == other.rawObserver;
        if (sharedObserver)
            return sharedObserver == other.sharedObserver;
        return false;
    }
};
