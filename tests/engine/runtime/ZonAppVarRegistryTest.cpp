/*
 * Tests the process-wide variable registry through which modules share one value per name, and
 * optionally per type name. Each CZonAppVarModule finds or creates the registry through a 64-bit
 * cell holding its address, then hands out ZonAppVarHandle objects that point at reference-counted
 * entries. An entry's value is made by the create callback only for its first registration and
 * destroyed when the last handle is released. Entries live in fixed-size nodes chained from the
 * registry's first node, and names are copied into a fixed pool, falling back to the heap when it
 * fills. The fixture gives each test its own cell and frees the registry itself, while the
 * ZonAppVarProcess tests check the registry the library set up at load.
 */
#include "ZonAppVarRegistry.h"
#include "ZonRuntimeLibrary.h"
#include "ZonTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Both counters are atomic because the threaded test runs the callbacks from several threads at
// once.
std::atomic<int> g_created{0};
std::atomic<int> g_destroyed{0};

// Stores the creation count, so a value's contents tell which creation made it: the first gives 1,
// the 257th gives 257.
void CreateInt(void** slot)
{
    ++g_created;
    *slot = new int(g_created.load());
}

void DestroyInt(void** slot)
{
    ++g_destroyed;
    // Clears the slot after deleting, so a test can see that a destroyed entry keeps no value.
    delete static_cast<int*>(*slot);
    *slot = nullptr;
}

bool InPool(const CZonAppVarRegistry* registry, const char* text)
{
    // Tells pool copies from heap copies by address: only strings outside the pool were allocated
    // and must be freed.
    return text >= registry->pool && text < registry->pool + kZonAppVarPoolSize;
}

void* FailingAllocator(size_t)
{
    // Installed as the node allocator to simulate running out of memory when a full node needs a
    // successor.
    return nullptr;
}

// A registry reached through a cell of the test's own, so each test starts
// from an empty process and can play several modules of it.
class ZonAppVarRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_created = 0;
        g_destroyed = 0;
    }

    // Releasing every module's handles first runs the destroy callbacks while the registry still
    // exists; only then are its heap names, extra nodes and the registry itself freed.
    void TearDown() override
    {
        for (auto& module : m_modules)
            module->ReleaseAll();
        // The registry lives for the life of a real process; here it goes
        // with the test.
        auto* registry = reinterpret_cast<CZonAppVarRegistry*>(m_cell);
        // A test that never made a module leaves the cell at zero, so there is nothing to free.
        if (registry == nullptr)
            return;
        for (ZonAppVarNode* node = &registry->firstNode; node != nullptr;)
        {
            for (auto& entry : node->entries)
            {
                if (entry.name != nullptr && !InPool(registry, entry.name))
                    free(entry.name);
                if (entry.typeName != nullptr && !InPool(registry, entry.typeName))
                    free(entry.typeName);
            }
            ZonAppVarNode* next = node->next;
            // The first node is part of the registry's own block and goes with it in the final
            // free.
            if (node != &registry->firstNode)
                free(node);
            node = next;
        }
        free(registry);
    }

    CZonAppVarModule& NewModule()
    {
        // All modules share m_cell, so each new module finds the registry made by the first.
        m_modules.push_back(std::make_unique<CZonAppVarModule>(&m_cell));
        return *m_modules.back();
    }

    ZonAppVarHandle* NewHandle()
    {
        m_handles.push_back(std::make_unique<ZonAppVarHandle>());
        return m_handles.back().get();
    }

    CZonAppVarRegistry* Registry() { return reinterpret_cast<CZonAppVarRegistry*>(m_cell); }

    // Stands in for the process cell: zero until the first module stores the registry's address
    // here.
    uint64_t m_cell = 0;
    // Handles outlive the modules' lists that point at them.
    std::vector<std::unique_ptr<ZonAppVarHandle>> m_handles;
    std::vector<std::unique_ptr<CZonAppVarModule>> m_modules;
};
} // namespace

TEST_F(ZonAppVarRegistryTest, NewRegistryHasTheFixedInitialContent)
{
    CZonAppVarRegistry* registry = NewModule().GetRegistry();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(reinterpret_cast<uint64_t>(registry), m_cell);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(memcmp(registry->marker + 4 * i, "AWGR", 4), 0);
    EXPECT_EQ(registry->lockWord, 0);
    EXPECT_EQ(registry->attachCount, 0);
    EXPECT_EQ(registry->poolCursor, registry->pool);
    EXPECT_EQ(registry->firstNode.next, nullptr);
    EXPECT_EQ(registry->firstNode.usedEntries, 0);
}

