// Objects with observable properties: typed access, change detection,
// commands, and observers shared per class and key.

#include "ZRAVObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "KVCMap.h"
#include "KVCProperty.h"
#include "support/FrameworkLogCapture.h"
#include "support/TestObjects.h"

namespace
{

// Registers an item for a key through an object for the length of a scope.
class ScopedObserver
{
public:
    // Registers on construction and removes the same item and key in the destructor. This keeps
    // the class-wide tables, which every object and later test share, free of entries left by this
    // scope. The object must outlive the guard.
    ScopedObserver(ZRAVObject& object, KVOItem item, std::string key)
        : m_object(object), m_item(std::move(item)), m_key(std::move(key))
    {
        m_object.AddObserver(m_item, m_key);
    }
    ~ScopedObserver() { m_object.RemoveObserver(m_item, m_key); }
    // Copying is deleted because two guards would remove the same registration twice.
    ScopedObserver(const ScopedObserver&) = delete;
    ScopedObserver& operator=(const ScopedObserver&) = delete;

private:
    ZRAVObject& m_object;
    KVOItem m_item;
    std::string m_key;
};

TEST(ZRAVObjectValues, EveryTypeRoundTripsAndNotifiesOnceWithTheValue)
{
    Widget widget("w");
    Recorder recorder;
    const struct
    {
        // These references bind to the namespace-scope key constants, which outlive the table.
        const std::string& key;
        KVCPropertyType type;
        std::function<void(Widget&)> set;
        std::function<void(Widget&, const ZRAVPropertyKVPair&)> check;
    } cases[] = {
        {kWidgetCount, KVCTypeInteger, [](Widget& w) { w.SetIntProperty(kWidgetCount, -1234567890123LL); },
         [](Widget& w, const ZRAVPropertyKVPair& p)
         {
             EXPECT_EQ(w.GetIntProperty(kWidgetCount), -1234567890123LL);
             EXPECT_EQ(p.GetInt(), -1234567890123LL);
         }},
        {kWidgetGain, KVCTypeDouble, [](Widget& w) { w.SetDoubleProperty(kWidgetGain, 0.25); },
         [](Widget& w, const ZRAVPropertyKVPair& p)
         {
             EXPECT_EQ(w.GetDoubleProperty(kWidgetGain), 0.25);
             EXPECT_EQ(p.GetDouble(), 0.25);
         }},
        {kWidgetLabel, KVCTypeString, [](Widget& w) { w.SetStringProperty(kWidgetLabel, "Stream Mix"); },
         [](Widget& w, const ZRAVPropertyKVPair& p)
         {
             EXPECT_EQ(w.GetStringProperty(kWidgetLabel), "Stream Mix");
             EXPECT_EQ(p.text, "Stream Mix");
         }},
        {kWidgetConfig, KVCTypeJSON, [](Widget& w) { w.SetJsonProperty(kWidgetConfig, "{\"a\":1}"); },
         [](Widget& w, const ZRAVPropertyKVPair& p)
         {
             EXPECT_EQ(w.GetJsonProperty(kWidgetConfig), "{\"a\":1}");
             EXPECT_EQ(p.text, "{\"a\":1}");
         }},
        {kWidgetArea, KVCTypeSize, [](Widget& w) { w.SetSizeProperty(kWidgetArea, ZRCSizeInteger(1920, 1080)); },
         [](Widget& w, const ZRAVPropertyKVPair& p)
         {
             EXPECT_EQ(w.GetSizeProperty(kWidgetArea), ZRCSizeInteger(1920, 1080));
             EXPECT_EQ(p.size, ZRCSizeInteger(1920, 1080));
         }},
        {kWidgetMute, KVCTypeBool, [](Widget& w) { w.SetBoolProperty(kWidgetMute, true); },
         [](Widget& w, const ZRAVPropertyKVPair& p)
         {
             EXPECT_TRUE(w.GetBoolProperty(kWidgetMute));
             EXPECT_TRUE(p.GetBool());
         }},
    };
    // Each case registers only for its own key and only for one iteration, so a setter from an
    // earlier case cannot add to this case's notifications.
    for (const auto& c : cases)
    {
        ScopedObserver scoped(widget, recorder.Weak(), c.key);
        c.set(widget);
        const auto seen = recorder.Take();
        // Exactly one notification per set. It carries the changing object's ID, the key, the
        // property type and the property entry, which a weak item receives.
        ASSERT_EQ(seen.size(), 1u) << c.key;
        EXPECT_EQ(seen[0].objectId, widget.GetObjectID());
        EXPECT_EQ(seen[0].pair.key, c.key);
        EXPECT_EQ(seen[0].pair.type, c.type);
        ASSERT_NE(seen[0].property, nullptr);
        EXPECT_EQ(seen[0].property->GetKey(), c.key);
        c.check(widget, seen[0].pair);
    }
}

TEST(ZRAVObjectValues, UnchangedValueNotifiesOnlyWithForce)
{
    Widget widget("w");
    widget.count = 7;
    widget.gain = 1.5;
    widget.label = "x";
    widget.config = "{}";
    widget.area = ZRCSizeInteger(2, 3);
    widget.mute = true;
    // Every value written equals the one already stored, so only the force flag, the third
    // argument, can make a setter notify.
    const struct
    {
        const std::string& key;
        std::function<void(Widget&, bool)> setSame;
    } cases[] = {
        {kWidgetCount, [](Widget& w, bool f) { w.SetIntProperty(kWidgetCount, 7, f); }},
        {kWidgetGain, [](Widget& w, bool f) { w.SetDoubleProperty(kWidgetGain, 1.5, f); }},
        {kWidgetLabel, [](Widget& w, bool f) { w.SetStringProperty(kWidgetLabel, "x", f); }},
        {kWidgetConfig, [](Widget& w, bool f) { w.SetJsonProperty(kWidgetConfig, "{}", f); }},
        {kWidgetArea, [](Widget& w, bool f) { w.SetSizeProperty(kWidgetArea, ZRCSizeInteger(2, 3), f); }},
        {kWidgetMute, [](Widget& w, bool f) { w.SetBoolProperty(kWidgetMute, true, f); }},
    };
    Recorder first;
    Recorder second;
    for (const auto& c : cases)
    {
        ScopedObserver a(widget, first.Weak(), c.key);
        ScopedObserver b(widget, second.Shared(), c.key);
        // Without force, an unchanged value reaches neither the weak observer nor the shared one.
        c.setSame(widget, false);
        EXPECT_TRUE(first.Take().empty()) << c.key;
        EXPECT_TRUE(second.Take().empty()) << c.key;
        c.setSame(widget, true);
        // With force, each observer hears exactly once.
        EXPECT_EQ(first.Take().size(), 1u) << c.key;
        EXPECT_EQ(second.Take().size(), 1u) << c.key;
    }
}

TEST(ZRAVObjectValues, SizeChangeInEitherMemberNotifies)
{
    Widget widget("w");
    widget.area = ZRCSizeInteger(640, 480);
    Recorder recorder;
    ScopedObserver scoped(widget, recorder.Weak(), kWidgetArea);
    // Changing only the height, then only the width, each count as a change, giving two
    // notifications.
    widget.SetSizeProperty(kWidgetArea, ZRCSizeInteger(640, 481));
    widget.SetSizeProperty(kWidgetArea, ZRCSizeInteger(641, 481));
    EXPECT_EQ(recorder.Take().size(), 2u);
}

TEST(ZRAVObjectValues, DoubleChangeRulesWithNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows match a != test: 0.0 and -0.0 compare equal, so no notification, while NaN is
    // unequal to everything, itself included, so any step to or from NaN notifies.
    const struct
    {
        double from;
        double to;
        bool notifies;
    } cases[] = {
        {1.0, 1.0, false}, {1.0, 2.0, true}, {0.0, -0.0, false}, {nan, nan, true}, {1.0, nan, true}, {nan, 1.0, true},
    };
    Recorder recorder;
    for (const auto& c : cases)
    {
        // A fresh widget per row makes the starting gain exactly c.from.
        Widget widget("w");
        widget.gain = c.from;
        ScopedObserver scoped(widget, recorder.Weak(), kWidgetGain);
        widget.SetDoubleProperty(kWidgetGain, c.to);
        EXPECT_EQ(recorder.Take().size(), c.notifies ? 1u : 0u) << c.from << " -> " << c.to;
    }
}

TEST(ZRAVObjectValues, ReadOnlyKeyStoresNothingButAnnounces)
{
    Widget widget("w");
    Recorder recorder;
    ScopedObserver scoped(widget, recorder.Weak(), kWidgetLevel);
    EXPECT_TRUE(widget.IsReadOnlyProperty(kWidgetLevel));
    // The key is read-only: level keeps its initial 42, yet observers still hear the requested
    // value 5.
    widget.SetIntProperty(kWidgetLevel, 5);
    EXPECT_EQ(widget.level, 42);
    EXPECT_EQ(widget.GetIntProperty(kWidgetLevel), 42);
    auto seen = recorder.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].pair.GetInt(), 5);

    // The owner announces its current value with force.
    widget.level = 43;
    // To announce a value it changed itself, the owner stores it and then calls the setter with
    // force.
    widget.SetIntProperty(kWidgetLevel, 43, true);
    seen = recorder.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].pair.GetInt(), 43);
}

