#include "ZRMXWebSocketDatasourceBase.h"

#include "ZRMXAppHelpers.h"
#include "ZRMXManager.h"

ZRMXWebSocketDatasourceBase::ZRMXWebSocketDatasourceBase(QObject* parent) : QObject(parent) {}

ZRMXWebSocketDatasourceBase::~ZRMXWebSocketDatasourceBase() = default;

void ZRMXWebSocketDatasourceBase::notifyAll()
{
    ZRMXManager* engine = ZRMXManager::GetZRMXManager();
    emit channelsUpdated(this);
    emit isMicrophoneConnected(engine->IsMicrophoneConnected());
    emit outputTypeChanged(
        static_cast<MonitorOutputType>(ZRMXAppHelpers::outputTypeFromMixerType(engine->GetMonitorMixerType())));
    if (const std::shared_ptr<ZRMXControlledOutput> local = localOutputViewModel())
        emit local->outputMixerChanged();
    if (const std::shared_ptr<ZRMXControlledOutput> stream = streamOutputViewModel())
        emit stream->outputMixerChanged();
    if (const std::shared_ptr<ZRMXControlledMicSettings> microphone = micSettingsViewModel())
        emit microphone->microphoneSettingsChanged();
}
