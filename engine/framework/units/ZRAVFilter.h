#pragma once

// The base of every unit between sources and sinks. A concrete filter's
// initialisation calls InitFilter (or InitPins), does its own set-up and
// then SetInitialized(true), or Deinit when something failed. A filter
// destroyed while still initialised de-initialises itself and warns.

#include "ZRAVFilterConfiguration.h"
#include "ZRAVFilterInterface.h"
#include "ZRAVUnit.h"

class ZRAVFilter : public ZRAVUnit, public ZRAVFilterInterface
{
public:
    // No table: the filter table.
    ZRAVFilter(const std::string& name, KVCMap* properties, const ZRAVFilterConfiguration& configuration,
               int32_t inputPins, int32_t outputPins);
    ~ZRAVFilter() override;

    // The unit table with no keys of its own.
    static KVCMap* GetMyObjectProperties();

    // Filters are initialised through InitFilter or their own Init: this
    // warns, then InitFilter with Threaded (ThreadedBlocking when the
    // configuration says so) inputs and Passthrough outputs.
    ZRAVResult Init() override;
    void Deinit() override;

    int32_t GetFilterType() const override { return m_configuration.filterType; }
    ZRAVResult InitFilter(ZRAVPinMode inputMode, ZRAVPinMode outputMode) override;

    const ZRAVFilterConfiguration& GetFilterConfiguration() const { return m_configuration; }

private:
    const ZRAVFilterConfiguration m_configuration;
};
