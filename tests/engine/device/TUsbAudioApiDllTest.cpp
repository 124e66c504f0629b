/*
 * Checks how TUsbAudioApiDll finds, loads and binds the driver library, either through the class
 * id's InprocServer32 value in the simulated registry or from a file path, and how it checks the
 * library's API version. Each case builds a fresh loader against the fixture's environment. It
 * then compares the returned status, the stored version and how many entry slots got bound.
 * Registry contents are cleared before every registry case, and injected loader faults are cleared
 * in TearDown, so no case sees another's state. A loaded instance refuses a second load with
 * status 1 and keeps what it already holds.
 */
#include "support/UsbAudioDriverTestSupport.h"

#include "SimFaults.h"
#include "WinError.h"
#include "WinRegistry.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace mixora;
using test::U16;

namespace
{

// Registry path, under ClassesRoot, whose default value the loader reads to find the driver file;
// the registry cases write their values here.
const std::string kServerKey = std::string("CLSID\\") + sim::kUsbAudioDriverClassId + "\\InprocServer32";

// Counts bound slots by asking IsEntryBound for every index below TUSBAUDIO_ENTRY_COUNT, so it
// reports 0 on an unloaded or unloaded-again instance.
int BoundEntries(const TUsbAudioApiDll& dll)
{
    int n = 0;
    for (int i = 0; i < TUSBAUDIO_ENTRY_COUNT; ++i)
        n += dll.IsEntryBound(i) ? 1 : 0;
    return n;
}

// Lays the UTF-16 text out as raw registry bytes, two per unit, with an optional zero unit at the
// end; "ab" with a terminator gives 6 bytes ending in two zeros, and empty text without one gives
// an empty vector.
std::vector<uint8_t> Units(const std::u16string& text, bool terminated)
{
    std::vector<uint8_t> bytes((text.size() + (terminated ? 1 : 0)) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
}

// The machine driver's path made exactly `units` long with extra slashes.
std::string PathOfLength(size_t units)
{
    const std::string path = MIXORA_USB_AUDIO_DRIVER;
    const auto slash = path.find_last_of('/');
    std::string padded = path.substr(0, slash);
    const std::string name = path.substr(slash);
    // Inserts slashes between the folder and "/name" so the path still names the same file.
    // `units` must be at least the path's own length. Example: "/a/lib.so" with units 12 gives
    // "/a" + "///" + "/lib.so", which is 12 characters.
    padded += std::string(units - padded.size() - name.size(), '/');
    return padded + name;
}

// Clears every injected sim fault before the base teardown, so a fault such as the LoadLibraryW
// one cannot reach a later test.
class TUsbAudioApiDllTest : public test::UsbAudioDriverFixture
{
protected:
    void TearDown() override
    {
        sim::ClearAllFaults();
        UsbAudioDriverFixture::TearDown();
    }
};

} // namespace

TEST_F(TUsbAudioApiDllTest, EntryTableFollowsTheDriverApiOrder)
{
    EXPECT_STREQ("TUSBAUDIO_GetApiVersion", TUsbAudioApiDll::EntryName(0));
    EXPECT_STREQ("TUSBAUDIO_CheckApiVersion", TUsbAudioApiDll::EntryName(1));
    EXPECT_STREQ("TUSBAUDIO_RegisterPnpNotification", TUsbAudioApiDll::EntryName(2));
    EXPECT_STREQ("TUSBAUDIO_SetPreferredASIODevice", TUsbAudioApiDll::EntryName(43));
    EXPECT_STREQ("TUSBAUDIO_ClearPreferredASIODevice", TUsbAudioApiDll::EntryName(44));
    EXPECT_STREQ("TUSBAUDIO_QueryDeviceStatistics", TUsbAudioApiDll::EntryName(63));
    EXPECT_STREQ("TUSBAUDIO_StatusCodeStringA", TUsbAudioApiDll::EntryName(65));
    // The first index past the last entry answers nullptr rather than a name.
    EXPECT_EQ(nullptr, TUsbAudioApiDll::EntryName(66));
}

TEST_F(TUsbAudioApiDllTest, RegistryValueCases)
{
    const std::string driver = MIXORA_USB_AUDIO_DRIVER;
    const std::string folder = driver.substr(0, driver.find_last_of('/'));
    ::setenv("MIXORA_DRIVER_FOLDER", folder.c_str(), 1);
    const std::string expandable = "%MIXORA_DRIVER_FOLDER%" + driver.substr(driver.find_last_of('/'));
    struct Case
    {
        const char* what;
        bool createKey;
        uint32_t type;
        std::vector<uint8_t> data;
        uint32_t status;
    };
    // The length cases mark the limit: 259 units without a terminator load, 260 without one give
    // ERROR_BUFFER_OVERFLOW, and 260 with a terminator give ERROR_MORE_DATA.
    const Case cases[] = {
        {"REG_SZ", true, REG_SZ, Units(U16(driver), true), 0},
        {"REG_EXPAND_SZ, plain path", true, REG_EXPAND_SZ, Units(U16(driver), true), 0},
        // Passed on unexpanded: no folder of that name exists.
        {"REG_EXPAND_SZ with % text", true, REG_EXPAND_SZ, Units(U16(expandable), true), ERROR_FILE_NOT_FOUND},
        {"REG_DWORD", true, REG_DWORD, {1, 0, 0, 0}, ERROR_BAD_FORMAT},
        {"REG_MULTI_SZ", true, REG_MULTI_SZ, Units(U16(driver), true), ERROR_BAD_FORMAT},
        {"259 units without terminator", true, REG_SZ, Units(U16(PathOfLength(259)), false), 0},
        {"260 units without terminator", true, REG_SZ, Units(U16(PathOfLength(260)), false), ERROR_BUFFER_OVERFLOW},
        {"260 units and a terminator", true, REG_SZ, Units(U16(PathOfLength(260)), true), ERROR_MORE_DATA},
        {"empty value", true, REG_SZ, {}, ERROR_FILE_NOT_FOUND},
        {"missing file", true, REG_SZ, Units(U16(folder + "/libNoSuchDriver.so"), true), ERROR_FILE_NOT_FOUND},
        {"no default value", true, REG_NONE, {}, ERROR_FILE_NOT_FOUND},
        {"no InprocServer32 key", false, REG_NONE, {}, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::RegistryClear();
        // REG_NONE with no data means "key but no default value", so only the key is created; the
        // "empty value" case is REG_SZ and does write a zero-length value. With createKey false,
        // only the CLSID parent exists, so InprocServer32 is missing.
        if (c.createKey && c.type == REG_NONE && c.data.empty())
            sim::RegistryCreateKey(sim::RegRoot::ClassesRoot, kServerKey);
        else if (c.createKey)
            sim::RegistrySetValue(sim::RegRoot::ClassesRoot, kServerKey, "", c.type, c.data);
        else
            sim::RegistryCreateKey(sim::RegRoot::ClassesRoot, std::string("CLSID\\") + sim::kUsbAudioDriverClassId);
        TUsbAudioApiDll dll;
        // Success and failure are all or nothing: status 0 means loaded with every slot bound, and
        // any failure leaves nothing loaded and no slot bound.
        EXPECT_EQ(c.status, dll.LoadByClsid(kTUsbAudioDriverClassId, true));
        EXPECT_EQ(c.status == 0, dll.IsLoaded());
        EXPECT_EQ(c.status == 0 ? TUSBAUDIO_ENTRY_COUNT : 0, BoundEntries(dll));
    }
    // With the registry empty there is not even a CLSID key, and the lookup still ends in
    // ERROR_FILE_NOT_FOUND.
    sim::RegistryClear();
    TUsbAudioApiDll dll;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, dll.LoadByClsid(kTUsbAudioDriverClassId, true)) << "no CLSID key at all";
    ::unsetenv("MIXORA_DRIVER_FOLDER");
}

TEST_F(TUsbAudioApiDllTest, AMissingFileIsNeverLoaded)
{
    // The fault would fail every LoadLibraryW call. Zero hits after the two missing paths show
    // that the file's existence is checked before the loader is called.
    sim::SetFault("LoadLibraryW", ERROR_ACCESS_DENIED);
    TUsbAudioApiDll dll;
    const std::string driver = MIXORA_USB_AUDIO_DRIVER;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, dll.LoadFromPath(U16(driver + ".missing").c_str(), true));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, dll.LoadFromPath(u"/no/such/folder/lib.so", true));
    EXPECT_EQ(0, sim::FaultHits("LoadLibraryW"));
    // The loader's own failure is passed on.
    EXPECT_EQ(ERROR_ACCESS_DENIED, dll.LoadFromPath(U16(driver).c_str(), true));
    EXPECT_FALSE(dll.IsLoaded());
}