TEST(ZRAVObjectValues, MissingOrMistypedKeysChangeNothingAndGettersWarn)
{
    FrameworkLogCapture capture;
    Widget widget("Mixer 'A'");
    widget.count = 3;
    // Unknown keys and setters of the wrong type are ignored, so count stays 3 and no setter logs
    // the missing-handler message.
    widget.SetIntProperty("No Such Key", 9);
    widget.SetDoubleProperty(kWidgetCount, 9.0);
    widget.SetDataProperty(kWidgetCount, {1, 2});
    EXPECT_EQ(widget.count, 3);
    EXPECT_TRUE(capture.LinesWith({"No property handler"}).empty());

    const struct
    {
        // A std::string is used here rather than a reference because some rows give their key as a
        // string literal.
        std::string key;
        std::function<bool(Widget&)> returnsDefault;
        const char* function;
    } cases[] = {
        {"No Such Key", [](Widget& w) { return w.GetIntProperty("No Such Key") == 0; }, "ZRAVObject::GetIntProperty"},
        {kWidgetCount, [](Widget& w) { return w.GetDoubleProperty(kWidgetCount) == 0.0; },
         "ZRAVObject::GetDoubleProperty"},
        {kWidgetCount, [](Widget& w) { return w.GetStringProperty(kWidgetCount).empty(); },
         "ZRAVObject::GetStringProperty"},
        {kWidgetLabel, [](Widget& w) { return w.GetJsonProperty(kWidgetLabel).empty(); },
         "ZRAVObject::GetJsonProperty"},
        {kWidgetCount, [](Widget& w) { return w.GetSizeProperty(kWidgetCount) == ZRCSizeInteger(); },
         "ZRAVObject::GetSizeProperty"},
        {kWidgetCount, [](Widget& w) { return w.GetDataProperty(kWidgetCount).empty(); },
         "ZRAVObject::GetDataProperty"},
    };
    for (const auto& c : cases)
    {
        // Clearing before each getter makes the count of one warning line belong to that getter
        // alone.
        capture.Clear();
        EXPECT_TRUE(c.returnsDefault(widget)) << c.function;
        const auto lines = capture.LinesWith({"wrn ", " ZRAVObject ", c.function});
        ASSERT_EQ(lines.size(), 1u) << c.function;
        // The warning names the key in single quotes and the object's friendly name in angle
        // brackets, quotes included verbatim.
        EXPECT_NE(lines[0].find("No property handler for '" + c.key + "' in <Mixer 'A'>\n"), std::string::npos)
            << lines[0];
    }

    capture.Clear();
    // A missing bool key returns false without logging anything, unlike the other getters.
    EXPECT_FALSE(widget.GetBoolProperty("No Such Key"));
    EXPECT_EQ(capture.Count(), 0u);
}

