/*
 * Tests the COM layer: per-thread initialisation counts and apartments, creation through a
 * registered class factory, fault switches, GUID text conversion and PROPVARIANT text. The COM
 * tests run their bodies on a fresh std::thread, so each starts on an uninitialised thread and
 * leaves no COM state on the runner's thread.
 */
#include "WinCom.h"
#include "WinPropVariant.h"
#include "support/PlatformTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

using namespace mixora;

namespace
{

constexpr CLSID kTestClass = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

// Counts references without ever deleting itself, so it can live on the stack and refs tells how
// many interface pointers were handed out; only IUnknown is answered.
struct CountingObject final : IUnknown
{
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!IsEqualIID(riid, IID_IUnknown))
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

} // namespace

TEST(WinComTest, CoInitializeCountsPerThreadAndRefusesTheOtherApartment)
{
    std::thread(
        []
        {
            EXPECT_EQ(S_OK, CoInitialize(nullptr));
            // A repeat CoInitialize only counts up and returns S_FALSE; asking for the
            // multithreaded apartment while in the single-threaded one is refused without
            // counting.
            EXPECT_EQ(S_FALSE, CoInitialize(nullptr));
            EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
            CoUninitialize();
            CoUninitialize();
            // Fully uninitialised: the next call starts afresh, in either apartment.
            EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
            EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitialize(nullptr));
            CoUninitialize();
        })
        .join();
}

TEST(WinComTest, CoCreateInstanceNeedsCoInitializeOnTheCallingThread)
{
    CountingObject object;
    // The factory forwards to object.QueryInterface, so a creation hands out object itself and
    // adds a reference only for IID_IUnknown.
    MixoraCoRegisterClass(kTestClass, [&](REFIID riid, void** ppv) { return object.QueryInterface(riid, ppv); });
    std::thread(
        [&]
        {
            void* out = reinterpret_cast<void*>(1);
            EXPECT_EQ(CO_E_NOTINITIALIZED, CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, &out));
            EXPECT_EQ(nullptr, out);
            ASSERT_EQ(S_OK, CoInitialize(nullptr));
            EXPECT_EQ(S_OK, CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, &out));
            EXPECT_EQ(&object, out);
            EXPECT_EQ(E_NOINTERFACE, CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IPropertyStore, &out));
            EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(kTestClass, &object, CLSCTX_ALL, IID_IUnknown, &out));
            const CLSID unknown = {0x99, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
            EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &out));
            CoUninitialize();
        })
        .join();
    // 1 from construction plus 1 from the only successful creation gives 2; the refused
    // IPropertyStore and aggregation requests added none.
    EXPECT_EQ(2u, object.refs);
    // The lambda holds object by reference and object dies when the test returns, so the class is
    // registered again with nullptr first.
    MixoraCoRegisterClass(kTestClass, nullptr);
}

TEST(WinComTest, FaultSwitchesFailTheirCall)
{
    test::FaultGuard guard;
    std::thread(
        []
        {
            sim::SetFault("CoInitializeEx", static_cast<uint32_t>(E_OUTOFMEMORY), 1);
            EXPECT_EQ(E_OUTOFMEMORY, CoInitialize(nullptr));
            ASSERT_EQ(S_OK, CoInitialize(nullptr)); // the fault fired once only
            // Without a count the fault fires on every call, here both.
            sim::SetFault("CoCreateInstance", static_cast<uint32_t>(E_ACCESSDENIED));
            void* out = nullptr;
            EXPECT_EQ(E_ACCESSDENIED, CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, &out));
            EXPECT_EQ(E_ACCESSDENIED, CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, &out));
            EXPECT_EQ(2, sim::FaultHits("CoCreateInstance"));
            sim::SetFault("CoTaskMemAlloc", 0, 1);
            EXPECT_EQ(nullptr, CoTaskMemAlloc(16));
            LPWSTR text = nullptr;
            sim::SetFault("StringFromCLSID", static_cast<uint32_t>(E_OUTOFMEMORY), 1);
            EXPECT_EQ(E_OUTOFMEMORY, StringFromCLSID(kTestClass, &text));
            EXPECT_EQ(nullptr, text);
            CoUninitialize();
        })
        .join();
}

