#pragma once

// Start and stop of a product unit: the inputs, the outputs, the mixers and
// the microphone. The running flag is atomic: the manager starts and stops
// units under its mixer lock while other threads read the flag.

#include <atomic>

#include "MixoraExport.h"
#include "ZRAVResult.h"
#include "ZRAVTimestamp.h"

class MIXORA_API ZRMXAudioUnitInterface
{
public:
    ZRMXAudioUnitInterface() = default;
    ZRMXAudioUnitInterface(const ZRMXAudioUnitInterface&) = delete;
    ZRMXAudioUnitInterface& operator=(const ZRMXAudioUnitInterface&) = delete;

    // The time at which the manager starts mixing; the default sets the
    // running flag and answers ErrNotImplemented.
    virtual ZRAVResult AudioUnitStart(ZRAVTimestamp startTime);
    // The default clears the running flag and answers whether it was set.
    virtual bool AudioUnitStop();
    virtual bool IsAudioUnitRunning() const;

    virtual ~ZRMXAudioUnitInterface();

protected:
    // Sets or clears the flag; answers its previous value.
    bool ExchangeRunning(bool running) { return m_running.exchange(running); }

private:
    std::atomic<bool> m_running{false};
};