TEST(ZRAVObjectValues, KeysMatchExactly)
{
    Widget widget("w");
    EXPECT_TRUE(widget.HasProperty("Friendly Name"));
    // Lookup is exact: changes of case or spacing, and the empty key, all miss.
    for (const char* key : {"friendly name", "Friendly Name ", "Friendly  Name", " Friendly Name", ""})
        EXPECT_FALSE(widget.HasProperty(key)) << "'" << key << "'";
    EXPECT_TRUE(widget.IsReadOnlyProperty("Object ID"));
    EXPECT_FALSE(widget.IsReadOnlyProperty("Friendly Name"));
    // An unknown key counts as read-only; a command key does not.
    EXPECT_TRUE(widget.IsReadOnlyProperty("Unknown Key"));
    EXPECT_FALSE(widget.IsReadOnlyProperty(kWidgetResetCmd));
}

TEST(ZRAVObjectValues, RootKeysServeIdAndFriendlyName)
{
    Widget widget("before");
    EXPECT_EQ(widget.GetStringProperty("Object ID"), widget.GetObjectID());
    // Writes to the Object ID key are refused, so the ID stays as it was, while the Friendly Name
    // key writes through.
    widget.SetStringProperty("Object ID", "forged");
    EXPECT_NE(widget.GetObjectID(), "forged");
    widget.SetStringProperty("Friendly Name", "after");
    EXPECT_EQ(widget.GetFriendlyName(), "after");
}

