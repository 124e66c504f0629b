/*
 * Builds the device base as a pinless filter named after the device, with no filter type and
 * non-blocking input, and ties it to its owner when one is given.
 */
#include "ZRAVDevice.h"

namespace
{
ZRAVFilterConfiguration DeviceConfiguration()
{
    ZRAVFilterConfiguration configuration;
    configuration.filterType = ZRAVFilterTypeNone;
    configuration.blockingInput = false;
    return configuration;
}
} // namespace

ZRAVDevice::ZRAVDevice(const ZRAVDeviceDescriptor& descriptor, KVCMap* properties,
                       const std::shared_ptr<ZRAVObject>& owner)
    : ZRAVFilter("Device <" + descriptor.deviceName + ">", properties, DeviceConfiguration(), 0, 0)
{
    // A null owner leaves both the filter's owner and the weak link unset.
    if (owner)
    {
        SetOwner(owner);
        m_deviceOwner = owner;
    }
}

ZRAVDevice::~ZRAVDevice()
{
    m_deviceOwner.reset();
    m_deviceDescription = ZRAVDeviceDescription();
}
