/*
 * Tests reading a JSON device-capabilities document and the process-wide manager that loads it
 * from a folder. ReadDocument turns each element of the "deviceCapabilities" array into one
 * record. Any key that is missing or of the wrong kind is filled from the first entry named
 * exactly "DirectShow Defaults", wherever that entry stands. Firmware slots and resolution maps
 * come only from each entry's own keys, and the family number is computed from bus, vendor and
 * product ids. The file tests reload the shared manager with Init because content from an earlier
 * test stays in it; the refused files tested leave the previous content in place.
 */
#include "ZRAVDeviceCapabilitiesManager.h"

#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace
{
typedef std::vector<ZRAVDeviceCapabilitiesVideoCapture> Entries;

// Wraps ReadDocument for documents expected to parse. It starts from an empty list and a false
// flag, fails the test on a false return, and hands back the flag only when a pointer is given.
Entries Read(const std::string& text, bool* allowAll = nullptr)
{
    bool allow = false;
    Entries entries;
    EXPECT_TRUE(ZRAVDeviceCapabilitiesManager::ReadDocument(text, allow, entries)) << text;
    if (allowAll)
        *allowAll = allow;
    return entries;
}

// Shared by the reading tests and LoadKnown. 65521 is 0xFFF1, 1025 is 0x0401 and 1281 is 0x0501.
// On bus 1 this makes Capture One family 4 and the nameless third entry family 5.
const char* const kDefaultsFirst = R"({"deviceCapabilities": [
    {"name": "DirectShow Defaults", "startDelayMs": 250, "supportsHDRAsInput": true,
     "firmwareMCU": {"version": 77, "fileName": "defaults.bin"},
     "maxResolutions": [{"width": 640, "height": 480, "frameRate": 30}]},
    {"name": "Capture One", "bus": 1, "vendorID": 65521, "productID": 1025, "startDelayMs": 10},
    {"bus": 1, "vendorID": 65521, "productID": 1281}
]})";

// The defaults entry comes after the device entry, yet its values still reach it, so defaults are
// found before any entry is filled.
const char* const kDefaultsLast = R"({"deviceCapabilities": [
    {"name": "Capture One", "bus": 1, "vendorID": 65521, "productID": 1025},
    {"name": "DirectShow Defaults", "startDelayMs": 250}
]})";

TEST(ZRAVDeviceCapabilitiesRead, DefaultsEntrySuppliesMissingKeysWhereverItStands)
{
    const Entries first = Read(kDefaultsFirst);
    ASSERT_EQ(first.size(), 3u);
    // The defaults entry is an entry of its own.
    EXPECT_EQ(first[0].name, "DirectShow Defaults");
    EXPECT_EQ(first[0].startDelayMs, 250);
    EXPECT_EQ(first[1].name, "Capture One");
    // Capture One's own startDelayMs of 10 wins over 250, while its missing HDR key takes true
    // from the defaults entry.
    EXPECT_EQ(first[1].startDelayMs, 10);
    EXPECT_TRUE(first[1].supportsHDRAsInput);
    // Without a name an entry takes the defaults entry's name.
    EXPECT_EQ(first[2].name, "DirectShow Defaults");
    EXPECT_EQ(first[2].startDelayMs, 250);
    // The family is computed from the entry's own ids, not inherited: bus 1 with 0xFFF1/0x0501
    // gives 5 in the family table below.
    EXPECT_EQ(first[2].family, 5);

    const Entries last = Read(kDefaultsLast);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0].startDelayMs, 250);

    const Entries none = Read(R"({"deviceCapabilities": [{"name": "Capture One"}]})");
    ASSERT_EQ(none.size(), 1u);
    // With no defaults entry, missing keys keep the record's own defaults, 0 and -1.
    EXPECT_EQ(none[0].startDelayMs, 0);
    EXPECT_EQ(none[0].intervalHDRHysteresisMsec, -1);
}

