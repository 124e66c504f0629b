/*
 * Collects driver facts for a device named by a device-interface path or an instance id.
 * QueryDriverInfo zeroes the result and turns a path into an instance id with DevPath2DevId. It
 * then opens the device through SetupAPI for its description, hardware id, service, class subkey,
 * manufacturer and instance id. Driver values come from the class registry key, and the bus and
 * ids are derived from the upper-cased hardware id. The free functions also map hardware-id
 * prefixes to bus numbers, build ZRAVDeviceId values, find a parent device and parse VID and PID
 * out of id text.
 */
#include "CGraphDriverInfo.h"

#include "BNDebug.h"
#include "BNWideFormat.h"
#include "CBNTraceScope.h"
#include "ZonString.h"

#include "WinRegistry.h"
#include "WinSetupApi.h"
#include "WinSync.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr DWORD kCategory = 4;
constexpr size_t kIdUnits = 260;
// Property buffers grow to what the call asks for, within reason.
constexpr DWORD kMaxPropertyBytes = 64 * 1024;

// The index in this array is the bus number GetBusFromHardwareId returns, so reordering it changes
// those numbers.
const char16_t* const kBusPrefixes[] = {u"ROOT\\SWENUM", u"ISAPNP\\", u"PCI\\VEN_", u"USB\\VID_", u"1394\\"};

std::u16string Field(const WCHAR* field)
{
    return std::u16string(field, BNWideLength(field, kGraphDriverInfoTextUnits));
}

bool Contains(const std::u16string& text, const char16_t* part)
{
    return text.find(part) != std::u16string::npos;
}

bool HasBusPrefix(const WCHAR* id)
{
    return GetBusFromHardwareId(id) != kGraphBusUnknown;
}

// The first string of a device property, cut to the field.
void ReadProperty(HDEVINFO list, SP_DEVINFO_DATA& data, DWORD property, WCHAR* field)
{
    // Starts at 512 bytes and grows to the size the call reports, at most four more times and
    // never beyond kMaxPropertyBytes. A reported size of zero or above that limit gives up and
    // leaves the field untouched.
    std::vector<BYTE> buffer(512, 0);
    DWORD type = 0;
    DWORD required = 0;
    BOOL ok = SetupDiGetDeviceRegistryPropertyW(list, &data, property, &type, buffer.data(),
                                                static_cast<DWORD>(buffer.size()), &required);
    for (int attempt = 0; !ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER && attempt < 4; ++attempt)
    {
        if (required == 0 || required > kMaxPropertyBytes)
            break;
        buffer.assign(required, 0);
        ok = SetupDiGetDeviceRegistryPropertyW(list, &data, property, &type, buffer.data(),
                                               static_cast<DWORD>(buffer.size()), &required);
    }
    if (!ok)
        return;
    // Copies unit by unit up to the first zero, so of a multi-string property such as the hardware
    // ids only the first string is kept; memcpy reads each unit from the byte buffer without a
    // pointer cast.
    const size_t units = buffer.size() / sizeof(WCHAR);
    std::u16string text;
    text.reserve(units);
    for (size_t i = 0; i < units; ++i)
    {
        char16_t unit = 0;
        std::memcpy(&unit, buffer.data() + i * sizeof(WCHAR), sizeof unit);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    BNWideCopy(field, kGraphDriverInfoTextUnits, text);
}

// A class-key value into a field; the field stays empty when the value is
// missing or does not fit.
bool ReadClassValue(HKEY key, const char16_t* name, WCHAR* field)
{
    // The buffer has one unit more than the byte count lets the query fill, and that unit stays
    // zero, so the text is terminated even when the value uses the whole byte count.
    WCHAR value[kGraphDriverInfoTextUnits + 1] = {};
    DWORD type = 0;
    DWORD bytes = kGraphDriverInfoTextUnits * sizeof(WCHAR);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value), &bytes) != ERROR_SUCCESS)
        return false;
    const size_t units = bytes / sizeof(WCHAR) < kGraphDriverInfoTextUnits ? bytes / sizeof(WCHAR)
                                                                            : kGraphDriverInfoTextUnits;
    const std::u16string text(value, BNWideLength(value, units));
    // A value of the full field width would need cutting, so it is rejected and the field stays
    // empty instead.
    if (text.size() > kGraphDriverInfoTextUnits - 1)
        return false;
    BNWideCopy(field, kGraphDriverInfoTextUnits, text);
    return true;
}

