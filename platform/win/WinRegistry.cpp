/*
 * Keeps the simulated registry as a tree of RegNode objects under four roots, guarded by one
 * mutex, and serves both the Win32 registry calls and the mixora::sim helpers that seed and read
 * it. Key and value names are matched in lower case, while a stored value keeps its name as given.
 * An open key is a KeyObject in the handle table, holding a shared pointer to its node, the root
 * it came from and the granted access. Deleting a key marks its subtree instead of freeing it, so
 * handles still pointing into it answer ERROR_KEY_DELETED. Writes below the LocalMachine and
 * ClassesRoot roots need the simulated administrator right.
 */
#include "WinRegistry.h"

#include "PlatformFaults.h"
#include "PlatformHandles.h"
#include "PlatformText.h"
#include "SimRegistry.h"
#include "SimSystem.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

using namespace mixora::platform;
using mixora::sim::RegRoot;

namespace
{

struct RegValue
{
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};

struct RegNode
{
    // Open handles keep a node alive through shared_ptr after it is unlinked; this flag is how
    // they learn it is gone.
    bool deleted = false;
    std::map<std::u16string, std::shared_ptr<RegNode>> children; // by lower-case name
    std::map<std::u16string, RegValue> values;                   // by lower-case name
};

struct Registry
{
    std::mutex mutex;
    // Indexed by the RegRoot value; PredefinedRoot maps the four predefined HKEY values onto these
    // slots.
    std::shared_ptr<RegNode> roots[4];
    Registry()
    {
        for (auto& r : roots)
            r = std::make_shared<RegNode>();
    }
};

Registry& Reg()
{
    // Allocated once and never destroyed, so the registry stays usable even from code that runs
    // during static destruction.
    static Registry* registry = new Registry;
    return *registry;
}

class KeyObject final : public HandleObject
{
public:
    KeyObject(std::shared_ptr<RegNode> node, RegRoot root, REGSAM access)
        : HandleObject(HandleKind::RegistryKey), node(std::move(node)), root(root), access(access)
    {
    }
    std::shared_ptr<RegNode> node;
    RegRoot root;
    REGSAM access;
};

std::vector<std::u16string> SplitPath(const std::u16string& path)
{
    std::vector<std::u16string> parts;
    std::u16string part;
    for (char16_t c : path)
    {
        // Backslashes separate parts and empty parts are dropped, so "A\b\" and "\a\B" both become
        // {"a","b"}.
        if (c == u'\\')
        {
            if (!part.empty())
                parts.push_back(U16Lower(part));
            part.clear();
        }
        else
        {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(U16Lower(part));
    return parts;
}

bool PredefinedRoot(HKEY key, RegRoot& root)
{
    const auto value = reinterpret_cast<uintptr_t>(key);
    // HKEY_LOCAL_MACHINE, 0x80000002, selects roots[2]; any other value is looked up as an open
    // handle.
    if (value >= 0x80000000u && value <= 0x80000003u)
    {
        root = static_cast<RegRoot>(value - 0x80000000u);
        return true;
    }
    return false;
}

struct Resolved
{
    std::shared_ptr<RegNode> node;
    RegRoot root = RegRoot::LocalMachine;
    REGSAM access = KEY_ALL_ACCESS;
    LSTATUS status = ERROR_SUCCESS;
};

// Called with the registry lock held.
Resolved ResolveKey(HKEY key)
{
    Resolved r;
    if (PredefinedRoot(key, r.root))
    {
        r.node = Reg().roots[static_cast<int>(r.root)];
        return r;
    }
    // A handle of another kind, or one already closed, fails here with ERROR_INVALID_HANDLE.
    auto object = LookupAs<KeyObject>(key, HandleKind::RegistryKey);
    if (!object)
    {
        r.status = ERROR_INVALID_HANDLE;
        return r;
    }
    if (object->node->deleted)
    {
        r.status = ERROR_KEY_DELETED;
        return r;
    }
    r.node = object->node;
    r.root = object->root;
    r.access = object->access;
    return r;
}

bool NeedsAdministrator(RegRoot root, REGSAM access)
{
    // Only setting values and creating subkeys count as writing; read and enumerate rights never
    // need administrator.
    const bool writes = (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
    return writes && (root == RegRoot::LocalMachine || root == RegRoot::ClassesRoot);
}

std::u16string NameOf(LPCWSTR name)
{
    // A null name maps to the empty name, so null and "" address the same value.
    return name == nullptr ? std::u16string() : U16Lower(std::u16string(name, U16Length(name)));
}

std::shared_ptr<RegNode> Walk(std::shared_ptr<RegNode> node, const std::vector<std::u16string>& parts, bool create,
                              bool* created = nullptr)
{
    for (const auto& part : parts)
    {
        auto it = node->children.find(part);
        // A deleted child counts as absent; when creating, a fresh node replaces it under the same
        // name, so an old handle never sees the new key.
        if (it == node->children.end() || it->second->deleted)
        {
            if (!create)
                return nullptr;
            auto child = std::make_shared<RegNode>();
            node->children[part] = child;
            if (created != nullptr)
                *created = true;
            node = child;
        }
        else
        {
            node = it->second;
        }
    }
    return node;
}

void MarkDeleted(RegNode& node)
{
    node.deleted = true;
    // The whole subtree is marked, since handles may be open on any descendant.
    for (auto& [name, child] : node.children)
        MarkDeleted(*child);
}

} // namespace

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired, HKEY* phkResult)
{
    if (phkResult == nullptr)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    if (auto fault = MIXORA_FAULT("RegOpenKeyExW"))
        return static_cast<LSTATUS>(*fault);
    std::lock_guard<std::mutex> lock(Reg().mutex);
    Resolved base = ResolveKey(hKey);
    if (base.status != ERROR_SUCCESS)
        return base.status;
    // An empty or null subkey walks no parts and opens the base key itself again.
    auto node = Walk(base.node, SplitPath(lpSubKey ? std::u16string(lpSubKey) : std::u16string()), false);
    if (!node)
        return ERROR_FILE_NOT_FOUND;
    // The WOW64 view bits select nothing here, so they are dropped before the access is checked
    // and stored.
    const REGSAM access = samDesired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    // The rights check follows the lookup, so a missing key reports ERROR_FILE_NOT_FOUND even to a
    // non-administrator.
    if (NeedsAdministrator(base.root, access) && !mixora::sim::IsAdministrator())
        return ERROR_ACCESS_DENIED;
    *phkResult = static_cast<HKEY>(InsertHandle(std::make_shared<KeyObject>(node, base.root, access)));
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, HKEY* phkResult)
{
    // The widest access the caller's rights allow.
    const LSTATUS status = RegOpenKeyExW(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
    // Only a refusal is retried; with KEY_READ a non-administrator can still open a key under a
    // protected root, read-only.
    if (status != ERROR_ACCESS_DENIED)
        return status;
    return RegOpenKeyExW(hKey, lpSubKey, 0, KEY_READ, phkResult);
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*Reserved*/, LPWSTR /*lpClass*/, DWORD /*dwOptions*/,
                        REGSAM samDesired, const SECURITY_ATTRIBUTES* /*lpSecurityAttributes*/, HKEY* phkResult,
                        LPDWORD lpdwDisposition)
{
    if (phkResult == nullptr)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    if (auto fault = MIXORA_FAULT("RegCreateKeyExW"))
        return static_cast<LSTATUS>(*fault);
    std::lock_guard<std::mutex> lock(Reg().mutex);
    Resolved base = ResolveKey(hKey);
    if (base.status != ERROR_SUCCESS)
        return base.status;
    const REGSAM access = samDesired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    const auto parts = SplitPath(lpSubKey ? std::u16string(lpSubKey) : std::u16string());
    bool created = false;
    // Looking first without creating lets an existing key open without the creation right; only a
    // missing path is checked for KEY_CREATE_SUB_KEY before being built.
    auto existing = Walk(base.node, parts, false);
    if (!existing)
    {
        if (NeedsAdministrator(base.root, KEY_CREATE_SUB_KEY) && !mixora::sim::IsAdministrator())
            return ERROR_ACCESS_DENIED;
        existing = Walk(base.node, parts, true, &created);
    }
    // The requested access is checked on its own, so asking to write to an existing protected key
    // still needs administrator.
    if (NeedsAdministrator(base.root, access) && !mixora::sim::IsAdministrator())
        return ERROR_ACCESS_DENIED;
    if (lpdwDisposition != nullptr)
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = static_cast<HKEY>(InsertHandle(std::make_shared<KeyObject>(existing, base.root, access)));
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD /*lpReserved*/, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData)
{
    // A null lpcbData is allowed only without a buffer, and then only the type is reported.
    if (lpData != nullptr && lpcbData == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (auto fault = MIXORA_FAULT("RegQueryValueExW"))
        return static_cast<LSTATUS>(*fault);
    std::lock_guard<std::mutex> lock(Reg().mutex);
    Resolved key = ResolveKey(hKey);
    if (key.status != ERROR_SUCCESS)
        return key.status;
    if ((key.access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    auto it = key.node->values.find(NameOf(lpValueName));
    if (it == key.node->values.end())
        return ERROR_FILE_NOT_FOUND;
    const RegValue& value = it->second;
    if (lpType != nullptr)
        *lpType = value.type;
    const auto size = static_cast<DWORD>(value.data.size());
    if (lpcbData == nullptr)
        return ERROR_SUCCESS;
    if (lpData == nullptr)
    {
        *lpcbData = size;
        return ERROR_SUCCESS;
    }
    // A 12-byte value with *lpcbData of 8 copies nothing, sets *lpcbData to 12 and answers
    // ERROR_MORE_DATA.
    if (*lpcbData < size)
    {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    if (size > 0)
        std::memcpy(lpData, value.data.data(), size);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD /*Reserved*/, DWORD dwType, const BYTE* lpData,
                       DWORD cbData)
{
    // Null data with a nonzero size is refused; null data with size 0 stores an empty value.
    if (lpData == nullptr && cbData != 0)
        return ERROR_NOACCESS;
    if (auto fault = MIXORA_FAULT("RegSetValueExW"))
        return static_cast<LSTATUS>(*fault);
    std::lock_guard<std::mutex> lock(Reg().mutex);
    Resolved key = ResolveKey(hKey);
    if (key.status != ERROR_SUCCESS)
        return key.status;
    // Both the handle's own access and the administrator rule apply, so a handle opened read-only
    // cannot write even for an administrator.
    if ((key.access & KEY_SET_VALUE) == 0 ||
        (NeedsAdministrator(key.root, KEY_SET_VALUE) && !mixora::sim::IsAdministrator()))
        return ERROR_ACCESS_DENIED;
    RegValue value;
    value.name = lpValueName ? std::u16string(lpValueName, U16Length(lpValueName)) : std::u16string();
    value.type = dwType;
    if (cbData > 0)
        value.data.assign(lpData, lpData + cbData);
    // The map key is lower case while value.name keeps the caller's spelling, so setting "Name"
    // and then "NAME" replaces the one value.
    key.node->values[NameOf(lpValueName)] = std::move(value);
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    if (auto fault = MIXORA_FAULT("RegDeleteValueW"))
        return static_cast<LSTATUS>(*fault);
    std::lock_guard<std::mutex> lock(Reg().mutex);
    Resolved key = ResolveKey(hKey);
    if (key.status != ERROR_SUCCESS)
        return key.status;
    if ((key.access & KEY_SET_VALUE) == 0 ||
        (NeedsAdministrator(key.root, KEY_SET_VALUE) && !mixora::sim::IsAdministrator()))
        return ERROR_ACCESS_DENIED;
    // erase returns how many entries went, 0 or 1, so a missing value gives ERROR_FILE_NOT_FOUND.
    return key.node->values.erase(NameOf(lpValueName)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LSTATUS RegCloseKey(HKEY hKey)
{
    RegRoot root;
    // The predefined roots are not table handles, so closing one succeeds and does nothing.
    if (PredefinedRoot(hKey, root))
        return ERROR_SUCCESS;
    if (!LookupHandle(hKey, HandleKind::RegistryKey))
        return ERROR_INVALID_HANDLE;
    RemoveHandle(hKey);
    return ERROR_SUCCESS;
}

namespace mixora::sim
{
namespace
{

std::shared_ptr<RegNode> SimKey(RegRoot root, const std::string& key, bool create)
{
    // Simulation helpers address keys by a UTF-8 path under a root, with the same splitting and
    // case folding as the Win32 calls.
    return Walk(Reg().roots[static_cast<int>(root)], SplitPath(ToUtf16(key)), create);
}

std::vector<uint8_t> Utf16Bytes(const std::u16string& text)
{
    // Adds one zero UTF-16 terminator: "ab" becomes 6 bytes.
    std::vector<uint8_t> bytes((text.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
}

} // namespace

void RegistryClear()
{
    std::lock_guard<std::mutex> lock(Reg().mutex);
    for (auto& r : Reg().roots)
    {
        // Old trees are marked before being replaced, so handles opened before the clear answer
        // ERROR_KEY_DELETED instead of showing stale data.
        MarkDeleted(*r);
        r = std::make_shared<RegNode>();
    }
}

void RegistrySetValue(RegRoot root, const std::string& key, const std::string& name, uint32_t type,
                      const std::vector<uint8_t>& data)
{
    std::lock_guard<std::mutex> lock(Reg().mutex);
    auto node = SimKey(root, key, true);
    RegValue value;
    value.name = ToUtf16(name);
    value.type = type;
    value.data = data;
    node->values[U16Lower(ToUtf16(name))] = std::move(value);
}

void RegistrySetString(RegRoot root, const std::string& key, const std::string& name, const std::string& value,
                       uint32_t type)
{
    RegistrySetValue(root, key, name, type, Utf16Bytes(ToUtf16(value)));
}

void RegistrySetDword(RegRoot root, const std::string& key, const std::string& name, uint32_t value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    RegistrySetValue(root, key, name, REG_DWORD, bytes);
}

void RegistrySetMultiString(RegRoot root, const std::string& key, const std::string& name,
                            const std::vector<std::string>& values)
{
    std::u16string all;
    for (const auto& v : values)
    {
        all += ToUtf16(v);
        // Each string ends in a null and Utf16Bytes adds one more: {"a","b"} gives a, null, b,
        // null, null, 10 bytes.
        all += u'\0';
    }
    RegistrySetValue(root, key, name, REG_MULTI_SZ, Utf16Bytes(all));
}

void RegistryCreateKey(RegRoot root, const std::string& key)
{
    std::lock_guard<std::mutex> lock(Reg().mutex);
    SimKey(root, key, true);
}

void RegistryDeleteKey(RegRoot root, const std::string& key)
{
    std::lock_guard<std::mutex> lock(Reg().mutex);
    auto parts = SplitPath(ToUtf16(key));
    // An empty path names a root itself, which is never deleted.
    if (parts.empty())
        return;
    const auto last = parts.back();
    parts.pop_back();
    auto parent = Walk(Reg().roots[static_cast<int>(root)], parts, false);
    if (!parent)
        return;
    auto it = parent->children.find(last);
    if (it == parent->children.end())
        return;
    // Marked and then unlinked: handles still open on the subtree keep it alive but see it as
    // deleted.
    MarkDeleted(*it->second);
    parent->children.erase(it);
}

bool RegistryGetValue(RegRoot root, const std::string& key, const std::string& name, uint32_t& type,
                      std::vector<uint8_t>& data)
{
    std::lock_guard<std::mutex> lock(Reg().mutex);
    auto node = SimKey(root, key, false);
    if (!node)
        return false;
    auto it = node->values.find(U16Lower(ToUtf16(name)));
    if (it == node->values.end())
        return false;
    type = it->second.type;
    data = it->second.data;
    return true;
}

bool RegistryGetString(RegRoot root, const std::string& key, const std::string& name, std::string& value)
{
    uint32_t type = 0;
    std::vector<uint8_t> data;
    // Only REG_SZ and REG_EXPAND_SZ are read as text; any other type returns false.
    if (!RegistryGetValue(root, key, name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // An odd trailing byte is dropped, and the text is cut at its first null, so the stored
    // terminator does not reach the result.
    std::u16string text(data.size() / 2, u'\0');
    std::memcpy(text.data(), data.data(), text.size() * 2);
    const auto end = text.find(u'\0');
    if (end != std::u16string::npos)
        text.resize(end);
    value = ToUtf8(text);
    return true;
}

} // namespace mixora::sim
