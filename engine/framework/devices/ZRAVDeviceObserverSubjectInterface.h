#pragma once

// The interface of units that report device arrivals and removals. Their
// observers register on one of two keys: the internal one, raised by the
// platform's subjects on every raw change, and the public one, raised once
// a change has settled.

#include <cstdint>
#include <vector>

#include "ZRAVResult.h"
#include "ZRAVSourceDescription.h"

class KVObserver;

class ZRAVDeviceObserverSubjectInterface
{
public:
    virtual ~ZRAVDeviceObserverSubjectInterface() = default;

    virtual ZRAVResult Init() = 0;
    virtual void Deinit() = 0;
    // A plain registration: the observer removes itself before it goes.
    virtual ZRAVResult AddDeviceObserver(KVObserver* observer, bool internal) = 0;
    virtual ZRAVResult RemoveDeviceObserver(KVObserver* observer, bool internal) = 0;
    // Which device classes the subject reports (1 USB devices, 2 capture
    // devices, 4 video devices, 8 audio devices, 16 monitors).
    virtual void SetDeviceMask(int32_t mask) = 0;
    // Tells the observers of the key on the calling thread.
    virtual void NotifyDeviceObservers(bool internal) = 0;
    // Sources a subject contributes to the manager's source list.
    virtual bool HasSourceDescriptions() = 0;
    virtual std::vector<ZRAVSourceDescription> GetSourceDescriptions() = 0;
    virtual ZRAVResult QuerySubjectExtension() = 0;
};
