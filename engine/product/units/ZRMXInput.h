#pragma once

// The input unit of a virtual channel of the driver (type 3) or of an
// external capture device (type 4). A virtual channel is mixed inside the
// driver and builds nothing when it starts; an external device is bridged:
// captured from its endpoint and rendered into the driver's virtual playback
// endpoint of the input's mixer node.
//
// Start and stop are called under the manager's mixer lock or a mixer's own
// locks; the bridge's audio then runs on the two Windows audio threads.

#include <memory>
#include <string>

#include "ZRMXInputBase.h"

class ZRAVSourceAudioCaptureWASAPI;
class ZRAVSinkAudioRendererWASAPI;

class MIXORA_API ZRMXInput : public ZRMXInputBase
{
public:
    explicit ZRMXInput(const std::string& name);
    ~ZRMXInput() override;

    // The input table, unchanged.
    static KVCMap* GetMyObjectProperties();

    // Answers Ok when running; otherwise builds the bridge of an external
    // device (4 for a virtual channel, which builds nothing) and sets the
    // running flag on success.
    ZRAVResult AudioUnitStart(ZRAVTimestamp startTime) override;
    // Pauses, de-initialises and releases the capture unit, then the render
    // unit; nothing when not running. Answers whether it was running.
    bool AudioUnitStop() override;

    // The bridge's units (empty unless an external device started).
    std::shared_ptr<ZRAVSourceAudioCaptureWASAPI> GetBridgeCaptureUnit() const;
    std::shared_ptr<ZRAVSinkAudioRendererWASAPI> GetBridgeRenderUnit() const;

private:
    ZRAVResult StartCaptureBridge();

    mutable CZonThreadMutex m_bridgeLock;
    std::shared_ptr<ZRAVSourceAudioCaptureWASAPI> m_captureUnit;
    std::shared_ptr<ZRAVSinkAudioRendererWASAPI> m_renderUnit;
};
