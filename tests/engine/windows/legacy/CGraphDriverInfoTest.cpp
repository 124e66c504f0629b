/*
 * Tests CGraphDriverInfo::QueryDriverInfo and its helper functions against a simulated machine.
 * The fixture resets the machine before and after each test. Device builds a device with fixed
 * driver values and one audio interface, Add registers it, and Query converts a UTF-8 id or path
 * to UTF-16 before querying. Table tests check the pure helpers case by case: path-to-id
 * conversion, bus lookup, vendor/product parsing, the USB audio check and the id kinds. A final
 * test collects the debug lines that failed queries write.
 */
#include "CGraphDriverInfo.h"
#include "support/BNDebugTestInit.h"

#include "ZonString.h"

#include "SimDevices.h"
#include "SimMachine.h"
#include "WinDeviceClasses.h"
#include "WinError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using mixora::sim::DeviceConfig;
using mixora::sim::DeviceInterfaceConfig;

// Prefix of every simulated device's driverKey; Device appends the key number, so "0001" yields
// this text followed by 0001.
const char* const kMediaClassKey = "{4d36e96c-e325-11ce-bfc1-08002be10318}\\";

// Converts a UTF-16 record field to UTF-8 so gtest can compare it with std::string and print it in
// failure messages.
std::string Text(const WCHAR* field)
{
    return ZonString_Utf16ToUtf8(field);
}

// The hardware id list holds the given id first, then the same id with "&EXTRA"; the tests expect
// szHardwareId to equal the first entry. An empty parent makes a root device.
DeviceConfig Device(const std::string& instanceId, const std::string& hardwareId, const std::string& parent = "",
                    const std::string& keyNumber = "0001")
{
    DeviceConfig device;
    device.instanceId = instanceId;
    device.hardwareIds = {hardwareId, hardwareId + "&EXTRA"};
    // substr(0, 12) returns the whole id when it is shorter than twelve characters.
    device.description = "Device " + instanceId.substr(0, 12);
    device.service = "vendorsvc";
    device.driverKey = kMediaClassKey + keyNumber;
    device.manufacturer = "Maker";
    device.parent = parent;
    device.driverValues = {{"Driver", "vendor.sys"},
                           {"DriverVersion", "1.2.3.4"},
                           {"DriverDate", "1-2-2024"},
                           {"DriverDesc", "Vendor Driver"},
                           {"ProviderName", "Vendor"}};
    // A single interface per device, so DeviceInterfacePaths returns one path for it, which
    // InterfacePathsAreQueriedThroughTheirDeviceId asserts.
    DeviceInterfaceConfig audio;
    audio.classGuid = KSCATEGORY_AUDIO;
    audio.reference = "global";
    device.interfaces.push_back(audio);
    return device;
}

class DriverInfo : public ::testing::Test
{
protected:
    // Resetting on both sides keeps devices added by one test out of the next.
    void SetUp() override { mixora::sim::ResetMachine(); }
    void TearDown() override { mixora::sim::ResetMachine(); }

    // ASSERT_TRUE in a helper returns only from Add, so the calling test goes on after a failed
    // add.
    static void Add(const DeviceConfig& device) { ASSERT_TRUE(mixora::sim::AddDevice(device)); }

    // The wide string must outlive the call because only its c_str() is passed. The default
    // verbosity is 2.
    static HRESULT Query(const std::string& path, GraphDriverInfoData& info, int verbosity = 2)
    {
        const std::u16string wide = ZonString_Utf8ToUtf16(path);
        return CGraphDriverInfo::QueryDriverInfo(wide.c_str(), &info, verbosity);
    }
};