TEST(ZRAVObjectCommands, ExecuteRunsAndNotifiesEveryTime)
{
    Widget widget("w");
    Recorder recorder;
    ScopedObserver scoped(widget, recorder.Weak(), kWidgetResetCmd);
    // Each execute runs the command and notifies, with no change test, so two calls give two
    // resets and two notifications.
    widget.ExecuteCommandProperty(kWidgetResetCmd);
    widget.ExecuteCommandProperty(kWidgetResetCmd);
    EXPECT_EQ(widget.resets, 2);
    EXPECT_EQ(recorder.Take().size(), 2u);
    EXPECT_FALSE(widget.GetBoolProperty(kWidgetResetCmd));

    // Reading a command gives false, so false without force is no change.
    widget.SetBoolProperty(kWidgetResetCmd, false);
    EXPECT_EQ(widget.resets, 2);
    EXPECT_TRUE(recorder.Take().empty());
}

TEST(ZRAVObjectObservers, RegistrationsAreSharedByEveryObjectOfTheClass)
{
    Widget first("first");
    Widget second("second");
    Recorder recorder;
    // Registering through the first object puts the item in the class's property entry. A change
    // on the second object therefore reaches it, tagged with the second object's ID.
    ScopedObserver scoped(first, recorder.Weak(), kWidgetCount);
    second.SetIntProperty(kWidgetCount, 11);
    const auto seen = recorder.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].objectId, second.GetObjectID());
    EXPECT_NE(seen[0].objectId, first.GetObjectID());
    EXPECT_TRUE(second.HasObserver(kWidgetCount));
}

TEST(ZRAVObjectObservers, SubclassesShareInheritedEntriesButNotReplacedOnes)
{
    Widget widget("widget");
    Gadget gadget("gadget");
    // Gadget's table shares Widget's count entry and the root Friendly Name entry as the same
    // pointers, but replaces the gain entry with its own.
    EXPECT_EQ(widget.GetObjectProperties()->Find(kWidgetCount), gadget.GetObjectProperties()->Find(kWidgetCount));
    EXPECT_NE(widget.GetObjectProperties()->Find(kWidgetGain), gadget.GetObjectProperties()->Find(kWidgetGain));
    EXPECT_EQ(Widget::RootTable()->Find("Friendly Name"), gadget.GetObjectProperties()->Find("Friendly Name"));

    Recorder counts;
    Recorder gains;
    ScopedObserver a(widget, counts.Weak(), kWidgetCount);
    ScopedObserver b(widget, gains.Weak(), kWidgetGain);
    // The count change on the gadget reaches the observer registered through the widget, because
    // the entry is shared. The gain observer, held only in Widget's gain entry, hears nothing,
    // though Gadget's own setter still stores 0.5.
    gadget.SetIntProperty(kWidgetCount, 5);
    gadget.SetDoubleProperty(kWidgetGain, 0.5);
    EXPECT_EQ(gadget.gain, 0.5);
    const auto seen = counts.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].objectId, gadget.GetObjectID());
    EXPECT_TRUE(gains.Take().empty());
}

