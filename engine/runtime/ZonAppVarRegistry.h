#pragma once

// The process-wide registry of named, reference-counted application
// variables. Every module of a process that carries this runtime finds the
// same registry; the first module that asks for a variable creates its
// value, later ones share it, and the last release destroys it.
//
// Separately built modules share the registry, so its layout is fixed to
// the byte (little-endian, 8-byte pointers).

#include <atomic>
#include <cstddef>
#include <cstdint>

struct CZonAppVarRegistry;

struct ZonAppVarEntry
{
    void* value;               // as made by the creation callback
    CZonAppVarRegistry* owner; // the registry while live, null after the last release
    int32_t referenceCount;    // 0 or less: free
    int32_t reserved;
    char* name;     // terminated copy, in the string pool or on the heap
    char* typeName; // terminated copy of the reduced type name, or null
};

constexpr int kZonAppVarEntriesPerNode = 256;
constexpr size_t kZonAppVarPoolSize = 4096;

struct ZonAppVarNode
{
    ZonAppVarNode* next;
    int32_t liveEntries; // entries whose reference count is above 0
    int32_t usedEntries; // entries [0, used) have been handed out at least once
    ZonAppVarEntry entries[kZonAppVarEntriesPerNode];
};

struct CZonAppVarRegistry
{
    char marker[48];     // "AWGR" twelve times
    int32_t lockWord;    // spin lock: 0 free, 1 held
    int32_t attachCount; // modules attached
    char* poolCursor;    // next free byte of the pool
    ZonAppVarNode firstNode;
    char pool[kZonAppVarPoolSize];
};

static_assert(sizeof(void*) == 8, "the registry layout assumes 8-byte pointers");
static_assert(sizeof(ZonAppVarEntry) == 40, "entry layout");
static_assert(offsetof(ZonAppVarEntry, value) == 0 && offsetof(ZonAppVarEntry, owner) == 8 &&
                  offsetof(ZonAppVarEntry, referenceCount) == 16 && offsetof(ZonAppVarEntry, reserved) == 20 &&
                  offsetof(ZonAppVarEntry, name) == 24 && offsetof(ZonAppVarEntry, typeName) == 32,
              "entry layout");
static_assert(sizeof(ZonAppVarNode) == 10256, "node layout");
static_assert(offsetof(ZonAppVarNode, next) == 0 && offsetof(ZonAppVarNode, liveEntries) == 8 &&
                  offsetof(ZonAppVarNode, usedEntries) == 12 && offsetof(ZonAppVarNode, entries) == 16,
              "node layout");
static_assert(sizeof(CZonAppVarRegistry) == 14416, "registry layout");
static_assert(offsetof(CZonAppVarRegistry, marker) == 0 && offsetof(CZonAppVarRegistry, lockWord) == 48 &&
                  offsetof(CZonAppVarRegistry, attachCount) == 52 && offsetof(CZonAppVarRegistry, poolCursor) == 56 &&
                  offsetof(CZonAppVarRegistry, firstNode) == 64 && offsetof(CZonAppVarRegistry, pool) == 10320,
              "registry layout");

// Receives the address of a variable's value slot.
using ZonAppVarCallback = void (*)(void** valueSlot);

// One per registered variable in each module; lives until the module's
// state is released (a static of the module).
struct ZonAppVarHandle
{
    ZonAppVarHandle* next; // this module's handle list
    CZonAppVarRegistry* registry;
    ZonAppVarEntry* entry;
    ZonAppVarCallback destroy; // called when this handle's release is the last
};

// The state one module keeps about the registry. A module has one of these;
// tests make several to play several modules of one process.
class CZonAppVarModule
{
public:
    // cell: the 8-byte cell through which the modules of the process find
    // the registry; null means the process's own cell.
    constexpr explicit CZonAppVarModule(uint64_t* cell = nullptr) : m_cell(cell) {}

    CZonAppVarModule(const CZonAppVarModule&) = delete;
    CZonAppVarModule& operator=(const CZonAppVarModule&) = delete;

    // Finds or creates the process's registry; null when it cannot be had
    // (a later call tries again).
    CZonAppVarRegistry* GetRegistry();
    ZonAppVarHandle* Register(ZonAppVarHandle* handle, const char* name, ZonAppVarCallback create,
                              ZonAppVarCallback destroy, const char* typeName);
    void Release(ZonAppVarHandle* handle);
    // Releases every handle this module registered (module unload).
    void ReleaseAll();

    // Allocates zeroed memory for further nodes (tests make it fail).
    using NodeAllocator = void* (*)(size_t size);
    void SetNodeAllocator(NodeAllocator allocator) { m_allocateNode = allocator; }

private:
    ZonAppVarEntry* CreateEntry(CZonAppVarRegistry* registry, const char* name, const char* typeName,
                                int typeNameLength, void* value);

    uint64_t* m_cell;
    // 0 not looked up yet, 1 being looked up by another thread, else the
    // registry's address.
    std::atomic<uintptr_t> m_registry{0};
    std::atomic<ZonAppVarHandle*> m_handles{nullptr};
    NodeAllocator m_allocateNode = nullptr;
};

// The process-private cell of this process: found in the first loaded image
// of the process that carries this runtime's registry code, so that every
// module reaches the same one. No other process can see or create it.
uint64_t* ZonAppVar_ProcessCell();

// This module's registry state.
CZonAppVarModule& ZonAppVar_Module();

CZonAppVarRegistry* ZonAppVarRegistry_Get();
// Attaches the handle to the variable of that name (and type, when given),
// creating the value through create when it does not exist yet.
ZonAppVarHandle* ZonAppVar_Register(ZonAppVarHandle* handle, const char* name, ZonAppVarCallback create,
                                    ZonAppVarCallback destroy, const char* typeName);
void ZonAppVar_Release(ZonAppVarHandle* handle);
// The variable's value, or null when the handle has no entry.
void* ZonAppVar_GetValue(const ZonAppVarHandle* handle);
