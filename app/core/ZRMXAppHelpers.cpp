#include "ZRMXAppHelpers.h"

#include "ZRMXConstants.h"
#include "ZRQTSafeConnect.h"
#include "ZonDispatchQueue.h"

#include <QCoreApplication>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <mutex>
#include <vector>

namespace
{

// The program's settings store and work queue exist from static
// initialisation on, before main runs.
QSettings s_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral(MIXORA_COMPANY_NAME),
                     QString::fromStdString(kZRMXProductName));

ZonDispatchQueue& MainQueue()
{
    // Never destroyed: its worker ends with the process.
    static ZonDispatchQueue* queue = new ZonDispatchQueue("Frontend_Default", 1);
    return *queue;
}
[[maybe_unused]] ZonDispatchQueue& s_mainQueue = MainQueue();

const QString kKeyTestMode = QStringLiteral("testMode");
const QString kKeyLastSelectedFirmwarePath = QStringLiteral("lastSelectedFirmwarePath");
const QString kKeyMainWindowGeometry = QStringLiteral("mainWindowGeometry");
const QString kKeyMainWindowState = QStringLiteral("mainWindowState");

// Tasks for the GUI thread while there is no application object: engine
// events can arrive between the engine's start and the application's.
enum class MainThreadState
{
    NoApplicationYet,
    Running,
    ApplicationGone,
};

struct MainThreadHandOver
{
    std::mutex mutex;
    MainThreadState state = MainThreadState::NoApplicationYet;
    std::vector<std::function<void()>> pending;
};

MainThreadHandOver& HandOver()
{
    static MainThreadHandOver* handOver = new MainThreadHandOver;
    return *handOver;
}

void ApplicationGone()
{
    auto& h = HandOver();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.state = MainThreadState::ApplicationGone;
    h.pending.clear();
}

// Runs inside the application object's constructor, on the GUI thread.
void ApplicationCreated()
{
    auto& h = HandOver();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.state = MainThreadState::Running;
    // Handed over under the lock, so that later tasks queue behind them.
    QThread* gui = QCoreApplication::instance()->thread();
    for (auto& task : h.pending)
        ZRMXAppHelpers::runOnThread(gui, std::move(task));
    h.pending.clear();
    qAddPostRoutine(&ApplicationGone);
}

Q_COREAPP_STARTUP_FUNCTION(ApplicationCreated)

} // namespace

namespace ZRMXAppHelpers
{

bool isTestMode()
{
    const QVariant value = s_settings.value(kKeyTestMode, false);
    // A text that is no boolean ("maybe") reads as false, where QVariant
    // would take any text but "0" and "false" as true.
    if (value.type() == QVariant::String)
    {
        const QString text = value.toString().trimmed();
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
    }
    return value.toBool();
}

void setTestMode(bool testMode)
{
    s_settings.setValue(kKeyTestMode, testMode);
}

QString lastSelectedFirmwarePath()
{
    return s_settings.value(kKeyLastSelectedFirmwarePath, QString()).toString();
}

void setLastSelectedFirmwarePath(const QString& path)
{
    s_settings.setValue(kKeyLastSelectedFirmwarePath, path);
}

QByteArray mainWindowGeometry()
{
    return s_settings.value(kKeyMainWindowGeometry, QByteArray()).toByteArray();
}

void setMainWindowGeometry(const QByteArray& geometry)
{
    s_settings.setValue(kKeyMainWindowGeometry, geometry);
}

QByteArray mainWindowState()
{
    return s_settings.value(kKeyMainWindowState, QByteArray()).toByteArray();
}

void setMainWindowState(const QByteArray& state)
{
    s_settings.setValue(kKeyMainWindowState, state);
}

void runOnThread(QThread* target, std::function<void()> task)
{
    auto* timer = new QTimer;
    timer->moveToThread(target);
    timer->setSingleShot(true);
    const QMetaObject::Connection connection = QObject::connect(
        timer, &QTimer::timeout, timer,
        [task = std::move(task), timer]() {
            task();
            timer->deleteLater();
        },
        Qt::DirectConnection);
    if (!connection)
        ZRQTSafeConnect::LogQString(QStringLiteral("SafeConnection failed"));
    QMetaObject::invokeMethod(timer, "start", Qt::QueuedConnection, Q_ARG(int, 0));
}

void runOnMainThread(std::function<void()> task)
{
    auto& h = HandOver();
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        switch (h.state)
        {
        case MainThreadState::NoApplicationYet:
            h.pending.push_back(std::move(task));
            return;
        case MainThreadState::ApplicationGone:
            return;
        case MainThreadState::Running:
            break;
        }
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return;
    runOnThread(application->thread(), std::function<void()>(task));
}

ZonDispatchQueue& mainDispatchQueue()
{
    return MainQueue();
}

Qt::CheckState checkStateFromBool(bool value)
{
    return value ? Qt::Checked : Qt::Unchecked;
}

bool boolFromCheckState(int checkState)
{
    return checkState == Qt::Checked;
}

int outputTypeFromMixerType(int mixerType)
{
    return mixerType == 1 || mixerType == 2 ? mixerType : 0;
}

int ratioToPercent(double ratio, bool isSigned)
{
    const int lower = isSigned ? -100 : 0;
    // A ratio that is not a number has no percentage; converting it to int
    // would be undefined.
    if (std::isnan(ratio))
        return lower;
    // std::round rounds halves away from zero; the limits are applied before
    // the conversion, which could otherwise overflow.
    const double scaled = std::round(ratio * 100.0);
    if (scaled > 100.0)
        return 100;
    if (scaled < lower)
        return lower;
    return static_cast<int>(scaled);
}

double percentToRatio(int percent, bool isSigned)
{
    const double x = percent / 100.0;
    if (x > 1.0)
        return 1.0;
    const double lower = isSigned ? -1.0 : 0.0;
    return x < lower ? lower : x;
}

bool isSamePercent(double ratioA, double ratioB)
{
    return ratioToPercent(ratioA, false) == ratioToPercent(ratioB, false);
}

double clampRatio(double ratio, bool isSigned)
{
    if (ratio > 1.0)
        return 1.0;
    const double lower = isSigned ? -1.0 : 0.0;
    return ratio < lower ? lower : ratio;
}

int clampPercent(int percent, bool isSigned)
{
    if (percent > 100)
        return 100;
    const int lower = isSigned ? -100 : 0;
    return percent < lower ? lower : percent;
}

} // namespace ZRMXAppHelpers
