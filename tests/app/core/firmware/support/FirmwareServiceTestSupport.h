#pragma once

// The firmware update service tests: the one application object, a bounded
// wait that runs the GUI thread's events, an updater whose state the test
// sets, a delegate that counts its calls, and a stand-in user who presses the
// progress dialog's button once it is shown.

#include "ZRMXFirmwareUpdateInterface.h"
#include "ZRMXFirmwareUpdateServiceDelegate.h"

#include "../../../support/EventWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class ZRMXUpdateProgressDialog;

namespace firmwaretest
{

// Made on the first call, never destroyed.
void Application();

using mixora::apptest::RunUntil;

// An updater that reports what the test sets and counts what it is asked.
class FakeUpdater : public ZRMXFirmwareUpdateInterface
{
public:
    ZRMXFirmwareVersion GetFirmwareVersionFromFile(std::string) override { return ZRMXFirmwareVersion(0x137); }
    ZRAVResult ResetFirmwareUpdate() override { return ZRAVResult(ZRAVResult::Ok); }
    ZRAVResult DoFirmwareUpdate(std::string path) override
    {
        ++doCalls;
        std::lock_guard<std::mutex> hold(mutex);
        lastPath = path;
        return ZRAVResult(startResult);
    }
    int GetProgress() override { return progress.load(); }
    int GetState() override
    {
        ++stateCalls;
        return state.load();
    }
    void SetInputSelector(const ZRMX_Settings::ZRMXInputSelector&) override {}

    // Sets state and progress, then waits until the service has polled
    // twice, so that one whole poll has seen them.
    bool SetAndWaitForPoll(int newState, int newProgress)
    {
        progress = newProgress;
        state = newState;
        const int seen = stateCalls.load();
        return RunUntil([&] { return stateCalls.load() >= seen + 2; });
    }
    std::string LastPath()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return lastPath;
    }

    std::atomic<int> state{0};
    std::atomic<int> progress{0};
    std::atomic<int> doCalls{0};
    std::atomic<int> stateCalls{0};
    int startResult = ZRAVResult::Ok;

private:
    std::mutex mutex;
    std::string lastPath;
};

class CountingDelegate final : public ZRMXFirmwareUpdateServiceDelegate
{
public:
    void firmwareUpdateFinished() override
    {
        ++calls;
        if (alsoCounted != nullptr)
            ++*alsoCounted;
    }
    int calls = 0;
    // A count that outlives the delegate.
    int* alsoCounted = nullptr;
};

// What the dialog showed when its button was pressed.
struct FinalView
{
    bool pressed = false;
    QString title;
    QString text;
    QString buttonText;
    bool barVisible = true;
    QString dialogStyleSheet;
    QString buttonStyleSheet;
};

// Watches for the progress dialog below the parent and, once its button is
// shown, records the view and presses the button (as a user would). Runs
// from the GUI thread's events, also inside the service's own waits.
class DialogUser
{
public:
    explicit DialogUser(QWidget* parent);
    ~DialogUser();
    DialogUser(const DialogUser&) = delete;
    DialogUser& operator=(const DialogUser&) = delete;

    // Presses nothing from now on (the view is still recorded).
    void setPressing(bool pressing) { mPressing = pressing; }
    // Runs once the button is shown, just before it is pressed.
    void setBeforePress(std::function<void()> beforePress) { mBeforePress = std::move(beforePress); }
    const FinalView& view() const { return mView; }
    // The dialog currently below the parent, if any.
    ZRMXUpdateProgressDialog* dialog() const;

private:
    void check();

    QPointer<QWidget> mParent;
    QTimer mTimer;
    FinalView mView;
    bool mPressing = true;
    std::function<void()> mBeforePress;
};

} // namespace firmwaretest