// Replaces the hardware id (and an instance id without a bus prefix) by the
// parent's or grandparent's device id when that has a bus prefix.
void FixUpFromParent(DEVINST device, GraphDriverInfoData& info)
{
    DEVINST parent = 0;
    WCHAR id[512] = {};
    // Ids are read into 512 units; id[511] is cleared below so that a full buffer is still
    // terminated.
    if (CM_Get_Parent(&parent, device, 0) != CR_SUCCESS || CM_Get_Device_IDW(parent, id, 512, 0) != CR_SUCCESS)
        return;
    // The grandparent is tried only when the parent's id lacks a bus prefix; no ancestor beyond it
    // is looked at.
    if (!HasBusPrefix(id))
    {
        DEVINST grandparent = 0;
        id[0] = 0;
        if (CM_Get_Parent(&grandparent, parent, 0) != CR_SUCCESS ||
            CM_Get_Device_IDW(grandparent, id, 512, 0) != CR_SUCCESS)
            return;
    }
    id[511] = 0;
    if (!HasBusPrefix(id))
        return;
    const std::u16string text(id, BNWideLength(id, 511));
    BNWideCopy(info.szHardwareId, kGraphDriverInfoTextUnits, text);
    // An instance id that already starts with a bus prefix is kept; otherwise it too becomes the
    // ancestor's id.
    if (!HasBusPrefix(info.szInstanceId))
        BNWideCopy(info.szInstanceId, kGraphDriverInfoTextUnits, text);
}

void OpenDevice(const std::u16string& id, bool softwareMoniker, GraphDriverInfoData& info)
{
    HDEVINFO list = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (list == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    if (SetupDiOpenDeviceInfoW(list, id.c_str(), nullptr, 0, &data))
    {
        ReadProperty(list, data, SPDRP_DEVICEDESC, info.szDeviceName);
        ReadProperty(list, data, SPDRP_HARDWAREID, info.szHardwareId);
        ReadProperty(list, data, SPDRP_SERVICE, info.szService);
        ReadProperty(list, data, SPDRP_DRIVER, info.szClassSubkey);
        ReadProperty(list, data, SPDRP_MFG, info.szManufacturer);
        // SetupDiGetDeviceInstanceIdW fails when the id does not fit the field, which then stays
        // empty rather than holding a cut id.
        if (!SetupDiGetDeviceInstanceIdW(list, &data, info.szInstanceId, kGraphDriverInfoTextUnits, nullptr))
            info.szInstanceId[0] = 0;
        info.szInstanceId[kGraphDriverInfoTextUnits - 1] = 0;
        // The ancestor fix-up runs only when the hardware id read above starts with none of the
        // known bus prefixes.
        if (GetBusFromHardwareId(info.szHardwareId) == kGraphBusUnknown)
            FixUpFromParent(data.DevInst, info);
        SetupDiDeleteDeviceInfo(list, &data);
    }
    else
    {
        const DWORD error = GetLastError();
        if (error == ERROR_INVALID_DEVINST_NAME)
        {
            // For a software moniker this failure is traced at level 5 instead of 2.
            BNDEBUG_TraceMessage(softwareMoniker ? 5 : 2, kCategory,
                                 u"SetupDiOpenDeviceInfo() FAILED with ERROR_INVALID_DEVINST_NAME for <%s>'",
                                 id.c_str());
        }
        else
        {
            WCHAR text[kIdUnits] = {};
            BNDEBUG_GetErrorText(error, text, kIdUnits, false);
            BNDEBUG_TraceMessage(2, kCategory, u"SetupDiOpenDeviceInfo() FAILED with ERROR '%s' for %s", text,
                                 id.c_str());
        }
    }
    SetupDiDestroyDeviceInfoList(list);
}

void ReadClassKey(GraphDriverInfoData& info)
{
    // Builds System\CurrentControlSet\Control\Class\<class subkey>, cut to the field width minus
    // one unit.
    const std::u16string keyName = BNFormatWide(kGraphDriverInfoTextUnits - 1, u"%s\\%s",
                                                u"System\\CurrentControlSet\\Control\\Class",
                                                Field(info.szClassSubkey).c_str());
    HKEY key = nullptr;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, keyName.c_str(), &key) != ERROR_SUCCESS)
        return;
    // NTMPDriver is read only when Driver is missing or too long for the field.
    if (!ReadClassValue(key, u"Driver", info.szInfDriverFile))
        ReadClassValue(key, u"NTMPDriver", info.szInfDriverFile);
    ReadClassValue(key, u"DriverVersion", info.szInfDriverVersion);
    ReadClassValue(key, u"DriverDate", info.szInfDriverDate);
    ReadClassValue(key, u"DriverDesc", info.szInfDriverDesc);
    ReadClassValue(key, u"ProviderName", info.szInfProviderName);
    RegCloseKey(key);
}

