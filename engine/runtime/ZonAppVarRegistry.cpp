/*
 * Gives the modules of a process one shared registry of named, reference-counted variables.
 * GetRegistry finds the process's cell through the ELF note of the first loaded image that carries
 * one. The first module to find the cell empty allocates the registry and publishes it there by
 * compare-and-swap. Register, under the registry's spin lock, either adds a reference to a live
 * entry of equal name and reduced type, or creates the value and a new entry. Release drops a
 * reference and destroys the value on the last one. Name copies go into the registry's string pool
 * until it fills, then onto the heap.
 */
#include "ZonAppVarRegistry.h"

#include "ZonSpinLock.h"
#include "ZonSystem.h"

#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <link.h>

// The process's cell. Each image that carries this code has its own copy
// (hidden), and an ELF note that points at it; all modules use the copy of
// the first such image in the process's load order. Notes come only from
// images loaded into this process, so unlike a name in a system-wide
// namespace nobody outside can plant a cell, and nothing survives an exec.
extern "C"
{
// Holds 0 until GetRegistry stores a registry's address in it by compare-and-swap.
__attribute__((visibility("hidden"), used)) uint64_t ZonAppVarProcessCell_ = 0;
}

// Note "Tervane", type 0x52565041, whose 8-byte descriptor holds the cell's
// offset from the descriptor itself (resolved at link time, so the note
// needs no run-time relocation).
__asm__(".pushsection .note.tervane.appvar,\"a\",%note\n"
        ".balign 4\n"
        ".long 8\n"
        ".long 8\n"
        ".long 0x52565041\n"
        ".asciz \"Tervane\"\n"
        ".balign 4\n"
        ".quad ZonAppVarProcessCell_ - .\n"
        ".popsection\n");

namespace
{
constexpr uint32_t kNoteType = 0x52565041;
constexpr char kNoteName[] = "Tervane";

// Rounds up to a multiple of 4, the padding of note names and descriptors: 5 gives 8, and 8 stays
// 8.
size_t Align4(size_t n)
{
    return (n + 3) & ~size_t{3};
}

// A dl_iterate_phdr callback, where data is a uint64_t** that receives the cell. Returning 1 stops
// the iteration, so the first image in load order with a matching note supplies the cell;
// returning 0 lets the next image be tried.
int FindCellInImage(struct dl_phdr_info* info, size_t, void* data)
{
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        const char* note = reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
        const char* end = note + header.p_memsz;
        while (end - note >= static_cast<ptrdiff_t>(sizeof(ElfW(Nhdr))))
        {
            ElfW(Nhdr) nhdr;
            memcpy(&nhdr, note, sizeof(nhdr));
            const char* name = note + sizeof(nhdr);
            const char* desc = name + Align4(nhdr.n_namesz);
            const char* next = desc + Align4(nhdr.n_descsz);
            // Stops on a note that runs past its segment, or on sizes so large that the pointer
            // sum wraps back to or before the note.
            if (next > end || next <= note)
                break;
            // The name size counts the terminator that .asciz writes, so it equals
            // sizeof(kNoteName); the descriptor must hold exactly one 8-byte offset.
            if (nhdr.n_type == kNoteType && nhdr.n_namesz == sizeof(kNoteName) &&
                memcmp(name, kNoteName, sizeof(kNoteName)) == 0 && nhdr.n_descsz == 8)
            {
                int64_t offset = 0;
                memcpy(&offset, desc, sizeof(offset));
                *static_cast<uint64_t**>(data) = reinterpret_cast<uint64_t*>(const_cast<char*>(desc) + offset);
                return 1;
            }
            note = next;
        }
    }
    return 0;
}

void* AllocateZeroed(size_t size)
{
    return calloc(1, size);
}

bool InPool(const CZonAppVarRegistry* registry, const char* text)
{
    return text >= registry->pool && text < registry->pool + kZonAppVarPoolSize;
}

