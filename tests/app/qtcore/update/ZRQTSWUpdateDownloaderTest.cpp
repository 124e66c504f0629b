// The installer downloader against the loopback HTTPS server: bodies,
// progress, and every failure ending in one failure report with Qt's code.

#include "ZRQTSWUpdateDownloader.h"
#include "ZRQTUpdateSettings.h"
#include "support/QtCoreTestApplication.h"
#include "support/SigningFixtures.h"
#include "support/TestHttpsServer.h"

#include <QSignalSpy>
#include <QSslConfiguration>
#include <gtest/gtest.h>

using mixora::test::RunLoopUntil;
using mixora::test::TestHttpsServer;

namespace
{

// One currentDownloadProgress emission, kept in the order it arrived.
struct Progress
{
    QString task;
    qint64 received;
    qint64 total;
};

class SWUpdateDownloaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mixora::test::TestApplication();
        // The default SSL configuration is process-wide, so it is saved here and put back in
        // TearDown.
        mDefault = QSslConfiguration::defaultConfiguration();
        mServer = std::make_unique<TestHttpsServer>();
        if (!mServer->ok())
            GTEST_SKIP() << "no test server: " << mServer->error().toStdString();
        mDownloader = std::make_unique<ZRQTSWUpdateDownloader>();
        // The three lambdas capture this. That is why TearDown destroys the downloader before
        // anything else.
        QObject::connect(mDownloader.get(), &ZRQTSWUpdateDownloader::fileDownloaded,
                         [this](const QString& task, const QByteArray& body) { mDone.append({task, body}); });
        QObject::connect(mDownloader.get(), &ZRQTSWUpdateDownloader::fileDownloadFailed,
                         [this](const QString& task, QNetworkReply::NetworkError error) { mFailed.append({task, error}); });
        QObject::connect(mDownloader.get(), &ZRQTSWUpdateDownloader::currentDownloadProgress,
                         [this](const QString& task, qint64 received, qint64 total) {
                             mProgress.push_back({task, received, total});
                         });
    }
    void TearDown() override
    {
        mDownloader.reset();
        QSslConfiguration::setDefaultConfiguration(mDefault);
        // Undoes settings the tests change, such as the extra CA file added by trustTestCa.
        ZRQTUpdateSettings::resetToBuildDefaults();
    }

    // A failed ASSERT here only returns from this helper; the calling test still goes on.
    void trustTestCa()
    {
        ASSERT_TRUE(ZRQTUpdateSettings::setExtraCaFile(mixora::test::SigningFixtures::get().tlsCaFile));
    }
    // Success and failure reports are counted together, since each download ends in one or the
    // other. The result is RunLoopUntil's, which every test asserts.
    bool waitForOutcomes(int count)
    {
        return RunLoopUntil([&] { return mDone.size() + mFailed.size() >= count; });
    }

    QSslConfiguration mDefault;
    std::unique_ptr<TestHttpsServer> mServer;
    std::unique_ptr<ZRQTSWUpdateDownloader> mDownloader;
    QList<QPair<QString, QByteArray>> mDone;
    QList<QPair<QString, QNetworkReply::NetworkError>> mFailed;
    std::vector<Progress> mProgress;
};

