/*
 * Tests the registry API layer against a simulated registry. Each test seeds keys and values
 * through sim:: helpers, then reads, writes or deletes them through the Win32-style calls and
 * checks status codes, value types and raw bytes. The fixture clears the simulated registry and
 * drops administrator rights before and after every test, so no keys or rights carry over between
 * tests. Query wraps the two-call pattern of asking for the size first and then for the data. The
 * last test arms sim::SetFault under a test::FaultGuard to force one call to return a chosen code.
 */
#include "WinRegistry.h"
#include "SimRegistry.h"
#include "SimSystem.h"
#include "support/PlatformTestSupport.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace mixora;
using sim::RegRoot;

namespace
{

class WinRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sim::RegistryClear();
        // Each test starts without administrator rights, so writes below HKEY_LOCAL_MACHINE are
        // refused unless the test grants them.
        sim::SetAdministrator(false);
    }
    void TearDown() override
    {
        sim::RegistryClear();
        sim::SetAdministrator(false);
    }
};

// Reads one value in two calls. The first call, with a null buffer, only fills size with the byte
// count, and the second fills a buffer of that size. If the first call fails, its status is left
// in status and an empty vector is returned. The final resize trims to the size the second call
// reports, so an empty value gives an empty vector.
std::vector<uint8_t> Query(HKEY key, const char16_t* name, DWORD& type, LSTATUS& status)
{
    DWORD size = 0;
    status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS)
        return {};
    std::vector<uint8_t> data(size);
    status = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    data.resize(size);
    return data;
}

} // namespace

TEST_F(WinRegistryTest, ValuesKeepTheirTypeAndRawBytes)
{
    // A string without terminator and a DWORD-typed value of odd length stay
    // exactly as stored.
    const std::vector<uint8_t> unterminated = {'a', 0, 'b', 0};
    // Three bytes typed REG_DWORD check that the stored length is not forced to match the type.
    const std::vector<uint8_t> oddDword = {1, 2, 3};
    const std::vector<uint8_t> multi = {'x', 0, 0, 0, 'y', 0, 0, 0, 0, 0};
    const struct
    {
        const char16_t* name;
        DWORD type;
        std::vector<uint8_t> data;
    } cases[] = {
        {u"", REG_SZ, unterminated},     {u"Expand", REG_EXPAND_SZ, {'%', 0, 'X', 0, '%', 0, 0, 0}},
        {u"Multi", REG_MULTI_SZ, multi}, {u"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {u"Odd", REG_DWORD, oddDword},   {u"Empty", REG_BINARY, {}},
    };
    // All cases share one key, so the entry with the empty name is that key's default value.
    for (const auto& c : cases)
        sim::RegistrySetValue(RegRoot::ClassesRoot, "CLSID\\{X}\\InprocServer32", test::Ascii(c.name), c.type, c.data);

    HKEY key = nullptr;
    // The path here differs in case from the one stored, so key lookup must ignore case.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"clsid\\{x}\\INPROCSERVER32", 0, KEY_READ, &key));
    for (const auto& c : cases)
    {
        DWORD type = 0;
        LSTATUS status = 0;
        EXPECT_EQ(c.data, Query(key, c.name, type, status)) << test::Ascii(c.name);
        EXPECT_EQ(ERROR_SUCCESS, status);
        EXPECT_EQ(c.type, type) << test::Ascii(c.name);
    }
    // A null name reads the default value as the empty name does.
    DWORD type = 0;
    LSTATUS status = 0;
    EXPECT_EQ(unterminated, Query(key, nullptr, type, status));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

TEST_F(WinRegistryTest, QueryReportsMissingKeysValuesAndSmallBuffers)
{
    sim::RegistrySetDword(RegRoot::LocalMachine, "A\\B", "Value", 7);
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A\\C", 0, KEY_READ, &key));
    EXPECT_EQ(nullptr, key);
    // HKEY_CURRENT_USER is a separate root, so a path stored only under the machine root is not
    // found there.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyW(HKEY_CURRENT_USER, u"A\\B", &key));
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyW(HKEY_LOCAL_MACHINE, u"A\\B", &key));

    BYTE small[2] = {};
    DWORD size = sizeof small;
    DWORD type = 0;
    // A 2-byte buffer is too small for the 4-byte DWORD, so the call returns ERROR_MORE_DATA and
    // sets size to the 4 bytes needed.
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key, u"Value", nullptr, &type, small, &size));
    EXPECT_EQ(4u, size);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"Other", nullptr, &type, nullptr, &size));
    // A data buffer passed without a size pointer is rejected.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(key, u"Value", nullptr, &type, small, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    // Once closed, the handle is invalid, so a second close and any query through it fail.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueExW(key, u"Value", nullptr, &type, nullptr, &size));
}