TEST(ZRAVDeviceCapabilitiesRead, OnlyTheFirstDefaultsEntryCounts)
{
    const Entries entries = Read(R"({"deviceCapabilities": [
        {"name": "DirectShow Defaults", "startDelayMs": 1},
        {"name": "DirectShow Defaults", "startDelayMs": 2},
        {"name": "Plain"}]})");
    ASSERT_EQ(entries.size(), 3u);
    // The plain entry gets 1 from the first defaults entry; the second one counts as an ordinary
    // entry.
    EXPECT_EQ(entries[2].startDelayMs, 1);
    // A name that only starts like it is no defaults entry.
    EXPECT_EQ(Read(R"({"deviceCapabilities": [{"name": "DirectShow Defaults "}, {"startDelayMs": 3},
                      {"name": "x"}]})")[2]
                  .startDelayMs,
              0);
}

TEST(ZRAVDeviceCapabilitiesRead, FirmwareSlotsComeOnlyFromTheirOwnEntry)
{
    const Entries entries = Read(R"({"deviceCapabilities": [
        {"name": "DirectShow Defaults", "firmwareMCU": {"version": 77}},
        {"name": "Device", "firmwareMCU": {"fileName": "mcu.bin", "versionString": "1.2"},
         "firmwareKernel": {"fileName": "k.bin", "version": 5, "versionFormat": 2, "updateDurationSec": 30,
                            "hiddenFirmwareUpdate": true, "postAction": 1, "updateOrder": 3,
                            "mustDisconnectHDMI": true},
         "firmwareFPGA": "not an object"}]})");
    ASSERT_EQ(entries.size(), 2u);
    // The defaults entry's own MCU object, slot 1, does fill its own record, with version 77.
    EXPECT_EQ(entries[0].firmwareInfo[1].version.value, 77);

    const ZRAVDeviceCapabilitiesVideoCapture& device = entries[1];
    // Every slot carries its index as its type, whether or not the document names it.
    for (int32_t i = 0; i < kZRAVFirmwareTypeCount; ++i)
        EXPECT_EQ(device.firmwareInfo[static_cast<size_t>(i)].type, i);
    // An MCU object without "version": -1, not the defaults entry's 77.
    EXPECT_EQ(device.firmwareInfo[1].fileName, "mcu.bin");
    EXPECT_EQ(device.firmwareInfo[1].version.value, -1);
    EXPECT_EQ(device.firmwareInfo[1].version.format, 0);
    const ZRAVFirmwareInfo& kernel = device.firmwareInfo[3];
    EXPECT_EQ(kernel.fileName, "k.bin");
    // "version" and "versionFormat" become value 5 and format 2.
    EXPECT_EQ(kernel.version, ZRAVFirmwareVersion(5, 2));
    EXPECT_EQ(kernel.updateDurationSec, 30);
    EXPECT_TRUE(kernel.hiddenFirmwareUpdate);
    EXPECT_EQ(kernel.postAction, 1);
    EXPECT_EQ(kernel.updateOrder, 3);
    EXPECT_TRUE(kernel.mustDisconnectHDMI);
    // Missing and malformed slots keep their defaults.
    for (size_t slot : {size_t{0}, size_t{2}})
    {
        EXPECT_TRUE(device.firmwareInfo[slot].fileName.empty());
        EXPECT_EQ(device.firmwareInfo[slot].version.value, -1);
        EXPECT_EQ(device.firmwareInfo[slot].postAction, -1);
        EXPECT_EQ(device.firmwareInfo[slot].updateOrder, -1);
    }
}

