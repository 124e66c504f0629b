#include "ZRMXTervaneMicHardwareSettingsReader.h"

#include "ZRMXConstants.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"
#include "ZRMXMicrophoneInterface.h"
#include "ZRQTSafeConnect.h"

#include <QTimer>
#include <algorithm>
#include <iterator>

ZRMX_LOG_CHANNEL("ZRMXTervaneMicHardwareSettingsReader");

namespace
{

// One bit per key, in field order.
constexpr unsigned kEveryKey = (1u << 7) - 1;

// The keys whose values differ. Doubles compare exactly, so that a value
// that is not a number always counts as changed.
unsigned ChangedKeys(const ZRMXMicHardwareSettings& previous, const ZRMXMicHardwareSettings& current)
{
    const bool changed[] = {
        !(previous.gain == current.gain),
        !(previous.outputVolume == current.outputVolume),
        !(previous.directMonitorVolume == current.directMonitorVolume),
        !(previous.polarization == current.polarization),
        previous.lowCut != current.lowCut,
        previous.clipGuard != current.clipGuard,
        previous.mute != current.mute,
    };
    unsigned keys = 0;
    for (size_t i = 0; i < std::size(changed); ++i)
        if (changed[i])
            keys |= 1u << i;
    return keys;
}

std::vector<std::string> KeyNames(unsigned keys)
{
    const std::vector<std::string>& all = ZRMXTervaneMicHardwareSettingsReader::allKeys();
    std::vector<std::string> names;
    for (size_t i = 0; i < all.size(); ++i)
        if ((keys & (1u << i)) != 0)
            names.push_back(all[i]);
    return names;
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
    // Observers that went are let go of here: a weak pointer keeps its
    // observer's storage, and the channel strips register anew at every
    // rebuild of the mixer view.
    mObservers.erase(std::remove_if(mObservers.begin(), mObservers.end(),
                                    [](const auto& stored) { return stored.expired(); }),
                     mObservers.end());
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
    const std::shared_ptr<ZRMXMicrophoneInterface> microphone =
        ZRMXManager::GetZRMXManager()->IsMicrophoneConnected() ? ZRMXEngineHelpers::mainMicrophone() : nullptr;
    if (!microphone)
    {
        mSnapshot.clear();
        mPolling = false;
        return;
    }
    microphone->CopyHardwareId(mPolledId);
    const ZRMXMicHardwareSettings values = microphone->GetMicrophoneHardwareValues();
    // The snapshot holds the polled microphone alone; it is made anew only
    // for a microphone that it did not hold.
    unsigned changedKeys = kEveryKey;
    const auto before = mSnapshot.find(mPolledId);
    if (before != mSnapshot.end())
    {
        changedKeys = ChangedKeys(before->second, values);
        before->second = values;
    }
    else
    {
        mSnapshot.clear();
        mSnapshot.emplace(mPolledId, values);
    }
    if (changedKeys != 0)
    {
        // Copies: an observer may restart or reset the reader.
        const std::string hardwareId = mPolledId;
        const std::vector<std::string> keys = KeyNames(changedKeys);
        const std::vector<std::weak_ptr<ZRMXTervaneMicHardwareSettingsObserver>> observers = mObservers;
        for (const auto& observer : observers)
            if (const auto alive = observer.lock())
                alive->hardwareSettingsChanged(hardwareId, values, keys);
    }
    mPolling = false;
}
