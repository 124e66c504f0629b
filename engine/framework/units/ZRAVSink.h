#pragma once

// The base of every unit that consumes media: input pins, no output pins.
// A concrete sink processes what reaches its input pins
// (ProcessInputBuffer) and marks itself initialised when its own set-up
// succeeded, or calls Deinit.

#include <atomic>

#include "ZRAVSinkConfiguration.h"
#include "ZRAVSinkInterface.h"
#include "ZRAVUnit.h"
#include "ZRAVUnitPushInterface.h"

class ZRAVSink : public ZRAVUnit, public ZRAVSinkInterface, public ZRAVUnitPushInterface
{
public:
    // No table: the sink table.
    ZRAVSink(const std::string& name, KVCMap* properties, const ZRAVSinkConfiguration& configuration,
             int32_t inputPins);
    ~ZRAVSink() override;

    // The unit table and "Audio Buffer Size (ms)".
    static KVCMap* GetMyObjectProperties();

    // Milliseconds; -1 until set.
    virtual void SetAudioBufferSize(int64_t milliseconds);
    virtual int64_t GetAudioBufferSize() const;
    // InitPins with that input mode and no output mode; sets no state.
    virtual ZRAVResult InitSink(ZRAVPinMode inputMode);

    // InitSink with ThreadedBlocking when the configuration says so, else
    // Threaded.
    ZRAVResult Init() override;

    int32_t GetSinkType() const override { return m_configuration.sinkType; }
    bool GetSinkFlag() const override { return m_configuration.flag; }

    // While Running: input pin 1 when the sink has more than one, else pin
    // 0. Otherwise ErrInvalidState.
    using ZRAVUnit::PushBuffer;
    ZRAVResult PushBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;

    const ZRAVSinkConfiguration& GetSinkConfiguration() const { return m_configuration; }

private:
    std::atomic<int64_t> m_audioBufferSize{-1};
    const ZRAVSinkConfiguration m_configuration;
};
