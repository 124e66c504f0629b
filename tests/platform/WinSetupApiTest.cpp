/*
 * Tests the device-setup and configuration-manager calls against a simulated tree of three USB
 * nodes: a root hub, a composite device under it and an audio function under that. SetUp adds the
 * nodes parent first, creates an empty device-information list and sets cbSize on the shared
 * SP_DEVINFO_DATA that the open and property calls take. TearDown destroys the list before the
 * base fixture tears down. Property follows the grow-and-retry pattern with a fixed first buffer.
 * Texts turns the returned UTF-16 bytes into ASCII, with '|' for each null, so that terminators
 * can be compared as text.
 */
#include "support/PlatformTestSupport.h"
#include "support/SimTestSupport.h"

#include "SimDevices.h"
#include "WinRegistry.h"
#include "WinSetupApi.h"
#include "WinSync.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace mixora;

namespace
{

class WinSetupApiTest : public test::SimFixture
{
protected:
    void SetUp() override
    {
        test::SimFixture::SetUp();
        sim::DeviceConfig hub;
        hub.instanceId = "USB\\ROOT_HUB30\\4&1&0&0";
        hub.hardwareIds = {"USB\\ROOT_HUB30"};
        sim::DeviceConfig composite;
        composite.instanceId = "USB\\VID_FFF1&PID_006E\\SERIAL1";
        composite.parent = hub.instanceId;
        composite.hardwareIds = {"USB\\VID_FFF1&PID_006E&REV_0100", "USB\\VID_FFF1&PID_006E"};
        sim::DeviceConfig function;
        function.instanceId = kFunction;
        function.parent = composite.instanceId;
        function.description = std::string(300, 'd'); // longer than the first 512-byte try
        function.hardwareIds = {"USB\\VID_FFF1&PID_006E&MI_00"};
        function.service = "usbaudio";
        // driverKey and driverValues show up as values under the machine's Class key of the same
        // name, which the first test reads back through the registry API.
        function.driverKey = "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0005";
        function.manufacturer = "Tervane";
        function.driverValues = {{"Driver", "USBAUDIO.sys"}, {"DriverVersion", "1.2.3"}};
        for (auto* d : {&hub, &composite, &function})
            ASSERT_TRUE(sim::AddDevice(*d));
        mList = SetupDiCreateDeviceInfoList(nullptr, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, mList);
        // cbSize must be set before any open call. A later test checks that a struct with a
        // smaller cbSize is refused.
        mData.cbSize = sizeof mData;
    }
    void TearDown() override
    {
        SetupDiDestroyDeviceInfoList(mList);
        test::SimFixture::TearDown();
    }

    // Reads a property as the driver-information query does: 512 bytes
    // first, then the size asked for.
    std::vector<uint8_t> Property(DWORD property, DWORD& type, DWORD& error)
    {
        std::vector<uint8_t> buffer(512);
        DWORD required = 0;
        error = 0;
        // Loops until the call succeeds. On ERROR_INSUFFICIENT_BUFFER the buffer grows to required
        // and the call is repeated; any other error returns an empty vector and leaves the code in
        // error. The 300-character description needs 602 bytes (300 UTF-16 units plus a null), so
        // it takes two rounds.
        while (!SetupDiGetDeviceRegistryPropertyW(mList, &mData, property, &type, buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), &required))
        {
            error = GetLastError();
            if (error != ERROR_INSUFFICIENT_BUFFER)
                return {};
            buffer.resize(required);
        }
        // After success the buffer is cut to required, the number of bytes actually written.
        buffer.resize(required);
        return buffer;
    }

    // Takes the low byte of each 2-byte unit, so only ASCII text round-trips, and turns each null
    // unit into '|'. A REG_SZ therefore ends in one '|', and a REG_MULTI_SZ holding one string
    // ends in two. An odd trailing byte is ignored.
    static std::string Texts(const std::vector<uint8_t>& bytes)
    {
        std::string out;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            out += bytes[i] == 0 ? '|' : static_cast<char>(bytes[i]);
        return out;
    }

    // The same instance ID in UTF-16 and in narrow form. The UTF-16 one is compared with what the
    // API returns, and the narrow one is used to register the device.
    static constexpr const char16_t* kFunctionW = u"USB\\VID_FFF1&PID_006E&MI_00\\7&ABC&0&0000";
    static constexpr const char* kFunction = "USB\\VID_FFF1&PID_006E&MI_00\\7&ABC&0&0000";
    HDEVINFO mList = nullptr;
    SP_DEVINFO_DATA mData{};
};

} // namespace

