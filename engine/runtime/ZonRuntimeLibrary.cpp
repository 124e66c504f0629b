/*
 * A namespace-scope RuntimeLibrary object does the work. Its constructor runs at static
 * initialisation: it counts an attachment in the shared registry, registers the two values with
 * malloc-based create and destroy callbacks, and caches pointers to them for the getters below.
 * Its destructor clears those caches, releases the handles and drops the attachment.
 */
#include "ZonRuntimeLibrary.h"

#include "ZonAppVarRegistry.h"

#include <cstdlib>

namespace
{
int32_t s_defaultGlobalUniqueIds = 1024;
// Points at the local 1024 until this module creates the shared value, and is pointed back at it
// when the value it points at is destroyed.
int32_t* g_globalUniqueIds = &s_defaultGlobalUniqueIds;

ZonAppVarHandle s_uniqueIdsHandle;
ZonAppVarHandle s_timeBaseHandle;
const int32_t* g_uniqueIdsValue = nullptr;
const ZonWindowsTimeBase* g_timeBase = nullptr;

// Values are made with malloc and freed with free, so that whichever
// module's release is the last can free what any module created.
void CreateGlobalUniqueIds(void** slot)
{
    auto* value = static_cast<int32_t*>(malloc(sizeof(int32_t)));
    // On allocation failure the slot gets null and g_globalUniqueIds keeps pointing at the
    // default.
    if (value != nullptr)
    {
        *value = 1024;
        g_globalUniqueIds = value;
    }
    *slot = value;
}

void DestroyGlobalUniqueIds(void** slot)
{
    if (g_globalUniqueIds == *slot)
        g_globalUniqueIds = &s_defaultGlobalUniqueIds;
    free(*slot);
    *slot = nullptr;
}

void CreateTimeBase(void** slot)
{
    auto* timeBase = static_cast<ZonWindowsTimeBase*>(malloc(sizeof(ZonWindowsTimeBase)));
    if (timeBase != nullptr)
        ZonWindowsTimeBase_Calibrate(timeBase);
    *slot = timeBase;
}

void DestroyTimeBase(void** slot)
{
    free(*slot);
    *slot = nullptr;
}

struct RuntimeLibrary
{
    RuntimeLibrary()
    {
        CZonAppVarModule& module = ZonAppVar_Module();
        registry = module.GetRegistry();
        // Changed atomically because the registry is shared by the process's modules; skipped when
        // there is no registry.
        if (registry != nullptr)
            __atomic_add_fetch(&registry->attachCount, 1, __ATOMIC_SEQ_CST);
        module.Register(&s_uniqueIdsHandle, "sEnsureGlobalUniqueIDs_apv", CreateGlobalUniqueIds, DestroyGlobalUniqueIds,
                        nullptr);
        // Cached once here so the getter returns a plain pointer without a registry lookup.
        g_uniqueIdsValue = static_cast<const int32_t*>(ZonAppVar_GetValue(&s_uniqueIdsHandle));
        module.Register(&s_timeBaseHandle, "sWindowsTimeBases_apv", CreateTimeBase, DestroyTimeBase, nullptr);
        g_timeBase = static_cast<const ZonWindowsTimeBase*>(ZonAppVar_GetValue(&s_timeBaseHandle));
    }

    ~RuntimeLibrary()
    {
        CZonAppVarModule& module = ZonAppVar_Module();
        // Cleared before the handles are released, so the getters stop returning pointers that the
        // release may free.
        g_uniqueIdsValue = nullptr;
        g_timeBase = nullptr;
        module.Release(&s_uniqueIdsHandle);
        module.Release(&s_timeBaseHandle);
        module.ReleaseAll();
        if (registry != nullptr)
            __atomic_sub_fetch(&registry->attachCount, 1, __ATOMIC_SEQ_CST);
    }

    CZonAppVarRegistry* registry = nullptr;
};

RuntimeLibrary s_runtimeLibrary;
} // namespace

const ZonWindowsTimeBase* ZonRuntime_GetTimeBase()
{
    return g_timeBase;
}

const int32_t* ZonRuntime_GetGlobalUniqueIds()
{
    return g_uniqueIdsValue;
}
