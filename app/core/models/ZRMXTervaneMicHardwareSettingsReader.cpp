#include "ZRMXTervaneMicHardwareSettingsReader.h"

#include "ZRAVObject.h"
#include "ZRMXConstants.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"
#include "ZRMXMicrophoneInterface.h"
#include "ZRQTSafeConnect.h"

#include <QTimer>
#include <algorithm>

ZRMX_LOG_CHANNEL("ZRMXTervaneMicHardwareSettingsReader");

namespace
{

ZRMXMicHardwareSettings ReadValues(ZRAVObject& microphone)
{
    ZRMXMicHardwareSettings values;
    values.gain = microphone.GetDoubleProperty(kZRMXKeyMicrophoneGain);
    values.outputVolume = microphone.GetDoubleProperty(kZRMXKeyMicrophoneOutputVolume);
    values.directMonitorVolume = microphone.GetDoubleProperty(kZRMXKeyMicrophoneDirectMonitorVolume);
    values.polarization = microphone.GetDoubleProperty(kZRMXKeyMicrophonePolarization);
    values.lowCut = microphone.GetBoolProperty(kZRMXKeyMicrophoneLowCut);
    values.clipGuard = microphone.GetBoolProperty(kZRMXKeyMicrophoneClipGuard);
    values.mute = microphone.GetBoolProperty(kZRMXKeyMicrophoneMute);
    return values;
}

// Doubles compare exactly, so that a value that is not a number always
// counts as changed.
std::vector<std::string> ChangedKeys(const ZRMXMicHardwareSettings& previous, const ZRMXMicHardwareSettings& current)
{
    const std::vector<std::string>& keys = ZRMXTervaneMicHardwareSettingsReader::allKeys();
    const bool changed[] = {
        !(previous.gain == current.gain),
        !(previous.outputVolume == current.outputVolume),
        !(previous.directMonitorVolume == current.directMonitorVolume),
        !(previous.polarization == current.polarization),
        previous.lowCut != current.lowCut,
        previous.clipGuard != current.clipGuard,
        previous.mute != current.mute,
    };
    std::vector<std::string> changedKeys;
    for (size_t i = 0; i < keys.size(); ++i)
        if (changed[i])
            changedKeys.push_back(keys[i]);
    return changedKeys;
}

} // namespace

const std::vector<std::string>& ZRMXTervaneMicHardwareSettingsReader::allKeys()
{
    static const std::vector<std::string> sKeys = {
        kZRMXKeyMicrophoneGain,   kZRMXKeyMicrophoneOutputVolume, kZRMXKeyMicrophoneDirectMonitorVolume,
        kZRMXKeyMicrophonePolarization, kZRMXKeyMicrophoneLowCut, kZRMXKeyMicrophoneClipGuard,
        kZRMXKeyMicrophoneMute,
    };
    return sKeys;
}

ZRMXTervaneMicHardwareSettingsReader::ZRMXTervaneMicHardwareSettingsReader() = default;

ZRMXTervaneMicHardwareSettingsReader::~ZRMXTervaneMicHardwareSettingsReader()
{
    stopReader();
}

void ZRMXTervaneMicHardwareSettingsReader::addObserver(
    const std::weak_ptr<ZRMXTervaneMicHardwareSettingsObserver>& observer)
{
    const std::shared_ptr<ZRMXTervaneMicHardwareSettingsObserver> alive = observer.lock();
    if (!alive)
        return;
    for (const auto& stored : mObservers)
        if (stored.lock() == alive)
            return;
    mObservers.push_back(observer);
}

void ZRMXTervaneMicHardwareSettingsReader::removeObserver(
    const std::weak_ptr<ZRMXTervaneMicHardwareSettingsObserver>& observer)
{
    const std::shared_ptr<ZRMXTervaneMicHardwareSettingsObserver> alive = observer.lock();
    if (!alive)
        return;
    const auto it = std::find_if(mObservers.begin(), mObservers.end(),
                                 [&](const auto& stored) { return stored.lock() == alive; });
    if (it != mObservers.end())
        mObservers.erase(it);
}

void ZRMXTervaneMicHardwareSettingsReader::startReader(float seconds)
{
    mInterval = seconds;
    if (mTimer == nullptr)
        startTimer();
}

void ZRMXTervaneMicHardwareSettingsReader::startTimer()
{
    if (!(mInterval > 0.0f))
        return;
    if (mTimer == nullptr)
    {
        ZRMX_INF("ZRMXTervaneMicHardwareSettingsReader::startTimer", "starting...");
        mTimer = new QTimer();
        mTimer->setSingleShot(true);
        ZRQTSafeConnect::connect(mTimer, &QTimer::timeout, mTimer, [this] { onTimeout(); });
    }
    mTimer->start(static_cast<int>(mInterval * 1000.0f));
}

void ZRMXTervaneMicHardwareSettingsReader::stopReader()
{
    mInterval = -1.0f;
    if (mTimer != nullptr)
    {
        ZRMX_INF("ZRMXTervaneMicHardwareSettingsReader::stopReader", "stopping...");
        mTimer->stop();
        QTimer* timer = mTimer;
        mTimer = nullptr;
        // Inside its own timeout the timer is still in use: Qt deletes it
        // once the timeout has returned.
        if (mPolling)
        {
            timer->disconnect();
            timer->deleteLater();
        }
        else
        {
            delete timer;
        }
    }
    mSnapshot.clear();
}

void ZRMXTervaneMicHardwareSettingsReader::resetSnapshot()
{
    mSnapshot.clear();
}

void ZRMXTervaneMicHardwareSettingsReader::onTimeout()
{
    poll();
    startTimer();
}

void ZRMXTervaneMicHardwareSettingsReader::poll()
{
    // An observer that runs a nested event loop must not start a second
    // poll inside the first.
    if (mPolling)
        return;
    mPolling = true;
    if (!ZRMXManager::GetZRMXManager()->IsMicrophoneConnected())
    {
        mSnapshot.clear();
        mPolling = false;
        return;
    }
    const std::map<std::string, ZRMXMicHardwareSettings> previous = mSnapshot;
    mSnapshot.clear();
    const std::shared_ptr<ZRAVObject> microphone = ZRMXEngineHelpers::mainMicrophoneObject();
    if (auto* interface = dynamic_cast<ZRMXMicrophoneInterface*>(microphone.get()))
        mSnapshot[interface->GetHardwareId()] = ReadValues(*microphone);

    // A copy: an observer may restart or reset the reader.
    const std::map<std::string, ZRMXMicHardwareSettings> snapshot = mSnapshot;
    const std::vector<std::weak_ptr<ZRMXTervaneMicHardwareSettingsObserver>> observers = mObservers;
    for (const auto& [hardwareId, values] : snapshot)
    {
        const auto before = previous.find(hardwareId);
        const std::vector<std::string> changedKeys =
            before == previous.end() ? allKeys() : ChangedKeys(before->second, values);
        if (changedKeys.empty())
            continue;
        for (const auto& observer : observers)
            if (const auto alive = observer.lock())
                alive->hardwareSettingsChanged(hardwareId, values, changedKeys);
    }
    mPolling = false;
}