TEST_F(TUsbAudioApiDllTest, ARelativePathIsRefusedBeforeLoading)
{
    const std::string driver = MIXORA_USB_AUDIO_DRIVER;
    char previous[4096];
    // Saves the working directory so it can be restored before any expectation runs.
    ASSERT_NE(nullptr, ::getcwd(previous, sizeof previous));
    // Changes into the driver's folder so the bare file name would resolve relative to it; the
    // loader must refuse it anyway.
    ASSERT_EQ(0, ::chdir(driver.substr(0, driver.find_last_of('/')).c_str()));
    TUsbAudioApiDll dll;
    const uint32_t status = dll.LoadFromPath(U16(driver.substr(driver.find_last_of('/') + 1)).c_str(), true);
    // Restores the directory before the status is checked, so a failed expectation cannot leave
    // later tests in the driver folder.
    ASSERT_EQ(0, ::chdir(previous));
    EXPECT_EQ(ERROR_MOD_NOT_FOUND, status);
    EXPECT_FALSE(dll.IsLoaded());
}

TEST_F(TUsbAudioApiDllTest, VersionCases)
{
    struct Case
    {
        const char* build;
        bool check;
        uint32_t status;
        uint32_t version;
        int bound;
    };
    // A version word holds the major number in the high 16 bits and the minor in the low 16 bits,
    // so 0x00050005 is 5.5. A bound count of 2 means only the two version entries were bound. A
    // build whose check fails still stores its version and keeps those two entries, and loading it
    // unchecked binds all 66.
    const Case cases[] = {
        {MIXORA_USB_AUDIO_DRIVER, true, 0, 0x00050005, 66},
        {MIXORA_USB_AUDIO_DRIVER_54, true, 0, 0x00050004, 66},
        // 5.0 and 5.1 libraries without the two ASIO preference entries: 5.0
        // does not need them (nor the 5.2 statistics), 5.1 does.
        {MIXORA_USB_AUDIO_DRIVER_50_NO_ASIO, true, 0, 0x00050000, 63},
        {MIXORA_USB_AUDIO_DRIVER_51_NO_ASIO, true, ERROR_PROC_NOT_FOUND, 0, 0},
        {MIXORA_USB_AUDIO_DRIVER_REFUSES_53, true, 0xEE000060u, 0x00050005, 2},
        {MIXORA_USB_AUDIO_DRIVER_REFUSES_53, false, 0, 0x00050005, 66},
        {MIXORA_USB_AUDIO_DRIVER_4, false, 0, 0x00040002, 2},
        {MIXORA_USB_AUDIO_DRIVER_4, true, 0xEE000060u, 0x00040002, 2},
        {MIXORA_USB_AUDIO_DRIVER_NO_VERSION, true, ERROR_PROC_NOT_FOUND, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.build) + (c.check ? " (checked)" : ""));
        TUsbAudioApiDll dll;
        EXPECT_EQ(c.status, dll.LoadFromPath(U16(c.build).c_str(), c.check));
        EXPECT_EQ(c.version, dll.GetApiVersion());
        EXPECT_EQ(c.bound, BoundEntries(dll));
        // IsLoaded follows the bound entries, not the status: a build refused by the version check
        // still counts as loaded.
        EXPECT_EQ(c.bound > 0, dll.IsLoaded());
        EXPECT_EQ(c.bound >= 2, dll.TUSBAUDIO_GetApiVersion != nullptr && dll.TUSBAUDIO_CheckApiVersion != nullptr);
        if (c.bound == 2)
        {
            EXPECT_EQ(nullptr, dll.TUSBAUDIO_GetDspProperty);
        }
        // Unload clears every slot, the stored version and the loaded flag, whatever state the
        // load left.
        dll.Unload();
        EXPECT_EQ(0, BoundEntries(dll));
        EXPECT_EQ(0u, dll.GetApiVersion());
        EXPECT_FALSE(dll.IsLoaded());
    }
}