void FreeUnlessPooled(const CZonAppVarRegistry* registry, char* text)
{
    if (text != nullptr && !InPool(registry, text))
        free(text);
}

// Copies length bytes and a terminator into the pool, or onto the heap when
// the pool is full.
char* CopyText(CZonAppVarRegistry* registry, const char* text, size_t length)
{
    char* const poolEnd = registry->pool + kZonAppVarPoolSize;
    char* copy = nullptr;
    // A copy takes length + 1 bytes. With the cursor at pool offset 4090, length 5 still fits and
    // ends at 4096, while length 6 goes to the heap.
    if (registry->poolCursor + length < poolEnd)
    {
        copy = registry->poolCursor;
        registry->poolCursor += length + 1;
    }
    else
    {
        copy = static_cast<char*>(malloc(length + 1));
        if (copy == nullptr)
            return nullptr;
    }
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void InitRegistry(CZonAppVarRegistry* registry)
{
    // Zeroing leaves the lock free, the counts at 0 and the first node empty with no successor.
    memset(registry, 0, sizeof(*registry));
    for (int i = 0; i < 12; ++i)
        memcpy(registry->marker + 4 * i, "AWGR", 4);
    registry->poolCursor = registry->pool;
}

CZonAppVarModule g_module; // constant-initialised: usable from any static initialiser
} // namespace

uint64_t* ZonAppVar_ProcessCell()
{
    uint64_t* cell = nullptr;
    dl_iterate_phdr(FindCellInImage, &cell);
    return cell;
}

CZonAppVarModule& ZonAppVar_Module()
{
    return g_module;
}