TEST_F(WinSetupApiTest, PropertiesOfAnOpenedDevice)
{
    // The ID is given in lower case. Lookup ignores case, and the ID read back keeps the spelling
    // the device was added with.
    ASSERT_TRUE(SetupDiOpenDeviceInfoW(mList, u"usb\\vid_fff1&pid_006e&mi_00\\7&abc&0&0000", nullptr, 0, &mData));
    const struct
    {
        DWORD property;
        DWORD type;
        std::string text;
    } cases[] = {
        {SPDRP_DEVICEDESC, REG_SZ, std::string(300, 'd') + "|"},
        {SPDRP_HARDWAREID, REG_MULTI_SZ, "USB\\VID_FFF1&PID_006E&MI_00||"},
        {SPDRP_SERVICE, REG_SZ, "usbaudio|"},
        {SPDRP_DRIVER, REG_SZ, "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0005|"},
        {SPDRP_MFG, REG_SZ, "Tervane|"},
    };
    for (const auto& c : cases)
    {
        DWORD type = 0;
        DWORD error = 0;
        EXPECT_EQ(c.text, Texts(Property(c.property, type, error))) << c.property;
        EXPECT_EQ(c.type, type) << c.property;
    }
    DWORD type = 0;
    DWORD error = 0;
    // The device has no friendly name, so the property read fails with ERROR_INVALID_DATA rather
    // than a buffer error.
    Property(SPDRP_FRIENDLYNAME, type, error);
    EXPECT_EQ(ERROR_INVALID_DATA, error);

    WCHAR id[256];
    DWORD required = 0;
    ASSERT_TRUE(SetupDiGetDeviceInstanceIdW(mList, &mData, id, 256, &required));
    EXPECT_EQ(std::u16string(kFunctionW), id); // the machine's own spelling
    // A 10-unit buffer is too short for the ID. required then holds the ID length plus one for the
    // terminator.
    EXPECT_FALSE(SetupDiGetDeviceInstanceIdW(mList, &mData, id, 10, &required));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_EQ(std::u16string(kFunctionW).size() + 1, required);

    // The driver's class key is in the registry.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyW(HKEY_LOCAL_MACHINE,
                          u"System\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}\\0005",
                          &key));
    BYTE value[512];
    DWORD size = sizeof value;
    // DriverVersion was set through driverValues, and NTMPDriver was not.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"DriverVersion", nullptr, nullptr, value, &size));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"NTMPDriver", nullptr, nullptr, value, &size));
    RegCloseKey(key);

    // After the element is deleted from the list, the same SP_DEVINFO_DATA no longer names a
    // device, so calls with it fail with ERROR_INVALID_PARAMETER.
    EXPECT_TRUE(SetupDiDeleteDeviceInfo(mList, &mData));
    EXPECT_FALSE(SetupDiGetDeviceInstanceIdW(mList, &mData, id, 256, &required));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST_F(WinSetupApiTest, ParentsAndGrandparents)
{
    ASSERT_TRUE(SetupDiOpenDeviceInfoW(mList, kFunctionW, nullptr, 0, &mData));
    DEVINST parent = 0;
    // CM_Get_Parent follows the parent links set in SetUp, from the function to the composite
    // device and then to the hub.
    ASSERT_EQ(CR_SUCCESS, CM_Get_Parent(&parent, mData.DevInst, 0));
    WCHAR id[512];
    ASSERT_EQ(CR_SUCCESS, CM_Get_Device_IDW(parent, id, 512, 0));
    EXPECT_EQ(u"USB\\VID_FFF1&PID_006E\\SERIAL1", std::u16string(id));
    DEVINST grandparent = 0;
    ASSERT_EQ(CR_SUCCESS, CM_Get_Parent(&grandparent, parent, 0));
    ASSERT_EQ(CR_SUCCESS, CM_Get_Device_IDW(grandparent, id, 512, 0));
    EXPECT_EQ(u"USB\\ROOT_HUB30\\4&1&0&0", std::u16string(id));
    DEVINST none = 0;
    // The hub has no parent. An unknown devnode and a null out-pointer each give their own code,
    // and a 5-unit ID buffer is too small.
    EXPECT_EQ(CR_NO_SUCH_DEVNODE, CM_Get_Parent(&none, grandparent, 0));
    EXPECT_EQ(CR_INVALID_DEVNODE, CM_Get_Parent(&none, 0xFFFFFF, 0));
    EXPECT_EQ(CR_INVALID_POINTER, CM_Get_Parent(nullptr, parent, 0));
    EXPECT_EQ(CR_BUFFER_SMALL, CM_Get_Device_IDW(grandparent, id, 5, 0));
}

