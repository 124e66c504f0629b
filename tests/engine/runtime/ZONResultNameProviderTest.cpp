/*
 * Checks that result-name tables answer lookups by facility and code, both directly and through
 * the list that ZonResult_GetName walks. Each table built from ZONResultNameProvider joins that
 * list at construction and leaves it at destruction, and the tests expect the newest table to be
 * asked first. A small test table, OneCodeTable, lets cases pick any facility range and one code
 * to name. The last tests cover ZonResult_ThrowIfFailed and the process-wide switch that
 * suppresses its throw.
 */
#include "ZONResultNameProvider.h"
#include "ZonResult.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// A table for one code of one facility.
class OneCodeTable : public ZONResultNameProvider
{
public:
    // Passes the raw facility bounds to the base constructor, so the range-settling rules tested
    // below apply to this table too.
    OneCodeTable(int32_t first, int32_t end, uint32_t code, const char* text)
        : ZONResultNameProvider(first, end), m_code(code), m_text(text)
    {
    }
    const char* GetName(int32_t code) const override
    {
        // Compares as unsigned so that codes with the top bit set, such as 0x8C000001, match the
        // uint32_t stored in m_code.
        return static_cast<uint32_t>(code) == m_code ? m_text : nullptr;
    }

private:
    uint32_t m_code;
    // Not copied: the caller's string must outlive the table, which string literals do.
    const char* m_text;
};

bool InList(const ZONResultNameProvider* table)
{
    // Walks the list from its head through GetNext, so a table that has been unlinked is reported
    // as absent.
    for (const ZONResultNameProvider* p = ZONResultNameProvider::GetFirst(); p != nullptr; p = p->GetNext())
    {
        if (p == table)
        {
            return true;
        }
    }
    return false;
}

std::string NameOr(const char* name, const char* fallback)
{
    // Maps null to a printable fallback so EXPECT_EQ can compare a missing name with an expected
    // null and print both.
    return name != nullptr ? name : fallback;
}
} // namespace

TEST(ZONResultNameProviderTest, TablesGiveTheirTextsAndNullForOtherCodes)
{
    struct Case
    {
        uint32_t code;
        const char* text;
    };
    // Entries with a null text are codes that neither table names; the zero code is included to
    // check that success gets no name.
    const Case cases[] = {
        {0x80004001u, "Functionality or interface not implemented (E_NOTIMPL)"},
        {0x80004003u, "Invalid pointer (E_POINTER)"},
        {0x80004004u, "Call aborted (E_ABORT)"},
        {0x80004005u, "Generic failure (E_FAIL)"},
        {0x8000FFFFu, "Unexpected parameter or condition (E_UNEXPECTED)"},
        {0x80070002u, "File not found (ERROR_FILE_NOT_FOUND)"},
        {0x80070006u, "Invalid handle (ERROR_INVALID_HANDLE)"},
        {0x8007000Eu, "Out of memory (E_OUTOFMEMORY)"},
        {0x80070057u, "Invalid argument (E_INVALIDARG)"},
        {0x80070078u, "Function not implemented (ERROR_CALL_NOT_IMPLEMENTED)"},
        {0x8007023Eu, "Exception not handled (ERROR_UNHANDLED_EXCEPTION)"},
        {0x80070005u, nullptr},
        {0x80004002u, nullptr},
        {0x00000000u, nullptr},
        {0x80040001u, nullptr},
    };
    ZonBaseErrors115 base;
    ZonWin32Errors128 win32;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        const int32_t code = static_cast<int32_t>(c.code);
        const ZONResultNameProvider& table =
            ZONResultNameProvider::FacilityOf(code) == 7 ? static_cast<const ZONResultNameProvider&>(win32) : base;
        EXPECT_EQ(NameOr(c.text, "(null)"), NameOr(table.GetName(code), "(null)"));
        // The library's own tables answer the same through the list.
        EXPECT_EQ(NameOr(c.text, "(null)"), NameOr(ZonResult_GetName(code), "(null)"));
    }
    EXPECT_EQ(0, base.GetFirstFacility());
    EXPECT_EQ(1, base.GetEndFacility());
    EXPECT_EQ(7, win32.GetFirstFacility());
    EXPECT_EQ(8, win32.GetEndFacility());
}

