#include "ZRMXFirmwareUpdateService.h"
#include "ZRMXUpdateProgressDialog.h"

#include "support/FirmwareServiceTestSupport.h"

#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using firmwaretest::CountingDelegate;
using firmwaretest::DialogUser;
using firmwaretest::FakeUpdater;
using firmwaretest::RunUntil;

const QString kFailedText =
    QStringLiteral("\nUpdate failed.\nPlease disconnect and reconnect your microphone, and try again.\n");

// A parent window, an updater the test steers and a delegate that counts.
class FirmwareUpdateService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        firmwaretest::Application();
        mParent = std::make_unique<QWidget>();
        mUpdater = std::make_shared<FakeUpdater>();
        mDelegate = std::make_shared<CountingDelegate>();
    }

    ZRMXFirmwareUpdateService Service(const QString& path = QStringLiteral("/firmware/chosen.dfu"))
    {
        ZRMXFirmwareUpdateService service;
        service.firmwarePath = path;
        service.microphoneType = ZRMXMicrophoneTypeModel1;
        service.updater = mUpdater;
        return service;
    }
    void Start(ZRMXFirmwareUpdateService service) { service.start(mParent.get(), mDelegate); }

    std::unique_ptr<QWidget> mParent;
    std::shared_ptr<FakeUpdater> mUpdater;
    std::shared_ptr<CountingDelegate> mDelegate;
};

TEST_F(FirmwareUpdateService, StateTextsAreTheDialogsTexts)
{
    struct Case
    {
        int state;
        QString text;
    };
    const QString unplug = QStringLiteral("\n\nDo not unplug microphone.\n");
    for (const Case& c :
         {Case{0, QStringLiteral("\nIdle\u2026") + unplug}, Case{1, QStringLiteral("\nInitializing\u2026") + unplug},
          Case{2, QStringLiteral("\nPreparing to update firmware\u2026") + unplug},
          Case{3, QStringLiteral("\nFirmware update in progress") + unplug},
          Case{4, QStringLiteral("\nRestarting\u2026") + unplug}, Case{5, QStringLiteral("\nUpdate successful.\n")},
          Case{6, kFailedText}, Case{7, QString()}, Case{-1, QString()}})
        EXPECT_EQ(c.text, ZRMXFirmwareUpdateService::stateText(c.state)) << c.state;
}

// The bar never falls below 5 % before the download and 10 % during it, and
// shows the reported progress afterwards; the button stays hidden.
TEST_F(FirmwareUpdateService, PollShowsTheProgressOfEachState)
{
    DialogUser user(mParent.get());
    Start(Service());
    ASSERT_EQ(1, mUpdater->doCalls.load());
    EXPECT_EQ("/firmware/chosen.dfu", mUpdater->LastPath());
    ZRMXUpdateProgressDialog* dialog = user.dialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(QStringLiteral("Firmware Update"), dialog->windowTitle());

    struct Case
    {
        int state;
        int progress;
        int shown;
    };
    for (const Case& c : {Case{0, 0, 5}, Case{1, 0, 5}, Case{2, 7, 7}, Case{3, 3, 10}, Case{3, 10, 10}, Case{3, 55, 55},
                          Case{4, 97, 97}, Case{4, 2, 2}})
    {
        ASSERT_TRUE(mUpdater->SetAndWaitForPoll(c.state, c.progress));
        EXPECT_EQ(c.shown, dialog->value()) << c.state << " at " << c.progress;
        EXPECT_EQ(100, dialog->maximum());
        EXPECT_EQ(ZRMXFirmwareUpdateService::stateText(c.state), dialog->labelText());
        EXPECT_FALSE(dialog->button()->isVisible());
        ASSERT_NE(nullptr, dialog->findChild<QProgressBar*>());
        EXPECT_TRUE(dialog->findChild<QProgressBar*>()->isVisible());
    }
    EXPECT_EQ(0, mDelegate->calls);

    mUpdater->progress = 100;
    mUpdater->state = 5;
    ASSERT_TRUE(RunUntil([&] { return mDelegate->calls > 0; }));
    EXPECT_TRUE(user.view().pressed);
    EXPECT_EQ(nullptr, user.dialog());
}

// Both end states show their text, hide the bar and offer "OK"; the
// delegate is told once, only after the button was pressed, and the poll
// stops.
TEST_F(FirmwareUpdateService, EndStatesWaitForOkThenTellTheDelegateOnce)
{
    for (const int end : {5, 6})
    {
        mUpdater = std::make_shared<FakeUpdater>();
        mDelegate = std::make_shared<CountingDelegate>();
        DialogUser user(mParent.get());
        int callsBeforeOk = -1;
        int pollsBeforeOk = -1;
        user.setBeforePress(
            [&]
            {
                callsBeforeOk = mDelegate->calls;
                pollsBeforeOk = mUpdater->stateCalls.load();
            });
        Start(Service());
        mUpdater->progress = end == 5 ? 100 : 40;
        mUpdater->state = end;
        ASSERT_TRUE(RunUntil([&] { return mDelegate->calls > 0; }));
        firmwaretest::RunUntil([] { return false; }, 300); // room for a stray poll or call

        EXPECT_EQ(ZRMXFirmwareUpdateService::stateText(end), user.view().text) << end;
        EXPECT_EQ(QStringLiteral("OK"), user.view().buttonText) << end;
        EXPECT_FALSE(user.view().barVisible) << end;
        EXPECT_EQ(0, callsBeforeOk) << end;
        EXPECT_EQ(1, mDelegate->calls) << end;
        EXPECT_EQ(pollsBeforeOk, mUpdater->stateCalls.load()) << end;
        EXPECT_EQ(nullptr, user.dialog()) << end;
    }
}

