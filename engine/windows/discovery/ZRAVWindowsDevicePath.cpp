/*
 * Answers both device-path questions the same way. The UTF-8 path is turned into UTF-16, one
 * driver-information record is read for it, and that record is mapped to device ids. The type is
 * the capture family of those ids. Any failure on the way yields 0.
 */
#include "ZRAVWindowsDevicePath.h"

#include "CGraphDriverInfo.h"
#include "ZRAVDeviceCapabilities.h"
#include "ZRAVDeviceCapabilitiesManager.h"
#include "ZonString.h"

#include "WinError.h"

#include <memory>

namespace
{
bool QueryIds(const std::string& devicePath, ZRAVDeviceId& ids)
{
    const std::u16string path = ZonString_Utf8ToUtf16(devicePath);
    GraphDriverInfoData info{};
    if (FAILED(CGraphDriverInfo::QueryDriverInfo(path.c_str(), &info, 1)))
        return false;
    ids = GetDeviceIdsFromDriverInfo(info);
    return true;
}
} // namespace

int32_t ZRAVWindowsDevicePath::GetDeviceTypeFromDevicePath(const std::string& devicePath)
{
    ZRAVDeviceId ids;
    if (!QueryIds(devicePath, ids))
        return 0;
    return ZRAVDeviceCapabilities::GetDeviceFamily(ids);
}

int64_t ZRAVWindowsDevicePath::GetReappearanceTimeFromDevicePath(const std::string& devicePath)
{
    ZRAVDeviceId ids;
    if (!QueryIds(devicePath, ids))
        return 0;
    // The capabilities manager fills a video-capture record for these ids, and only its
    // reappearance interval is used from it.
    auto capabilities = std::make_shared<ZRAVDeviceCapabilitiesVideoCapture>();
    if (ZRAVDeviceCapabilitiesManager::GetInstance().GetCapabilities(ids, capabilities).Failed())
        return 0;
    return capabilities->updateReappearanceIntervalSec;
}