TEST(DevPath2DevIdTable, InterfacePathsBecomeInstanceIds)
{
    struct Case
    {
        const char16_t* path;
        size_t size;
        HRESULT result;
        const char* id;
    };
    const Case cases[] = {
        {u"\\\\?\\usb#vid_1234&pid_5678&mi_00#7&1a2b&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global", 260, S_OK,
         "USB\\VID_1234&PID_5678&MI_00\\7&1A2B&0&0000"},
        {u"\\\\?\\HID#VID_1234&PID_ABCD&MI_00#8&2c0b7f5&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", 260, S_OK,
         "HID\\VID_1234&PID_ABCD&MI_00\\8&2C0B7F5&0&0000"},
        {u"\\??\\root#media#0001#{guid}", 260, S_OK, "ROOT\\MEDIA\\0001"},
        {u"\\\\?\\usb#vid_1234&pid_5678#serial", 260, E_INVALIDARG, ""},
        {u"\\\\?\\usb", 260, E_INVALIDARG, ""},
        {u"USB\\VID_1234&PID_5678\\1", 260, E_INVALIDARG, ""},
        {u"", 260, E_INVALIDARG, ""},
        // Cut to the buffer, and still a success.
        {u"\\\\?\\usb#vid_1234#abc#{x}", 8, S_OK, "USB\\VID"},
        {u"\\\\?\\usb#vid_1234#abc#{x}", 0, S_OK, ""},
    };
    for (const Case& c : cases)
    {
        // The '!' sentinel makes a case expecting "" fail unless the function clears the output on
        // failure.
        WCHAR output[260] = {u'!', 0};
        EXPECT_EQ(DevPath2DevId(c.path, output, c.size), c.result) << Text(c.path);
        // With size 0 the function may not write at all, so the sentinel is left unchecked.
        if (c.size > 0)
        {
            EXPECT_EQ(Text(output), c.id) << Text(c.path);
        }
    }
    // A null path or a null output buffer returns E_POINTER before anything is written.
    WCHAR output[4] = {};
    EXPECT_EQ(DevPath2DevId(nullptr, output, 4), E_POINTER);
    EXPECT_EQ(DevPath2DevId(u"\\\\?\\a#b#c#d", nullptr, 4), E_POINTER);
}