TEST(ZRAVDeviceCapabilitiesRead, ResolutionMapsKeepOneEntryPerPixelCount)
{
    const Entries entries = Read(R"({"deviceCapabilities": [
        {"name": "DirectShow Defaults", "maxResolutions": [{"width": 640, "height": 480, "frameRate": 30}]},
        {"name": "Device",
         "maxResolutions": [{"width": 1920, "height": 1080, "frameRate": 60},
                            {"width": 1080, "height": 1920, "frameRate": 30},
                            {"width": 1280, "height": 720, "frameRate": 59.94},
                            {"width": 3840.0, "height": 2160, "frameRate": 30}],
         "resolutionBlacklist": [{"width": 720, "height": 576, "frameRate": "25"}]}]})");
    ASSERT_EQ(entries.size(), 2u);
    const ZRAVResolutionMap& max = entries[1].maxResolutions;
    // Four listed sizes yield three keys because 1080x1920 has the same pixel count as 1920x1080.
    // The first one listed keeps both its key and its rate of 60.
    ASSERT_EQ(max.size(), 3u);
    // The defaults entry's maps never reach other entries.
    EXPECT_EQ(max.count(ZRCSizeInteger(640, 480)), 0u);
    const auto full = max.find(ZRCSizeInteger(1920, 1080));
    ASSERT_NE(full, max.end());
    EXPECT_EQ(full->first, ZRCSizeInteger(1920, 1080));
    EXPECT_EQ(full->second, 60.0f);
    EXPECT_EQ(max.at(ZRCSizeInteger(1280, 720)), 59.94f);
    // A floating-point width reads as 0.
    EXPECT_EQ(max.count(ZRCSizeInteger(0, 2160)), 1u);
    ASSERT_EQ(entries[1].resolutionBlacklist.size(), 1u);
    // A frame rate given as the string "25" reads as 0.0, but the size is still kept.
    EXPECT_EQ(entries[1].resolutionBlacklist.at(ZRCSizeInteger(720, 576)), 0.0f);
}

TEST(ZRAVDeviceCapabilitiesRead, KeysOfAnotherKindTakeTheirDefault)
{
    const Entries entries = Read(R"({"deviceCapabilities": [
        {"name": "DirectShow Defaults", "bus": 2, "startDelayMs": 40, "supportsCustomEDID": true,
         "defaultEDID": "edid"},
        {"name": 5, "bus": 1.5, "startDelayMs": "12", "supportsCustomEDID": 1, "defaultEDID": null,
         "vendorID": 131057, "productID": -1, "audioLatency100ns": 4294967295},
        "not an object"]})");
    ASSERT_EQ(entries.size(), 3u);
    const ZRAVDeviceCapabilitiesVideoCapture& odd = entries[1];
    // Each key of the wrong kind takes the defaults entry's value: a number as name, 1.5 as bus,
    // "12" as delay, 1 as a flag and null as EDID.
    EXPECT_EQ(odd.name, "DirectShow Defaults");
    EXPECT_EQ(odd.bus, 2);
    EXPECT_EQ(odd.startDelayMs, 40);
    EXPECT_TRUE(odd.supportsCustomEDID);
    EXPECT_EQ(odd.defaultEDID, "edid");
    // Integers count by their low 32 bits; the ids by their low 16.
    EXPECT_EQ(odd.vendorID, 0xFFF1);
    EXPECT_EQ(odd.productID, 0xFFFF);
    EXPECT_EQ(odd.audioLatency100ns, -1);
    // An element that is not an object is an entry of defaults.
    EXPECT_EQ(entries[2].name, "DirectShow Defaults");
    EXPECT_EQ(entries[2].startDelayMs, 40);
}

