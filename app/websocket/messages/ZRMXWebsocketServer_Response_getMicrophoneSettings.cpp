/*
 * Writes the shared MicrophoneSettings object as result, the body the microphoneSettingsChanged
 * notification sends as params.
 */
#include "ZRMXWebsocketServer_Response_getMicrophoneSettings.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServer_Response_getMicrophoneSettings::ToJSON() const
{
    return ZRMXWebsocketMessageJSON::WriteResponse(*this, ZRMXWebsocketMessageJSON::MicrophoneSettings(*this));
}
