/*
 * Wraps engine queries that the model layer needs in simple free functions. availableInputs
 * gathers per-type lists into one; the microphone helpers fetch the main microphone interface,
 * view it as a property object and read or act on it, each falling back to a neutral result when
 * there is no microphone; openAppVolumeSettings hands a settings URI to the desktop.
 */
#include "ZRMXEngineHelpers.h"

#include "ZRAVObject.h"
#include "ZRMXManager.h"
#include "ZRMXMicrophoneInterface.h"

#include <QDesktopServices>
#include <QUrl>

namespace ZRMXEngineHelpers
{

std::vector<ZRMX_Settings::ZRMXInputSelector> availableInputs()
{
    // The order of this array fixes the order of the combined list; types outside it are never
    // offered.
    static const int kTypes[] = {3, 1, 2, 4, 5};
    ZRMXManager* engine = ZRMXManager::GetZRMXManager();
    std::vector<ZRMX_Settings::ZRMXInputSelector> inputs;
    for (int type : kTypes)
    {
        std::vector<ZRMX_Settings::ZRMXInputSelector> ofType =
            engine->GetAvailableInputs(static_cast<ZRMX_Settings::ZRMXInputType>(type));
        inputs.insert(inputs.end(), ofType.begin(), ofType.end());
    }
    return inputs;
}

std::shared_ptr<ZRMXMicrophoneInterface> mainMicrophone()
{
    std::shared_ptr<ZRMXMicrophoneInterface> microphone;
    if (ZRMXManager::GetZRMXManager()
            ->GetMicrophoneInterface(ZRMX_Settings::ZRMXInputSelector(), &microphone)
            .Failed())
        return nullptr;
    return microphone;
}

std::shared_ptr<ZRAVObject> mainMicrophoneObject()
{
    // dynamic_pointer_cast also yields an empty pointer when the interface object is not a
    // ZRAVObject, which the callers below treat like no microphone.
    return std::dynamic_pointer_cast<ZRAVObject>(mainMicrophone());
}

double mainMicrophoneDoubleValue(const std::string& key)
{
    const std::shared_ptr<ZRAVObject> microphone = mainMicrophoneObject();
    return microphone ? microphone->GetDoubleProperty(key) : 0.0;
}

std::string mainMicrophoneStringValue(const std::string& key)
{
    const std::shared_ptr<ZRAVObject> microphone = mainMicrophoneObject();
    return microphone ? microphone->GetStringProperty(key) : std::string();
}

void withMainMicrophone(const std::function<void(const std::shared_ptr<ZRAVObject>&)>& function)
{
    if (const std::shared_ptr<ZRAVObject> microphone = mainMicrophoneObject())
        function(microphone);
}

void openAppVolumeSettings()
{
    // The result of openUrl is not checked; a failure to open the page passes silently.
    QDesktopServices::openUrl(QUrl(QStringLiteral("ms-settings:apps-volume")));
}

} // namespace ZRMXEngineHelpers