TEST_F(WinSetupApiTest, OpeningRefusesBadAndUnknownIds)
{
    const struct
    {
        const char16_t* id;
        DWORD error;
    } cases[] = {
        {u"", ERROR_INVALID_DEVINST_NAME},
        {u"@device:sw:{12345678-1234-1234-1234-123456789ABC}", ERROR_INVALID_DEVINST_NAME},
        {u"USB\\VID_FFF1 PID", ERROR_INVALID_DEVINST_NAME},
        {u"USB/VID_FFF1", ERROR_INVALID_DEVINST_NAME},
        {u"USB\\VID_FFF9&PID_0001\\X", ERROR_NO_SUCH_DEVINST},
    };
    // Malformed IDs (empty, with a space, with a forward slash, or the @-prefixed form) fail with
    // ERROR_INVALID_DEVINST_NAME. A well-formed ID with no matching device fails with
    // ERROR_NO_SUCH_DEVINST. The last error is reset first so a stale code cannot make a case
    // pass.
    for (const auto& c : cases)
    {
        SetLastError(0);
        EXPECT_FALSE(SetupDiOpenDeviceInfoW(mList, c.id, nullptr, 0, &mData)) << test::Ascii(c.id);
        EXPECT_EQ(c.error, GetLastError()) << test::Ascii(c.id);
    }
    SP_DEVINFO_DATA small{};
    small.cbSize = 4;
    EXPECT_FALSE(SetupDiOpenDeviceInfoW(mList, kFunctionW, nullptr, 0, &small));
    EXPECT_EQ(ERROR_INVALID_USER_BUFFER, GetLastError());
    // A handle value that no list was created with is rejected as invalid.
    EXPECT_FALSE(SetupDiOpenDeviceInfoW(reinterpret_cast<HDEVINFO>(0x999), kFunctionW, nullptr, 0, &mData));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    HDEVINFO other = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(other));
    // Destroying the same list a second time fails.
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(other));
}

TEST_F(WinSetupApiTest, FaultSwitches)
{
    test::FaultGuard guard;
    ASSERT_TRUE(SetupDiOpenDeviceInfoW(mList, kFunctionW, nullptr, 0, &mData));
    BYTE buffer[512];
    WCHAR id[256];
    DEVINST parent = 0;
    const struct
    {
        const char* call;
        std::function<DWORD()> run; // the error seen
    } cases[] = {
        {"SetupDiCreateDeviceInfoList",
         [&] { return SetupDiCreateDeviceInfoList(nullptr, nullptr) == INVALID_HANDLE_VALUE ? GetLastError() : 0; }},
        {"SetupDiOpenDeviceInfoW",
         [&] { return SetupDiOpenDeviceInfoW(mList, kFunctionW, nullptr, 0, &mData) ? 0 : GetLastError(); }},
        {"SetupDiGetDeviceRegistryPropertyW",
         [&]
         {
             return SetupDiGetDeviceRegistryPropertyW(mList, &mData, SPDRP_SERVICE, nullptr, buffer, 512, nullptr)
                        ? 0
                        : GetLastError();
         }},
        {"SetupDiGetDeviceInstanceIdW",
         [&] { return SetupDiGetDeviceInstanceIdW(mList, &mData, id, 256, nullptr) ? 0 : GetLastError(); }},
        {"CM_Get_Parent", [&] { return CM_Get_Parent(&parent, mData.DevInst, 0); }},
        {"CM_Get_Device_IDW", [&] { return CM_Get_Device_IDW(mData.DevInst, id, 256, 0); }},
    };
    // Each case arms the fault for its own call name. The lambdas turn BOOL or handle results into
    // the last-error code, while the CM_ calls return their code directly, so every case compares
    // the same way.
    for (const auto& c : cases)
    {
        sim::SetFault(c.call, 0xE0000203u, 1);
        EXPECT_EQ(0xE0000203u, c.run()) << c.call;
    }
}
