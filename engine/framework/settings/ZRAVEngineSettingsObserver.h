#pragma once

class ZRAVEngineSettings;

// Told of every change of the engine settings it is registered with.
class ZRAVEngineSettingsObserver
{
public:
    virtual ~ZRAVEngineSettingsObserver() = default;
    virtual void EngineSettingsChanged(const ZRAVEngineSettings& settings) = 0;
};