TEST_F(WinRegistryTest, WritesBelowTheMachineNeedAdministratorRights)
{
    sim::RegistryCreateKey(RegRoot::LocalMachine, "Software\\Maker");
    HKEY key = nullptr;
    // Without administrator rights, asking for write access under the machine root is refused when
    // the key is opened.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Maker", 0, KEY_SET_VALUE, &key));
    // The widest access allowed is read-only: writes through it are refused.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyW(HKEY_LOCAL_MACHINE, u"Software\\Maker", &key));
    const DWORD one = 1;
    EXPECT_EQ(ERROR_ACCESS_DENIED,
              RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one));
    RegCloseKey(key);

    // With administrator rights granted, the same key opens with full access.
    sim::SetAdministrator(true);
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Maker", 0, KEY_ALL_ACCESS, &key));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
    // Value names ignore case: "V" is deleted as "v", and a second delete finds nothing.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, u"v"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(key, u"v"));
    RegCloseKey(key);
}

TEST_F(WinRegistryTest, CurrentUserValuesAreWrittenAndDeleted)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    // The key path does not exist yet, so the call creates it and disposition says so. The second
    // create at the end of the test opens the same key and reports REG_OPENED_EXISTING_KEY.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition));
    EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
    const char16_t text[] = u"\"/opt/mixora/Mixora\" -runinbk";
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, u"Mixora", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text));
    std::string stored;
    // Key path and value name are read back in a different case from how they were written.
    EXPECT_TRUE(sim::RegistryGetString(RegRoot::CurrentUser, "software\\microsoft\\windows\\currentversion\\run",
                                       "MIXORA", stored));
    EXPECT_EQ("\"/opt/mixora/Mixora\" -runinbk", stored);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, u"Mixora"));
    RegCloseKey(key);

    HKEY again = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                                             nullptr, 0, KEY_READ, nullptr, &again, &disposition));
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
    RegCloseKey(again);
}

TEST_F(WinRegistryTest, AnOpenKeyReportsItsDeletion)
{
    sim::RegistrySetDword(RegRoot::LocalMachine, "A\\B", "V", 1);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A\\B", 0, KEY_READ, &key));
    // Deleting the parent removes the subkey the open handle refers to. The handle still exists,
    // but queries through it report ERROR_KEY_DELETED.
    sim::RegistryDeleteKey(RegRoot::LocalMachine, "A");
    DWORD size = 0;
    EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExW(key, u"V", nullptr, nullptr, nullptr, &size));
    RegCloseKey(key);
}

TEST_F(WinRegistryTest, FaultSwitchesReturnTheirCode)
{
    test::FaultGuard guard;
    sim::RegistrySetDword(RegRoot::CurrentUser, "K", "V", 1);
    HKEY key = nullptr;
    // The fault is armed for a single call, so the first open fails with the forced code and the
    // next open succeeds.
    sim::SetFault("RegOpenKeyExW", ERROR_ACCESS_DENIED, 1);
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegOpenKeyExW(HKEY_CURRENT_USER, u"K", 0, KEY_READ, &key));
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"K", 0, KEY_ALL_ACCESS, &key));
    DWORD size = 4;
    DWORD value = 0;
    const struct
    {
        const char* call;
        std::function<LSTATUS()> run;
    } cases[] = {
        {"RegQueryValueExW",
         [&] { return RegQueryValueExW(key, u"V", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size); }},
        {"RegSetValueExW",
         [&] { return RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4); }},
        {"RegDeleteValueW", [&] { return RegDeleteValueW(key, u"V"); }},
        {"RegCreateKeyExW",
         [&]
         {
             HKEY child = nullptr;
             return RegCreateKeyExW(key, u"C", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr);
         }},
    };
    for (const auto& c : cases)
    {
        // Each call must return exactly the code armed for its own name, which is 1018 for every
        // case here.
        sim::SetFault(c.call, 1018, 1);
        EXPECT_EQ(1018, c.run()) << c.call;
    }
    RegCloseKey(key);
}