TEST_F(ZonAppVarRegistryTest, TwoModulesShareOneValue)
{
    CZonAppVarModule& engine = NewModule();
    CZonAppVarModule& other = NewModule();
    ZonAppVarHandle* first = engine.Register(NewHandle(), "sWindowsTimeBases_apv", CreateInt, DestroyInt, nullptr);
    ZonAppVarHandle* second = other.Register(NewHandle(), "sWindowsTimeBases_apv", CreateInt, DestroyInt, nullptr);
    EXPECT_EQ(engine.GetRegistry(), other.GetRegistry());
    ASSERT_NE(first->entry, nullptr);
    EXPECT_EQ(first->entry, second->entry);
    // Both handles return the same value because the second registration finds the entry by name
    // and only raises its count.
    EXPECT_EQ(ZonAppVar_GetValue(first), ZonAppVar_GetValue(second));
    EXPECT_EQ(g_created.load(), 1);
    EXPECT_EQ(first->entry->referenceCount, 2);
    EXPECT_EQ(first->entry->owner, Registry());

    ZonAppVarEntry* entry = first->entry;
    engine.Release(first);
    EXPECT_EQ(first->entry, nullptr);
    EXPECT_EQ(ZonAppVar_GetValue(first), nullptr);
    EXPECT_EQ(entry->referenceCount, 1);
    EXPECT_EQ(g_destroyed.load(), 0);

    other.Release(second);
    EXPECT_EQ(g_destroyed.load(), 1);
    // The last release destroys the value and clears the entry's owner, value and name, freeing
    // the slot for reuse.
    EXPECT_EQ(entry->referenceCount, 0);
    EXPECT_EQ(entry->owner, nullptr);
    EXPECT_EQ(entry->value, nullptr);
    EXPECT_EQ(entry->name, nullptr);
    other.Release(second); // released already: nothing happens
    EXPECT_EQ(g_destroyed.load(), 1);

    ZonAppVarHandle* again = engine.Register(NewHandle(), "sWindowsTimeBases_apv", CreateInt, DestroyInt, nullptr);
    // The fresh creation is the second call of CreateInt, so the new value reads 2.
    EXPECT_EQ(g_created.load(), 2) << "a variable released by all is created anew";
    EXPECT_EQ(*static_cast<int*>(ZonAppVar_GetValue(again)), 2);
}

TEST_F(ZonAppVarRegistryTest, TypeNamesAreComparedReduced)
{
    CZonAppVarModule& module = NewModule();
    // "Holder<class Foo>" is stored reduced to "Foo", so the later "Foo" registration matches it;
    // "struct Bar" likewise becomes "Bar".
    ZonAppVarHandle* holder = module.Register(NewHandle(), "v", CreateInt, DestroyInt, "Holder<class Foo>");
    ZonAppVarHandle* plain = module.Register(NewHandle(), "v", CreateInt, DestroyInt, "Foo");
    ZonAppVarHandle* untyped = module.Register(NewHandle(), "v", CreateInt, DestroyInt, nullptr);
    ZonAppVarHandle* other = module.Register(NewHandle(), "v", CreateInt, DestroyInt, "struct Bar");
    ASSERT_NE(holder->entry, nullptr);
    EXPECT_STREQ(holder->entry->typeName, "Foo");
    EXPECT_EQ(plain->entry, holder->entry);
    EXPECT_EQ(holder->entry->referenceCount, 2);
    // A null type name never matches a typed entry of the same name, so "v" ends up in three
    // entries and CreateInt runs three times.
    EXPECT_NE(untyped->entry, holder->entry);
    EXPECT_EQ(untyped->entry->typeName, nullptr);
    EXPECT_NE(other->entry, holder->entry);
    EXPECT_STREQ(other->entry->typeName, "Bar");
    EXPECT_EQ(g_created.load(), 3);
    // An untyped registration finds the untyped entry only.
    ZonAppVarHandle* untypedAgain = module.Register(NewHandle(), "v", CreateInt, DestroyInt, nullptr);
    EXPECT_EQ(untypedAgain->entry, untyped->entry);
}

TEST_F(ZonAppVarRegistryTest, The257thVariableGoesIntoASecondNode)
{
    CZonAppVarModule& module = NewModule();
    std::vector<ZonAppVarHandle*> handles;
    // Registers one more name than a node holds, so the last registration must chain a second
    // node.
    for (int i = 0; i < kZonAppVarEntriesPerNode + 1; ++i)
        handles.push_back(
            module.Register(NewHandle(), ("var" + std::to_string(i)).c_str(), CreateInt, DestroyInt, nullptr));
    CZonAppVarRegistry* registry = Registry();
    EXPECT_EQ(registry->firstNode.usedEntries, kZonAppVarEntriesPerNode);
    EXPECT_EQ(registry->firstNode.liveEntries, kZonAppVarEntriesPerNode);
    ZonAppVarNode* second = registry->firstNode.next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(handles.back()->entry, &second->entries[0]);
    EXPECT_EQ(second->usedEntries, 1);
    // Every registration made a new entry, so the last value is the creation count, one more than
    // a node's capacity.
    EXPECT_EQ(*static_cast<int*>(ZonAppVar_GetValue(handles.back())), kZonAppVarEntriesPerNode + 1);

    // A freed slot of the first node is taken before the second node.
    module.Release(handles[7]);
    ZonAppVarHandle* reuse = module.Register(NewHandle(), "late", CreateInt, DestroyInt, nullptr);
    EXPECT_EQ(reuse->entry, &registry->firstNode.entries[7]);
}