TEST_F(SWUpdateDownloaderTest, DeliversTheBodyWithProgressUnderTheTaskName)
{
    trustTestCa();
    // 3 MiB where byte i is (i * 7) truncated to char. Any dropped, swapped or repeated chunk
    // would change the body.
    QByteArray installer(3 * 1024 * 1024, '\0');
    for (int i = 0; i < installer.size(); ++i)
        installer[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(mServer->put(QStringLiteral("setup.msi"), installer));

    mDownloader->startDownload(QStringLiteral("SW File"), mServer->url(QStringLiteral("/file/setup.msi")));
    ASSERT_TRUE(waitForOutcomes(1));
    ASSERT_EQ(mDone.size(), 1);
    EXPECT_TRUE(mFailed.isEmpty());
    EXPECT_EQ(mDone[0].first, QStringLiteral("SW File"));
    EXPECT_EQ(mDone[0].second, installer);
    ASSERT_FALSE(mProgress.empty());
    EXPECT_EQ(mProgress.back().task, QStringLiteral("SW File"));
    // With a known size, the last progress report has received and total both equal to 3145728.
    EXPECT_EQ(mProgress.back().received, installer.size());
    EXPECT_EQ(mProgress.back().total, installer.size());

    // A body without a reported size arrives whole; redirects on the same
    // scheme are followed.
    mProgress.clear();
    // The redirect target is served without a size, so only the received count is checked
    // afterwards, not total.
    mDownloader->startDownload(QStringLiteral("Update File"),
                               mServer->url(QStringLiteral("/redirect?to=") +
                                            mServer->url(QStringLiteral("/stream/setup.msi")).toString()));
    // mDone keeps the first download's entry, so two outcomes in all mark the end of the second
    // one.
    ASSERT_TRUE(waitForOutcomes(2));
    ASSERT_EQ(mDone.size(), 2);
    EXPECT_EQ(mDone[1].second, installer);
    ASSERT_FALSE(mProgress.empty());
    EXPECT_EQ(mProgress.back().received, installer.size());
}

TEST_F(SWUpdateDownloaderTest, FailuresReportQtsCodeAndNoBody)
{
    trustTestCa();
    // A second server that serves plain http. It is the target of the https-to-http redirect case
    // below.
    TestHttpsServer plain(true);
    ASSERT_TRUE(plain.ok()) << plain.error().toStdString();
    ASSERT_TRUE(plain.put(QStringLiteral("a.json"), "{}"));
    struct Case
    {
        const char* name;
        QUrl url;
        QNetworkReply::NetworkError expected;
    };
    const Case cases[] = {
        {"404", mServer->url(QStringLiteral("/status/404")), QNetworkReply::ContentNotFoundError},
        {"500", mServer->url(QStringLiteral("/status/500")), QNetworkReply::InternalServerError},
        {"empty 200", mServer->url(QStringLiteral("/empty")), QNetworkReply::ContentNotFoundError},
        {"https to http redirect",
         mServer->url(QStringLiteral("/redirect?to=") + plain.url(QStringLiteral("/file/a.json")).toString()),
         QNetworkReply::InsecureRedirectError},
    };
    for (const Case& c : cases)
    {
        // Both lists are cleared for each case, so waitForOutcomes(1) waits for this case's report
        // alone.
        mDone.clear();
        mFailed.clear();
        mDownloader->startDownload(QStringLiteral("Update File"), c.url);
        // Without an outcome the ASSERT ends the whole test, and the remaining cases do not run.
        ASSERT_TRUE(waitForOutcomes(1)) << c.name;
        EXPECT_TRUE(mDone.isEmpty()) << c.name;
        ASSERT_EQ(mFailed.size(), 1) << c.name;
        EXPECT_EQ(mFailed[0].first, QStringLiteral("Update File")) << c.name;
        EXPECT_EQ(mFailed[0].second, c.expected) << c.name;
    }
}

TEST_F(SWUpdateDownloaderTest, UntrustedServerCertificateFails)
{
    // The test CA is not added: the server's certificate does not verify.
    mDownloader->startDownload(QStringLiteral("Update File"), mServer->url(QStringLiteral("/empty")));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_TRUE(mDone.isEmpty());
    ASSERT_EQ(mFailed.size(), 1);
    EXPECT_EQ(mFailed[0].second, QNetworkReply::SslHandshakeFailedError);
}

TEST_F(SWUpdateDownloaderTest, ASecondRequestEndsTheFirstWithCancel)
{
    trustTestCa();
    ASSERT_TRUE(mServer->put(QStringLiteral("big.msi"), QByteArray(1024 * 1024, 'x')));
    ASSERT_TRUE(mServer->put(QStringLiteral("answer.json"), "{\"Manual\":{}}"));
    // Under /hold the server keeps the request open, so it is still running when the second
    // download starts.
    mDownloader->startDownload(QStringLiteral("SW File"), mServer->url(QStringLiteral("/hold/big.msi")));
    // The first request runs (the server holds it) when the second starts.

    mDownloader->startDownload(QStringLiteral("Update File"), mServer->url(QStringLiteral("/file/answer.json")));
    // This is checked without running the event loop: the cancel of the first request is reported
    // during the second startDownload call.
    ASSERT_EQ(mFailed.size(), 1);
    EXPECT_EQ(mFailed[0].first, QStringLiteral("SW File"));
    EXPECT_EQ(mFailed[0].second, QNetworkReply::OperationCanceledError);
    // Two outcomes here are the cancel plus the second download's success.
    ASSERT_TRUE(waitForOutcomes(2));
    ASSERT_EQ(mDone.size(), 1);
    EXPECT_EQ(mDone[0].first, QStringLiteral("Update File"));

    // Stopping without a running request reports nothing.
    mDownloader->stopDownload();
    // Still the single cancel from before; stopping while idle adds no report.
    EXPECT_EQ(mFailed.size(), 1);
}

} // namespace
