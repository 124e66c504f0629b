#pragma once

// Capability records of capture devices, as the device capabilities file
// describes them, and the ids by which a device is looked up.

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "ZRAVFirmware.h"
#include "ZRCSizeInteger.h"

// Bus kinds of ZRAVDeviceId and ZRAVDeviceCapabilities.
constexpr int32_t kZRAVDeviceBusOther = 0;
constexpr int32_t kZRAVDeviceBusUSB = 1;
constexpr int32_t kZRAVDeviceBusPCI = 2;

// The ids of a device. For PCI devices the ids are the subsystem vendor id
// and the subsystem id.
struct ZRAVDeviceId
{
    int32_t bus = kZRAVDeviceBusOther;
    uint16_t vendorID = 0;
    uint16_t productID = 0;
    int32_t reserved = 0;

    ZRAVDeviceId() = default;
    ZRAVDeviceId(int32_t b, uint16_t vendor, uint16_t product) : bus(b), vendorID(vendor), productID(product) {}
};

// One firmware component of a device.
struct ZRAVFirmwareInfo
{
    // The firmware type (slot index), -1 until the slot is read.
    int32_t type = -1;
    std::string fileName;
    ZRAVFirmwareVersion version;
    int64_t updateDurationSec = 0;
    bool hiddenFirmwareUpdate = false;
    int32_t postAction = -1;
    int64_t updateOrder = -1;
    bool mustDisconnectHDMI = false;
};

class ZRAVDeviceCapabilities
{
public:
    ZRAVDeviceCapabilities() = default;
    ZRAVDeviceCapabilities(const ZRAVDeviceCapabilities&) = default;
    ZRAVDeviceCapabilities(ZRAVDeviceCapabilities&&) = default;
    ZRAVDeviceCapabilities& operator=(const ZRAVDeviceCapabilities&) = default;
    ZRAVDeviceCapabilities& operator=(ZRAVDeviceCapabilities&&) = default;
    virtual ~ZRAVDeviceCapabilities() = default;

    // The family of a known capture device (1 to 8), 0 for every other
    // device and for buses other than USB and PCI.
    static int32_t GetDeviceFamily(int32_t bus, uint16_t vendorID, uint16_t productID);
    static int32_t GetDeviceFamily(const ZRAVDeviceId& id)
    {
        return GetDeviceFamily(id.bus, id.vendorID, id.productID);
    }

    std::string name;
    int32_t bus = kZRAVDeviceBusOther;
    uint16_t vendorID = 0;
    uint16_t productID = 0;
    int32_t reserved = 0;
};

// Maps keyed by size keep one entry per pixel count (the first inserted).
typedef std::map<ZRCSizeInteger, float> ZRAVResolutionMap;

class ZRAVDeviceCapabilitiesVideoCapture : public ZRAVDeviceCapabilities
{
public:
    ZRAVDeviceCapabilitiesVideoCapture();
    ZRAVDeviceCapabilitiesVideoCapture(const ZRAVDeviceCapabilitiesVideoCapture&) = default;
    ZRAVDeviceCapabilitiesVideoCapture(ZRAVDeviceCapabilitiesVideoCapture&&) = default;
    ZRAVDeviceCapabilitiesVideoCapture& operator=(const ZRAVDeviceCapabilitiesVideoCapture&) = default;
    ZRAVDeviceCapabilitiesVideoCapture& operator=(ZRAVDeviceCapabilitiesVideoCapture&&) = default;
    ~ZRAVDeviceCapabilitiesVideoCapture() override = default;

    int32_t family = 0;
    // Indexed by ZRAVFirmwareType.
    std::array<ZRAVFirmwareInfo, kZRAVFirmwareTypeCount> firmwareInfo;
    std::string defaultEDID;
    bool supportsCustomEDID = false;
    bool supportsEDIDMode = false;
    bool supportsVideoColorRange = false;
    bool supportsPictureSettings = false;
    bool supportsHDRAsInput = false;
    bool supportsHDRTonemapping = false;
    bool supportsHDRRecording = false;
    bool supports10BitVideo = false;
    bool allowHDRModeChange = false;
    int64_t minimumFirmwareMCUForHDR = 0;
    int64_t availableAudioInputs = 0;
    int64_t audioLatency100ns = 0;
    int64_t startDelayMs = 0;
    ZRAVResolutionMap maxResolutions;
    ZRAVResolutionMap resolutionBlacklist;
    bool hideEDIDMode = false;
    bool hideDisplayEDID = false;
    int64_t updateReappearanceIntervalSec = 0;
    bool supportsMultipleFirmwareUpdates = false;
    int64_t intervalHDRHysteresisMsec = -1;
};
