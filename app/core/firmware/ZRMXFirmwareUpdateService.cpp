#include "ZRMXFirmwareUpdateService.h"

#include "ZRMXFirmwareUpdateInterface.h"
#include "ZRMXManager.h"
#include "ZRMXStyle.h"
#include "ZRMXUpdateProgressDialog.h"
#include "ZRQTAppStyle.h"
#include "ZRQTSafeConnect.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <string>

namespace
{

constexpr int kPollIntervalMs = 100;
constexpr int kStateDownloading = 3;
constexpr int kStateRestarting = 4;
constexpr int kStateSucceeded = 5;
constexpr int kStateFailed = 6;

// One update run: the dialog, the poll timer, the delegate and the run's own
// copy of the service's members. It lives as long as the poll timer's
// connection holds it.
struct UpdateRun
{
    QPointer<ZRMXUpdateProgressDialog> dialog;
    QTimer* timer = nullptr;
    std::weak_ptr<ZRMXFirmwareUpdateServiceDelegate> delegate;
    QString firmwarePath;
    ZRMXMicrophoneType microphoneType = ZRMXMicrophoneTypeNone;
    std::shared_ptr<ZRMXFirmwareUpdateInterface> updater;
    bool finished = false;
};

// The bar's value for a state: never below 5 before the download, never
// below 10 while it runs, as reported afterwards.
int shownProgress(int state, int progress)
{
    if (state < kStateDownloading)
        return std::max(progress, 5);
    if (state == kStateDownloading)
        return std::max(progress, 10);
    return progress;
}

// Waits for the user's "OK" (or the application's end), destroys the dialog
// and tells the delegate, once per run.
void finishRun(UpdateRun& run)
{
    if (run.finished)
        return;
    run.finished = true;
    if (run.dialog)
        run.dialog->waitUntilCanceled();
    delete run.dialog.data();
    if (const auto delegate = run.delegate.lock())
        delegate->firmwareUpdateFinished();
}

void poll(UpdateRun& run)
{
    if (run.finished)
        return;
    const int state = run.updater->GetState();
    const QString text = ZRMXFirmwareUpdateService::stateText(state);
    const int progress = run.updater->GetProgress();
    const int value = shownProgress(state, progress);
    const QString buttonText = state <= kStateRestarting ? QString() : QObject::tr("OK");
    if (run.dialog)
        run.dialog->setState(text, value, 100, buttonText);
    if (state < kStateSucceeded)
        return;
    run.timer->stop();
    finishRun(run);
    // The timer's connection holds this run: it goes once the poll is over.
    run.timer->deleteLater();
}

} // namespace

ZRMXFirmwareUpdateService::~ZRMXFirmwareUpdateService() = default;

QString ZRMXFirmwareUpdateService::stateText(int state)
{
    switch (state)
    {
    case 0:
        return QObject::tr("\nIdle\u2026\n\nDo not unplug microphone.\n");
    case 1:
        return QObject::tr("\nInitializing\u2026\n\nDo not unplug microphone.\n");
    case 2:
        return QObject::tr("\nPreparing to update firmware\u2026\n\nDo not unplug microphone.\n");
    case kStateDownloading:
        return QObject::tr("\nFirmware update in progress\n\nDo not unplug microphone.\n");
    case kStateRestarting:
        return QObject::tr("\nRestarting\u2026\n\nDo not unplug microphone.\n");
    case kStateSucceeded:
        return QObject::tr("\nUpdate successful.\n");
    case kStateFailed:
        return QObject::tr("\nUpdate failed.\nPlease disconnect and reconnect your microphone, and try again.\n");
    default:
        return QString();
    }
}

void ZRMXFirmwareUpdateService::start(QWidget* parent, std::weak_ptr<ZRMXFirmwareUpdateServiceDelegate> delegate)
{
    auto run = std::make_shared<UpdateRun>();
    run->delegate = std::move(delegate);
    run->firmwarePath = firmwarePath;
    run->microphoneType = microphoneType;
    run->updater = updater;

    run->dialog = new ZRMXUpdateProgressDialog(QObject::tr("Firmware Update"), parent);
    run->dialog->setDialogStyleSheet(ZRMXStyle::updateProgressDialogStyleSheet());
    run->dialog->setButtonStyleSheet(ZRQTAppStyle::pushButtonStyleSheet(QStringLiteral("QPushButton"), QString()) +
                                     QStringLiteral("QPushButton { width: 60px }"));

    std::string path;
    bool started = false;
    if (run->firmwarePath.isEmpty())
        started = ZRMXManager::GetZRMXManager()->GetFirmwarePath(run->microphoneType, path).Succeeded();
    else
    {
        path = run->firmwarePath.toUtf8().toStdString();
        started = true;
    }

    // Without an updater nothing can run: the start fails like a refused one.
    if (started && run->updater)
    {
        auto* timer = new QTimer();
        run->timer = timer;
        ZRQTSafeConnect::connect(timer, &QTimer::timeout, timer, [run] { poll(*run); });
        run->dialog->start();
        if (run->updater->DoFirmwareUpdate(path).Succeeded())
        {
            timer->start(kPollIntervalMs);
            return;
        }
        // Not started: the timer goes, and with it its hold on the run.
        run->timer = nullptr;
        delete timer;
    }

    run->dialog->setState(stateText(kStateFailed), 0, 0, QObject::tr("OK"));
    finishRun(*run);
}
