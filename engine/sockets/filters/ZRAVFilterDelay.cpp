/*
 * Delays audio by a settable number of milliseconds. The input pin's threaded queue holds buffers,
 * with its maximum buffer count sized from the delay, and the pin is given the delay itself. Each
 * buffer's time stamp moves later by the same amount before it goes straight to output pin 0.
 * ProcessInputBuffer remembers the latest audio format under the format mutex, and
 * ResizeInputQueue uses that format to turn milliseconds into a buffer count. The file also
 * registers the audio filters' makers with the manager.
 */
#include "ZRAVFilterDelay.h"

#include "CZonScopeTrace.h"
#include "KVCMap.h"
#include "KVCProperty.h"
#include "ZRAVAudioConverter.h"
#include "ZRAVAudioLevelmeter.h"
#include "ZRAVAudioMixerPCM.h"
#include "ZRAVConstants.h"
#include "ZRAVManager.h"
#include "ZRAVMediaBuffer.h"
#include "ZRAVQueueInterface.h"
#include "ZRAVUnitInputPin.h"
#include "ZonLog.h"

#include <mutex>

// The delay filter logs on the engine's filter-template channel.
ZON_LOG_CHANNEL("ZRAVFilterTemplate");

ZRAVFilterDelay::ZRAVFilterDelay(const ZRAVFilterConfiguration& configuration)
    : ZRAVFilter("ZRAVFilterDelay", GetMyObjectProperties(), configuration, 1, 1)
{
    ZON_SCOPE_TRACE("ZRAVFilterDelay::ZRAVFilterDelay");
}

ZRAVFilterDelay::~ZRAVFilterDelay()
{
    ZON_SCOPE_TRACE("ZRAVFilterDelay::~ZRAVFilterDelay");
    // Teardown runs only for a unit that left the uninitialised state; the qualified call keeps to
    // this class's Deinit.
    if (GetUnitState() != ZRAVUnitState::Uninitialized)
    {
        ZON_WRN("ZRAVFilterDelay::~ZRAVFilterDelay", "Deinit called in destructor");
        ZRAVFilterDelay::Deinit();
    }
}

KVCMap* ZRAVFilterDelay::GetMyObjectProperties()
{
    using D = ZRAVFilterDelay;
    static KVCMap* table = KVCMap::Derive(
        ZRAVFilter::GetMyObjectProperties(),
        [](KVCMap& map) {
            // Writing the delay goes through SetDelay, so it also resizes the queue and updates
            // the pin.
            map.Add(new KVCIntProperty<D>(kZRAVKeySourceAudioDelayMs, KVCAccessReadWrite, &D::SetDelay, &D::GetDelay));
        });
    return table;
}

ZRAVResult ZRAVFilterDelay::Init()
{
    // Each Init starts from no delay; the threaded input mode makes buffers wait on the queue's
    // worker thread.
    m_delay.store(0);
    return InitFilter(ZRAVPinMode::Threaded, ZRAVPinMode::Passthrough);
}

ZRAVResult ZRAVFilterDelay::InitFilter(ZRAVPinMode inputMode, ZRAVPinMode outputMode)
{
    ZON_SCOPE_TRACE("ZRAVFilterDelay::InitFilter");
    ZRAVResult result = ZRAVFilter::InitFilter(inputMode, outputMode);
    if (result.Succeeded())
        result = ResizeInputQueue(2000);
    if (result.Succeeded())
        SetInitialized(true);
    else
        Deinit();
    return result;
}

void ZRAVFilterDelay::Deinit()
{
    ZON_SCOPE_TRACE("ZRAVFilterDelay::Deinit");
    SetInitialized(false);
    ZRAVUnit::Deinit();
}