TEST_F(ZonAppVarRegistryTest, WithoutMemoryForASecondNodeTheValueIsDestroyed)
{
    CZonAppVarModule& module = NewModule();
    for (int i = 0; i < kZonAppVarEntriesPerNode; ++i)
        module.Register(NewHandle(), ("var" + std::to_string(i)).c_str(), CreateInt, DestroyInt, nullptr);
    // Set only after the first node is full, so the next registration is the first one that needs
    // a new node.
    module.SetNodeAllocator(FailingAllocator);
    const char* const poolCursor = Registry()->poolCursor;
    ZonAppVarHandle* failed = module.Register(NewHandle(), "one too many", CreateInt, DestroyInt, nullptr);
    EXPECT_EQ(failed->entry, nullptr);
    EXPECT_EQ(ZonAppVar_GetValue(failed), nullptr);
    // The create callback ran before the node allocation failed, which is why one destroy follows.
    EXPECT_EQ(g_created.load(), kZonAppVarEntriesPerNode + 1);
    EXPECT_EQ(g_destroyed.load(), 1) << "the value made for the failed registration";
    EXPECT_EQ(Registry()->firstNode.next, nullptr);
    EXPECT_GT(Registry()->poolCursor, poolCursor) << "pool space of a failed entry is not reclaimed";
    // The failed handle has no entry, so releasing it does nothing and the destroy count stays at
    // 1.
    module.Release(failed);
    EXPECT_EQ(g_destroyed.load(), 1);
}

TEST_F(ZonAppVarRegistryTest, NamesBeyondThePoolGoOnTheHeap)
{
    CZonAppVarModule& module = NewModule();
    std::vector<ZonAppVarHandle*> handles;
    // 40 names of 127 bytes plus terminator overflow the 4096-byte pool.
    for (int i = 0; i < 40; ++i)
    {
        std::string name(127, 'n');
        // Overwrites the first three characters with 100 to 139, so each name is unique while
        // keeping its 127-byte length.
        name.replace(0, 3, std::to_string(100 + i));
        handles.push_back(module.Register(NewHandle(), name.c_str(), CreateInt, DestroyInt, "Holder<Type>"));
        ASSERT_NE(handles.back()->entry, nullptr) << i;
        EXPECT_EQ(handles.back()->entry->name, name);
    }
    CZonAppVarRegistry* registry = Registry();
    EXPECT_TRUE(InPool(registry, handles.front()->entry->name));
    EXPECT_FALSE(InPool(registry, handles.back()->entry->name));
    // The cursor never passes the pool's end: a name that does not fit goes to the heap without
    // using the pool's leftover space.
    EXPECT_LE(registry->poolCursor, registry->pool + kZonAppVarPoolSize);
    // Releasing frees the heap copies only (the sanitizers check the frees).
    for (ZonAppVarHandle* handle : handles)
        module.Release(handle);
    EXPECT_EQ(g_destroyed.load(), 40);
    EXPECT_EQ(registry->firstNode.liveEntries, 0);
    // Once the node holds no live entries, its used count drops back to zero so slots are handed
    // out from the start again.
    EXPECT_EQ(registry->firstNode.usedEntries, 0) << "a node without live entries starts over";
}

TEST_F(ZonAppVarRegistryTest, NullNameOrNoCallbacks)
{
    CZonAppVarModule& module = NewModule();
    // A null name gets no entry, yet the test expects one destroy, so the value made for it is
    // destroyed straight away.
    ZonAppVarHandle* unnamed = module.Register(NewHandle(), nullptr, CreateInt, DestroyInt, nullptr);
    EXPECT_EQ(unnamed->entry, nullptr);
    EXPECT_EQ(g_destroyed.load(), 1);
    // Without callbacks the entry still exists but holds a null value, and releasing it needs no
    // destroy callback.
    ZonAppVarHandle* bare = module.Register(NewHandle(), "bare", nullptr, nullptr, nullptr);
    ASSERT_NE(bare->entry, nullptr);
    EXPECT_EQ(ZonAppVar_GetValue(bare), nullptr);
    module.Release(bare);
    // A null handle is refused outright and returns null.
    EXPECT_EQ(module.Register(nullptr, "x", CreateInt, DestroyInt, nullptr), nullptr);
}