TEST_F(TUsbAudioApiDllTest, VersionQueriesAnswerFromTheStoredVersion)
{
    TUsbAudioApiDll dll;
    // Before any load the stored version is 0, so only 0.0 is reached.
    EXPECT_FALSE(dll.IsApiVersionAtLeast(0, 1));
    EXPECT_TRUE(dll.IsApiVersionAtLeast(0, 0));
    // The version is kept even though the check refuses this build with a non-zero status.
    ASSERT_EQ(0xEE000060u, dll.LoadFromPath(U16(MIXORA_USB_AUDIO_DRIVER_REFUSES_53).c_str(), true));
    EXPECT_TRUE(dll.IsApiVersionAtLeast(5, 5));
    // 5.5 reaches 4.9 because the major number is compared first; a comparison of minors alone
    // would fail here.
    EXPECT_TRUE(dll.IsApiVersionAtLeast(4, 9));
    EXPECT_FALSE(dll.IsApiVersionAtLeast(5, 6));
    EXPECT_FALSE(dll.IsApiVersionAtLeast(6, 0));
    TUsbAudioApiDll older;
    ASSERT_EQ(0u, older.LoadFromPath(U16(MIXORA_USB_AUDIO_DRIVER_54).c_str(), true));
    EXPECT_TRUE(older.IsApiVersionAtLeast(5, 4));
    EXPECT_FALSE(older.IsApiVersionAtLeast(5, 5));
}