// "VEN_%04X&DEV_%04X&SUBSYS_%08X" from the given text.
void ScanVendorDeviceSubsys(const std::u16string& text, const char* format, GraphDriverInfoData& info)
{
    uint32_t fields[3] = {};
    // The scan matches from the start of the text, so the ids stay zero unless the text begins
    // with the format's literal part. All three ids are written only when all three fields were
    // read.
    if (BNScanHexFields(text, format, fields, 3) != 3)
        return;
    info.wVendorId = static_cast<uint16_t>(fields[0]);
    info.wDeviceId = static_cast<uint16_t>(fields[1]);
    // The 32-bit SUBSYS field holds the subsystem vendor in its low half and the subsystem id in
    // its high half: SUBSYS_12345678 gives vendor 0x5678 and id 0x1234.
    info.wSubsysVendorId = static_cast<uint16_t>(fields[2] & 0xFFFF);
    info.wSubsysId = static_cast<uint16_t>(fields[2] >> 16);
}

bool ScanVendorProduct(const std::u16string& text, const char* format, GraphDriverInfoData& info)
{
    uint32_t fields[2] = {};
    if (BNScanHexFields(text, format, fields, 2) != 2)
        return false;
    info.wVendorId = static_cast<uint16_t>(fields[0]);
    info.wDeviceId = static_cast<uint16_t>(fields[1]);
    return true;
}

