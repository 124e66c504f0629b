// The engine library and this program each carry their own copy of the
// runtime; both find the one registry of the process.
#include "ZonAppVarRegistry.h"

#include <gtest/gtest.h>

// Using one of its exports keeps the engine library among the program's
// dependencies, as the real program's use of the engine does.
extern "C" const char* MixoraApi1_Version();

namespace
{
int g_created = 0;

void CreateCounted(void** slot)
{
    ++g_created;
    *slot = nullptr;
}
} // namespace

TEST(AppVarRegistryBoundary, ProgramSharesTheEngineLibrarysTimeBase)
{
    ASSERT_NE(MixoraApi1_Version(), nullptr);
    CZonAppVarRegistry* registry = ZonAppVarRegistry_Get();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->attachCount, 1) << "the engine library attached when it was loaded";

    static ZonAppVarHandle handle;
    ZonAppVar_Register(&handle, "sWindowsTimeBases_apv", CreateCounted, nullptr, nullptr);
    EXPECT_EQ(g_created, 0) << "the engine library made the value";
    EXPECT_NE(ZonAppVar_GetValue(&handle), nullptr);
    ASSERT_NE(handle.entry, nullptr);
    EXPECT_EQ(handle.entry->referenceCount, 2);
    ZonAppVar_Release(&handle);
}
