/*
 * Implements the filter base. It stores the configuration and supplies a property table that
 * derived tables build on. It also maps the plain unit Init onto pin set-up and Deinit onto the
 * unit teardown.
 */
#include "ZRAVFilter.h"

#include <exception>

#include "KVCMap.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRAVFilter");

// A null table falls back to the filter table, which adds nothing to the unit table.
ZRAVFilter::ZRAVFilter(const std::string& name, KVCMap* properties, const ZRAVFilterConfiguration& configuration,
                       int32_t inputPins, int32_t outputPins)
    : ZRAVUnit(name, properties != nullptr ? properties : GetMyObjectProperties(), inputPins, outputPins),
      m_configuration(configuration)
{
}

ZRAVFilter::~ZRAVFilter()
{
    if (GetUnitState() != ZRAVUnitState::Uninitialized)
    {
        ZON_WRN("ZRAVFilter::~ZRAVFilter", "Deinit called in destructor");
        // The exception is caught because one leaving a destructor would terminate the program.
        try
        {
            ZRAVUnit::Deinit();
        }
        catch (...)
        {
            ZON_ERR("ZRAVFilter::~ZRAVFilter", "Exception when calling Deinit() in destructor");
        }
    }
}

KVCMap* ZRAVFilter::GetMyObjectProperties()
{
    // The table is built once, on the first call, and shared by every filter.
    static KVCMap* table = KVCMap::Derive(ZRAVUnit::GetMyObjectProperties(), [](KVCMap&) {});
    return table;
}

ZRAVResult ZRAVFilter::Init()
{
    ZON_WRN("ZRAVFilter::Init", "Implementation error: Call InitFilter() instead of Init() for %s (TODO)",
            GetFriendlyName().c_str());
    // Unlike the initialisation concrete filters perform, this only creates the pins and never
    // calls SetInitialized.
    return InitFilter(m_configuration.blockingInput ? ZRAVPinMode::ThreadedBlocking : ZRAVPinMode::Threaded,
                      ZRAVPinMode::Passthrough);
}

void ZRAVFilter::Deinit()
{
    ZRAVUnit::Deinit();
}

ZRAVResult ZRAVFilter::InitFilter(ZRAVPinMode inputMode, ZRAVPinMode outputMode)
{
    return InitPins(inputMode, outputMode);
}