void FindBus(const WCHAR* path, GraphDriverInfoData& info)
{
    const std::u16string id = BNWideUpper(Field(info.szHardwareId));
    bool fallback = false;
    // The tests run in order on the upper-cased hardware id, each searching anywhere in it, so the
    // first listed part found decides the bus. VUSB\VID_ is tested before USB\VID_, which it
    // contains, so such ids reach the fallback tests below.
    if (Contains(id, u"ROOT\\SWENUM"))
        info.nBus = kGraphBusRoot;
    else if (Contains(id, u"ISAPNP\\"))
        info.nBus = kGraphBusIsaPnp;
    else if (Contains(id, u"PCI\\VEN_"))
    {
        info.nBus = kGraphBusPci;
        ScanVendorDeviceSubsys(id, "PCI\\VEN_%04X&DEV_%04X&SUBSYS_%08X", info);
    }
    else if (Contains(id, u"VUSB\\VID_"))
        fallback = true;
    else if (Contains(id, u"USB\\VID_"))
    {
        info.nBus = kGraphBusUsb;
        ScanVendorProduct(id, "USB\\VID_%04X&PID_%04X", info);
    }
    else if (Contains(id, u"1394\\"))
        info.nBus = kGraphBus1394;
    else if (Contains(id, u"HID\\"))
    {
        info.nBus = kGraphBusHid;
        // A HID id with readable VID and PID counts as USB; otherwise the bus is root.
        info.nBus = ScanVendorProduct(id, "HID\\VID_%04X&PID_%04X", info) ? kGraphBusUsb : kGraphBusRoot;
    }
    else
        fallback = true;

    if (!fallback)
        return;
    if (Contains(id, u"ACPI\\PNP") || Contains(id, u"ROOT\\RDP_MOU") || Contains(id, u"ROOT\\RDP_KBD"))
    {
        info.nBus = kGraphBusRoot;
    }
    else if (Contains(id, u"NGENE\\VEN_"))
    {
        info.nBus = kGraphBusNGene;
        // The scan starts at VEN_, which the Contains test has just found inside the id, since the
        // NGENE part does not begin the format.
        ScanVendorDeviceSubsys(id.substr(id.find(u"VEN_")), "VEN_%04X&DEV_%04X&SUBSYS_%08X", info);
    }
    else
    {
        // Only this branch leaves the bus unknown, which makes QueryDriverInfo return E_FAIL; the
        // path is traced as well to identify the device.
        info.nBus = kGraphBusUnknown;
        BNDEBUG_TraceMessage(3, kCategory, u"CGraphDriverInfo::QueryDriverInfo: Bus could not be determined for %s!!!",
                             info.szDeviceName);
        BNDEBUG_TraceMessage(3, kCategory, u"   %s", path);
    }
}
} // namespace

HRESULT DevPath2DevId(const WCHAR* path, WCHAR* output, size_t outputUnits)
{
    if (path == nullptr || output == nullptr)
        return E_POINTER;
    if (outputUnits > 0)
        output[0] = 0;
    const std::u16string upper = BNWideUpper(path);
    size_t prefix = upper.find(u"\\\\?\\");
    if (prefix == std::u16string::npos)
        prefix = upper.find(u"\\??\\");
    if (prefix == std::u16string::npos)
        return E_INVALIDARG;
    const size_t start = prefix + 4;
    const size_t first = upper.find(u'#', start);
    if (first == std::u16string::npos)
        return E_INVALIDARG;
    const size_t second = upper.find(u'#', first + 1);
    if (second == std::u16string::npos)
        return E_INVALIDARG;
    const size_t third = upper.find(u'#', second + 1);
    if (third == std::u16string::npos)
        return E_INVALIDARG;
    // The rest from the third '#' on is dropped; with fewer than three '#' after the prefix the
    // call has already returned E_INVALIDARG.
    std::u16string id = upper.substr(start, third - start);
    for (char16_t& c : id)
    {
        if (c == u'#')
            c = u'\\';
    }
    // The id is cut to outputUnits - 1 units when it does not fit, and the result is still S_OK.
    BNWideCopy(output, outputUnits, id);
    return S_OK;
}

int32_t GetBusFromHardwareId(const WCHAR* hardwareId)
{
    if (hardwareId == nullptr)
        return kGraphBusUnknown;
    // Case is ignored and at most 4096 units are looked at; pci\ven_1234 matches the third prefix
    // and gives 2.
    const std::u16string upper = BNWideUpper(std::u16string(hardwareId, BNWideLength(hardwareId, 4096)));
    int32_t bus = 0;
    for (const char16_t* prefix : kBusPrefixes)
    {
        if (upper.compare(0, std::char_traits<char16_t>::length(prefix), prefix) == 0)
            return bus;
        ++bus;
    }
    return kGraphBusUnknown;
}

bool IsUsbAudioClassDriver(const GraphDriverInfoData* info)
{
    if (info == nullptr)
        return false;
    // Both comparisons are exact and case sensitive, so usbaudio.sys in lower case does not match.
    return Field(info->szService) == u"usbaudio" && Field(info->szInfDriverFile) == u"USBAUDIO.sys";
}

