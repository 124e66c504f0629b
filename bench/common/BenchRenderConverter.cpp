/*
 * Makes an audio converter from a filter configuration of the converter type, initialises it,
 * gives it its output format as JSON, and only then sets it running.
 */
#include "BenchRenderConverter.h"

#include "ZRAVAudioConverter.h"
#include "ZRAVAudioFormatConfiguration.h"
#include "ZRAVConstants.h"

std::shared_ptr<ZRAVAudioConverter> mixora::bench::RenderConverter()
{
    ZRAVFilterConfiguration configuration;
    configuration.filterType = ZRAVFilterTypeAudioConverter;
    auto converter = std::make_shared<ZRAVAudioConverter>(configuration);
    converter->Init();
    converter->SetJsonProperty(
        kZRAVKeyAudioFormatConfiguration,
        ZRAVAudioFormatConfiguration(48000, 2, ZRAVAudioSampleType(ZRAVAudioSampleType::Float), 0).ToJSON());
    converter->SetUnitState(ZRAVUnitState::Running);
    return converter;
}