TEST(ZRAVObjectObservers, WildcardHearsEveryKeyOfClassesThatOfferIt)
{
    Gadget gadget("gadget");
    Widget widget("widget");
    Recorder wildcard;
    Recorder direct;
    std::vector<std::string> order;
    // The key's own observers run before the wildcard ones.
    direct.delegate->SetCallback(
        [&](void*, const std::string&, ZRAVPropertyKVPair, KVCProperty*) { order.push_back("direct"); }, nullptr);
    auto orderWildcard = std::make_shared<KVObserverDelegate>();
    orderWildcard->SetCallback(
        [&](void*, const std::string&, ZRAVPropertyKVPair, KVCProperty*) { order.push_back("wildcard"); }, nullptr);

    ScopedObserver w(gadget, wildcard.Weak(), "");
    ScopedObserver ow(gadget, KVOItem::FromWeak(orderWildcard), kCommonObserver);
    ScopedObserver d(gadget, direct.Weak(), kWidgetMute);
    ScopedObserver ignored(widget, wildcard.Weak(), "");

    gadget.SetBoolProperty(kWidgetMute, true);
    gadget.SetStringProperty(kWidgetLabel, "l");
    widget.SetIntProperty(kWidgetCount, 1);

    const auto seen = wildcard.Take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].pair.key, kWidgetMute);
    // The wildcard entry passes the changed property, not itself.
    ASSERT_NE(seen[0].property, nullptr);
    EXPECT_EQ(seen[0].property->GetKey(), kWidgetMute);
    EXPECT_EQ(seen[1].pair.key, kWidgetLabel);
    EXPECT_EQ(seen[1].objectId, gadget.GetObjectID());
    // Trace: the mute change runs its direct observer, then the wildcard one; the label change has
    // only the wildcard; the widget's count change reaches nobody.
    EXPECT_EQ(order, (std::vector<std::string>{"direct", "wildcard", "wildcard"}));
    EXPECT_FALSE(widget.HasObserver(kCommonObserver));
    // An empty key is not the wildcard when asking.
    EXPECT_FALSE(gadget.HasObserver(""));
    EXPECT_TRUE(gadget.HasObserver(kCommonObserver));
}

TEST(ZRAVObjectObservers, RawAndSharedRegistrationsGetNoProperty)
{
    Widget widget("w");
    Recorder raw;
    Recorder shared;
    Recorder weak;
    // Only the weak registration is handed the property entry; raw and shared ones get null.
    ScopedObserver a(widget, raw.Raw(), kWidgetCount);
    ScopedObserver b(widget, shared.Shared(), kWidgetCount);
    ScopedObserver c(widget, weak.Weak(), kWidgetCount);
    widget.SetIntProperty(kWidgetCount, 2);
    EXPECT_EQ(raw.Take().at(0).property, nullptr);
    EXPECT_EQ(shared.Take().at(0).property, nullptr);
    EXPECT_NE(weak.Take().at(0).property, nullptr);
}

TEST(ZRAVObjectObservers, DuplicatesAreAddedOnceAndUnknownRemovalsChangeNothing)
{
    Widget widget("w");
    Recorder recorder;
    Recorder stranger;
    KVCProperty* property = widget.GetObjectProperties()->Find(kWidgetLabel);
    const size_t before = property->GetObserverCount();
    // The same loop runs for each kind of item. Adding it twice leaves one entry, removing unknown
    // items of any kind changes nothing, and one label change brings one notification.
    for (const KVOItem& item : {recorder.Raw(), recorder.Shared(), recorder.Weak()})
    {
        widget.AddObserver(item, kWidgetLabel);
        widget.AddObserver(item, kWidgetLabel);
        EXPECT_EQ(property->GetObserverCount(), before + 1);
        widget.RemoveObserver(stranger.Raw(), kWidgetLabel);
        widget.RemoveObserver(stranger.Weak(), kWidgetLabel);
        widget.RemoveObserver(stranger.Shared(), kWidgetLabel);
        EXPECT_EQ(property->GetObserverCount(), before + 1);
        // Appending "x" makes sure the label really changes, so a single entry gives exactly one
        // call.
        widget.SetStringProperty(kWidgetLabel, widget.label + "x");
        EXPECT_EQ(recorder.Take().size(), 1u);
        widget.RemoveObserver(item, kWidgetLabel);
        EXPECT_EQ(property->GetObserverCount(), before);
    }
    // Keys the class lacks are ignored.
    widget.AddObserver(recorder.Raw(), "Unknown Key");
    EXPECT_FALSE(widget.HasObserver("Unknown Key"));
}