TEST(ZRAVDeviceCapabilitiesRead, AllowAllDevicesNeedsTheList)
{
    bool allowAll = false;
    // The flag is set only when "deviceCapabilities" is an array and "allowAllDevices" is the
    // boolean true. A missing list, an object list or the number 1 leave it false. A root that is
    // not an object still reads successfully, with no entries.
    EXPECT_TRUE(Read(R"({"deviceCapabilities": [], "allowAllDevices": true})", &allowAll).empty());
    EXPECT_TRUE(allowAll);
    Read(R"({"allowAllDevices": true})", &allowAll);
    EXPECT_FALSE(allowAll);
    Read(R"({"deviceCapabilities": {}, "allowAllDevices": true})", &allowAll);
    EXPECT_FALSE(allowAll);
    Read(R"({"deviceCapabilities": [], "allowAllDevices": 1})", &allowAll);
    EXPECT_FALSE(allowAll);
    EXPECT_TRUE(Read(R"([1, 2])").empty());

    bool flag = true;
    Entries entries(1);
    // Text that is not valid JSON makes ReadDocument return false.
    EXPECT_FALSE(ZRAVDeviceCapabilitiesManager::ReadDocument("{not json", flag, entries));
}

struct FamilyCase
{
    int32_t bus;
    uint16_t vendor;
    uint16_t product;
    int32_t family;
};

TEST(ZRAVDeviceCapabilities, DeviceFamilies)
{
    // Each case gives bus, vendor id, product id and the expected family. A family needs the
    // matching bus as well as the ids, so the same ids on another bus give 0.
    const FamilyCase cases[] = {
        {2, 0xFFF0, 0x0101, 1},
        {2, 0xFFF0, 0x0304, 3},
        {2, 0xFFF0, 0x0701, 7},
        {1, 0xFFF1, 0x0201, 2},
        {1, 0xFFF1, 0x0402, 4},
        {1, 0xFFF1, 0x0501, 5},
        {1, 0xFFF1, 0x0602, 6},
        {1, 0xFFF2, 0x0603, 6},
        {1, 0xFFF1, 0x0802, 8},
        // Same ids on another bus, unknown products, other buses.
        {1, 0xFFF0, 0x0101, 0},
        {2, 0xFFF1, 0x0402, 0},
        {1, 0xFFF1, 0x0999, 0},
        {0, 0xFFF1, 0x0402, 0},
        {3, 0xFFF1, 0x0402, 0},
        {0, 0, 0, 0},
    };
    for (const FamilyCase& c : cases)
    {
        EXPECT_EQ(ZRAVDeviceCapabilities::GetDeviceFamily(c.bus, c.vendor, c.product), c.family)
            << c.bus << " " << c.vendor << " " << c.product;
        // The ZRAVDeviceId overload must agree with the three-argument one.
        EXPECT_EQ(ZRAVDeviceCapabilities::GetDeviceFamily(ZRAVDeviceId(c.bus, c.vendor, c.product)), c.family);
    }
}

TEST(ZRAVDeviceCapabilities, RecordDefaults)
{
    // A default-constructed record has no family, and every firmware slot has type -1 and an
    // invalid version.
    const ZRAVDeviceCapabilitiesVideoCapture record;
    EXPECT_EQ(record.family, 0);
    EXPECT_EQ(record.intervalHDRHysteresisMsec, -1);
    EXPECT_EQ(record.updateReappearanceIntervalSec, 0);
    EXPECT_EQ(record.reserved, 0);
    for (const ZRAVFirmwareInfo& slot : record.firmwareInfo)
    {
        EXPECT_EQ(slot.type, -1);
        EXPECT_EQ(slot.version.value, -1);
    }
}

TEST(GetTestGeneratorSources, TwoGenerators)
{
    const std::vector<ZRAVSourceDescription> sources = GetTestGeneratorSources();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].name, "A/V Test Generator");
    EXPECT_EQ(sources[0].devicePath, "AVTESTGEN_1");
    EXPECT_EQ(sources[1].name, "A/V Test Generator (2)");
    EXPECT_EQ(sources[1].devicePath, "AVTESTGEN_2");
    for (const ZRAVSourceDescription& source : sources)
    {
        EXPECT_EQ(source.sourceType, 1);
        EXPECT_EQ(source.usage, 4);
        EXPECT_TRUE(source.extraText.empty());
        EXPECT_EQ(source.kind, 1);
        // objectID is the source ID with the name included, and the two generators get distinct
        // IDs.
        EXPECT_EQ(source.objectID, source.MakeSourceID(true));
    }
    EXPECT_NE(sources[0].objectID, sources[1].objectID);
}

