#pragma once

// Filter type 10: measures the peak level of the audio at its input and
// offers it, in decibels, as polled properties for two channels. Buffers
// that enter end here. The meter mutex guards every use of the processor;
// buffers arrive on the pushing thread, property reads on any thread.

#include "CZonAudioProcessor.h"
#include "ZRAVFilter.h"
#include "ZonThreadMutex.h"

#include <memory>

class ZRAVAudioLevelmeter : public ZRAVFilter
{
public:
    explicit ZRAVAudioLevelmeter(const ZRAVFilterConfiguration& configuration);
    ~ZRAVAudioLevelmeter() override;

    static KVCMap* GetMyObjectProperties();

    ZRAVResult Init() override;
    ZRAVResult InitFilter(ZRAVPinMode inputMode, ZRAVPinMode outputMode) override;
    void Deinit() override;
    ZRAVResult ProcessInputBuffer(const std::shared_ptr<ZRAVUnitPin>& pin, int32_t pinNumber,
                                  const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;

    double GetDecreaseValue() const;
    void SetDecreaseValue(double decibelsPerSecond);
    double GetLevelChannel1() const { return GetChannelLevel(0); }
    double GetLevelChannel2() const { return GetChannelLevel(1); }
    // The channel's level in dB; a value above 1 dB clears all peaks.
    double GetChannelLevel(int channel) const;

private:
    // (Re)builds the processor for a stream format; meter mutex held.
    void BuildProcessor(int32_t sampleType, int32_t channels, int32_t rate);

    mutable CZonThreadMutex m_meterMutex;
    std::unique_ptr<CZonAudioProcessor> m_processor;
};