TEST(ZRAVObjectObservers, WeakRegistrationLapsesWithItsObserver)
{
    Widget widget("w");
    KVCProperty* property = widget.GetObjectProperties()->Find(kWidgetConfig);
    // The count must start at zero. Entries are class-wide, so this holds only if earlier tests
    // removed what they added.
    ASSERT_EQ(property->GetObserverCount(), 0u);
    int calls = 0;
    {
        auto delegate = std::make_shared<KVObserverDelegate>();
        delegate->SetCallback([&](void*, const std::string&, ZRAVPropertyKVPair, KVCProperty*) { ++calls; }, nullptr);
        widget.AddObserver(KVOItem::FromWeak(delegate), kWidgetConfig);
        widget.SetJsonProperty(kWidgetConfig, "[1]");
        EXPECT_EQ(calls, 1);
    }
    // The delegate is gone, so the weak item lapses and the callback count stays 1.
    widget.SetJsonProperty(kWidgetConfig, "[2]");
    EXPECT_EQ(calls, 1);
    // The lapsed entry stays until the next registration clears it away.
    EXPECT_EQ(property->GetObserverCount(), 1u);
    Recorder next;
    widget.AddObserver(next.Weak(), kWidgetConfig);
    // The new registration clears the lapsed entry and adds its own, so the count stays 1 instead
    // of reaching 2.
    EXPECT_EQ(property->GetObserverCount(), 1u);
    widget.RemoveObserver(next.Weak(), kWidgetConfig);
    EXPECT_EQ(property->GetObserverCount(), 0u);
}

TEST(ZRAVObjectObservers, SharedRegistrationKeepsItsObserverAlive)
{
    Widget widget("w");
    std::weak_ptr<KVObserverDelegate> watch;
    int calls = 0;
    KVOItem item;
    {
        auto delegate = std::make_shared<KVObserverDelegate>();
        delegate->SetCallback([&](void*, const std::string&, ZRAVPropertyKVPair, KVCProperty*) { ++calls; }, nullptr);
        watch = delegate;
        item = KVOItem::FromShared(delegate);
        widget.AddObserver(item, kWidgetCount);
    }
    // The delegate's scope has ended, but the shared item still owns it, so the callback still
    // runs.
    widget.SetIntProperty(kWidgetCount, widget.count + 1);
    EXPECT_EQ(calls, 1);
    widget.RemoveObserver(item, kWidgetCount);
    item = KVOItem();
    // Removing the registration and dropping the local item release the last owners; if the
    // property still held a reference, the delegate would not have expired.
    EXPECT_TRUE(watch.expired());
}

// An observer that changes registrations of the property notifying it.
class Meddler : public KVObserver
{
public:
    using KVObserver::UpdateObserver;
    void UpdateObserver(const std::string&, ZRAVPropertyKVPair, KVCProperty*) override
    {
        ++calls;
        if (action)
            action();
    }
    int calls = 0;
    std::function<void()> action;
};

TEST(ZRAVObjectObservers, CallbacksMayChangeRegistrationsDuringThePass)
{
    Widget widget("w");
    auto self = std::make_shared<Meddler>();
    auto adder = std::make_shared<Meddler>();
    auto late = std::make_shared<Meddler>();
    auto victim = new Meddler;
    auto last = std::make_shared<Meddler>();

    // The first removes itself, the second adds a new observer and removes
    // (and destroys) a raw observer later in the list.
    self->action = [&] { widget.RemoveObserver(KVOItem::FromWeak(self), kWidgetCount); };
    adder->action = [&]
    {
        widget.AddObserver(KVOItem::FromWeak(late), kWidgetCount);
        if (victim != nullptr)
        {
            widget.RemoveObserver(KVOItem::FromRaw(victim), kWidgetCount);
            delete victim;
            victim = nullptr;
        }
    };
    widget.AddObserver(KVOItem::FromWeak(self), kWidgetCount);
    widget.AddObserver(KVOItem::FromWeak(adder), kWidgetCount);
    // Registration order is self, adder, victim, last. Victim is raw, so only its removal before
    // deletion keeps it from being called.
    widget.AddObserver(KVOItem::FromRaw(victim), kWidgetCount);
    widget.AddObserver(KVOItem::FromWeak(last), kWidgetCount);

    // First pass: self removes itself and is still counted once. Adder adds late, then removes and
    // deletes victim before its turn, so victim is never called. Late waits, and last runs.
    widget.SetIntProperty(kWidgetCount, 100);
    EXPECT_EQ(self->calls, 1);
    EXPECT_EQ(adder->calls, 1);
    EXPECT_EQ(last->calls, 1);
    // Added during the pass: waits for the next one.
    EXPECT_EQ(late->calls, 0);

    // Second pass: adder, late and last run. Adder's re-add of late is a duplicate and is ignored,
    // and victim is already null, so three entries remain.
    widget.SetIntProperty(kWidgetCount, 101);
    EXPECT_EQ(self->calls, 1);
    EXPECT_EQ(adder->calls, 2);
    EXPECT_EQ(late->calls, 1);
    EXPECT_EQ(last->calls, 2);
    KVCProperty* property = widget.GetObjectProperties()->Find(kWidgetCount);
    EXPECT_EQ(property->GetObserverCount(), 3u);

    // Clearing the actions stops any later notification from re-registering late; the removals
    // below then leave the class-wide entry empty.
    for (auto* m : {adder.get(), late.get(), last.get()})
        m->action = nullptr;
    widget.RemoveObserver(KVOItem::FromWeak(adder), kWidgetCount);
    widget.RemoveObserver(KVOItem::FromWeak(late), kWidgetCount);
    widget.RemoveObserver(KVOItem::FromWeak(last), kWidgetCount);
    EXPECT_EQ(property->GetObserverCount(), 0u);
}

