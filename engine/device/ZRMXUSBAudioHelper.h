#pragma once

// The engine's single point of contact with the microphone's USB audio
// driver: owns the driver binding, keeps at most one microphone open and
// knows the driver's virtual devices by name.
//
// Any thread may call: one mutex serialises open, close, update and the
// device record; the instance is created thread-safely on first use.

#include "TUsbAudioApiDll.h"
#include "ZRAVResult.h"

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

    // The firmware update sets this while a download runs.
    void SetUpgradeRunning(bool running);

private:
    ZRAVResult OpenDeviceLocked(unsigned n);
    void CloseDeviceLocked();
    ZRAVResult GetDeviceCountLocked(unsigned& count, bool raw);

    mutable std::recursive_mutex mMutex;
    TUsbAudioApiDll mApi;
    TUsbAudioHandle mHandle = 0;
    ZRMXUSBAudioDeviceInfo mDevice;
    std::string mProductName;
    bool mUpgradeRunning = false;
    bool mUpdatePending = false;
    unsigned mCountedDevices = 0;
    std::map<std::string, ZRMXVirtualChannelInfo> mChannels;
};
