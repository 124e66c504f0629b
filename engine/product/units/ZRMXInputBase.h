#pragma once

// The base of the product's input units: a pipeline unit without pins that
// holds the input selector of the input it stands for, a buffer size, and
// the running flag of its start and stop. Any thread may call; the selector
// is guarded by its own lock.

#include <cstdint>
#include <memory>
#include <string>

#include "MixoraExport.h"
#include "ZRAVUnit.h"
#include "ZRMXAudioUnitInterface.h"
#include "ZRMXInputInterface.h"
#include "ZRMXInputSelector.h"
#include "ZonThreadMutex.h"

class KVCMap;

class MIXORA_API ZRMXInputBase : public ZRAVUnit, public ZRMXInputInterface, public ZRMXAudioUnitInterface
{
public:
    // No table: the input table.
    ZRMXInputBase(const std::string& name, KVCMap* properties);
    ~ZRMXInputBase() override;

    // The object table plus "Audio Buffer Size (frames)" and "Audio Buffer
    // Size (ms)".
    static KVCMap* GetMyObjectProperties();

    // Reads 0; writes are ignored.
    virtual int64_t GetAudioBufferFrameCount() const;
    virtual void SetAudioBufferFrameCount(int64_t frames);
    // Milliseconds, 20 at construction.
    virtual int64_t GetAudioBufferSizeMs() const;
    virtual void SetAudioBufferSizeMs(int64_t milliseconds);

    // ZRMXInputInterface.
    ZRMX_Settings::ZRMXInputSelector GetInputSelector() override;
    void SetInputSelector(const ZRMX_Settings::ZRMXInputSelector& selector) override;
    void SetMixerNodeID(int32_t nodeId) override;
    std::shared_ptr<ZRAVUnit> GetAudioUnit() override;

protected:
    // A copy of the held selector, for const members.
    ZRMX_Settings::ZRMXInputSelector CopyInputSelector() const
    {
        CZonThreadMutexLock hold(m_selectorLock);
        return m_inputSelector;
    }
    // Changes the held selector in place, under its lock.
    template <class Change>
    void ChangeInputSelector(Change change)
    {
        CZonThreadMutexLock hold(m_selectorLock);
        change(m_inputSelector);
    }

private:
    mutable CZonThreadMutex m_selectorLock;
    ZRMX_Settings::ZRMXInputSelector m_inputSelector;
    std::atomic<int64_t> m_audioBufferSizeMs{20};
};
