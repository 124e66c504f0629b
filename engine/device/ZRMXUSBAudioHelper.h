#pragma once

// The engine's single point of contact with the microphone's USB audio
// driver: owns the driver binding, keeps at most one microphone open and
// knows the driver's virtual devices by name.
//
// Any thread may call: one mutex serialises open, close, update and the
// device record; the instance is created thread-safely on first use.

#include "TUsbAudioApiDll.h"
#include "ZRAVDeviceDescriptor.h"
#include "ZRAVResult.h"

#include "WinMmDevice.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct ZRMXUSBAudioDeviceInfo
{
    int index = -1;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool valid = false;
    uint16_t revision = 0;
    std::vector<std::u16string> firmwareFiles;
};

struct ZRMXVirtualChannelInfo
{
    int mixerNodeId = -1;
    std::string channelId;

    bool operator==(const ZRMXVirtualChannelInfo& other) const
    {
        return mixerNodeId == other.mixerNodeId && channelId == other.channelId;
    }
};

class ZRMXUSBAudioHelper
{
public:
    // The process-wide instance, created (and updated once) on first use.
    static ZRMXUSBAudioHelper& GetInstance();

    ZRMXUSBAudioHelper();
    virtual ~ZRMXUSBAudioHelper();
    ZRMXUSBAudioHelper(const ZRMXUSBAudioHelper&) = delete;
    ZRMXUSBAudioHelper& operator=(const ZRMXUSBAudioHelper&) = delete;

    ZRAVResult UpdateDevices(bool listsOnly);
    // Opens the n-th counted device, counting from 0.
    ZRAVResult OpenDevice(unsigned n);
    void CloseDevice();
    ZRAVResult GetDeviceCount(unsigned& count, bool raw);
    bool IsMicrophoneConnected(bool firmwareUpdateMode);

    std::vector<ZRMXVirtualChannelInfo> GetChannelList(bool virtualOnly, bool firstFourOnly) const;
    ZRMXVirtualChannelInfo GetChannelInfo(const std::string& name) const;
    static bool IsMakerDevicePath(const std::string& path);

    // The active endpoints of the flow (eRender or eCapture) that belong to
    // the channels of GetChannelList(virtualOnly, false), in the list's
    // order, each with the channel's mixer node id in `reserved`.
    std::vector<ZRAVDeviceDescriptor> GetVirtualDeviceEndpoints(bool virtualOnly, EDataFlow flow) const;
    bool IsVirtualDevice(const std::string& path, bool virtualOnly, bool firstFourOnly,
                         const std::string& name) const;
    bool IsVirtualDeviceInitialized(const std::string& name) const;
    // A copy of the endpoint list that the last UpdateDevices built.
    std::vector<ZRAVDeviceDescriptor> GetEndpointList() const;
    // Points the icon of every virtual endpoint at the running program; the
    // write needs administrator rights.
    ZRAVResult SetIconForVirtualDevices();

    ZRAVResult GetSupportedSampleRates(std::vector<uint32_t>& rates);
    ZRAVResult GetCurrentSampleRate(uint32_t& rate);
    ZRAVResult SetSampleRate(uint32_t rate);

    // Copies under the lock.
    ZRMXUSBAudioDeviceInfo GetDeviceInfo() const;
    TUsbAudioHandle GetDeviceHandle() const;
    std::string GetProductName() const;
    unsigned GetCountedDevices() const;
    bool IsUpdatePending() const;

    // The binding; its entries do not change after construction.
    TUsbAudioApiDll& Api() { return mApi; }

    // The firmware file list becomes this one path (in the program's ANSI
    // code page, UTF-8 here).
    void SetFirmwareFile(const std::string& path);

    // The firmware download (called by the updater and its update thread).
    // Start copies the first firmware file without its 16-byte suffix to a
    // temporary image, has the driver load it and starts the download (a
    // start that fails undoes itself and leaves a running upgrade alone);
    // Continue reads the driver's progress; Stop ends the download, unloads
    // the image and deletes the temporary file.
    ZRAVResult StartFimrwareUpgrade();
    ZRAVResult ContinueFirmwareUpgrade(uint32_t* state, uint32_t* currentBytes, uint32_t* totalBytes,
                                       uint32_t* completionStatus);
    ZRAVResult StopFirmwareUpgrade();
    bool IsUpgradeRunning() const { return mUpgradeRunning.load(); }
    // The temporary image of the running upgrade (empty when none).
    std::u16string GetTemporaryImagePath() const;

private:
    ZRAVResult OpenDeviceLocked(unsigned n);
    void CloseDeviceLocked();
    ZRAVResult GetDeviceCountLocked(unsigned& count, bool raw);
    ZRAVResult StopFirmwareUpgradeLocked();
    void DeleteTemporaryImageLocked();

    mutable std::recursive_mutex mMutex;
    TUsbAudioApiDll mApi;
    TUsbAudioHandle mHandle = 0;
    ZRMXUSBAudioDeviceInfo mDevice;
    std::string mProductName;
    // Read without the lock by the connection test's callers' threads.
    std::atomic<bool> mUpgradeRunning{false};
    std::atomic<bool> mUpdatePending{false};
    unsigned mCountedDevices = 0;
    std::map<std::string, ZRMXVirtualChannelInfo> mChannels;
    std::vector<ZRAVDeviceDescriptor> mEndpoints;
    std::u16string mTemporaryImage;
};

// Writes "\n** ERROR ** <text>: <system message of the last error>\n" to
// standard output.
void PrintLastError(const std::u16string& text);
