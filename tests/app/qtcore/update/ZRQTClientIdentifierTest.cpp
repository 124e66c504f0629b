// The usage ping against the loopback server, with a test clock.

#include "ZRQTApplicationInformation.h"
#include "ZRQTClientIdentifier.h"
#include "ZRQTUpdateSettings.h"
#include "support/QtCoreTestApplication.h"
#include "support/SigningFixtures.h"
#include "support/TestHttpsServer.h"

#include <QJsonDocument>
#include <QSettings>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QUuid>
#include <gtest/gtest.h>

using mixora::test::RunLoopUntil;
using mixora::test::TestHttpsServer;

namespace
{

// Each test points the shared identifier singleton at a loopback HTTPS server and a settings store
// of its own, and drives its clock through mNow; TearDown undoes all of it, so the next test
// starts from the build defaults.
class ClientIdentifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mixora::test::TestApplication();
        // TearDown puts this copy back, so any change the CA file setting makes to the
        // process-wide default TLS configuration stays within this test.
        mDefault = QSslConfiguration::defaultConfiguration();
        mServer = std::make_unique<TestHttpsServer>();
        // A skip here leaves mOrganization empty, which TearDown checks before it clears any
        // store.
        if (!mServer->ok())
            GTEST_SKIP() << "no test server: " << mServer->error().toStdString();
        ASSERT_TRUE(ZRQTUpdateSettings::setExtraCaFile(mixora::test::SigningFixtures::get().tlsCaFile));
        ZRQTUpdateSettings::setLinkServerBaseUrl(mServer->base());
        // A settings store of its own for each test.
        mOrganization = QStringLiteral("Mixora Ping Test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Any fixed instant serves; the tests only ever move it forward by whole seconds or days.
        mNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0));
        // The lambda reads mNow at each call, so assigning mNow in a test moves the identifier's
        // time without any waiting.
        identifier()->setClock([this] { return mNow; });
        // No callback, so the report carries only the standard fields. The stored client key and
        // the timestamp key are both built from "MXW", as the store reads below show.
        identifier()->setup(mOrganization, QStringLiteral("MXW"), {});
    }
    void TearDown() override
    {
        // The identifier is a singleton that outlives the test, so its timer, clock and setup are
        // all cleared here.
        identifier()->stop();
        identifier()->setClock({});
        identifier()->setup(QString(), QString(), {});
        // With an empty organisation no store was ever named, so there is nothing to clear.
        if (!mOrganization.isEmpty())
            QSettings(mOrganization, QStringLiteral("ClientCoefficients")).clear();
        QSslConfiguration::setDefaultConfiguration(mDefault);
        ZRQTUpdateSettings::resetToBuildDefaults();
    }

    static ZRQTClientIdentifier* identifier() { return ZRQTClientIdentifier::instance(); }
    // A fresh QSettings at each call reads whatever the identifier has written under the same
    // organisation and application.
    QSettings store() const { return QSettings(mOrganization, QStringLiteral("ClientCoefficients")); }

    // Polls and waits until the server has count reports; the last one's body.
    QJsonObject pollExpectingReport(int count)
    {
        // RunLoopUntil gives up after 30 seconds; the exact count checked below also catches a
        // report that went out when none was due.
        identifier()->pollServerIfNeeded();
        EXPECT_TRUE(RunLoopUntil([&] { return mServer->pings().size() >= count; }));
        const QList<QByteArray> pings = mServer->pings();
        EXPECT_EQ(pings.size(), count);
        if (pings.isEmpty())
            return {};
        // The server records each ping as its content type, a space, then the body, so the JSON
        // starts after the first space.
        const QByteArray line = pings.last();
        EXPECT_TRUE(line.startsWith("application/json "));
        return QJsonDocument::fromJson(line.mid(line.indexOf(' ') + 1)).object();
    }

    QSslConfiguration mDefault;
    std::unique_ptr<TestHttpsServer> mServer;
    QString mOrganization;
    QDateTime mNow;
};