TEST(ZONResultNameProviderTest, ConstructorSettlesTheFacilityRange)
{
    struct Case
    {
        int32_t first;
        int32_t end;
        int32_t expectedFirst;
        int32_t expectedEnd;
    };
    // A negative end yields a one-facility range (3072 gives 3072 to 3073), a negative first
    // becomes 0, both negative yields 0 to 8192, and an end not above first, as in 4 and 0, is
    // kept as given.
    const Case cases[] = {
        {3072, -1, 3072, 3073}, {7, 8, 7, 8}, {-5, -1, 0, 8192}, {-5, 10, 0, 10}, {4, 0, 4, 0}, {0, -100, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << ", " << c.end);
        OneCodeTable table(c.first, c.end, 0, "x");
        EXPECT_EQ(c.expectedFirst, table.GetFirstFacility());
        EXPECT_EQ(c.expectedEnd, table.GetEndFacility());
    }
}

TEST(ZONResultNameProviderTest, NewestTableComesFirstAndLookupHonoursFacilities)
{
    OneCodeTable sockets(3072, -1, 0x8C000001u, "Socket operation timed out");
    // Constructing a table puts it at the head of the list ahead of the library's own tables.
    EXPECT_EQ(&sockets, ZONResultNameProvider::GetFirst());
    EXPECT_STREQ("Socket operation timed out", ZonResult_GetName(static_cast<int32_t>(0x8C000001u)));
    EXPECT_EQ(nullptr, ZonResult_GetName(static_cast<int32_t>(0x8C000009u)));

    // A code outside a table's facilities is not asked of it.
    OneCodeTable wrongFacility(5, 6, 0x80010001u, "misfiled");
    // 0x80010001 lies in facility 1, outside the table's 5 to 6 range, so the lookup skips that
    // table even though it holds this exact code.
    EXPECT_EQ(nullptr, ZonResult_GetName(static_cast<int32_t>(0x80010001u)));
    // A newer table for the same facility is asked first.
    OneCodeTable newer(7, 8, 0x80070002u, "newer text");
    EXPECT_STREQ("newer text", ZonResult_GetName(static_cast<int32_t>(0x80070002u)));
}

TEST(ZONResultNameProviderTest, DestroyingOneTableKeepsTheOthersListed)
{
    for (int destroyFirst : {0, 1, 2})
    {
        SCOPED_TRACE(destroyFirst);
        auto a = std::make_unique<OneCodeTable>(100, -1, 0x80640001u, "a");
        auto b = std::make_unique<OneCodeTable>(101, -1, 0x80650001u, "b");
        auto c = std::make_unique<OneCodeTable>(102, -1, 0x80660001u, "c");
        std::unique_ptr<OneCodeTable>* tables[] = {&a, &b, &c};
        // Resets the first-, second- or third-built table in turn, so a table is unlinked from the
        // head, the middle and the far end of the list.
        tables[destroyFirst]->reset();
        for (int i = 0; i < 3; ++i)
        {
            if (i != destroyFirst)
            {
                EXPECT_TRUE(InList(tables[i]->get())) << i;
            }
        }
        // The library's tables stay reachable after the unlink, so the links past the removed
        // table were kept intact.
        EXPECT_STREQ("Generic failure (E_FAIL)", ZonResult_GetName(static_cast<int32_t>(0x80004005u)));
        EXPECT_STREQ("File not found (ERROR_FILE_NOT_FOUND)", ZonResult_GetName(static_cast<int32_t>(0x80070002u)));
    }
}

TEST(ZONResultNameProviderTest, ThrowIfFailedThrowsEveryNonZeroStatus)
{
    EXPECT_NO_THROW(ZonResult_ThrowIfFailed(0));
    // Positive statuses such as 1 and INT_MAX throw too, so any nonzero value counts as a failure,
    // not just negative ones.
    for (int32_t status :
         {1, -1, static_cast<int32_t>(0x80004005u), static_cast<int32_t>(0x8C000001u), INT_MIN, INT_MAX})
    {
        SCOPED_TRACE(status);
        try
        {
            ZonResult_ThrowIfFailed(status);
            ADD_FAILURE() << "no exception";
        }
        catch (int32_t thrown)
        {
            // The thrown object is the status itself, as an int32_t.
            EXPECT_EQ(status, thrown);
        }
    }
}

TEST(ZONResultNameProviderTest, NoThrowSwitchSuppressesTheThrow)
{
    // The switch is process-wide and starts off; the test turns it back off so later tests see the
    // default.
    EXPECT_FALSE(ZonResult_GetNoThrow());
    ZonResult_SetNoThrow(true);
    EXPECT_NO_THROW(ZonResult_ThrowIfFailed(static_cast<int32_t>(0x80004005u)));
    ZonResult_SetNoThrow(false);
    EXPECT_THROW(ZonResult_ThrowIfFailed(-1), int32_t);
}
