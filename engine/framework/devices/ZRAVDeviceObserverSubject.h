#pragma once

// The base of device-change reporters: a unit without pins whose two Bool
// properties "Device Observer Change (internal)" and "Device Observer
// Change" carry the notifications. The registrations live in the class
// table's property objects, which every subject shares: an observer
// registered through one subject hears all of them.
//
// Notifications run on the thread that calls NotifyDeviceObservers, under
// the property's lock: observers return quickly and do not register or
// remove on the same key from inside the call.

#include <atomic>
#include <cstdint>
#include <string>

#include "ZRAVDeviceObserverSubjectInterface.h"
#include "ZRAVUnit.h"

class ZRAVDeviceObserverSubject : public ZRAVUnit, public ZRAVDeviceObserverSubjectInterface
{
public:
    static constexpr int32_t kDefaultDeviceMask = 0xFFFF;

    // No table: the plain unit table, without the two observer keys.
    // Subjects pass GetMyObjectProperties().
    ZRAVDeviceObserverSubject(const std::string& name, KVCMap* properties);
    ~ZRAVDeviceObserverSubject() override;

    // The unit table and the two observer keys.
    static KVCMap* GetMyObjectProperties();

    // Subjects forward Init and Deinit to their unit's.
    ZRAVResult Init() override = 0;
    void Deinit() override = 0;

    // ErrNotFound without a table or the key.
    ZRAVResult AddDeviceObserver(KVObserver* observer, bool internal) override;
    ZRAVResult RemoveDeviceObserver(KVObserver* observer, bool internal) override;
    void SetDeviceMask(int32_t mask) override { m_deviceMask = mask; }
    int32_t GetDeviceMask() const { return m_deviceMask; }
    void NotifyDeviceObservers(bool internal) override;
    bool HasSourceDescriptions() override { return false; }
    std::vector<ZRAVSourceDescription> GetSourceDescriptions() override { return {}; }
    ZRAVResult QuerySubjectExtension() override { return ZRAVResult::ErrNotImplemented; }

    // The getters of both keys; always false.
    bool GetDeviceObserverChange() const { return false; }

private:
    std::atomic<int32_t> m_deviceMask{kDefaultDeviceMask};
};