TEST(ZRAVObjectObservers, ReRegisteringInsideTheCallbackDoesNotLoop)
{
    Widget widget("w");
    auto meddler = std::make_shared<Meddler>();
    meddler->action = [&]
    {
        widget.RemoveObserver(KVOItem::FromWeak(meddler), kWidgetMute);
        widget.AddObserver(KVOItem::FromWeak(meddler), kWidgetMute);
    };
    widget.AddObserver(KVOItem::FromWeak(meddler), kWidgetMute);
    // The meddler removes and re-adds itself during the pass, yet each change calls it exactly
    // once. The re-added entry is not visited in the same pass. Toggling mute makes each set a
    // real change.
    widget.SetBoolProperty(kWidgetMute, !widget.mute);
    EXPECT_EQ(meddler->calls, 1);
    widget.SetBoolProperty(kWidgetMute, !widget.mute);
    EXPECT_EQ(meddler->calls, 2);
    meddler->action = nullptr;
    widget.RemoveObserver(KVOItem::FromWeak(meddler), kWidgetMute);
}

TEST(ZRAVObjectObservers, CallbacksMaySetPropertiesOnTheSameThread)
{
    Widget widget("w");
    auto chain = std::make_shared<Meddler>();
    // The gain callback sets count from within the notification on the same thread. The nested set
    // must finish and reach the count observer once.
    chain->action = [&] { widget.SetIntProperty(kWidgetCount, widget.count + 1); };
    Recorder counts;
    ScopedObserver a(widget, KVOItem::FromWeak(chain), kWidgetGain);
    ScopedObserver b(widget, counts.Weak(), kWidgetCount);
    widget.SetDoubleProperty(kWidgetGain, 3.0);
    EXPECT_EQ(chain->calls, 1);
    EXPECT_EQ(counts.Take().size(), 1u);
}

TEST(ZRAVObjectObservers, NotifyPropertyObserversAnnouncesWithoutASetter)
{
    Widget widget("w");
    Recorder recorder;
    ScopedObserver scoped(widget, recorder.Weak(), kWidgetLevel);
    ZRAVPropertyKVPair pair(KVCTypeInteger, kWidgetLevel);
    pair.SetInt(77);
    // NotifyPropertyObservers sends the given pair to the key's observers without storing
    // anything. An unknown key, as in the next call, reaches nobody.
    widget.NotifyPropertyObservers(pair);
    ZRAVPropertyKVPair unknown(KVCTypeInteger, "Unknown Key");
    widget.NotifyPropertyObservers(unknown);
    const auto seen = recorder.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].pair.GetInt(), 77);
}