TEST_F(ZonAppVarRegistryTest, ModulesOnManyThreadsAgreeOnOneRegistryAndValue)
{
    constexpr int kThreads = 6;
    std::vector<CZonAppVarModule*> modules;
    for (int i = 0; i < kThreads; ++i)
        modules.push_back(&NewModule());
    std::vector<ZonAppVarHandle*> handles;
    // Each thread gets its own 50 handles, so threads never share a handle, only the "shared"
    // entry behind them.
    for (int i = 0; i < kThreads * 50; ++i)
        handles.push_back(NewHandle());
    std::vector<CZonAppVarRegistry*> seen(kThreads, nullptr);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                seen[static_cast<size_t>(t)] = modules[static_cast<size_t>(t)]->GetRegistry();
                for (int i = 0; i < 50; ++i)
                {
                    ZonAppVarHandle* handle = handles[static_cast<size_t>(t * 50 + i)];
                    modules[static_cast<size_t>(t)]->Register(handle, "shared", CreateInt, DestroyInt, nullptr);
                    // A value is present after every registration, even while another thread is
                    // releasing the last reference to the same name.
                    if (ZonAppVar_GetValue(handle) == nullptr)
                        ++mismatches;
                    modules[static_cast<size_t>(t)]->Release(handle);
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    for (CZonAppVarRegistry* registry : seen)
        EXPECT_EQ(registry, Registry());
    EXPECT_EQ(mismatches.load(), 0);
    // Values may be created several times as the count drops to zero and rises again, but every
    // creation is matched by one destroy.
    EXPECT_EQ(g_created.load(), g_destroyed.load()) << "every value made is destroyed once";
    EXPECT_EQ(Registry()->firstNode.liveEntries, 0);
    // A zero lock word after all threads finish means no thread left the registry locked.
    EXPECT_EQ(Registry()->lockWord, 0);
}

// The library's own module: it attached at load, registered the two
// variables, and calibrated the time base.
TEST(ZonAppVarProcess, LibraryLoadRegisteredTheTimeBase)
{
    const ZonWindowsTimeBase* timeBase = ZonRuntime_GetTimeBase();
    ASSERT_NE(timeBase, nullptr);
    EXPECT_EQ(timeBase->systemTimeUnit, 100);
    EXPECT_TRUE(timeBase->hasPerformanceCounter);
    ASSERT_NE(ZonRuntime_GetGlobalUniqueIds(), nullptr);
    EXPECT_EQ(*ZonRuntime_GetGlobalUniqueIds(), 1024);

    CZonAppVarRegistry* registry = ZonAppVarRegistry_Get();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->attachCount, 1);
    uint64_t* cell = ZonAppVar_ProcessCell();
    ASSERT_NE(cell, nullptr);
    // Repeated calls return the same cell, and it holds the registry's address.
    EXPECT_EQ(cell, ZonAppVar_ProcessCell());
    EXPECT_EQ(*cell, reinterpret_cast<uint64_t>(registry));

    // A second module of the process finds the same value.
    CZonAppVarModule other;
    ZonAppVarHandle handle{};
    g_created = 0;
    other.Register(&handle, "sWindowsTimeBases_apv", CreateInt, DestroyInt, nullptr);
    // The library's module already holds the entry, so this registration makes no value and
    // receives the library's time base.
    EXPECT_EQ(g_created.load(), 0);
    EXPECT_EQ(ZonAppVar_GetValue(&handle), timeBase);
    ASSERT_NE(handle.entry, nullptr);
    EXPECT_EQ(handle.entry->referenceCount, 2);
    other.Release(&handle);
    // Releasing the second module's handle leaves the count at one, so the library's value
    // survives.
    EXPECT_EQ(ZonRuntime_GetTimeBase(), timeBase);
}

// Nothing names the registry outside the process: no shared-memory object,
// no environment variable that a child or a stranger could see or plant.
TEST(ZonAppVarProcess, RegistryLeavesNoSystemWideName)
{
    ASSERT_NE(ZonAppVarRegistry_Get(), nullptr);
    // /dev/shm may be absent; then only the environment is checked.
    if (DIR* shm = opendir("/dev/shm"))
    {
        while (dirent* item = readdir(shm))
            EXPECT_EQ(strstr(item->d_name, "AppVarRegistry"), nullptr) << item->d_name;
        closedir(shm);
    }
    for (char** variable = environ; *variable != nullptr; ++variable)
        EXPECT_EQ(strstr(*variable, "AppVarRegistry"), nullptr) << *variable;
}