// The file-level tests share the process-wide manager: each loads a known
// state first.
class DeviceCapabilitiesFile : public ::testing::Test
{
protected:
    // GetInstance returns the one manager for the process, and Init replaces its content, so state
    // from earlier tests persists unless reloaded.
    ZRAVDeviceCapabilitiesManager& manager = ZRAVDeviceCapabilitiesManager::GetInstance();
    TempFolder folder;

    void LoadKnown()
    {
        folder.Write(ZRAVDeviceCapabilitiesManager::kFileName, kDefaultsFirst);
        // Init reads kFileName from the given folder, and all three entries of kDefaultsFirst must
        // load.
        ASSERT_EQ(manager.Init(folder.Path()).GetResultCode(), ZRAVResult::Ok);
        ASSERT_EQ(manager.GetEntries().size(), 3u);
    }

    void ExpectKnown()
    {
        EXPECT_EQ(manager.GetEntries().size(), 3u);
        // 0xFFF1/0x0401 is Capture One in kDefaultsFirst, so this confirms that a refused load
        // left the known content in place.
        EXPECT_TRUE(manager.IsKnownDevice(0xFFF1, 0x0401));
    }
};

TEST_F(DeviceCapabilitiesFile, LoadsAndAnswersQueries)
{
    LoadKnown();
    EXPECT_TRUE(manager.HasCapabilities());
    EXPECT_EQ(manager.GetFolder(), folder.Path());
    EXPECT_TRUE(manager.IsKnownDevice(0xFFF1, 0x0401));
    EXPECT_TRUE(manager.IsKnownDevice(0, 0)); // the defaults entry has no ids
    // 0x0402 appears in no entry; IsKnownDevice takes only the two ids, not the bus.
    EXPECT_FALSE(manager.IsKnownDevice(0xFFF1, 0x0402));
    EXPECT_FALSE(manager.GetAllowAllDevices());

    auto capabilities = std::make_shared<ZRAVDeviceCapabilitiesVideoCapture>();
    // GetCapabilities copies the matching entry into the caller's object, with family 4 computed
    // from bus 1 and its ids.
    EXPECT_EQ(manager.GetCapabilities(ZRAVDeviceId(1, 0xFFF1, 0x0401), capabilities).GetResultCode(), ZRAVResult::Ok);
    EXPECT_EQ(capabilities->name, "Capture One");
    EXPECT_EQ(capabilities->family, 4);
    // The copy is the caller's own.
    capabilities->startDelayMs = 9999;
    capabilities->maxResolutions.clear();
    auto again = std::make_shared<ZRAVDeviceCapabilitiesVideoCapture>();
    ASSERT_TRUE(manager.GetCapabilities(ZRAVDeviceId(1, 0xFFF1, 0x0401), again).Succeeded());
    // The stored entry still has its own 10 after the caller changed the copy.
    EXPECT_EQ(again->startDelayMs, 10);

    // The defaults entry matches a query with its own ids.
    EXPECT_EQ(manager.GetCapabilities(ZRAVDeviceId(0, 0, 0), again).GetResultCode(), ZRAVResult::Ok);
    EXPECT_EQ(again->name, "DirectShow Defaults");

    // No match: the object is unchanged.
    again->name = "untouched";
    // A failed lookup returns ErrNotFound and leaves the target as it was.
    EXPECT_EQ(manager.GetCapabilities(ZRAVDeviceId(1, 0xFFF1, 0x0999), again).GetResultCode(), ZRAVResult::ErrNotFound);
    ZRAVDeviceId reserved(0, 0, 0);
    reserved.reserved = 1;
    // A nonzero reserved field stops even the all-zero ids from matching the defaults entry.
    EXPECT_EQ(manager.GetCapabilities(reserved, again).GetResultCode(), ZRAVResult::ErrNotFound);
    EXPECT_EQ(again->name, "untouched");
    // A null target gives ErrNullPointer, even for a known device.
    EXPECT_EQ(manager.GetCapabilities(ZRAVDeviceId(1, 0xFFF1, 0x0401), nullptr).GetResultCode(),
              ZRAVResult::ErrNullPointer);
}