TEST_F(ClientIdentifierTest, FirstPollSendsTheReportAndKeepsTheCoefficients)
{
    // The second argument sets the first, single-shot delay in seconds (120 gives an interval of
    // 120000 ms). The first sets the minimum time between reports.
    identifier()->start(86400, 120);
    // With no stored time a report is due at once.
    EXPECT_TRUE(store().value(QStringLiteral("MXW_timestamp")).isNull());
    const QJsonObject body = pollExpectingReport(1);
    EXPECT_EQ(body.keys(), (QStringList{"client", "client_coefficient", "client_version", "country", "cpuarchitecture",
                                        "language", "os_version", "system_coefficient"}));
    EXPECT_EQ(body.value("client").toString(), QStringLiteral("MXW"));
    EXPECT_EQ(body.value("client_version").toString(), QStringLiteral("1.1.3.2092"));
    EXPECT_EQ(body.value("cpuarchitecture").toString(), QSysInfo::currentCpuArchitecture());
    EXPECT_TRUE(body.value("os_version").toString().endsWith(
        QStringLiteral(" (") + QString::fromStdString(ZRQTApplicationInformation::kernelVersion()) + ")"));

    const QString client = store().value(QStringLiteral("MXW")).toString();
    const QString system = store().value(QStringLiteral("system_coefficient")).toString();
    // 36 characters is a UUID without braces: stored bare and in upper case, but sent wrapped in
    // braces.
    EXPECT_EQ(client.size(), 36);
    EXPECT_EQ(client, client.toUpper());
    EXPECT_NE(client, system);
    EXPECT_EQ(body.value("client_coefficient").toString(), "{" + client + "}");
    EXPECT_EQ(body.value("system_coefficient").toString(), "{" + system + "}");
    // The time of the poll is stored in ISO form and becomes the base for the minimum interval.
    EXPECT_EQ(store().value(QStringLiteral("MXW_timestamp")).toString(), mNow.toString(Qt::ISODate));
    // The timer is re-armed for the repeat interval.
    ASSERT_NE(identifier()->pollTimer(), nullptr);
    // After a report the timer runs every 3600 seconds, whatever values were passed to start.
    EXPECT_EQ(identifier()->pollTimer()->interval(), 3600 * 1000);
    EXPECT_TRUE(identifier()->pollTimer()->isActive());
}

TEST_F(ClientIdentifierTest, TheFirstReportIsDueHoweverTheClockMovesWhileItIsRead)
{
    // Each reading of the clock is a millisecond later than the one before.
    identifier()->setClock([this] {
        // Even if every clock read comes later than the one before, the first report must still be
        // found due.
        mNow = mNow.addMSecs(1);
        return mNow;
    });
    identifier()->start(86400, 120);
    pollExpectingReport(1);
}

TEST_F(ClientIdentifierTest, AtMostOneReportPerMinimumInterval)
{
    identifier()->start(86400, 120);
    pollExpectingReport(1);
    // Within the interval nothing goes out; once it has passed, the next.
    mNow = mNow.addSecs(86399);
    identifier()->pollServerIfNeeded();
    mNow = mNow.addSecs(1);
    pollExpectingReport(2);

    // A stored time in the future suppresses reports until it has passed
    // by the interval.
    store().setValue(QStringLiteral("MXW_timestamp"), mNow.addDays(2).toString(Qt::ISODate));
    // Now equal to the stored future time, no time has passed since it, so this poll is quiet.
    mNow = mNow.addDays(2);
    identifier()->pollServerIfNeeded();
    // Only a full 86400 s after the stored time is the third report due.
    mNow = mNow.addSecs(86400);
    pollExpectingReport(3);

    // A stored time that does not parse makes a report due.
    store().setValue(QStringLiteral("MXW_timestamp"), QStringLiteral("yesterday"));
    // "yesterday" is not an ISO time, so the report is due without moving the clock.
    pollExpectingReport(4);
}

