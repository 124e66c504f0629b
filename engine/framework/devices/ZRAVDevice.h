#pragma once

// The base of units that stand for one hardware device: a filter without
// pins that keeps the description of its device and its owner.

#include <memory>

#include "ZRAVDeviceDescription.h"
#include "ZRAVFilter.h"

class ZRAVDevice : public ZRAVFilter
{
public:
    // No table: the filter table. The unit is named "Device <name>".
    ZRAVDevice(const ZRAVDeviceDescriptor& descriptor, KVCMap* properties, const std::shared_ptr<ZRAVObject>& owner);
    ~ZRAVDevice() override;

    const ZRAVDeviceDescription& GetDeviceDescription() const { return m_deviceDescription; }

protected:
    // Subclasses store the description they were made from.
    ZRAVDeviceDescription m_deviceDescription;
    std::weak_ptr<ZRAVObject> m_deviceOwner;
};