ZRAVDeviceId GetDeviceIdsFromDriverInfo(const GraphDriverInfoData& info)
{
    // Buses 3, 6 and 9 give a USB id from the vendor and device ids; buses 2 and 5 give a PCI id
    // from the subsystem vendor and subsystem ids. Every other bus gives a default ZRAVDeviceId.
    switch (info.nBus)
    {
    case 3:
    case 6:
    case 9:
        return ZRAVDeviceId(kZRAVDeviceBusUSB, info.wVendorId, info.wDeviceId);
    case 2:
    case 5:
        return ZRAVDeviceId(kZRAVDeviceBusPCI, info.wSubsysVendorId, info.wSubsysId);
    default:
        return ZRAVDeviceId();
    }
}

HRESULT CGraphDriverInfo::QueryDriverInfo(const WCHAR* path, GraphDriverInfoData* info, int verbosity)
{
    CBNTraceScope scope(6, kCategory, u"CGraphDriverInfo::QueryDriverInfo", path);
    if (path == nullptr || info == nullptr)
        return E_POINTER;
    // The result is zeroed before every check except the null ones, so after any later failure the
    // fields not yet read are empty.
    std::memset(info, 0, sizeof *info);
    if (path[0] == 0)
        return E_FAIL;

    const std::u16string upper = BNWideUpper(path);
    std::u16string id;
    if (Contains(upper, u"\\\\?\\") || Contains(upper, u"\\??\\"))
    {
        WCHAR converted[kIdUnits] = {};
        if (FAILED(DevPath2DevId(path, converted, kIdUnits)))
        {
            BNDEBUG_TraceMessage(2, kCategory, u"CGraphDriverInfo::QueryDriverInfo DevPath2DevId - FAIL\n");
            return E_INVALIDARG;
        }
        id = converted;
    }
    else
    {
        // Text without a device-path prefix is taken as the instance id itself, cut to kIdUnits -
        // 1 units.
        id = std::u16string(path, BNWideLength(path, kIdUnits - 1));
    }
    // For a software moniker the failures below are traced at a quieter level or not at all.
    const bool softwareMoniker = Contains(id, u"@device:sw:");

    OpenDevice(id, softwareMoniker, *info);
    // An empty class subkey means the device could not be opened or reported no driver key, and
    // nothing further is read.
    if (info->szClassSubkey[0] == 0)
    {
        if (!softwareMoniker)
            BNDEBUG_TraceMessage(2, kCategory, u"CGraphDriverInfo::QueryDriverInfo: pInfo->szClassSubkey EMPTY!!!");
        return E_FAIL;
    }
    ReadClassKey(*info);
    FindBus(path, *info);

    if (verbosity >= 1)
    {
        BNDEBUG_TraceMessage(6, kCategory, u"DeviceName       = %s", info->szDeviceName);
        BNDEBUG_TraceMessage(6, kCategory, u"HardwareId       = %s", info->szHardwareId);
    }
    if (verbosity >= 2)
    {
        BNDEBUG_TraceMessage(7, kCategory, u"Service          = %s", info->szService);
        BNDEBUG_TraceMessage(7, kCategory, u"ClassSubkey      = %s", info->szClassSubkey);
        BNDEBUG_TraceMessage(7, kCategory, u"Manufacturer     = %s", info->szManufacturer);
        BNDEBUG_TraceMessage(7, kCategory, u"InstanceId       = %s", info->szInstanceId);
        BNDEBUG_TraceMessage(7, kCategory, u"InfDriverFile    = %s", info->szInfDriverFile);
        BNDEBUG_TraceMessage(7, kCategory, u"InfDriverVersion = %s", info->szInfDriverVersion);
        BNDEBUG_TraceMessage(7, kCategory, u"InfDriverDate    = %s", info->szInfDriverDate);
        BNDEBUG_TraceMessage(7, kCategory, u"InfDriverDesc    = %s", info->szInfDriverDesc);
        BNDEBUG_TraceMessage(7, kCategory, u"InfProviderName  = %s", info->szInfProviderName);
    }
    // S_OK requires a known bus; all fields read so far stay filled even when E_FAIL is returned.
    return info->nBus == kGraphBusUnknown ? E_FAIL : S_OK;
}

