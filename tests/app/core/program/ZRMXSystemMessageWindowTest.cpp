// The end of the session as the running program sees it: the system's
// question through the hidden message window, the user's logoff on the
// simulated machine, the session manager's commit request and SIGTERM each
// quit cleanly without asking; other messages reach the main window without
// quitting, after the application's native event filters.

#include "ZRMXSystemMessageWindow.h"
#include "MainViewModel.h"
#include "MainWindow.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXMessageBox.h"

#include "support/AppLogCapture.h"
#include "support/ProgramTestSupport.h"

#include "SimDevices.h"
#include "SimFaults.h"
#include "WinError.h"
#include "WinUser.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{

using mixora::test::AppLogCapture;

const char* const kSystemQuits = "System quits Mixora application.";

// What the native event filter saw: the event type and the message.
struct Seen
{
    QByteArray eventType;
    HWND hwnd;
    UINT message;
    LPARAM lParam;
};

class RecordingFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const auto* msg = static_cast<const MSG*>(message);
        seen.push_back({eventType, msg->hwnd, msg->message, msg->lParam});
        if (keep)
            *result = 0;
        return keep;
    }
    std::vector<Seen> seen;
    bool keep = false;
};

// The session manager's commit request. Qt makes its session manager for
// itself only; the request's receivers here do not read it, so the request
// goes out through the meta-object with storage in its place, which only Qt
// passes on.
void RequestCommitData()
{
    alignas(QSessionManager) static unsigned char manager[sizeof(QSessionManager)] = {};
    ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "commitDataRequest", Qt::DirectConnection,
                                          QGenericArgument("QSessionManager&", manager)));
}

// The running program's GUI thread as its entry sets it up: the main window
// and the thread's window messages pumped from the event loop. The quit
// question would be answered "Cancel", so a quit that asked would keep the
// loop running.
class SystemMessageWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        programtest::Application();
        MainViewModel::instance();
        mWindow = MainWindow::instance();
        ASSERT_NE(mWindow, nullptr);
        ZRMXCoreCodeHelper::instance()->quitAlertSuppressed = false;
        ZRMXMessageBox::setScriptedAnswers({QMessageBox::No});
        ZRMXMessageBox::takeAskedTexts();
        mMessages = std::make_unique<QSocketNotifier>(MixoraMessageQueueFd(), QSocketNotifier::Read);
        QObject::connect(mMessages.get(), &QSocketNotifier::activated, [] { MixoraPumpMessages(); });
        mConnections.push_back(
            QObject::connect(mWindow, &MainWindow::applicationShouldQuit, [this] { ++mCleanQuits; }));
        mWindow->show();
    }
    void TearDown() override
    {
        for (auto& connection : mConnections)
            QObject::disconnect(connection);
        mMessages.reset();
        mixora::sim::ClearAllFaults();
        ZRMXMessageBox::setScriptedAnswers({});
        ZRMXMessageBox::takeAskedTexts();
        if (mWindow != nullptr)
            mWindow->hide();
    }

    MainWindow* mWindow = nullptr;
    int mCleanQuits = 0;
    std::unique_ptr<QSocketNotifier> mMessages;
    std::vector<QMetaObject::Connection> mConnections;
};

TEST_F(SystemMessageWindow, EveryEndOfTheSessionQuitsOnceWithoutAsking)
{
    LRESULT sentAnswer = -1;
    const struct
    {
        const char* what;
        bool windowFails; // the hidden window cannot be made
        std::function<void(ZRMXSystemMessageWindow&)> end;
    } cases[] = {
        {"the system's question", false,
         [&](ZRMXSystemMessageWindow& w)
         { sentAnswer = SendMessageW(w.handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF); }},
        {"the user's logoff on the machine", false, [](ZRMXSystemMessageWindow&) { mixora::sim::LogOff(); }},
        {"the session manager's commit request", false, [](ZRMXSystemMessageWindow&) { RequestCommitData(); }},
        {"SIGTERM", false, [](ZRMXSystemMessageWindow&) { std::raise(SIGTERM); }},
        {"SIGTERM twice before the loop reads", false,
         [](ZRMXSystemMessageWindow&)
         {
             std::raise(SIGTERM);
             std::raise(SIGTERM);
         }},
        {"SIGTERM without the hidden window", true, [](ZRMXSystemMessageWindow&) { std::raise(SIGTERM); }},
        {"the commit request without the hidden window", true, [](ZRMXSystemMessageWindow&) { RequestCommitData(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        mCleanQuits = 0;
        if (c.windowFails)
            mixora::sim::SetFault("CreateWindowExW", ERROR_NOT_ENOUGH_MEMORY, 1);
        ZRMXSystemMessageWindow systemMessages;
        ASSERT_EQ(systemMessages.handle() == nullptr, c.windowFails);
        AppLogCapture log;
        mWindow->show();

        const int code = programtest::RunEventLoop([&] { c.end(systemMessages); });
        EXPECT_EQ(code, 0) << "the loop did not end by the clean quit";
        EXPECT_EQ(mCleanQuits, 1);
        EXPECT_TRUE(ZRMXMessageBox::takeAskedTexts().isEmpty()) << "the quit asked";
        EXPECT_EQ(log.LinesWith(kSystemQuits).size(), 1u);
        EXPECT_TRUE(mWindow->isHidden());
    }
    // The main window does not veto the end of the session.
    EXPECT_EQ(sentAnswer, TRUE);
}

TEST_F(SystemMessageWindow, OtherMessagesReachTheMainWindowAfterTheFiltersWithoutQuitting)
{
    ZRMXSystemMessageWindow systemMessages;
    ASSERT_NE(systemMessages.handle(), nullptr);
    RecordingFilter filter;
    QAbstractEventDispatcher::instance()->installNativeEventFilter(&filter);
    AppLogCapture log;

    ASSERT_TRUE(PostMessageW(systemMessages.handle(), WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0));
    ASSERT_GE(MixoraPumpMessages(), 1);
    EXPECT_EQ(SendMessageW(systemMessages.handle(), WM_USER, 0, 7), 0);
    EXPECT_EQ(mCleanQuits, 0);
    EXPECT_TRUE(log.LinesWith(kSystemQuits).empty());

    // A filter that keeps the question from the main window answers it.
    filter.keep = true;
    EXPECT_EQ(SendMessageW(systemMessages.handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 0);
    EXPECT_EQ(mCleanQuits, 0);
    QAbstractEventDispatcher::instance()->removeNativeEventFilter(&filter);

    std::vector<UINT> ours;
    for (const Seen& s : filter.seen)
        if (s.hwnd == systemMessages.handle())
            ours.push_back(s.message);
    EXPECT_EQ(ours, (std::vector<UINT>{WM_POWERBROADCAST, WM_USER, WM_QUERYENDSESSION}));
    ASSERT_FALSE(filter.seen.empty());
    EXPECT_EQ(filter.seen.back().lParam, ENDSESSION_LOGOFF);
}

TEST_F(SystemMessageWindow, SigtermIsLeftAsItWasWhenTheWindowGoesAndASecondWindowLeavesItAlone)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGTERM, &ignore, &before), 0);
    {
        ZRMXSystemMessageWindow first;
        {
            ZRMXSystemMessageWindow second;
            EXPECT_NE(second.handle(), nullptr);
        }
        // The first one still turns SIGTERM into the clean quit.
        const int code = programtest::RunEventLoop([] { std::raise(SIGTERM); });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(mCleanQuits, 1);
    }
    struct sigaction after = {};
    ASSERT_EQ(::sigaction(SIGTERM, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

} // namespace
