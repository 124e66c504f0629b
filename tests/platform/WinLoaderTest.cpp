/*
 * Tests the library loader against a real shared object: loading, symbol lookup, module file
 * names, freeing, error codes for bad paths, and fault switches. The test module is expected
 * beside the library or executable that defines LoadLibraryW, which PlatformFolder finds at run
 * time with dladdr.
 */
#include "WinLoader.h"
#include "WinSync.h"
#include "support/PlatformTestSupport.h"

#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace mixora;

namespace
{

std::string PlatformFolder()
{
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&LoadLibraryW), &info);
    std::string path = info.dli_fname;
    return path.substr(0, path.find_last_of('/'));
}

std::u16string U16Path(const std::string& path)
{
    return test::U16(path);
}

} // namespace

TEST(WinLoaderTest, LoadsALibraryAndFindsItsSymbols)
{
    const auto path = U16Path(PlatformFolder() + "/libMixoraLoaderTestModule.so");
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, module) << GetLastError();
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "MixoraLoaderTest_Answer"));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(42, answer());
    EXPECT_EQ(nullptr, GetProcAddress(module, "MixoraLoaderTest_Missing"));
    EXPECT_EQ(ERROR_PROC_NOT_FOUND, GetLastError());

    WCHAR name[512];
    // The name comes back exactly as passed to LoadLibraryW, and length excludes the terminator.
    const DWORD length = GetModuleFileNameW(module, name, 512);
    EXPECT_EQ(path, std::u16string(name, length));

    // Once freed the handle is invalid, for a second free and for symbol lookups alike.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_EQ(nullptr, GetProcAddress(module, "MixoraLoaderTest_Answer"));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST(WinLoaderTest, ErrorNumbersForMissingAndBadFiles)
{
    const std::string folder = testing::TempDir() + "loader-" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    const std::string notLibrary = folder + "/not-a-library.so";
    std::ofstream(notLibrary) << "text";

    // attributesError is what GetFileAttributesW must report; loading must fail in every case with
    // loadError.
    const struct
    {
        std::string path;
        DWORD attributesError; // 0: the file exists
        DWORD loadError;
    } cases[] = {
        {folder + "/missing.so", ERROR_FILE_NOT_FOUND, ERROR_MOD_NOT_FOUND},
        {folder + "/missing-folder/missing.so", ERROR_PATH_NOT_FOUND, ERROR_MOD_NOT_FOUND},
        {notLibrary + "/below-a-file.so", ERROR_PATH_NOT_FOUND, ERROR_MOD_NOT_FOUND},
        {notLibrary, 0, ERROR_MOD_NOT_FOUND},
        {"libMixoraLoaderTestModule.so", ERROR_FILE_NOT_FOUND, ERROR_MOD_NOT_FOUND}, // relative: never searched
        {"", ERROR_PATH_NOT_FOUND, ERROR_MOD_NOT_FOUND},
    };
    for (const auto& c : cases)
    {
        const auto path = U16Path(c.path);
        // Cleared first so the compared code can only come from this case's calls.
        SetLastError(0);
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (c.attributesError == 0)
            EXPECT_NE(INVALID_FILE_ATTRIBUTES, attributes) << c.path;
        else
        {
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, attributes) << c.path;
            EXPECT_EQ(c.attributesError, GetLastError()) << c.path;
        }
        EXPECT_EQ(nullptr, LoadLibraryW(path.c_str())) << c.path;
        EXPECT_EQ(c.loadError, GetLastError()) << c.path;
    }
    // The test folder itself reports the directory attribute.
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesW(U16Path(folder).c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    unlink(notLibrary.c_str());
    rmdir(folder.c_str());
}

TEST(WinLoaderTest, ExecutablePathAndSmallBuffers)
{
    char own[4096];
    // readlink adds no terminator, so the path is built from the first n bytes.
    const ssize_t n = readlink("/proc/self/exe", own, sizeof own);
    ASSERT_GT(n, 0);
    const std::u16string expected = U16Path(std::string(own, static_cast<size_t>(n)));
    WCHAR path[4096];
    EXPECT_EQ(expected.size(), GetModuleFileNameW(nullptr, path, 4096));
    EXPECT_EQ(expected, std::u16string(path));

    WCHAR small[4];
    // Four slots hold the first three characters plus a terminator; the call returns the full size
    // 4 and sets ERROR_INSUFFICIENT_BUFFER to show the name was cut.
    EXPECT_EQ(4u, GetModuleFileNameW(nullptr, small, 4));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_EQ(expected.substr(0, 3), std::u16string(small));
}

TEST(WinLoaderTest, FaultSwitches)
{
    test::FaultGuard guard;
    const auto path = U16Path(PlatformFolder() + "/libMixoraLoaderTestModule.so");
    // Each fault has a count of 1, so it fails just the next call of its function, and the call
    // after it works.
    sim::SetFault("GetFileAttributesW", ERROR_ACCESS_DENIED, 1);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    // The fault's code is passed through unchanged as the last error.
    sim::SetFault("LoadLibraryW", 193, 1);
    EXPECT_EQ(nullptr, LoadLibraryW(path.c_str()));
    EXPECT_EQ(193u, GetLastError());
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, module);
    sim::SetFault("GetProcAddress", ERROR_PROC_NOT_FOUND, 1);
    EXPECT_EQ(nullptr, GetProcAddress(module, "MixoraLoaderTest_Answer"));
    EXPECT_NE(nullptr, GetProcAddress(module, "MixoraLoaderTest_Answer"));
    sim::SetFault("GetModuleFileNameW", ERROR_NOT_ENOUGH_MEMORY, 1);
    WCHAR name[16];
    EXPECT_EQ(0u, GetModuleFileNameW(nullptr, name, 16));
    EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, GetLastError());
    FreeLibrary(module);
}