ZRAVResult GetParentDeviceId(const std::string& instanceId, std::string& parentId)
{
    // The result stays ErrUnknown unless the device opens and its parent's id is read.
    ZRAVResult result(ZRAVResult::ErrUnknown);
    HDEVINFO list = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (list == INVALID_HANDLE_VALUE)
        return result;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    const std::u16string id = ZonString_Utf8ToUtf16(instanceId);
    if (SetupDiOpenDeviceInfoW(list, id.c_str(), nullptr, 0, &data))
    {
        DEVINST parent = 0;
        WCHAR text[kGraphDriverInfoTextUnits] = {};
        if (CM_Get_Parent(&parent, data.DevInst, 0) == CR_SUCCESS &&
            CM_Get_Device_IDW(parent, text, kGraphDriverInfoTextUnits, 0) == CR_SUCCESS)
        {
            parentId = ZonString_Utf16ToUtf8(Field(text));
            result = ZRAVResult(ZRAVResult::Ok);
        }
        SetupDiDeleteDeviceInfo(list, &data);
    }
    SetupDiDestroyDeviceInfoList(list);
    return result;
}

ZRAVResult GetParentDeviceIdFromDevicePath(const std::string& devicePath, std::string& parentId)
{
    const std::u16string path = ZonString_Utf8ToUtf16(devicePath);
    WCHAR id[kGraphDriverInfoTextUnits] = {};
    // A path that DevPath2DevId cannot parse gives ErrNotFound; otherwise its upper-cased instance
    // id is looked up.
    if (FAILED(DevPath2DevId(path.c_str(), id, kGraphDriverInfoTextUnits)))
        return ZRAVResult(ZRAVResult::ErrNotFound);
    return GetParentDeviceId(ZonString_Utf16ToUtf8(Field(id)), parentId);
}

bool ParseVidPidFromDeviceId(const std::string& text, int32_t& vendorId, int32_t& productId)
{
    // The whole text must match "(.{4,})(VID_.{4}).(PID_.{4})(.*)": no line
    // break anywhere ('.' does not match one), and the greedy first group
    // takes the last "VID_" that leaves room for the rest. Matched without
    // a regular-expression engine, whose backtracking recurses per character.
    if (text.find_first_of("\r\n") != std::string::npos || text.size() < 4 + 8 + 1 + 8)
        return false;
    // The last position that leaves room for VID_xxxx, one separator and PID_xxxx is size - 17,
    // and the first is 4, so the minimum length is 21. For example, USB\VID_046D&PID_0825 matches
    // at 4 and gives 0x46D and 0x825.
    for (size_t at = text.size() - 17; at >= 4; --at)
    {
        if (text.compare(at, 4, "VID_") != 0 || text.compare(at + 9, 4, "PID_") != 0)
            continue;
        const std::string vendorText = text.substr(at + 4, 4);
        const std::string productText = text.substr(at + 13, 4);
        char* vendorEnd = nullptr;
        char* productEnd = nullptr;
        const long vendor = std::strtol(vendorText.c_str(), &vendorEnd, 16);
        const long product = std::strtol(productText.c_str(), &productEnd, 16);
        // The first candidate found from the end decides. If strtol reads no digit there, the
        // function returns false without trying earlier positions; partly hexadecimal text such as
        // 12ZZ gives 0x12.
        if (vendorEnd == vendorText.c_str() || productEnd == productText.c_str())
            return false;
        vendorId = static_cast<int32_t>(vendor);
        productId = static_cast<int32_t>(product);
        return true;
    }
    return false;
}