TEST(WinComTest, GuidTextsRoundTrip)
{
    const CLSID clsid = {0x670C5B8C, 0xDB88, 0x42EF, {0xBD, 0x44, 0x37, 0x66, 0x0E, 0x6B, 0x29, 0xFA}};
    LPWSTR text = nullptr;
    ASSERT_EQ(S_OK, StringFromCLSID(clsid, &text));
    EXPECT_EQ("{670C5B8C-DB88-42EF-BD44-37660E6B29FA}", test::Ascii(text));
    CLSID back{};
    EXPECT_EQ(S_OK, CLSIDFromString(text, &back));
    EXPECT_TRUE(IsEqualGUID(clsid, back));
    CoTaskMemFree(text);

    EXPECT_EQ(S_OK, CLSIDFromString(u"{670c5b8c-db88-42ef-bd44-37660e6b29fa}", &back));
    EXPECT_TRUE(IsEqualGUID(clsid, back));
    // Rejected: empty, no braces, a non-hex digit, and a missing hyphen.
    for (const char16_t* bad : {u"", u"670C5B8C-DB88-42EF-BD44-37660E6B29FA", u"{670C5B8C-DB88-42EF-BD44-37660E6B29FX}",
                                u"{670C5B8C-DB88-42EF-BD4437660E6B29FA0}"})
        EXPECT_EQ(E_INVALIDARG, CLSIDFromString(bad, &back)) << test::Ascii(bad);

    // The braced text is 38 characters: 38 slots leave no room for the terminator and give 0,
    // while 39 slots succeed and return 39, terminator included.
    WCHAR small[38];
    EXPECT_EQ(0, StringFromGUID2(clsid, small, 38));
    WCHAR exact[39];
    EXPECT_EQ(39, StringFromGUID2(clsid, exact, 39));
}

TEST(WinComTest, PropVariantToStringConvertsAndRefusesTextThatDoesNotFit)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    WCHAR buffer[8];
    EXPECT_EQ(S_OK, PropVariantToString(value, buffer, 8));
    EXPECT_EQ("", test::Ascii(buffer));

    value.vt = VT_UI4;
    value.ulVal = 4294967295u;
    WCHAR wide[16];
    EXPECT_EQ(S_OK, PropVariantToString(value, wide, 16));
    EXPECT_EQ("4294967295", test::Ascii(wide));

    ASSERT_EQ(S_OK, InitPropVariantFromString(u"1234567", &value));
    EXPECT_EQ(S_OK, PropVariantToString(value, buffer, 8));
    EXPECT_EQ("1234567", test::Ascii(buffer));
    // Seven characters need eight slots; seven slots fail with STRSAFE_E_INSUFFICIENT_BUFFER but
    // still leave the truncated, terminated "123456".
    EXPECT_EQ(STRSAFE_E_INSUFFICIENT_BUFFER, PropVariantToString(value, buffer, 7));
    EXPECT_EQ("123456", test::Ascii(buffer));
    EXPECT_EQ(E_INVALIDARG, PropVariantToString(value, buffer, 0));

    PROPVARIANT copy;
    // The copy owns its own string, so it keeps "1234567" after value is cleared.
    ASSERT_EQ(S_OK, PropVariantCopy(&copy, &value));
    EXPECT_NE(copy.pwszVal, value.pwszVal);
    EXPECT_EQ(S_OK, PropVariantClear(&value));
    EXPECT_EQ(VT_EMPTY, value.vt);
    EXPECT_EQ("1234567", test::Ascii(copy.pwszVal));
    EXPECT_EQ(S_OK, PropVariantClear(&copy));

    // After the clear value holds nothing, so only the unknown type tag makes this clear fail.
    value.vt = 12345;
    EXPECT_EQ(DISP_E_BADVARTYPE, PropVariantClear(&value));
}
