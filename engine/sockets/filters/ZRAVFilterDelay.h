#pragma once

// Filter type 9: delays the audio passing through by a number of
// milliseconds and moves the buffers' time stamps later by the same amount.
// The input pin's threaded queue holds the buffers back; ProcessInputBuffer
// runs on that queue's worker thread, SetDelay/GetDelay on the property
// caller's thread.

#include "ZRAVAudioFormat.h"
#include "ZRAVFilter.h"

#include <atomic>
#include <memory>
#include <mutex>

class ZRAVFilterDelay : public ZRAVFilter
{
public:
    explicit ZRAVFilterDelay(const ZRAVFilterConfiguration& configuration);
    ~ZRAVFilterDelay() override;

    static KVCMap* GetMyObjectProperties();

    ZRAVResult Init() override;
    ZRAVResult InitFilter(ZRAVPinMode inputMode, ZRAVPinMode outputMode) override;
    void Deinit() override;
    ZRAVResult ProcessInputBuffer(const std::shared_ptr<ZRAVUnitPin>& pin, int32_t pinNumber,
                                  const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;

    // A negative delay is taken as 0.
    virtual void SetDelay(int64_t milliseconds);
    virtual int64_t GetDelay() const;
    ZRAVResult ResizeInputQueue(int64_t milliseconds);

private:
    std::atomic<int64_t> m_delay{0};
    mutable std::mutex m_formatMutex;
    std::shared_ptr<ZRAVAudioFormat> m_format = std::make_shared<ZRAVAudioFormat>();
};

// Registers the filter makers of types 6 (audio converter), 8 (PCM mixer),
// 9 (delay) and 10 (level meter) with the manager; a type that has a maker
// keeps it, so later calls only add what was unregistered since. Any thread.
void ZRAVAudioFilters_RegisterMakers();
