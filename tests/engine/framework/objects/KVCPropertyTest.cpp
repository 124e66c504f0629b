// Property objects, observer items and class tables.

#include "KVCProperty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "KVCMap.h"
#include "support/TestObjects.h"

namespace
{

TEST(KVCPropertyAccess, FlagsGiveTheAccessMode)
{
    const struct
    {
        bool settable;
        bool gettable;
        KVCAccessMode access;
    } cases[] = {
        {true, true, KVCAccessReadWrite},
        {true, false, KVCAccessWriteOnly},
        {false, true, KVCAccessReadOnly},
        {false, false, KVCAccessReadWrite},
    };
    for (const auto& c : cases)
    {
        const KVCProperty property("k", KVCTypeInteger, c.settable, c.gettable);
        EXPECT_EQ(property.GetAccessMode(), c.access) << c.settable << c.gettable;
    }
}

// A read-only slot drops the write, so gain stays 2.0 and the getter still reads it. A write-only
// slot reads back 0.0 but writes through, so gain becomes 3.0.
TEST(KVCPropertyAccess, TypedSlotsHonourTheAccessMode)
{
    Widget widget("w");
    widget.gain = 2.0;
    KVCDoubleProperty<Widget> readOnly("ro", KVCAccessReadOnly, &Widget::SetGain, &Widget::GetGain);
    readOnly.SetDouble(&widget, 9.0);
    EXPECT_EQ(widget.gain, 2.0);
    EXPECT_EQ(readOnly.GetDouble(&widget), 2.0);

    KVCDoubleProperty<Widget> writeOnly("wo", KVCAccessWriteOnly, &Widget::SetGain, &Widget::GetGain);
    EXPECT_EQ(writeOnly.GetDouble(&widget), 0.0);
    writeOnly.SetDouble(&widget, 3.0);
    EXPECT_EQ(widget.gain, 3.0);

    // Other types' slots keep the base behaviour.
    EXPECT_EQ(writeOnly.GetInt(&widget), 0);
    EXPECT_EQ(writeOnly.GetString(&widget), "");
    // SetBool on a double property leaves the widget's mute flag untouched, like the int and
    // string getters above that return their defaults.
    writeOnly.SetBool(&widget, true);
    EXPECT_FALSE(widget.mute);
}

// Two items are equal only when both are of the same kind (raw, shared or weak) and name the same
// observer. Row 73 shows that two default-constructed items never compare equal, not even to each
// other.
TEST(KVOItemEquality, MatchesByTheKindOfTheItemLookedFor)
{
    auto observer = std::make_shared<KVObserverDelegate>();
    auto other = std::make_shared<KVObserverDelegate>();
    const KVOItem raw = KVOItem::FromRaw(observer.get());
    const KVOItem shared = KVOItem::FromShared(observer);
    const KVOItem weak = KVOItem::FromWeak(observer);
    EXPECT_TRUE(raw == KVOItem::FromRaw(observer.get()));
    EXPECT_TRUE(shared == KVOItem::FromShared(observer));
    EXPECT_TRUE(weak == KVOItem::FromWeak(observer));
    EXPECT_FALSE(weak == KVOItem::FromWeak(other));
    EXPECT_FALSE(raw == shared);
    EXPECT_FALSE(shared == weak);
    EXPECT_FALSE(KVOItem() == KVOItem());
}

// With no object passed, the text has only key and type columns. Each line starts with the given
// prefix, and the entries sit between two rules of 60 dashes. An entry line is four spaces, the
// key padded to 36 columns and the type padded to 10.
TEST(KVCMapText, RootTableListsItsTwoKeysBetweenRules)
{
    const std::string rule(60, '-');
    const std::string text = Widget::RootTable()->GetContentString(">");
    // Entry order follows the hash map.
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> got;
    while (std::getline(lines, line))
        got.push_back(line);
    ASSERT_EQ(got.size(), 4u) << text;
    EXPECT_EQ(got.front(), ">" + rule);
    EXPECT_EQ(got.back(), ">" + rule);
    // Sorting the two entry lines removes the dependence on hash-map order before comparing them.
    std::vector<std::string> entries{got[1], got[2]};
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries[0], ">    Friendly Name                       String    ");
    EXPECT_EQ(entries[1], ">    Object ID                           String    ");
}

TEST(KVCMapText, ValuesByType)
{
    auto gadget = std::make_shared<Gadget>("g");
    gadget->count = -3;
    gadget->gain = 0.1234567;
    gadget->label = "lab";
    gadget->area = ZRCSizeInteger(1920, 1080);
    gadget->mute = true;
    Recorder a;
    Recorder b;
    // Both registrations use the empty key. On this class they count under the common observer
    // entry, which prints as "2 item(s)" whether the item is weak or raw.
    gadget->AddObserver(a.Weak(), "");
    gadget->AddObserver(b.Raw(), "");
    const std::string text = gadget->GetObjectProperties()->GetContentString("", gadget);
    const auto has = [&](const std::string& key, const std::string& type, const std::string& value)
    {
        // These widths rebuild the columns of one entry line: the key padded to 36, then the type
        // padded to 9 plus one space before the value.
        std::string keyField = key;
        keyField.resize(36, ' ');
        std::string typeField = type;
        typeField.resize(9, ' ');
        EXPECT_NE(text.find("\n    " + keyField + typeField + " " + value + "\n"), std::string::npos) << key << "\n"
                                                                                                      << text;
    };
    has("Friendly Name", "String", "g");
    has(kWidgetCount, "Integer", "-3");
    // 0.1234567 is printed with six significant digits, giving 0.123457.
    has(kWidgetGain, "Double", "0.123457");
    has(kWidgetArea, "Size", "1920x1080");
    has(kWidgetMute, "Bool", "true");
    // A command property has no stored value, so its value column reads false.
    has(kWidgetResetCmd, "Bool", "false");
    has(kCommonObserver, "Observer", "2 item(s)");
    // Registrations live in the property entries shared by the class, and both recorders die at
    // the end of the test. Without removing them, the raw item would be left pointing at a dead
    // recorder.
    gadget->RemoveObserver(b.Raw(), "");
    gadget->RemoveObserver(a.Weak(), "");
}

// Codes 0 to 8 have names. Code 9 and -1 lie outside the table and give the empty string.
TEST(KVCMapText, TypeNames)
{
    const char* names[] = {"None", "Integer", "Double", "String", "JSON", "Size", "Bool", "Data", "Observer", ""};
    for (int type = 0; type < 10; ++type)
        EXPECT_STREQ(KVCMap::TypeName(type), names[type]) << type;
    EXPECT_STREQ(KVCMap::TypeName(-1), "");
}

TEST(ZRCSizeIntegerText, WidthByHeight)
{
    EXPECT_EQ(ZRCSizeInteger(1920, 1080).ToString(), "1920x1080");
    EXPECT_EQ(ZRCSizeInteger(-1, 0).ToString(), "-1x0");
    // The width 1 is smaller than 100, yet this size compares greater, so the order does not
    // compare widths first.
    EXPECT_TRUE(ZRCSizeInteger(100, 100) < ZRCSizeInteger(1, 10001));
}

} // namespace
