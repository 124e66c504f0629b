#pragma once

// Small classes with property tables for the object-model tests.
//
// Widget: one property of every typed kind, a read-only level and a
// command. Gadget: a Widget subclass whose table adds the wildcard entry and
// its own "Widget Gain". Observer registrations live in the class tables for
// the whole process, so tests remove what they register (or register weakly).

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KVCMap.h"
#include "KVCProperty.h"
#include "KVObserverDelegate.h"
#include "ZRAVObject.h"

extern const std::string kWidgetCount;    // Integer, read-write
extern const std::string kWidgetGain;     // Double, read-write
extern const std::string kWidgetLabel;    // String, read-write
extern const std::string kWidgetConfig;   // JSON, read-write
extern const std::string kWidgetArea;     // Size, read-write
extern const std::string kWidgetMute;     // Bool, read-write
extern const std::string kWidgetLevel;    // Integer, read-only
extern const std::string kWidgetResetCmd; // "(Cmd) " Bool, write-only
extern const std::string kCommonObserver; // "Common Observer"

class Widget : public ZRAVObject
{
public:
    explicit Widget(const std::string& name) : ZRAVObject(name, GetMyObjectProperties()) {}

    static KVCMap* GetMyObjectProperties();
    static KVCMap* RootTable() { return ZRAVObject::GetMyObjectProperties(); }

    using ZRAVObject::NotifyPropertyObservers;

    void SetCount(int64_t v) { count = v; }
    int64_t GetCount() const { return count; }
    void SetGain(double v) { gain = v; }
    double GetGain() const { return gain; }
    void SetLabel(const std::string& v) { label = v; }
    std::string GetLabel() const { return label; }
    void SetConfig(const std::string& v) { config = v; }
    std::string GetConfig() { return config; }
    void SetArea(const ZRCSizeInteger& v) { area = v; }
    ZRCSizeInteger GetArea() const { return area; }
    void SetMute(bool v) { mute = v; }
    bool GetMute() const { return mute; }
    int64_t GetLevel() const { return level; }
    void RunReset(bool run)
    {
        if (run)
            ++resets;
    }

    int64_t count = 0;
    double gain = 0.0;
    std::string label;
    std::string config;
    ZRCSizeInteger area;
    bool mute = false;
    int64_t level = 42;
    int resets = 0;

protected:
    // For subclasses that bring their own table.
    Widget(const std::string& name, KVCMap* table) : ZRAVObject(name, table) {}
};

class Gadget : public Widget
{
public:
    explicit Gadget(const std::string& name) : Widget(name, GetMyObjectProperties()) {}

    static KVCMap* GetMyObjectProperties();

protected:
    Gadget(const std::string& name, KVCMap* table) : Widget(name, table) {}
};

// One notification as an observer saw it.
struct Seen
{
    std::string objectId;
    ZRAVPropertyKVPair pair;
    KVCProperty* property;
};

// A delegate that records what it is told. Safe to call from several
// threads.
class Recorder
{
public:
    Recorder()
    {
        delegate->SetCallback(
            [this](void* context, const std::string& id, ZRAVPropertyKVPair pair, KVCProperty* property)
            {
                EXPECT_EQ(context, this);
                std::lock_guard<std::mutex> hold(lock);
                seen.push_back(Seen{id, std::move(pair), property});
            },
            this);
    }

    KVOItem Weak() const { return KVOItem::FromWeak(delegate); }
    KVOItem Shared() const { return KVOItem::FromShared(delegate); }
    KVOItem Raw() const { return KVOItem::FromRaw(delegate.get()); }

    std::vector<Seen> Take()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<Seen> out;
        out.swap(seen);
        return out;
    }

    std::shared_ptr<KVObserverDelegate> delegate = std::make_shared<KVObserverDelegate>();

private:
    std::mutex lock;
    std::vector<Seen> seen;
};