TEST(ZRAVObjectPairs, PairDrivenAccess)
{
    auto widget = std::make_shared<Widget>("w");
    ZRAVPropertyKVPair set(KVCTypeDouble, kWidgetGain);
    set.SetDouble(0.75);
    // The pair's type picks the typed accessor, so a double pair writes gain and reads it back
    // into the pair.
    EXPECT_EQ(ZRAVObject::SetPropertyOnObject(widget, set), ZRAVResult::Ok);
    EXPECT_EQ(widget->gain, 0.75);

    ZRAVPropertyKVPair get(KVCTypeDouble, kWidgetGain);
    EXPECT_EQ(ZRAVObject::GetPropertyFromObject(widget, get), ZRAVResult::Ok);
    EXPECT_EQ(get.GetDouble(), 0.75);

    ZRAVPropertyKVPair missing(KVCTypeInteger, "Unknown Key");
    // An unknown key with a supported type is not an error.
    EXPECT_EQ(ZRAVObject::SetPropertyOnObject(widget, missing), ZRAVResult::Ok);

    const struct
    {
        KVCPropertyType type;
        int expected;
    } unsupported[] = {{KVCTypeNone, ZRAVResult::ErrNotImplemented},
                       {KVCTypeData, ZRAVResult::ErrNotImplemented},
                       {KVCTypeObserver, ZRAVResult::ErrNotImplemented},
                       {static_cast<KVCPropertyType>(99), ZRAVResult::ErrNotImplemented}};
    for (const auto& c : unsupported)
    {
        ZRAVPropertyKVPair pair(c.type, kWidgetCount);
        EXPECT_EQ(ZRAVObject::SetPropertyOnObject(widget, pair), c.expected) << c.type;
        EXPECT_EQ(ZRAVObject::GetPropertyFromObject(widget, pair), c.expected) << c.type;
    }
    ZRAVPropertyKVPair pair(KVCTypeInteger, kWidgetCount);
    // A null object gives ErrNotFound.
    EXPECT_EQ(ZRAVObject::SetPropertyOnObject(nullptr, pair), ZRAVResult::ErrNotFound);
    EXPECT_EQ(ZRAVObject::GetPropertyFromObject(nullptr, pair), ZRAVResult::ErrNotFound);
}

TEST(ZRAVObjectIdentity, IdsAreUniqueUpperCaseUuidsAndCopiesKeepThem)
{
    Widget first("a");
    Widget second("b");
    // 8-4-4-4-12 upper-case hexadecimal digits.
    const std::string id = first.GetObjectID();
    ASSERT_EQ(id.size(), 36u);
    for (size_t i = 0; i < id.size(); ++i)
    {
        // Dashes sit at 8, 13, 18 and 23, and every other character must be 0-9 or A-F, so
        // lower-case hex fails.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = id[i];
        EXPECT_TRUE(dash ? c == '-' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) << id;
    }
    EXPECT_NE(first.GetObjectID(), second.GetObjectID());

    // Copy construction and copy assignment both carry the ID and friendly name over, so a copy is
    // indistinguishable by ID.
    Widget copy(first);
    EXPECT_EQ(copy.GetObjectID(), first.GetObjectID());
    EXPECT_EQ(copy.GetFriendlyName(), "a");
    second = first;
    EXPECT_EQ(second.GetObjectID(), first.GetObjectID());
    const Widget& constant = first;
    EXPECT_EQ(constant.GetObjectID(), first.GetObjectID());
}

TEST(ZRAVObjectIdentity, ObjectWithoutTableHasNoProperties)
{
    FrameworkLogCapture capture;
    // With a null table, every keyed operation finds no entry. The set is ignored, so the name
    // stays "pin", the getter returns empty, and the key is reported read-only.
    ZRAVObject pin("pin", nullptr);
    Recorder recorder;
    pin.AddObserver(recorder.Raw(), "Friendly Name");
    pin.SetStringProperty("Friendly Name", "x");
    EXPECT_EQ(pin.GetFriendlyName(), "pin");
    EXPECT_EQ(pin.GetStringProperty("Friendly Name"), "");
    EXPECT_FALSE(pin.HasProperty("Friendly Name"));
    EXPECT_FALSE(pin.HasObserver("Friendly Name"));
    EXPECT_TRUE(pin.IsReadOnlyProperty("Friendly Name"));
    EXPECT_TRUE(recorder.Take().empty());
    // Only the dump is measured here: with no table, dumping logs nothing.
    capture.Clear();
    pin.DumpProperties("pin", false);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST(ZRAVObjectDump, DumpWithValuesNeedsASharedOwner)
{
    Widget loose("loose");
    // A value dump on an object not owned by a shared_ptr throws std::bad_weak_ptr.
    EXPECT_THROW(loose.DumpProperties("loose", true), std::bad_weak_ptr);

    FrameworkLogCapture capture;
    auto owned = std::make_shared<Widget>("owned");
    owned->count = 12345;
    owned->DumpProperties("Owned widget", true);
    // The dump with values comes out as one info line from KVCMap::Dump, headed with the given
    // title. The stored count 12345 appears in it.
    const auto lines = capture.LinesWith({"inf ", "KVC", "KVCMap::Dump", "Owned widget has \n"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("12345"), std::string::npos) << lines[0];
}

} // namespace
