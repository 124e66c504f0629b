#pragma once

// Told once when a firmware update run of ZRMXFirmwareUpdateService has
// ended: after success, after failure and after a start that failed. The
// service holds its delegate weakly and never deletes it. GUI thread.

class ZRMXFirmwareUpdateServiceDelegate
{
public:
    virtual void firmwareUpdateFinished() = 0;

protected:
    ~ZRMXFirmwareUpdateServiceDelegate() = default;
};
