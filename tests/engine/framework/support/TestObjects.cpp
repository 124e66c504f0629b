/*
 * Defines the property-key constants and builds the key-value property tables of Widget and
 * Gadget. Each table is built once in a function-local static, starting from the parent class's
 * table and adding entries through a lambda.
 */
#include "TestObjects.h"

const std::string kWidgetCount = "Widget Count";
const std::string kWidgetGain = "Widget Gain";
const std::string kWidgetLabel = "Widget Label";
const std::string kWidgetConfig = "Widget Config";
const std::string kWidgetArea = "Widget Area";
const std::string kWidgetMute = "Widget Mute";
const std::string kWidgetLevel = "Widget Level";
const std::string kWidgetResetCmd = "(Cmd) Widget Reset";
const std::string kCommonObserver = "Common Observer";

KVCMap* Widget::GetMyObjectProperties()
{
    // The static is initialized only on the first call, and later calls return the same table.
    static KVCMap* table = KVCMap::Derive(
        ZRAVObject::GetMyObjectProperties(),
        [](KVCMap& map)
        {
            map.Add(new KVCIntProperty<Widget>(kWidgetCount, KVCAccessReadWrite, &Widget::SetCount, &Widget::GetCount));
            map.Add(new KVCDoubleProperty<Widget>(kWidgetGain, KVCAccessReadWrite, &Widget::SetGain, &Widget::GetGain));
            map.Add(
                new KVCStringProperty<Widget>(kWidgetLabel, KVCAccessReadWrite, &Widget::SetLabel, &Widget::GetLabel));
            map.Add(
                new KVCJsonProperty<Widget>(kWidgetConfig, KVCAccessReadWrite, &Widget::SetConfig, &Widget::GetConfig));
            map.Add(new KVCSizeProperty<Widget>(kWidgetArea, KVCAccessReadWrite, &Widget::SetArea, &Widget::GetArea));
            map.Add(new KVCBoolProperty<Widget>(kWidgetMute, KVCAccessReadWrite, &Widget::SetMute, &Widget::GetMute));
            // Read-only entries pass no setter and the write-only command passes no getter. The
            // command's key carries its own prefix.
            map.Add(new KVCIntProperty<Widget>(kWidgetLevel, KVCAccessReadOnly, nullptr, &Widget::GetLevel));
            map.Add(new KVCBoolProperty<Widget>(kWidgetResetCmd, KVCAccessWriteOnly, &Widget::RunReset, nullptr));
        });
    return table;
}

KVCMap* Gadget::GetMyObjectProperties()
{
    // Starts from Widget's table rather than ZRAVObject's.
    static KVCMap* table = KVCMap::Derive(
        Widget::GetMyObjectProperties(),
        [](KVCMap& map)
        {
            map.Add(new KVOProperty(kCommonObserver));
            // Registers the gain key a second time, this time with Gadget's own accessors.
            map.Add(new KVCDoubleProperty<Gadget>(kWidgetGain, KVCAccessReadWrite, &Gadget::SetGain, &Gadget::GetGain));
        });
    return table;
}