CZonAppVarRegistry* CZonAppVarModule::GetRegistry()
{
    // m_registry works as a small state machine. The thread that moves it from 0 to 1 does the
    // lookup; the others sleep and retry until it holds an address or drops back to 0.
    for (;;)
    {
        const uintptr_t cached = m_registry.load(std::memory_order_acquire);
        if (cached > 1)
            return reinterpret_cast<CZonAppVarRegistry*>(cached);
        uintptr_t expected = 0;
        if (cached == 0 && m_registry.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            break;
        ZonThread_Sleep(1);
    }

    uint64_t* cell = m_cell != nullptr ? m_cell : ZonAppVar_ProcessCell();
    uint64_t found = 0;
    if (cell != nullptr)
    {
        found = __atomic_load_n(cell, __ATOMIC_ACQUIRE);
        // Several modules may race here: each allocates a registry, and only the compare-and-swap
        // winner's stays. A loser frees its own and adopts the winner's address from expected; a
        // failed allocation leaves found at 0.
        while (found == 0)
        {
            auto* registry = static_cast<CZonAppVarRegistry*>(malloc(sizeof(CZonAppVarRegistry)));
            if (registry == nullptr)
                break;
            InitRegistry(registry);
            uint64_t expected = 0;
            if (__atomic_compare_exchange_n(cell, &expected, reinterpret_cast<uint64_t>(registry), false,
                                            __ATOMIC_SEQ_CST, __ATOMIC_ACQUIRE))
            {
                found = reinterpret_cast<uint64_t>(registry);
            }
            else
            {
                // Another module won.
                free(registry);
                found = expected;
            }
        }
    }
    // Storing 0 after a failure makes the state "not looked up" again, so a later call retries;
    // storing an address releases the threads sleeping above.
    m_registry.store(static_cast<uintptr_t>(found), std::memory_order_release);
    return reinterpret_cast<CZonAppVarRegistry*>(found);
}

// Called with the registry's lock held. Copies the strings first, then takes a slot: a released
// one within a node's handed-out range, else the next unused one, else the same search in the
// following node, adding a node when the chain ends.
ZonAppVarEntry* CZonAppVarModule::CreateEntry(CZonAppVarRegistry* registry, const char* name, const char* typeName,
                                              int typeNameLength, void* value)
{
    if (name == nullptr)
        return nullptr;
    char* nameCopy = CopyText(registry, name, strlen(name));
    if (nameCopy == nullptr)
        return nullptr;
    char* typeCopy = nullptr;
    if (typeName != nullptr)
    {
        typeCopy = CopyText(registry, typeName, static_cast<size_t>(typeNameLength));
        if (typeCopy == nullptr)
        {
            FreeUnlessPooled(registry, nameCopy);
            return nullptr;
        }
    }

    ZonAppVarNode* node = &registry->firstNode;
    for (;;)
    {
        ZonAppVarEntry* entry = nullptr;
        // A scan is needed only when live < used shows a free handed-out slot: with 256 used and
        // 255 live, one slot has a reference count of 0 or less.
        if (node->liveEntries < node->usedEntries)
        {
            for (int i = 0; i < node->usedEntries && entry == nullptr; ++i)
            {
                if (node->entries[i].referenceCount <= 0)
                    entry = &node->entries[i];
            }
        }
        if (entry == nullptr && node->usedEntries < kZonAppVarEntriesPerNode)
            entry = &node->entries[node->usedEntries++];
        if (entry != nullptr)
        {
            ++node->liveEntries;
            entry->value = value;
            entry->owner = registry;
            entry->referenceCount = 1;
            entry->reserved = 0;
            entry->name = nameCopy;
            entry->typeName = typeCopy;
            return entry;
        }
        if (node->next == nullptr)
        {
            // The allocator must return zeroed memory, so the new node starts with both counts at
            // 0 and no successor; on failure the copies are released below and null is returned.
            NodeAllocator allocate = m_allocateNode != nullptr ? m_allocateNode : AllocateZeroed;
            node->next = static_cast<ZonAppVarNode*>(allocate(sizeof(ZonAppVarNode)));
            if (node->next == nullptr)
                break;
        }
        node = node->next;
    }
    FreeUnlessPooled(registry, nameCopy);
    FreeUnlessPooled(registry, typeCopy);
    return nullptr;
}

// Attaches the handle to the live entry of equal name and type and adds a reference, or creates
// the value through create and makes a new entry. The handle comes back in every case; its entry
// is null when no registry or entry could be had.
ZonAppVarHandle* CZonAppVarModule::Register(ZonAppVarHandle* handle, const char* name, ZonAppVarCallback create,
                                            ZonAppVarCallback destroy, const char* typeName)
{
    if (handle == nullptr)
        return nullptr;
    handle->next = nullptr;
    handle->registry = nullptr;
    handle->entry = nullptr;
    handle->destroy = destroy;
    CZonAppVarRegistry* registry = GetRegistry();
    if (registry == nullptr)
        return handle;
    handle->registry = registry;

    // The handle is pushed onto the module's list without the registry lock and before the search.
    // ReleaseAll therefore reaches each registered handle, including those left without an entry.
    ZonAppVarHandle* head = m_handles.load(std::memory_order_relaxed);
    do
    {
        handle->next = head;
    } while (!m_handles.compare_exchange_weak(head, handle, std::memory_order_release, std::memory_order_relaxed));

    // The lock is held until return, so the search, the create callback and the entry's creation
    // form one step across modules.
    CZonSpinLock lock(&registry->lockWord, true);

    const char* reducedType = nullptr;
    int reducedLength = 0;
    bool search = true;
    if (typeName != nullptr)
    {
        // Entries store and compare the reduced name. When none can be extracted, the search is
        // skipped and a new entry is made without a type name.
        reducedType = ZonType_ExtractTypeName(typeName, &reducedLength);
        if (reducedType == nullptr || reducedLength <= 0)
            search = false;
    }

    if (search && name != nullptr)
    {
        for (ZonAppVarNode* node = &registry->firstNode; node != nullptr && handle->entry == nullptr; node = node->next)
        {
            for (int i = 0; i < node->usedEntries; ++i)
            {
                ZonAppVarEntry& entry = node->entries[i];
                if (entry.referenceCount <= 0 || entry.name == nullptr || strcmp(entry.name, name) != 0)
                    continue;
                // Without a type name, only untyped entries match. With one, the stored terminated
                // copy must equal the reduced name's reducedLength bytes.
                const bool typesMatch =
                    typeName == nullptr
                        ? entry.typeName == nullptr
                        : entry.typeName != nullptr && strlen(entry.typeName) == static_cast<size_t>(reducedLength) &&
                              memcmp(entry.typeName, reducedType, static_cast<size_t>(reducedLength)) == 0;
                if (typesMatch)
                {
                    ++entry.referenceCount;
                    handle->entry = &entry;
                    break;
                }
            }
        }
        if (handle->entry != nullptr)
            return handle;
    }

    // create runs under the spin lock, and the value stored is whatever it leaves in the slot,
    // null included.
    void* value = nullptr;
    if (create != nullptr)
        create(&value);
    handle->entry = CreateEntry(registry, name, reducedType, reducedLength, value);
    // When no entry could be made, the fresh value is destroyed so that nothing holds it.
    if (handle->entry == nullptr && destroy != nullptr)
        destroy(&value);
    return handle;
}

void CZonAppVarModule::Release(ZonAppVarHandle* handle)
{
    if (handle == nullptr || handle->entry == nullptr)
        return;
    CZonAppVarRegistry* registry = handle->registry;
    CZonSpinLock lock(&registry->lockWord, true);
    ZonAppVarEntry* entry = handle->entry;
    // The decrement is postfix: a count of 2 becomes 1 and the entry stays, while a count of 1
    // becomes 0 and the entry is torn down.
    if (entry->referenceCount-- <= 1)
    {
        FreeUnlessPooled(registry, entry->name);
        FreeUnlessPooled(registry, entry->typeName);
        entry->name = nullptr;
        entry->typeName = nullptr;
        entry->owner = nullptr;
        // The owning node is found by address range, since the entry keeps no link to it.
        for (ZonAppVarNode* node = &registry->firstNode; node != nullptr; node = node->next)
        {
            if (entry >= node->entries && entry < node->entries + kZonAppVarEntriesPerNode)
            {
                // When a node's last live entry goes, usedEntries drops to 0, so later entries are
                // handed out from slot 0 again; the node stays in the chain.
                if (--node->liveEntries <= 0)
                {
                    node->liveEntries = 0;
                    node->usedEntries = 0;
                }
                break;
            }
        }
        // The destroy called belongs to the handle making the last release, which need not be the
        // handle whose create made the value.
        if (handle->destroy != nullptr)
            handle->destroy(&entry->value);
        entry->value = nullptr;
    }
    // Clearing the entry makes a second Release of this handle, or a later ReleaseAll, return
    // early.
    handle->entry = nullptr;
}

void CZonAppVarModule::ReleaseAll()
{
    // Handles stay on the list after release; those already released or never attached have no
    // entry and return at once.
    for (ZonAppVarHandle* handle = m_handles.load(std::memory_order_acquire); handle != nullptr; handle = handle->next)
        Release(handle);
}

CZonAppVarRegistry* ZonAppVarRegistry_Get()
{
    return g_module.GetRegistry();
}

ZonAppVarHandle* ZonAppVar_Register(ZonAppVarHandle* handle, const char* name, ZonAppVarCallback create,
                                    ZonAppVarCallback destroy, const char* typeName)
{
    return g_module.Register(handle, name, create, destroy, typeName);
}

void ZonAppVar_Release(ZonAppVarHandle* handle)
{
    g_module.Release(handle);
}

void* ZonAppVar_GetValue(const ZonAppVarHandle* handle)
{
    return handle != nullptr && handle->entry != nullptr ? handle->entry->value : nullptr;
}
