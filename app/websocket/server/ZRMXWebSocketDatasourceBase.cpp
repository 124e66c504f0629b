/*
 * Broadcasts a fresh snapshot of the data source's state, built from the engine singleton and the
 * view models the subclass returns.
 */
#include "ZRMXWebSocketDatasourceBase.h"

#include "MicSettingsViewModel.h"
#include "OutputViewModel.h"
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
    // Each view model getter may return an empty pointer; that view model's change signal is then
    // simply not emitted, and the rest still go out.
    if (const std::shared_ptr<OutputViewModel> local = localOutputViewModel())
        emit local->outputMixerChanged();
    if (const std::shared_ptr<OutputViewModel> stream = streamOutputViewModel())
        emit stream->outputMixerChanged();
    if (const std::shared_ptr<MicSettingsViewModel> microphone = micSettingsViewModel())
        emit microphone->microphoneSettingsChanged();
}
