#pragma once

// The base of the product's output units: a pipeline unit without pins that
// holds the output selector (whose volume and mute are the output level and
// mute), the last VU levels and a buffer size. Any thread may call; the
// selector is guarded by its own lock, the VU levels are plain values that
// the level polling writes and the program reads.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "MixoraExport.h"
#include "ZRAVUnit.h"
#include "ZRMXAudioUnitInterface.h"
#include "ZRMXOutputInterface.h"
#include "ZRMXOutputSelector.h"
#include "ZonThreadMutex.h"

class KVCMap;

class MIXORA_API ZRMXOutputBase : public ZRAVUnit, public ZRMXOutputInterface, public ZRMXAudioUnitInterface
{
public:
    // No table: the output table.
    ZRMXOutputBase(const std::string& name, KVCMap* properties);
    ~ZRMXOutputBase() override;

    // The object table plus "Output Level", "Output Mute", the buffer sizes
    // and the two VU levels.
    static KVCMap* GetMyObjectProperties();

    virtual double GetVULevelChannel1() const;
    virtual double GetVULevelChannel2() const;
    // The level in dB becomes the ratio (dB + 60) / 60, clamped to 0..1, kept
    // for channel 0 or 1 and answered.
    virtual double SetVULevel(double level, int channel);
    // Reads 0; writes are ignored.
    virtual int64_t GetAudioBufferFrameCount() const;
    virtual void SetAudioBufferFrameCount(int64_t frames);
    // Milliseconds, 60 at construction.
    virtual int64_t GetAudioBufferSizeMs() const;
    virtual void SetAudioBufferSizeMs(int64_t milliseconds);

    // ZRMXOutputInterface (GetAudioUnit stays for the concrete unit).
    void SetOutputLevel(double level) override;
    double GetOutputLevel() override;
    void SetOutputMute(bool mute) override;
    bool GetOutputMute() override;
    ZRMX_Settings::ZRMXOutputSelector GetOutputSelector() override;
    void SetOutputSelector(const ZRMX_Settings::ZRMXOutputSelector& selector) override;
    void SetStreamMonitor(bool on) override;

protected:
    void StoreVULevel(double ratio, int channel);

private:
    std::atomic<bool> m_streamMonitor{false};
    mutable CZonThreadMutex m_selectorLock;
    ZRMX_Settings::ZRMXOutputSelector m_outputSelector;
    std::atomic<double> m_vuLevel1{0.0};
    std::atomic<double> m_vuLevel2{0.0};
    std::atomic<int64_t> m_audioBufferSizeMs{60};
};