TEST_F(ClientIdentifierTest, TheTimestampIsWrittenBeforeSendingSoAFailedSendCounts)
{
    // A link server that is not there: the report cannot go out.
    quint16 closedPort = 0;
    {
        // The port is closed again when this block ends, so a connection to it fails.
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
        closedPort = gone.serverPort();
    }
    ZRQTUpdateSettings::setLinkServerBaseUrl(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(closedPort)));
    identifier()->start(86400, 120);
    identifier()->pollServerIfNeeded();
    // Stored as the poll returns, before any answer could come.
    EXPECT_EQ(store().value(QStringLiteral("MXW_timestamp")).toString(), mNow.toString(Qt::ISODate));
    // The client coefficient is created and stored even though the send fails.
    EXPECT_FALSE(store().value(QStringLiteral("MXW")).toString().isEmpty());

    // With the server back, nothing is due until the interval has passed.
    ZRQTUpdateSettings::setLinkServerBaseUrl(mServer->base());
    // The timestamp written before the failed send still counts: 3600 s later nothing is due.
    mNow = mNow.addSecs(3600);
    identifier()->pollServerIfNeeded();
    // 3600 + 82800 = 86400 s after the failed attempt. This is the server's first ping, because
    // the failed one never reached it.
    mNow = mNow.addSecs(86400 - 3600);
    pollExpectingReport(1);
}

TEST_F(ClientIdentifierTest, StoredBracesAreStrippedAndTheCallbackAddsFields)
{
    // Stored with braces; the single pair sent in the report shows they are stripped before the
    // report adds its own.
    store().setValue(QStringLiteral("MXW"), QStringLiteral("{0A1B2C3D-0000-4000-8000-000000000001}"));
    // A second setup swaps in a callback that can add fields to the body before it is sent.
    identifier()->setup(mOrganization, QStringLiteral("MXW"), [](QJsonObject& body) {
        body.insert(QStringLiteral("machine"), QStringLiteral("dev=2@@@dev_t1=2"));
    });
    identifier()->start(86400, 120);
    const QJsonObject body = pollExpectingReport(1);
    EXPECT_EQ(body.value("client_coefficient").toString(), QStringLiteral("{0A1B2C3D-0000-4000-8000-000000000001}"));
    EXPECT_EQ(body.value("machine").toString(), QStringLiteral("dev=2@@@dev_t1=2"));
    // The eight standard fields plus "machine".
    EXPECT_EQ(body.size(), 9);
}

TEST_F(ClientIdentifierTest, StartTwiceKeepsTheFirstTimer)
{
    identifier()->start(86400, 120);
    const QTimer* first = identifier()->pollTimer();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isSingleShot());
    EXPECT_EQ(first->interval(), 120 * 1000);
    // A second start is ignored: the same timer, the same 120 s delay, and the first minimum
    // interval of 86400 s rather than 10.
    identifier()->start(10, 1);
    EXPECT_EQ(identifier()->pollTimer(), first);
    EXPECT_EQ(first->interval(), 120 * 1000);
    // The first minimum interval holds: a second poll within a day is quiet.
    pollExpectingReport(1);
    // 60 s after the report is well within the day, so this poll is quiet; 60 + 86400 s is past
    // it.
    mNow = mNow.addSecs(60);
    identifier()->pollServerIfNeeded();
    mNow = mNow.addSecs(86400);
    pollExpectingReport(2);

    // After stop no timer is left, so the next start builds a new one with its own delay, here 5
    // s.
    identifier()->stop();
    EXPECT_EQ(identifier()->pollTimer(), nullptr);
    identifier()->start(86400, 5);
    ASSERT_NE(identifier()->pollTimer(), nullptr);
    EXPECT_EQ(identifier()->pollTimer()->interval(), 5000);
}

} // namespace