TEST_F(DeviceCapabilitiesFile, DuplicateEntriesAnswerWithTheFirst)
{
    folder.Write(ZRAVDeviceCapabilitiesManager::kFileName, R"({"deviceCapabilities": [
        {"name": "First", "bus": 2, "vendorID": 65520, "productID": 257},
        {"name": "Second", "bus": 2, "vendorID": 65520, "productID": 257}]})");
    ASSERT_EQ(manager.Init(folder.Path()).GetResultCode(), ZRAVResult::Ok);
    auto capabilities = std::make_shared<ZRAVDeviceCapabilitiesVideoCapture>();
    // Both entries match bus 2 with 0xFFF0/0x0101. The first one listed answers, with family 1.
    ASSERT_EQ(manager.GetCapabilities(ZRAVDeviceId(2, 0xFFF0, 0x0101), capabilities).GetResultCode(), ZRAVResult::Ok);
    EXPECT_EQ(capabilities->name, "First");
    EXPECT_EQ(capabilities->family, 1);
}

TEST_F(DeviceCapabilitiesFile, AllDevicesAllowed)
{
    folder.Write(ZRAVDeviceCapabilitiesManager::kFileName, R"({"allowAllDevices": true, "deviceCapabilities": [
        {"name": "Any", "updateReappearanceIntervalSec": 7}, {"name": "Other"}]})");
    ASSERT_EQ(manager.Init(folder.Path()).GetResultCode(), ZRAVResult::Ok);
    auto capabilities = std::make_shared<ZRAVDeviceCapabilitiesVideoCapture>();
    // With allowAllDevices set and no matching ids, the first entry is copied and the result is
    // OkButIncomplete instead of Ok.
    EXPECT_EQ(manager.GetCapabilities(ZRAVDeviceId(1, 0x1234, 0x5678), capabilities).GetResultCode(),
              ZRAVResult::OkButIncomplete);
    EXPECT_EQ(capabilities->name, "Any");
    EXPECT_EQ(capabilities->updateReappearanceIntervalSec, 7);
    // IsKnownDevice still asks for the ids.
    EXPECT_FALSE(manager.IsKnownDevice(0x1234, 0x5678));

    // Allowed, but nothing to copy.
    folder.Write(ZRAVDeviceCapabilitiesManager::kFileName, R"({"deviceCapabilities": [], "allowAllDevices": true})");
    ASSERT_EQ(manager.Init(folder.Path()).GetResultCode(), ZRAVResult::Ok);
    EXPECT_TRUE(manager.GetAllowAllDevices());
    EXPECT_FALSE(manager.HasCapabilities());
    capabilities->name = "untouched";
    // An empty list leaves nothing to copy, so even with all devices allowed the lookup gives
    // ErrNotFound and the target stays untouched.
    EXPECT_EQ(manager.GetCapabilities(ZRAVDeviceId(1, 0x1234, 0x5678), capabilities).GetResultCode(),
              ZRAVResult::ErrNotFound);
    EXPECT_EQ(capabilities->name, "untouched");
}