void ZRAVFilterDelay::SetDelay(int64_t milliseconds)
{
    // Example: -5 is stored as 0. The delay is stored even when the queue cannot be resized (no
    // pin or no valid format yet), but the pin's delay changes only after a successful resize.
    const int64_t delay = milliseconds < 0 ? 0 : milliseconds;
    m_delay.store(delay);
    std::shared_ptr<ZRAVUnitInputPin> pin = GetInputPin(0);
    if (pin && ResizeInputQueue(delay).Succeeded())
        pin->SetDelayMsec(static_cast<int32_t>(delay));
}

int64_t ZRAVFilterDelay::GetDelay() const
{
    return m_delay.load();
}

ZRAVResult ZRAVFilterDelay::ResizeInputQueue(int64_t milliseconds)
{
    std::shared_ptr<ZRAVUnitInputPin> pin = GetInputPin(0);
    std::shared_ptr<ZRAVAudioFormat> format;
    {
        std::lock_guard<std::mutex> hold(m_formatMutex);
        format = m_format;
    }
    if (!pin || !format || !format->IsValid())
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    // Example: if sizes grow in proportion to duration, 2000 ms over 40 ms units gives 50 buffers,
    // and 130 ms gives 3 by integer division. A unit size of 0 or less gives 0.
    const int64_t size = format->GetSizeFromDuration(ZRAVDuration(milliseconds * 1000));
    const int64_t unit = format->GetSizeFromDuration(ZRAVDuration(40 * 1000));
    // The queue holds the delay's worth of 40 ms buffers: its maximum
    // buffer count (not its byte capacity, which it does not enforce).
    if (std::shared_ptr<ZRAVQueueInterface> queue = pin->GetQueue())
        queue->SetMaxBuffers(static_cast<int>(unit > 0 ? size / unit : 0));
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRAVFilterDelay::ProcessInputBuffer(const std::shared_ptr<ZRAVUnitPin>&, int32_t,
                                               const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    if (!IsInitialized())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    if (GetUnitState() != ZRAVUnitState::Running)
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    if (!buffer)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    ZRAVResult result(ZRAVResult::Ok);
    {
        std::lock_guard<std::mutex> hold(m_formatMutex);
        // A buffer replaces the remembered format only if it carries a different one and its copy
        // is an audio format; the mutex keeps ResizeInputQueue from reading it mid-write.
        if (buffer->GetFormat() && !buffer->IsMediaFormat(m_format))
        {
            std::shared_ptr<ZRAVMediaFormat> copy;
            result = buffer->CopyFormat(copy);
            if (auto audio = std::dynamic_pointer_cast<ZRAVAudioFormat>(copy))
                m_format = audio;
        }
    }
    // Example: a stamp of 1,000,000 µs with a 250 ms delay leaves as 1,250,000 µs; the delay is
    // read once, without the format mutex.
    buffer->SetTimestamp(ZRAVTimestamp(buffer->GetTimestamp().GetUSeconds() + m_delay.load() * 1000));
    return SendBufferToOutputPin(0, buffer);
}

void ZRAVAudioFilters_RegisterMakers()
{
    // The PCM mixer registers through its own function; the other three makers are added here.
    ZRAVAudioMixer_RegisterMaker();
    // A type that already has a maker keeps it.
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    // Each maker builds a new shared unit from the configuration it is given.
    manager->RegisterFilterMaker(ZRAVFilterTypeAudioConverter,
                                 [](const ZRAVFilterConfiguration& c) -> std::shared_ptr<ZRAVUnit>
                                 { return std::make_shared<ZRAVAudioConverter>(c); });
    manager->RegisterFilterMaker(ZRAVFilterTypeFilterDelay,
                                 [](const ZRAVFilterConfiguration& c) -> std::shared_ptr<ZRAVUnit>
                                 { return std::make_shared<ZRAVFilterDelay>(c); });
    manager->RegisterFilterMaker(ZRAVFilterTypeAudioLevelmeter,
                                 [](const ZRAVFilterConfiguration& c) -> std::shared_ptr<ZRAVUnit>
                                 { return std::make_shared<ZRAVAudioLevelmeter>(c); });
}