TEST_F(TUsbAudioApiDllTest, ASecondLoadChangesNothing)
{
    TUsbAudioApiDll dll;
    ASSERT_EQ(0u, dll.LoadByClsid(kTUsbAudioDriverClassId, true));
    const auto entry = dll.TUSBAUDIO_GetDspProperty;
    // Status 1 from both load paths on an already loaded instance. The version stays 5.5 rather
    // than the 5.4 of the second build, and the entry pointers stay the same.
    EXPECT_EQ(1u, dll.LoadFromPath(U16(MIXORA_USB_AUDIO_DRIVER_54).c_str(), true));
    EXPECT_EQ(1u, dll.LoadByClsid(kTUsbAudioDriverClassId, true));
    EXPECT_EQ(0x00050005u, dll.GetApiVersion());
    EXPECT_EQ(entry, dll.TUSBAUDIO_GetDspProperty);
    EXPECT_EQ(66, BoundEntries(dll));
}

TEST_F(TUsbAudioApiDllTest, UnusedEntriesAnswerNotSupported)
{
    TUsbAudioApiDll dll;
    // Fixture helper that loads the driver library into `dll` before the entries are called.
    Load(dll);
    // The driver answers TSTATUS_NOT_SUPPORTED for these entries, even when given null pointers,
    // and its status strings name that code.
    EXPECT_EQ(TSTATUS_NOT_SUPPORTED, dll.TUSBAUDIO_GetDriverInfo(nullptr));
    EXPECT_EQ(TSTATUS_NOT_SUPPORTED, dll.TUSBAUDIO_ClearPreferredASIODevice());
    EXPECT_EQ(TSTATUS_NOT_SUPPORTED, dll.TUSBAUDIO_QueryDeviceStatistics(1, nullptr, 0));
    EXPECT_STREQ("not supported", dll.TUSBAUDIO_StatusCodeStringA(TSTATUS_NOT_SUPPORTED));
    EXPECT_EQ(std::u16string(u"not supported"), dll.TUSBAUDIO_StatusCodeStringW(TSTATUS_NOT_SUPPORTED));
}
