/*
 * Implements the common sink base: it picks the sink property table, maps the configuration's
 * blocking flag to an input pin mode, and routes pushed buffers to one input pin while the unit is
 * Running.
 */
#include "ZRAVSink.h"

#include "KVCMap.h"
#include "KVCProperty.h"
#include "ZRAVConstants.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRAVSink");

// A null table falls back to the sink table, so a subclass can pass its own derived one. A sink
// never has output pins.
ZRAVSink::ZRAVSink(const std::string& name, KVCMap* properties, const ZRAVSinkConfiguration& configuration,
                   int32_t inputPins)
    : ZRAVUnit(name, properties != nullptr ? properties : GetMyObjectProperties(), inputPins, 0),
      m_configuration(configuration)
{
}

ZRAVSink::~ZRAVSink()
{
    // The unit's Deinit is called with qualification, so no subclass override runs from here.
    // Exceptions are logged and not propagated.
    if (GetUnitState() != ZRAVUnitState::Uninitialized)
    {
        ZON_WRN("ZRAVSink::~ZRAVSink", "Deinit called in destructor");
        try
        {
            ZRAVUnit::Deinit();
        }
        catch (...)
        {
            ZON_ERR("ZRAVSink::~ZRAVSink", "Exception when calling Deinit() in destructor");
        }
    }
}

KVCMap* ZRAVSink::GetMyObjectProperties()
{
    static KVCMap* table = KVCMap::Derive(
        ZRAVUnit::GetMyObjectProperties(),
        [](KVCMap& map)
        {
            map.Add(new KVCIntProperty<ZRAVSink>(kZRAVKeyAudioBufferSizeMs, KVCAccessReadWrite,
                                                 &ZRAVSink::SetAudioBufferSize, &ZRAVSink::GetAudioBufferSize));
        });
    return table;
}

void ZRAVSink::SetAudioBufferSize(int64_t milliseconds)
{
    m_audioBufferSize.store(milliseconds);
}

int64_t ZRAVSink::GetAudioBufferSize() const
{
    return m_audioBufferSize.load();
}

ZRAVResult ZRAVSink::InitSink(ZRAVPinMode inputMode)
{
    return InitPins(inputMode, ZRAVPinMode::None);
}

ZRAVResult ZRAVSink::Init()
{
    return InitSink(m_configuration.blockingInput ? ZRAVPinMode::ThreadedBlocking : ZRAVPinMode::Threaded);
}

ZRAVResult ZRAVSink::PushBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    if (GetUnitState() != ZRAVUnitState::Running)
        return ZRAVResult::ErrInvalidState;
    // With two or more input pins, pushes go to pin 1, which is the audio pin in the preview sink.
    // A single-pin sink uses pin 0.
    return ZRAVUnit::PushBuffer(GetNumberOfInputPins() > 1 ? 1 : 0, buffer);
}
