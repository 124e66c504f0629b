#pragma once

// The output unit of a mix: the driver's stream endpoint (type 1), a render
// device (type 2) or the microphone's headphone output (type 3), with the
// place of its two channels in the driver's DSP mixer. The stream and the
// headphone output are routed inside the driver and build nothing when they
// start.
// A render device (type 2) is bridged: the driver's "Monitor" capture
// endpoint (the monitor mix) is captured and rendered to the chosen device.
//
// Start and stop are called under the manager's mixer lock or a mixer's own
// locks; the bridge's audio then runs on the two Windows audio threads.

#include <string>

#include "ZRAVSourceDescription.h"
#include "ZRMXOutputBase.h"

class ZRAVSourceAudioCaptureWASAPI;
class ZRAVSinkAudioRendererWASAPI;

// One channel of the driver's DSP mixer.
struct ZRMXDspChannel
{
    int type = 0;
    int index = 0;
};

class MIXORA_API ZRMXOutput : public ZRMXOutputBase
{
public:
    explicit ZRMXOutput(const std::string& name);
    ~ZRMXOutput() override;

    static KVCMap* GetMyObjectProperties();

    // Stores the selector, then the DSP channels of its type: 1 (6, 0) and
    // (6, 1); 2 (6, 2) and (6, 3); 3 (5, 0) and (5, 1); others unchanged.
    void SetOutputSelector(const ZRMX_Settings::ZRMXOutputSelector& selector) override;
    std::shared_ptr<ZRAVUnit> GetAudioUnit() override;
    // Ignored.
    void SetStreamMonitor(bool on) override;
    // Stores the value as a ratio, unchanged.
    double SetVULevel(double level, int channel) override;

    ZRAVResult AudioUnitStart(ZRAVTimestamp startTime) override;
    bool AudioUnitStop() override;

    // Every notification the output receives goes on to its own observers.
    using ZRAVObject::UpdateObserver;
    void UpdateObserver(const std::string& objectId, ZRAVPropertyKVPair pair, KVCProperty* property) override;

    // Always true.
    virtual bool IsAudioRendererAlive() const;

    // The DSP channel of channel 0 or 1 (a default record otherwise).
    ZRMXDspChannel GetDspChannel(int channel) const;

    // The first endpoint of the driver ("TUSBAUDIO" in its instance id)
    // whose name holds "Monitor" (capture endpoints) or "Headphones" (render
    // endpoints); ErrNotFound when there is none.
    static ZRAVResult FindDriverEndpoint(bool monitor, ZRAVSourceDescription& found);

    // The bridge's units (empty unless a render device started).
    std::shared_ptr<ZRAVSourceAudioCaptureWASAPI> GetBridgeCaptureUnit() const;
    std::shared_ptr<ZRAVSinkAudioRendererWASAPI> GetBridgeRenderUnit() const;

private:
    ZRAVResult StartRenderBridge();

    mutable CZonThreadMutex m_bridgeLock;
    std::shared_ptr<ZRAVSourceAudioCaptureWASAPI> m_captureUnit;
    std::shared_ptr<ZRAVSinkAudioRendererWASAPI> m_renderUnit;
    mutable CZonThreadMutex m_dspLock;
    ZRMXDspChannel m_dspChannels[2];
};