TEST_F(FirmwareUpdateService, DialogAndButtonAreStyled)
{
    DialogUser user(mParent.get());
    Start(Service());
    mUpdater->state = 5;
    ASSERT_TRUE(RunUntil([&] { return mDelegate->calls > 0; }));
    EXPECT_EQ(QStringLiteral("Firmware Update"), user.view().title);
    // The program's base sheet (its separators rgb(24,24,24)), then the
    // dialog's dark background rgb(45,45,45).
    EXPECT_TRUE(user.view().dialogStyleSheet.startsWith(QStringLiteral("QFrame[frameShape=\"4\"] { color: #181818 }")));
    EXPECT_TRUE(user.view().dialogStyleSheet.endsWith(
        QStringLiteral("QWidget { font-family: Segoe UI }ZRQTUpdateProgressDialog { background: #2d2d2d }")));
    EXPECT_TRUE(user.view().buttonStyleSheet.startsWith(QStringLiteral("QPushButton")));
    EXPECT_TRUE(user.view().buttonStyleSheet.endsWith(QStringLiteral("QPushButton { width: 60px }")));
}

// A start that cannot begin shows the failure text with "OK" at once, waits
// for the button inside start and tells the delegate once; nothing polls.
TEST_F(FirmwareUpdateService, FailedStartsShowTheFailureAndTellTheDelegateOnce)
{
    struct Case
    {
        const char* name;
        QString path;
        ZRMXMicrophoneType type;
        bool withUpdater;
        int startResult;
        int startCalls;
    };
    // No firmware file of the third model lies beside the test program; the
    // first model's does, but its updater refuses to start.
    for (const Case& c :
         {Case{"missing file", QString(), ZRMXMicrophoneTypeModel3, true, ZRAVResult::Ok, 0},
          Case{"unknown type", QString(), ZRMXMicrophoneTypeNone, true, ZRAVResult::Ok, 0},
          Case{"refused", QStringLiteral("/firmware/x.dfu"), ZRMXMicrophoneTypeModel1, true,
               ZRAVResult::ErrInvalidOperation, 1},
          Case{"no updater", QStringLiteral("/firmware/x.dfu"), ZRMXMicrophoneTypeModel1, false, ZRAVResult::Ok, 0}})
    {
        mUpdater = std::make_shared<FakeUpdater>();
        mUpdater->startResult = c.startResult;
        mDelegate = std::make_shared<CountingDelegate>();
        DialogUser user(mParent.get());
        ZRMXFirmwareUpdateService service;
        service.firmwarePath = c.path;
        service.microphoneType = c.type;
        if (c.withUpdater)
            service.updater = mUpdater;
        service.start(mParent.get(), mDelegate);

        EXPECT_TRUE(user.view().pressed) << c.name;
        EXPECT_EQ(kFailedText, user.view().text) << c.name;
        EXPECT_EQ(QStringLiteral("OK"), user.view().buttonText) << c.name;
        EXPECT_FALSE(user.view().barVisible) << c.name;
        EXPECT_EQ(1, mDelegate->calls) << c.name;
        EXPECT_EQ(c.startCalls, mUpdater->doCalls.load()) << c.name;
        firmwaretest::RunUntil([] { return false; }, 300);
        EXPECT_EQ(0, mUpdater->stateCalls.load()) << c.name;
        EXPECT_EQ(1, mDelegate->calls) << c.name;
        EXPECT_EQ(nullptr, user.dialog()) << c.name;
    }
}

// The run keeps its own copy of the service's members: the service object
// may go at once, and a delegate destroyed during the update is not called.
TEST_F(FirmwareUpdateService, RunOutlivesTheServiceAndSkipsADestroyedDelegate)
{
    int told = 0;
    mDelegate->alsoCounted = &told;
    DialogUser user(mParent.get());
    {
        ZRMXFirmwareUpdateService service = Service();
        service.start(mParent.get(), mDelegate);
    }
    std::weak_ptr<FakeUpdater> updater = mUpdater;
    ASSERT_TRUE(mUpdater->SetAndWaitForPoll(3, 50));
    EXPECT_EQ(50, user.dialog()->value());
    mDelegate.reset();
    mUpdater->state = 5;
    mUpdater.reset();
    ASSERT_TRUE(RunUntil([&] { return user.view().pressed && user.dialog() == nullptr; }));
    // Once the run is over it lets the updater go.
    EXPECT_TRUE(RunUntil([&] { return updater.expired(); }));
    EXPECT_EQ(0, told);
}

// A dialog destroyed with its parent during the update leaves the run
// following the updater to its end; the delegate is still told once.
TEST_F(FirmwareUpdateService, ParentDestroyedDuringTheUpdate)
{
    Start(Service());
    ASSERT_TRUE(mUpdater->SetAndWaitForPoll(3, 20));
    mParent.reset();
    mUpdater->state = 6;
    ASSERT_TRUE(RunUntil([&] { return mDelegate->calls > 0; }));
    firmwaretest::RunUntil([] { return false; }, 300);
    EXPECT_EQ(1, mDelegate->calls);
}

} // namespace