// Per the table: ROOT gives 0, ISAPNP 1, PCI 2, USB 3 in either case, 1394 gives 4. XUSB, HID,
// empty text, null and the cut-short "USB\VI" all give -1.
TEST(GetBusFromHardwareIdTable, OnlyTheBeginningCounts)
{
    struct Case
    {
        const char16_t* id;
        int32_t bus;
    };
    const Case cases[] = {{u"ROOT\\SWENUM\\x", 0}, {u"isapnp\\abc", 1},     {u"PCI\\VEN_8086", 2},
                          {u"usb\\vid_1234", 3},    {u"USB\\VID_1234", 3},   {u"1394\\cam", 4},
                          {u"XUSB\\VID_1234", -1},  {u"HID\\VID_1234", -1},  {u"", -1},
                          {u"USB\\VI", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(GetBusFromHardwareId(c.id), c.bus) << Text(c.id);
    EXPECT_EQ(GetBusFromHardwareId(nullptr), -1);
}

// Per the table, only upper-case "VID_"/"&PID_" after a bus prefix parses, and when an id holds
// two pairs the later one wins (0x3333, 0x4444). The vendor's hex reading stops at the first
// non-hex digit ("12G4" gives 0x12), while the product needs four hex digits. On failure both
// outputs keep their -1.
TEST(ParseVidPidTable, LastFittingVendorAndProductWin)
{
    struct Case
    {
        std::string text;
        bool parsed;
        int32_t vendor;
        int32_t product;
    };
    const Case cases[] = {
        {"USB\\VID_1234&PID_5678&MI_00\\7&1A2B", true, 0x1234, 0x5678},
        {"USB\\vid_1234&pid_5678", false, -1, -1},
        {"VID_1234&PID_5678", false, -1, -1},
        {"USB\\VID_FFF1&PID_006E&MI_00\\7&1A2B3C4D&0&0000", true, 0xFFF1, 0x006E},
        {"USB\\VID_1111&PID_2222\\x\\VID_3333&PID_4444", true, 0x3333, 0x4444},
        {"USB\\VID_12G4&PID_5678", true, 0x12, 0x5678},
        {"USB\\VID_ZZZZ&PID_5678", false, -1, -1},
        {"USB\\VID_1234&PID_ZZZZ", false, -1, -1},
        {"USB\\VID_1234&PID_567", false, -1, -1},
        {"USB\\VID_1234&PID_5678\n", false, -1, -1},
        {"{0.0.1.00000000}.{6d780001-0000-4000-8000-000000000002}", false, -1, -1},
        {"", false, -1, -1},
    };
    for (const Case& c : cases)
    {
        int32_t vendor = -1;
        int32_t product = -1;
        EXPECT_EQ(ParseVidPidFromDeviceId(c.text, vendor, product), c.parsed) << c.text;
        EXPECT_EQ(vendor, c.vendor) << c.text;
        EXPECT_EQ(product, c.product) << c.text;
    }
    // A very long id is no danger.
    int32_t vendor = -1;
    int32_t product = -1;
    const std::string huge = "USB\\" + std::string(200000, 'x') + "VID_ABCD&PID_0001";
    EXPECT_TRUE(ParseVidPidFromDeviceId(huge, vendor, product));
    EXPECT_EQ(vendor, 0xABCD);
    EXPECT_FALSE(ParseVidPidFromDeviceId(std::string(200000, 'V'), vendor, product));
}

// Each case registers its own device and is then queried by instance id. SUBSYS splits into a low
// half for the subsystem vendor and a high half for the subsystem: "SUBSYS_DD001234" gives vendor
// 0x1234 and subsystem 0xDD00. VUSB fails with bus -1, and XUSB reports bus 3 but no ids. idKind
// is 1 for USB, 2 for PCI or NGENE, and 0 otherwise.
TEST_F(DriverInfo, BusAndIdsFromTheDeviceTree)
{
    struct Case
    {
        std::string instanceId;
        std::string hardwareId;
        HRESULT result;
        int32_t bus;
        uint16_t vendor;
        uint16_t device;
        uint16_t subsysVendor;
        uint16_t subsys;
        int32_t idKind;
    };
    const Case cases[] = {
        {"USB\\VID_1234&PID_5678&MI_00\\7&1A2B&0&0000", "USB\\VID_1234&PID_5678&REV_0100&MI_00", S_OK, 3, 0x1234,
         0x5678, 0, 0, 1},
        {"HID\\VID_1234&PID_ABCD&MI_00\\8&2C0B7F5&0&0000", "HID\\VID_1234&PID_ABCD&REV_0001", S_OK, 3, 0x1234, 0xABCD,
         0, 0, 1},
        {"HID\\MOUSE\\1", "HID\\MOUSE_BUTTONS", S_OK, 0, 0, 0, 0, 0, 0},
        {"PCI\\VEN_8086&DEV_1234&SUBSYS_5678ABCD&REV_01\\3&1158&0&F0", "PCI\\VEN_8086&DEV_1234&SUBSYS_5678ABCD&REV_01",
         S_OK, 2, 0x8086, 0x1234, 0xABCD, 0x5678, 2},
        {"VUSB\\VID_1111&PID_2222\\1", "VUSB\\VID_1111&PID_2222", E_FAIL, -1, 0, 0, 0, 0, 0},
        {"XUSB\\VID_1234&PID_5678\\1", "XUSB\\VID_1234&PID_5678", S_OK, 3, 0, 0, 0, 0, 1},
        {"ROOT\\SWENUM\\0000", "ROOT\\SWENUM", S_OK, 0, 0, 0, 0, 0, 0},
        {"ISAPNP\\ABC\\1", "ISAPNP\\ABC0001", S_OK, 1, 0, 0, 0, 0, 0},
        {"1394\\CAM&X\\1", "1394\\CAM&X", S_OK, 4, 0, 0, 0, 0, 0},
        {"ACPI\\PNP0303\\4&1", "ACPI\\PNP0303", S_OK, 0, 0, 0, 0, 0, 0},
        {"NGENE\\VEN_18C3&DEV_0720&SUBSYS_DD001234\\1", "NGENE\\VEN_18C3&DEV_0720&SUBSYS_DD001234", S_OK, 5, 0x18C3,
         0x0720, 0x1234, 0xDD00, 2},
    };
    // "%04d" turns 1 into "0001", giving each case a distinct driver key.
    int key = 1;
    for (const Case& c : cases)
    {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", key++);
        Add(Device(c.instanceId, c.hardwareId, "", number));
    }
    // All devices are added before the first query, so every query sees the whole tree.
    for (const Case& c : cases)
    {
        GraphDriverInfoData info;
        EXPECT_EQ(Query(c.instanceId, info), c.result) << c.instanceId;
        EXPECT_EQ(info.nBus, c.bus) << c.instanceId;
        EXPECT_EQ(info.wVendorId, c.vendor) << c.instanceId;
        EXPECT_EQ(info.wDeviceId, c.device) << c.instanceId;
        EXPECT_EQ(info.wSubsysVendorId, c.subsysVendor) << c.instanceId;
        EXPECT_EQ(info.wSubsysId, c.subsys) << c.instanceId;
        // Fields read before the bus was looked at stay in the record.
        EXPECT_EQ(Text(info.szHardwareId), c.hardwareId) << c.instanceId;
        EXPECT_EQ(Text(info.szInstanceId), c.instanceId) << c.instanceId;
        EXPECT_EQ(Text(info.szService), "vendorsvc");
        EXPECT_EQ(Text(info.szInfDriverFile), "vendor.sys");
        EXPECT_EQ(Text(info.szInfDriverVersion), "1.2.3.4");
        EXPECT_EQ(Text(info.szInfDriverDate), "1-2-2024");
        EXPECT_EQ(Text(info.szInfDriverDesc), "Vendor Driver");
        EXPECT_EQ(Text(info.szInfProviderName), "Vendor");
        EXPECT_EQ(Text(info.szManufacturer), "Maker");
        // The kind follows nBus as DeviceIdsTable spells out.
        const ZRAVDeviceId ids = GetDeviceIdsFromDriverInfo(info);
        EXPECT_EQ(ids.bus, c.idKind) << c.instanceId;
        EXPECT_EQ(ids.reserved, 0);
    }
}

// The child function has service "usbaudio" and driver file "USBAUDIO.sys", which
// IsUsbAudioClassDriver requires exactly. Its interface path is resolved to the function's
// instance id, and that id is then queried.
TEST_F(DriverInfo, InterfacePathsAreQueriedThroughTheirDeviceId)
{
    const std::string id = "USB\\VID_1234&PID_5678&MI_00\\7&1A2B&0&0000";
    Add(Device("USB\\VID_1234&PID_5678\\SER1", "USB\\VID_1234&PID_5678", "", "0001"));
    DeviceConfig function = Device(id, "USB\\VID_1234&PID_5678&REV_0100&MI_00", "USB\\VID_1234&PID_5678\\SER1", "0002");
    function.service = "usbaudio";
    function.driverValues["Driver"] = "USBAUDIO.sys";
    Add(function);
    const std::vector<std::string> paths = mixora::sim::DeviceInterfacePaths(id);
    ASSERT_EQ(paths.size(), 1u);
    GraphDriverInfoData info;
    ASSERT_EQ(Query(paths[0], info, 1), S_OK);
    EXPECT_EQ(info.nBus, 3);
    EXPECT_EQ(info.wVendorId, 0x1234);
    EXPECT_TRUE(IsUsbAudioClassDriver(&info));
    std::string parent;
    // The path-based and id-based parent lookups must agree on the USB parent.
    ASSERT_TRUE(GetParentDeviceIdFromDevicePath(paths[0], parent).Succeeded());
    EXPECT_EQ(parent, "USB\\VID_1234&PID_5678\\SER1");
    ASSERT_TRUE(GetParentDeviceId(id, parent).Succeeded());
    EXPECT_EQ(parent, "USB\\VID_1234&PID_5678\\SER1");
    // A root device has no parent; an unknown one is not found.
    EXPECT_EQ(GetParentDeviceId("USB\\VID_1234&PID_5678\\SER1", parent).GetResultCode(), ZRAVResult::ErrUnknown);
    EXPECT_EQ(GetParentDeviceId("USB\\VID_0000&PID_0000\\NONE", parent).GetResultCode(), ZRAVResult::ErrUnknown);
    EXPECT_EQ(GetParentDeviceIdFromDevicePath("USB\\VID_1234&PID_5678\\SER1", parent).GetResultCode(),
              ZRAVResult::ErrNotFound);
}

// SWD hardware ids have no known bus, so QueryDriverInfo climbs to the parent, then the
// grandparent. The record then takes the ancestor's instance id as its hardware id, as the
// expected values show.
TEST_F(DriverInfo, HardwareIdWithoutBusComesFromParentOrGrandparent)
{
    Add(Device("USB\\VID_4444&PID_5555&MI_00\\1", "USB\\VID_4444&PID_5555&MI_00", "", "0001"));
    Add(Device("SWD\\MMDEVAPI\\{0.0.1.00000000}.{ABC}", "SWD\\MMDEVAPI\\AudioEndpoint", "USB\\VID_4444&PID_5555&MI_00\\1",
               "0002"));
    Add(Device("USB\\VID_6666&PID_7777\\2", "USB\\VID_6666&PID_7777", "", "0003"));
    Add(Device("SWD\\HUB\\1", "SWD\\HUB", "USB\\VID_6666&PID_7777\\2", "0004"));
    Add(Device("SWD\\LEAF\\1", "SWD\\LEAF", "SWD\\HUB\\1", "0005"));
    Add(Device("SWD\\ALONE\\1", "SWD\\ALONE", "", "0006"));

    GraphDriverInfoData info;
    EXPECT_EQ(Query("SWD\\MMDEVAPI\\{0.0.1.00000000}.{ABC}", info), S_OK);
    EXPECT_EQ(Text(info.szHardwareId), "USB\\VID_4444&PID_5555&MI_00\\1");
    EXPECT_EQ(Text(info.szInstanceId), "USB\\VID_4444&PID_5555&MI_00\\1");
    EXPECT_EQ(info.wVendorId, 0x4444);
    EXPECT_EQ(info.wDeviceId, 0x5555);

    // LEAF's parent SWD\HUB also lacks a bus, so the USB grandparent supplies the ids.
    EXPECT_EQ(Query("SWD\\LEAF\\1", info), S_OK);
    EXPECT_EQ(Text(info.szHardwareId), "USB\\VID_6666&PID_7777\\2");
    EXPECT_EQ(info.wVendorId, 0x6666);

    // Without a parent the fields stay as read, and the bus is unknown.
    EXPECT_EQ(Query("SWD\\ALONE\\1", info), E_FAIL);
    EXPECT_EQ(Text(info.szHardwareId), "SWD\\ALONE");
    EXPECT_EQ(info.nBus, -1);
}

// Null arguments give E_POINTER, and a path with too few '#' passes on DevPath2DevId's
// E_INVALIDARG. Other bad or unknown input gives E_FAIL.
TEST_F(DriverInfo, MalformedAndUnknownInputFailsCleanly)
{
    Add(Device("USB\\VID_1234&PID_5678\\1", "USB\\VID_1234&PID_5678", "", "0001"));
    DeviceConfig noDriver = Device("USB\\VID_1234&PID_9999\\1", "USB\\VID_1234&PID_9999");
    noDriver.driverKey.clear();
    Add(noDriver);

    GraphDriverInfoData info;
    EXPECT_EQ(CGraphDriverInfo::QueryDriverInfo(nullptr, &info, 0), E_POINTER);
    EXPECT_EQ(CGraphDriverInfo::QueryDriverInfo(u"USB\\VID_1234&PID_5678\\1", nullptr, 0), E_POINTER);
    EXPECT_EQ(Query("", info), E_FAIL);
    EXPECT_EQ(Query("\\\\?\\usb#vid_1234&pid_5678#1", info), E_INVALIDARG);
    // An unknown device leaves the name, the hardware id and nBus zeroed, so the record is cleared
    // before the lookup.
    EXPECT_EQ(Query("USB\\VID_0000&PID_0000\\NONE", info), E_FAIL);
    EXPECT_EQ(info.szDeviceName[0], 0);
    EXPECT_EQ(info.szHardwareId[0], 0);
    EXPECT_EQ(info.nBus, 0);
    // A device without a driver key fails only after its hardware id was read.
    EXPECT_EQ(Query("USB\\VID_1234&PID_9999\\1", info), E_FAIL);
    EXPECT_EQ(Text(info.szHardwareId), "USB\\VID_1234&PID_9999");
    // Ids that are no instance ids, and a very long text.
    EXPECT_EQ(Query("bad id with blanks", info), E_FAIL);
    EXPECT_EQ(Query(std::string(5000, 'A'), info), E_FAIL);
    EXPECT_EQ(Query("\\\\?\\" + std::string(5000, '#'), info), E_FAIL);
    // An id without a prefix is taken unchanged (the machine's ids are
    // matched without regard to case).
    EXPECT_EQ(Query("usb\\vid_1234&pid_5678\\1", info), S_OK);
    EXPECT_EQ(info.nBus, 3);
}

// Properties are cut to 255 characters: the 621-character hardware id and the 700-character
// description both end at 255. A 300-character DriverDesc from the class key is dropped instead of
// cut.
TEST_F(DriverInfo, LongPropertiesAreCutToTheirField)
{
    const std::string longId = "USB\\VID_ABCD&PID_0001" + std::string(600, 'X');
    DeviceConfig device = Device("USB\\VID_ABCD&PID_0001\\1", longId, "", "0001");
    device.description = std::string(700, 'd');
    device.driverValues["DriverDesc"] = std::string(300, 'v');
    Add(device);
    GraphDriverInfoData info;
    EXPECT_EQ(Query("USB\\VID_ABCD&PID_0001\\1", info), S_OK);
    EXPECT_EQ(Text(info.szHardwareId), longId.substr(0, 255));
    EXPECT_EQ(Text(info.szDeviceName), std::string(255, 'd'));
    // A class-key value that does not fit its field is left out.
    EXPECT_EQ(info.szInfDriverDesc[0], 0);
    EXPECT_EQ(info.wVendorId, 0xABCD);
}

// Without a "Driver" value, szInfDriverFile comes from "NTMPDriver".
TEST_F(DriverInfo, DriverFileFallsBackToNtmpDriver)
{
    DeviceConfig device = Device("USB\\VID_ABCD&PID_0002\\1", "USB\\VID_ABCD&PID_0002", "", "0001");
    device.driverValues.erase("Driver");
    device.driverValues["NTMPDriver"] = "ntmp.sys";
    Add(device);
    GraphDriverInfoData info;
    EXPECT_EQ(Query("USB\\VID_ABCD&PID_0002\\1", info), S_OK);
    EXPECT_EQ(Text(info.szInfDriverFile), "ntmp.sys");
}

// Service and file name must both match exactly, including case, and a null record gives false.
TEST(UsbAudioClassDriverTable, ServiceAndDriverFileMustMatchExactly)
{
    struct Case
    {
        const char16_t* service;
        const char16_t* file;
        bool expected;
    };
    const Case cases[] = {{u"usbaudio", u"USBAUDIO.sys", true},
                          {u"usbaudio", u"usbaudio.sys", false},
                          {u"USBAUDIO", u"USBAUDIO.sys", false},
                          {u"usbaudio2", u"USBAUDIO.sys", false},
                          {u"usbaudio", u"USBAUDIO.sys2", false},
                          {u"", u"", false}};
    for (const Case& c : cases)
    {
        // Value-initializing info zeroes it, which supplies the terminator that copy() does not
        // write.
        GraphDriverInfoData info{};
        std::u16string(c.service).copy(info.szService, 255);
        std::u16string(c.file).copy(info.szInfDriverFile, 255);
        EXPECT_EQ(IsUsbAudioClassDriver(&info), c.expected) << Text(c.service) << " " << Text(c.file);
    }
    EXPECT_FALSE(IsUsbAudioClassDriver(nullptr));
}

// Buses 3, 6 and 9 give kind 1 with vendor and device ids, and 2 and 5 give kind 2 with the
// subsystem ids. Any other bus gives kind 0 with zero ids. For example, nBus 5 yields vendorID 3
// and productID 4.
TEST(DeviceIdsTable, BusSelectsTheKindAndTheIds)
{
    const int32_t buses[] = {3, 6, 9, 2, 5, 0, 1, 4, 7, -1};
    const int32_t kinds[] = {1, 1, 1, 2, 2, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < sizeof buses / sizeof buses[0]; ++i)
    {
        GraphDriverInfoData info{};
        info.nBus = buses[i];
        info.wVendorId = 1;
        info.wDeviceId = 2;
        info.wSubsysVendorId = 3;
        info.wSubsysId = 4;
        const ZRAVDeviceId ids = GetDeviceIdsFromDriverInfo(info);
        EXPECT_EQ(ids.bus, kinds[i]) << buses[i];
        EXPECT_EQ(ids.vendorID, kinds[i] == 1 ? 1 : kinds[i] == 2 ? 3 : 0) << buses[i];
        EXPECT_EQ(ids.productID, kinds[i] == 1 ? 2 : kinds[i] == 2 ? 4 : 0) << buses[i];
    }
}

// Starts the test debug thread, runs three failing queries, then checks that the expected trace
// lines appear somewhere in the captured output.
TEST_F(DriverInfo, FailuresAreTraced)
{
    ASSERT_TRUE(BNDebugTestInitThread(BNDebugTestConfig()));
    // Drains earlier lines so only these queries' output is checked.
    BNDebugTestTakeDebuggerLines();
    GraphDriverInfoData info;
    Query("\\\\?\\usb#vid_1#2", info);
    Query("USB\\VID_0000&PID_0000\\NONE", info);
    Query("bad id", info);
    const std::vector<std::string> lines = BNDebugTestTakeDebuggerLines();
    BNDebugTestTerminateThread();
    // Drains again after terminating so lines written during shutdown stay out of later tests.
    BNDebugTestTakeDebuggerLines();
    auto has = [&](const std::string& part)
    {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has("CGraphDriverInfo::QueryDriverInfo DevPath2DevId - FAIL"));
    EXPECT_TRUE(has("SetupDiOpenDeviceInfo() FAILED with ERROR 'Error 0xE000020B"));
    EXPECT_TRUE(has("SetupDiOpenDeviceInfo() FAILED with ERROR_INVALID_DEVINST_NAME for <bad id>'"));
    EXPECT_TRUE(has("CGraphDriverInfo::QueryDriverInfo: pInfo->szClassSubkey EMPTY!!!"));
    EXPECT_TRUE(has("\\ CGraphDriverInfo::QueryDriverInfo(bad id)"));
}
} // namespace