TEST_F(DeviceCapabilitiesFile, RefusedFilesLeaveTheContent)
{
    LoadKnown();
    // Each case is written over the known file. Init must refuse it with the given code, and the
    // previous three entries must remain. Deep nesting and bad UTF-8 give ErrInvalidFormat, and an
    // empty file gives ErrUnknown.
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    const std::string deepMember = R"({"deviceCapabilities": [], "x": )" + deep + "}";
    const struct
    {
        const char* label;
        std::string bytes;
        int code;
    } cases[] = {
        {"10000 nested arrays", deep, ZRAVResult::ErrInvalidFormat},
        {"10000 nested arrays in a member", deepMember, ZRAVResult::ErrInvalidFormat},
        {"broken UTF-8", "{\"deviceCapabilities\": [{\"name\": \"\xC3\x28\xFF\"}]}", ZRAVResult::ErrInvalidFormat},
        {"truncated UTF-8", "{\"deviceCapabilities\": [{\"name\": \"\xE2\x82\"}]}", ZRAVResult::ErrInvalidFormat},
        {"empty file", "", ZRAVResult::ErrUnknown},
    };
    for (const auto& c : cases)
    {
        folder.Write(ZRAVDeviceCapabilitiesManager::kFileName, c.bytes);
        EXPECT_EQ(manager.Init(folder.Path()).GetResultCode(), c.code) << c.label;
        ExpectKnown();
    }

    // Missing file, and a folder in the file's place.
    TempFolder empty;
    // A folder without the file, a folder that does not exist and a directory in the file's place
    // all give ErrNotFound and keep the known content.
    EXPECT_EQ(manager.Init(empty.Path()).GetResultCode(), ZRAVResult::ErrNotFound);
    EXPECT_EQ(manager.Init(empty.Path() + "/missing").GetResultCode(), ZRAVResult::ErrNotFound);
    ASSERT_EQ(::mkdir(empty.File(ZRAVDeviceCapabilitiesManager::kFileName).c_str(), 0700), 0);
    EXPECT_EQ(manager.Init(empty.Path()).GetResultCode(), ZRAVResult::ErrNotFound);
    ExpectKnown();

    // Deep nesting the document handle reads whole is fine, as are
    // brackets inside strings.
    folder.Write(ZRAVDeviceCapabilitiesManager::kFileName,
                 R"({"deviceCapabilities": [{"name": "[[[[{{{{\"[["}], "x": )" + std::string(100, '[') +
                     std::string(100, ']') + "}");
    // A hundred nested arrays and brackets inside a string are accepted, and they replace the
    // content with this one entry.
    ASSERT_EQ(manager.Init(folder.Path()).GetResultCode(), ZRAVResult::Ok);
    ASSERT_EQ(manager.GetEntries().size(), 1u);
    EXPECT_EQ(manager.GetEntries()[0].name, "[[[[{{{{\"[[");
}

TEST_F(DeviceCapabilitiesFile, WithoutTheListTheContentEmpties)
{
    LoadKnown();
    folder.Write(ZRAVDeviceCapabilitiesManager::kFileName, R"({"something": "else"})");
    // Valid JSON without the list still counts as Ok; it empties the content and clears
    // allowAllDevices.
    EXPECT_EQ(manager.Init(folder.Path()).GetResultCode(), ZRAVResult::Ok);
    EXPECT_FALSE(manager.HasCapabilities());
    EXPECT_FALSE(manager.IsKnownDevice(0xFFF1, 0x0401));
    EXPECT_FALSE(manager.GetAllowAllDevices());
}

TEST_F(DeviceCapabilitiesFile, EmptyFolderMeansTheCurrentFolder)
{
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof(previous)), nullptr);
    folder.Write(ZRAVDeviceCapabilitiesManager::kFileName, R"({"deviceCapabilities": [{"name": "Here"}]})");
    // The result is stored and the working folder restored before any check, since a failing
    // ASSERT returns from the test and would leave the process in the temporary folder.
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
    const ZRAVResult result = manager.Init("");
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(result.GetResultCode(), ZRAVResult::Ok);
    ASSERT_EQ(manager.GetEntries().size(), 1u);
    EXPECT_EQ(manager.GetEntries()[0].name, "Here");
    // The folder is kept as given, empty, and not resolved to the current path.
    EXPECT_EQ(manager.GetFolder(), "");
}
} // namespace
