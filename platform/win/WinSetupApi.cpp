/*
 * Maps the setup and configuration-manager calls onto the simulated device tree from Devices(). A
 * device info list is a handle object that holds only DEVINST numbers. SetupDiOpenDeviceInfoW
 * looks an instance id up in the tree and adds the node's DEVINST to the list. The property and
 * instance-id queries first check that the entry is in the list, then copy the node out under the
 * tree's lock and format it. The CM_ calls take a DEVINST straight to the tree, with no list. All
 * calls except the delete and destroy calls first ask MIXORA_FAULT for an injected error.
 */
#include "WinSetupApi.h"

#include "PlatformFaults.h"
#include "PlatformHandles.h"
#include "PlatformText.h"
#include "SimDeviceTree.h"
#include "WinCom.h"
#include "WinRegistry.h"
#include "WinSync.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace mixora::platform;

namespace
{

// The nodes themselves stay in the tree. devices holds no duplicates because
// SetupDiOpenDeviceInfoW searches before it appends, and every read or change of devices takes
// mutex.
class DeviceInfoList final : public HandleObject
{
public:
    DeviceInfoList() : HandleObject(HandleKind::DeviceInfoList) {}
    std::mutex mutex;
    std::vector<DEVINST> devices;
};

// An id of 199 units passes and one of 200 fails. A leading or trailing backslash fails, as does
// any space, control character, '/', ':' or DEL.
bool ValidInstanceName(const std::u16string& id)
{
    if (id.empty() || id.size() >= MAX_DEVICE_ID_LEN || id.front() == u'\\' || id.back() == u'\\')
        return false;
    for (char16_t c : id)
        if (c <= 0x20 || c == u'/' || c == u':' || c == 0x7F)
            return false;
    return true;
}

// Null when the handle is unknown or is not a device info list.
std::shared_ptr<DeviceInfoList> ListOf(HDEVINFO set)
{
    return LookupAs<DeviceInfoList>(set, HandleKind::DeviceInfoList);
}

// The device of an entry of the list, copied out of the tree.
bool EntryOf(HDEVINFO set, PSP_DEVINFO_DATA data, DeviceNode& out)
{
    auto list = ListOf(set);
    if (!list)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Checks run in a fixed order: handle, then cbSize, then list membership, then tree lookup,
    // and each one has its own error.
    if (data == nullptr || data->cbSize != sizeof(SP_DEVINFO_DATA))
    {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return false;
    }
    {
        // The list's lock is released before the tree's lock is taken, so the two locks are never
        // held together.
        std::lock_guard<std::mutex> lock(list->mutex);
        if (std::find(list->devices.begin(), list->devices.end(), data->DevInst) == list->devices.end())
        {
            // A DEVINST the tree knows but this list never opened is refused here.
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
    }
    auto& tree = Devices();
    std::lock_guard<std::mutex> lock(tree.mutex);
    auto node = tree.Find(data->DevInst);
    if (!node)
    {
        SetLastError(ERROR_NO_SUCH_DEVINST);
        return false;
    }
    // Copying the node lets callers format its fields after the tree lock is dropped.
    out = *node;
    return true;
}

// *required is written before the size check, so a first call with a null buffer reports the byte
// count to allocate.
bool CopyBytes(const std::vector<uint8_t>& bytes, PBYTE buffer, DWORD size, PDWORD required)
{
    if (required != nullptr)
        *required = static_cast<DWORD>(bytes.size());
    if (buffer == nullptr || size < bytes.size())
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    return true;
}

// {"ab","c"} with multi gives "ab\0c\0\0", which is 6 units and 12 bytes. {"ab"} without multi
// gives "ab\0", which is 6 bytes, and any later entries are ignored.
std::vector<uint8_t> TextBytes(const std::vector<std::string>& texts, bool multi)
{
    std::u16string all;
    for (const auto& t : texts)
    {
        all += ToUtf16(t);
        all += u'\0';
        if (!multi)
            break;
    }
    if (multi)
        all += u'\0';
    // Each UTF-16 unit is copied as two bytes in the host's byte order.
    std::vector<uint8_t> bytes(all.size() * 2);
    std::memcpy(bytes.data(), all.data(), bytes.size());
    return bytes;
}

} // namespace

// The class GUID and window are ignored, and every new list starts empty.
HDEVINFO SetupDiCreateDeviceInfoList(const GUID* /*ClassGuid*/, HWND /*hwndParent*/)
{
    if (auto fault = MIXORA_FAULT("SetupDiCreateDeviceInfoList"))
    {
        SetLastError(*fault);
        return INVALID_HANDLE_VALUE;
    }
    return InsertHandle(std::make_shared<DeviceInfoList>());
}

BOOL SetupDiOpenDeviceInfoW(HDEVINFO DeviceInfoSet, PCWSTR DeviceInstanceId, HWND /*hwndParent*/, DWORD /*OpenFlags*/,
                            PSP_DEVINFO_DATA DeviceInfoData)
{
    if (auto fault = MIXORA_FAULT("SetupDiOpenDeviceInfoW"))
    {
        SetLastError(*fault);
        return FALSE;
    }
    auto list = ListOf(DeviceInfoSet);
    if (!list)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // DeviceInfoData may be null, in which case the device is added to the list and nothing is
    // written back.
    if (DeviceInfoData != nullptr && DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))
    {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // A null id becomes empty text, which ValidInstanceName refuses.
    const std::u16string id = DeviceInstanceId ? std::u16string(DeviceInstanceId) : std::u16string();
    if (!ValidInstanceName(id))
    {
        SetLastError(ERROR_INVALID_DEVINST_NAME);
        return FALSE;
    }
    DEVINST devInst = 0;
    GUID classGuid = GUID_NULL;
    {
        auto& tree = Devices();
        std::lock_guard<std::mutex> lock(tree.mutex);
        auto node = tree.Find(ToUtf8(id));
        if (!node)
        {
            SetLastError(ERROR_NO_SUCH_DEVINST);
            return FALSE;
        }
        devInst = node->devInst;
        // When the driver key begins with a braced GUID string (38 characters), that GUID is read
        // as the class. A shorter key leaves ClassGuid as GUID_NULL.
        const std::string key = node->config.driverKey;
        if (key.size() >= 38)
            CLSIDFromString(ToUtf16(key.substr(0, 38)).c_str(), &classGuid);
    }
    {
        std::lock_guard<std::mutex> lock(list->mutex);
        // Opening the same id twice leaves a single entry.
        if (std::find(list->devices.begin(), list->devices.end(), devInst) == list->devices.end())
            list->devices.push_back(devInst);
    }
    if (DeviceInfoData != nullptr)
    {
        DeviceInfoData->ClassGuid = classGuid;
        DeviceInfoData->DevInst = devInst;
        DeviceInfoData->Reserved = 0;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                       PDWORD PropertyRegDataType, PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                       PDWORD RequiredSize)
{
    if (auto fault = MIXORA_FAULT("SetupDiGetDeviceRegistryPropertyW"))
    {
        SetLastError(*fault);
        return FALSE;
    }
    DeviceNode node;
    if (!EntryOf(DeviceInfoSet, DeviceInfoData, node))
        return FALSE;
    const auto& c = node.config;
    std::vector<std::string> texts;
    bool multi = false;
    // Any property code not listed here fails with ERROR_INVALID_PARAMETER.
    switch (Property)
    {
    case SPDRP_DEVICEDESC:
        texts = {c.description};
        break;
    case SPDRP_HARDWAREID:
        texts = c.hardwareIds;
        multi = true;
        break;
    case SPDRP_COMPATIBLEIDS:
        texts = c.compatibleIds;
        multi = true;
        break;
    case SPDRP_SERVICE:
        texts = {c.service};
        break;
    case SPDRP_DRIVER:
        texts = {c.driverKey};
        break;
    case SPDRP_MFG:
        texts = {c.manufacturer};
        break;
    case SPDRP_FRIENDLYNAME:
        texts = {c.friendlyName};
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // An empty id list, or empty single text, counts as a property the device lacks.
    if (texts.empty() || (!multi && texts[0].empty()))
    {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // The type is written before the buffer check, so a sizing call also learns it.
    if (PropertyRegDataType != nullptr)
        *PropertyRegDataType = multi ? REG_MULTI_SZ : REG_SZ;
    return CopyBytes(TextBytes(texts, multi), PropertyBuffer, PropertyBufferSize, RequiredSize) ? TRUE : FALSE;
}

BOOL SetupDiGetDeviceInstanceIdW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PWSTR DeviceInstanceId,
                                 DWORD DeviceInstanceIdSize, PDWORD RequiredSize)
{
    if (auto fault = MIXORA_FAULT("SetupDiGetDeviceInstanceIdW"))
    {
        SetLastError(*fault);
        return FALSE;
    }
    DeviceNode node;
    if (!EntryOf(DeviceInfoSet, DeviceInfoData, node))
        return FALSE;
    const std::u16string id = ToUtf16(node.config.instanceId);
    // Sizes are in UTF-16 units and include the terminator. An 11-unit id reports 12, and a buffer
    // of 11 fails.
    if (RequiredSize != nullptr)
        *RequiredSize = static_cast<DWORD>(id.size() + 1);
    if (DeviceInstanceId == nullptr || id.size() + 1 > DeviceInstanceIdSize)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    id.copy(DeviceInstanceId, id.size());
    DeviceInstanceId[id.size()] = 0;
    return TRUE;
}

// Only the list entry is removed. The node stays in the tree and can be opened again.
BOOL SetupDiDeleteDeviceInfo(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData)
{
    auto list = ListOf(DeviceInfoSet);
    if (!list)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (DeviceInfoData == nullptr || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))
    {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(list->mutex);
    auto it = std::find(list->devices.begin(), list->devices.end(), DeviceInfoData->DevInst);
    if (it == list->devices.end())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    list->devices.erase(it);
    return TRUE;
}

// Removing the handle drops the table's reference. A call that already holds the list through
// ListOf keeps it alive until that call returns.
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet)
{
    if (!ListOf(DeviceInfoSet))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    RemoveHandle(DeviceInfoSet);
    return TRUE;
}

CONFIGRET CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags)
{
    if (auto fault = MIXORA_FAULT("CM_Get_Parent"))
        return *fault;
    if (pdnDevInst == nullptr)
        return CR_INVALID_POINTER;
    *pdnDevInst = 0;
    if (ulFlags != 0)
        return CR_INVALID_FLAG;
    auto& tree = Devices();
    std::lock_guard<std::mutex> lock(tree.mutex);
    auto node = tree.Find(dnDevInst);
    if (!node)
        return CR_INVALID_DEVNODE;
    // A node without a parent id, or whose parent id is not in the tree, gives CR_NO_SUCH_DEVNODE.
    auto parent = node->config.parent.empty() ? nullptr : tree.Find(node->config.parent);
    if (!parent)
        return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = parent->devInst;
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_IDW(DEVINST dnDevInst, PWSTR Buffer, ULONG BufferLen, ULONG ulFlags)
{
    if (auto fault = MIXORA_FAULT("CM_Get_Device_IDW"))
        return *fault;
    if (Buffer == nullptr)
        return CR_INVALID_POINTER;
    if (ulFlags != 0)
        return CR_INVALID_FLAG;
    std::u16string id;
    {
        auto& tree = Devices();
        std::lock_guard<std::mutex> lock(tree.mutex);
        auto node = tree.Find(dnDevInst);
        if (!node)
            return CR_INVALID_DEVNODE;
        id = ToUtf16(node->config.instanceId);
    }
    // BufferLen counts UTF-16 units. A 10-unit id needs 11, and unlike
    // SetupDiGetDeviceInstanceIdW, no required size is reported.
    if (id.size() + 1 > BufferLen)
        return CR_BUFFER_SMALL;
    id.copy(Buffer, id.size());
    Buffer[id.size()] = 0;
    return CR_SUCCESS;
}
