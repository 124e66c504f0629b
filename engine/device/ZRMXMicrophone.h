#pragma once

// The microphone unit that the engine creates: the microphone object with a
// client of the driver's DSP mixer that meters the microphone's input for
// the two level properties.
//
// The client is guarded by the unit's own lock: the level polling reads the
// meters while the manager starts and stops the unit.

#include <memory>
#include <mutex>
#include <string>

#include "ZRMXMicrophoneBase.h"

class TUsbAudioDspMixer;

class MIXORA_API ZRMXMicrophone : public ZRMXMicrophoneBase
{
public:
    ZRMXMicrophone(const std::string& name, ZRMXMicrophoneType type);
    ~ZRMXMicrophone() override;

    // With a microphone in normal mode: a new DSP client, opened on the
    // device and metering (-5 when that fails, and the unit stays not
    // initialised); then the base's Init. Without one, Ok and no client.
    ZRAVResult Init() override;
    // Initialises a unit that is not initialised, and reopens the DSP
    // client of one that was stopped; marks the unit running. The start
    // time is not used.
    ZRAVResult AudioUnitStart(ZRAVTimestamp startTime) override;
    // Metering off and the client closed (it stays allocated); false when
    // the unit was not running.
    bool AudioUnitStop() override;

    // The level of the microphone's input, 0 (-60 dB or lower) to 1 (0 dB);
    // 0 while the unit is not running. Both channels report the same value.
    double GetMicrophoneVULevelChannel1() override;
    double GetMicrophoneVULevelChannel2() override;

private:
    // Makes, opens and starts the DSP client when a microphone in normal
    // mode is present; Ok without one, -5 when opening or starting failed.
    ZRAVResult OpenMeteringClient();
    // The caller holds the client lock.
    void CloseMeteringClient();
    double ReadLevel();

    std::mutex m_dspLock;
    std::unique_ptr<TUsbAudioDspMixer> m_dsp;
    // Whether the current client has fetched meter data since it started
    // metering: before that its request holds zeros, which read as 0 dB.
    bool m_dspFetched = false;
};
