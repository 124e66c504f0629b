/*
 * Drives the update dialog end to end against loopback test servers. TestDialog points each check
 * at a chosen answer document, fixes the trusted download base, stands in for the installer check
 * and records every updateStatus report. The fixture builds answer documents with answer(), and
 * check() starts one check, then waits for its first report through WaitFor, a local event loop
 * that polls every 5 ms. The tests cover version comparison, the outcome of each kind of answer, a
 * second request cancelling the first, the rules and language choice for release notes, and the
 * install path through download, verification and opening via the URL opener journal. main
 * prepares the Qt WebEngine environment before QApplication exists.
 */
#include "ZRQTSWUpdateDialog.h"

#include "UpdateTestServer.h"
#include "ZRQTInstallerFile.h"
#include "ZRQTUpdateSettings.h"
#include "support/AppLogCapture.h"
#include "support/UrlOpenerJournal.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <vector>

using mixora::test::UpdateTestServers;
using mixora::test::UrlOpenerJournal;
using Dialog = ZRQTSWUpdateDialog;

namespace
{

// Returns true once done() holds, or false after timeoutMs, 60000 by default. Both timers use the
// loop as their context, so a timer still pending when the function returns is dropped with the
// loop.
template <class Done>
bool WaitFor(Done done, int timeoutMs = 60000)
{
    // A condition that already holds returns at once, without processing any events.
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // Tells a quit caused by the timeout apart from a quit caused by the condition.
    bool timedOut = false;
    QTimer::singleShot(timeoutMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    poll.start();
    loop.exec();
    return !timedOut;
}

// One updateStatus report: the check type it belongs to, the state, and the state's extra value.
struct Status
{
    Dialog::CheckType type;
    Dialog::UpdateState state;
    QVariant extra;
};

// The dialog as a program would derive it: the answer document of the test
// server and an installer check the test decides.
class TestDialog : public Dialog
{
public:
    // Every report is appended in the order it was emitted, so a test can read the first or a
    // later report.
    TestDialog()
    {
        QObject::connect(this, &Dialog::updateStatus, this,
                         [this](CheckType type, UpdateState state, QVariant extra) {
                             statuses.push_back({type, state, extra});
                         });
    }
    // Starts at the trusted base. One test switches it to the untrusted base to get a certificate
    // failure.
    QUrl base = UpdateTestServers::instance().trustedBase();
    QString checkPath = QStringLiteral("/answer.json");
    // The answer verifyInstaller gives. A test sets it to false to get an installer that fails its
    // check.
    bool installerTrusted = true;
    // Every path passed to verifyInstaller, in call order.
    std::vector<std::string> verified;
    std::vector<Status> statuses;

    using Dialog::description;
    using Dialog::onCurrentDownloadProgress;

    QLabel* label(const char* name) { return findChild<QLabel*>(QLatin1String(name)); }
    QPushButton* button(const char* name) { return findChild<QPushButton*>(QLatin1String(name)); }

protected:
    // Built from base and checkPath on each call, so changing either field between checks
    // redirects the next check.
    QUrl updateCheckUrl() override { return ZRQTUpdateSettings::serverUrl(base, checkPath); }
    QUrl trustedDownloadBase() override { return UpdateTestServers::instance().trustedBase(); }
    // The path is recorded before answering, so a test can hash the exact file the dialog asked to
    // verify.
    bool verifyInstaller(const std::string& path) override
    {
        verified.push_back(path);
        return installerTrusted;
    }
};

class SWUpdateDialogRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!UpdateTestServers::instance().ok())
            GTEST_SKIP() << "no loopback test server: " << UpdateTestServers::instance().error().toStdString();
    }
    UpdateTestServers& servers() { return UpdateTestServers::instance(); }
    // The trusted base's text followed by the path, for example the base plus "/installer.msi".
    QString url(const QString& path) const { return UpdateTestServers::instance().trustedBase().toString() + path; }

    // Produces {"<section>":{"Version":"<version>","downloadURL":"<trusted
    // base><downloadPath>"<notes>}}. notes is pasted in as written, so callers pass it starting
    // with a comma, like ",\"ReleaseNotes\":{...}".
    QByteArray answer(const char* section, const QString& version, const QString& downloadPath = "/installer.msi",
                      const QString& notes = QString())
    {
        QString sectionText = QStringLiteral("{\"Version\":\"%1\",\"downloadURL\":\"%2\"%3}")
                                  .arg(version, url(downloadPath), notes);
        return QStringLiteral("{\"%1\":%2}").arg(QLatin1String(section), sectionText).toUtf8();
    }

    // Runs one check and waits for its first report.
    Status check(TestDialog& dialog, Dialog::CheckType type)
    {
        // Cleared first, so front() is this check's report and not an older one.
        dialog.statuses.clear();
        dialog.checkForUpdate(type);
        EXPECT_TRUE(WaitFor([&] { return !dialog.statuses.empty(); }));
        // On timeout, a CheckFailed with extra "none" is returned so the caller's expectations
        // fail instead of reading an empty vector.
        return dialog.statuses.empty() ? Status{type, Dialog::CheckFailed, QStringLiteral("none")}
                                       : dialog.statuses.front();
    }
};

} // namespace

// Parts compare as numbers: 1.1.9.5000 against 1.1.10 is an update because 9 < 10. A remote with
// extra parts after an equal prefix is newer ("1.2" against "1.2.0"), but fewer parts are not.
TEST(SWUpdateDialogVersions, ComparesNumericallyPartByPart)
{
    struct Case
    {
        const char* running;
        const char* remote;
        Dialog::UpdateState expected;
    } cases[] = {
        {"1.1.3.2092", "1.1.3.2092", Dialog::UpToDate},     {"1.1.9.5000", "1.1.10", Dialog::UpdateAvailable},
        {"1.1.3.2092", "1.1.3.2093", Dialog::UpdateAvailable}, {"1.1.3.2092", "1.1.2.9999", Dialog::UpToDate},
        {"1.2.0", "1.2", Dialog::UpToDate},                   {"1.2", "1.2.0", Dialog::UpdateAvailable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Dialog::compareVersions(c.running, c.remote)) << c.running << " " << c.remote;

    // Accepted texts have one to four dot-separated runs of digits. Extra parts, slashes,
    // backslashes, empty parts, spaces, letters, markup and a trailing newline are all refused.
    for (const char* good : {"1", "1.2", "1.1.4.2100", "10.20.30.40"})
        EXPECT_TRUE(Dialog::isAcceptableVersionText(good)) << good;
    for (const char* bad : {"", "1.2.3.4.5", "../1.2", "1.2/3", "1.2\\3", "1..2", "1.2.", " 1.2", "1.2 ", "1.2a",
                            "<b>1</b>", "1.2\n"})
        EXPECT_FALSE(Dialog::isAcceptableVersionText(bad)) << bad;
}

// The cases treat 1.1.3.2092 as the running version. Extra holds the remote version on UpToDate,
// an int network code when the fetch fails, and nothing when the document is refused.
TEST_F(SWUpdateDialogRoad, AnswersGiveTheirOutcome)
{
    struct Case
    {
        const char* name;
        QByteArray document; // empty name of a missing file: 404
        Dialog::CheckType type;
        Dialog::UpdateState state;
        QVariant extra;
    };
    const QString ok = url("/installer.msi");
    std::vector<Case> cases = {
        {"uptodate", answer("Manual", "1.1.3.2092"), Dialog::ManualCheck, Dialog::UpToDate, QString("1.1.3.2092")},
        {"older", answer("Automatic", "1.1.2"), Dialog::PeriodicCheck, Dialog::UpToDate, QString("1.1.2")},
        {"manualmissing", answer("Automatic", "1.1.3.2092"), Dialog::ManualCheck, Dialog::CheckFailed, QVariant()},
        {"automaticfound", answer("Automatic", "1.1.3.2092"), Dialog::StartupCheck, Dialog::UpToDate,
         QString("1.1.3.2092")},
        {"invalid", "{\"Manual\": {\"Version\": ", Dialog::ManualCheck, Dialog::CheckFailed, QVariant()},
        {"numeric", "{\"Manual\":{\"Version\":1.2,\"downloadURL\":\"" + ok.toUtf8() + "\"}}", Dialog::ManualCheck,
         Dialog::CheckFailed, QVariant()},
        {"notobject", "{\"Manual\":[1,2]}", Dialog::ManualCheck, Dialog::CheckFailed, QVariant()},
        {"emptyversion", answer("Manual", ""), Dialog::ManualCheck, Dialog::CheckFailed, QVariant()},
        {"pathversion", answer("Manual", "../../1.2"), Dialog::ManualCheck, Dialog::CheckFailed, QVariant()},
        {"fiveparts", answer("Manual", "1.2.3.4.5"), Dialog::ManualCheck, Dialog::CheckFailed, QVariant()},
        {"markup", answer("Manual", "<b>9</b>"), Dialog::ManualCheck, Dialog::CheckFailed, QVariant()},
        {"plainhttp",
         QStringLiteral("{\"Manual\":{\"Version\":\"9.0\",\"downloadURL\":\"http://127.0.0.1:1/x.msi\"}}").toUtf8(),
         Dialog::ManualCheck, Dialog::CheckFailed, QVariant()},
        {"newernourl", "{\"Manual\":{\"Version\":\"9.0\"}}", Dialog::ManualCheck, Dialog::CheckFailed, QVariant()},
        // An answer that offers nothing is an answer, whatever its download
        // URL or release notes look like: the user is up to date.
        {"uptodatenourl", "{\"Manual\":{\"Version\":\"1.1.3.2092\"}}", Dialog::ManualCheck, Dialog::UpToDate,
         QString("1.1.3.2092")},
        {"oldernourl", "{\"Automatic\":{\"Version\":\"1.1.2\"}}", Dialog::PeriodicCheck, Dialog::UpToDate,
         QString("1.1.2")},
        {"uptodateplainhttp",
         "{\"Manual\":{\"Version\":\"1.1.3.2092\",\"downloadURL\":\"http://downloads.example.org/x.msi\"}}",
         Dialog::ManualCheck, Dialog::UpToDate, QString("1.1.3.2092")},
        {"uptodatenotesnotobject", "{\"Manual\":{\"Version\":\"1.1.3.2092\",\"ReleaseNotes\":[\"en\"]}}",
         Dialog::ManualCheck, Dialog::UpToDate, QString("1.1.3.2092")},
        {"fileurl", QByteArray("{\"Manual\":{\"Version\":\"9.0\",\"downloadURL\":\"file:///etc/passwd\"}}"),
         Dialog::ManualCheck, Dialog::CheckFailed, QVariant()},
        {"empty", QByteArray(), Dialog::ManualCheck, Dialog::CheckFailed,
         static_cast<int>(QNetworkReply::ContentNotFoundError)},
        {"huge", "{\"Manual\":{\"Version\":\"1.1.3.2092\",\"pad\":\"" + QByteArray(1024 * 1024, 'x') + "\"}}",
         Dialog::ManualCheck, Dialog::CheckFailed, QVariant()},
    };
    // One dialog serves every case. Each case gets its own file name, so no check can read another
    // case's document.
    TestDialog dialog;
    for (const Case& c : cases)
    {
        const QString name = QString::fromLatin1(c.name) + ".json";
        servers().put(name, c.document);
        dialog.checkPath = "/" + name;
        const Status status = check(dialog, c.type);
        EXPECT_EQ(c.state, status.state) << c.name;
        EXPECT_EQ(c.type, status.type) << c.name;
        EXPECT_EQ(c.extra, status.extra) << c.name;
        // No outcome of a check shows the dialog by itself; the dialog only shows when a test
        // calls show().
        EXPECT_FALSE(dialog.isVisible()) << c.name;
    }

    // 404 and an untrusted server: the network error code.
    dialog.checkPath = QStringLiteral("/missing.json");
    Status status = check(dialog, Dialog::ManualCheck);
    EXPECT_EQ(Dialog::CheckFailed, status.state);
    EXPECT_EQ(QVariant(static_cast<int>(QNetworkReply::ContentNotFoundError)), status.extra);

    servers().put("uptodate.json", answer("Manual", "1.1.3.2092"));
    // The same answer from the server whose certificate is not trusted fails with
    // SslHandshakeFailedError.
    dialog.base = servers().untrustedBase();
    dialog.checkPath = QStringLiteral("/uptodate.json");
    status = check(dialog, Dialog::ManualCheck);
    EXPECT_EQ(Dialog::CheckFailed, status.state);
    EXPECT_EQ(QVariant(static_cast<int>(QNetworkReply::SslHandshakeFailedError)), status.extra);
}

TEST_F(SWUpdateDialogRoad, ASecondCheckEndsTheFirstWithCancel)
{
    // Trailing spaces keep the JSON valid while making the body longer to serve through the /slow/
    // route.
    servers().put("slowanswer.json", answer("Manual", "1.1.3.2092") + QByteArray(20000, ' '));
    TestDialog dialog;
    dialog.checkPath = QStringLiteral("/slow/slowanswer.json");
    dialog.checkForUpdate(Dialog::ManualCheck);
    dialog.checkPath = QStringLiteral("/slowanswer.json");
    dialog.checkForUpdate(Dialog::ManualCheck);
    ASSERT_TRUE(WaitFor([&] { return dialog.statuses.size() >= 2; }));
    // The reports arrive in order: the cancelled first check, then the up-to-date second check.
    EXPECT_EQ(Dialog::CheckFailed, dialog.statuses[0].state);
    EXPECT_EQ(QVariant(static_cast<int>(QNetworkReply::OperationCanceledError)), dialog.statuses[0].extra);
    EXPECT_EQ(Dialog::UpToDate, dialog.statuses[1].state);
}

TEST_F(SWUpdateDialogRoad, AnOfferLoadsTheNotesAndTheInstallerIsOpened)
{
    UrlOpenerJournal journal;
    servers().put("notes.html", "<html><head><title>Notes 1.1.4</title></head><body><h1>What is new</h1></body></html>");
    const QByteArray installer(300 * 1024, 'I');
    servers().put("installer.msi", installer);
    // The notes map has "xx" and "en". No translator is installed in this test, and the "en" page
    // is the one expected to load.
    const QString notes =
        QStringLiteral(",\"ReleaseNotes\":{\"xx\":\"%1\",\"en\":\"%2\"}").arg(url("/other.html"), url("/notes.html"));
    servers().put("offer.json", answer("Manual", "1.1.4.2100", "/installer.msi", notes));
    TestDialog dialog;
    dialog.checkPath = QStringLiteral("/offer.json");
    const Status status = check(dialog, Dialog::ManualCheck);
    ASSERT_EQ(Dialog::UpdateAvailable, status.state);
    EXPECT_EQ(QVariant(QStringLiteral("1.1.4.2100")), status.extra);
    EXPECT_EQ(Dialog::Prompt, dialog.displayState());
    ASSERT_NE(nullptr, dialog.releaseNotesView());
    EXPECT_TRUE(WaitFor([&] { return dialog.releaseNotesView()->title() == QStringLiteral("Notes 1.1.4"); }));
    EXPECT_EQ(QUrl(url("/notes.html")), dialog.releaseNotesView()->url());
    // %1 is filled with the name this test executable runs under.
    EXPECT_EQ(QStringLiteral("A new version of %1 is available!").arg(QString::fromStdString("tests_app_qtcore_update_dialog")),
              dialog.label("lb_infoText")->text());
    // The description label is plain text, so markup in the offer is shown as characters rather
    // than rendered.
    EXPECT_EQ(Qt::PlainText, dialog.label("lb_descText")->textFormat());
    EXPECT_EQ(QStringLiteral("Install Update"), dialog.button("pb_install")->text());

    dialog.show();
    // A visible dialog is only raised: no request, no report.
    dialog.statuses.clear();
    // Checking while the dialog is visible sends no request, and the state stays Prompt.
    dialog.checkForUpdate(Dialog::ManualCheck);
    EXPECT_TRUE(dialog.statuses.empty());
    EXPECT_EQ(Dialog::Prompt, dialog.displayState());

    dialog.button("pb_install")->click();
    EXPECT_EQ(Dialog::Downloading, dialog.displayState());
    EXPECT_EQ(QStringLiteral("Cancel"), dialog.button("pb_install")->text());
    EXPECT_FALSE(dialog.button("pb_skip")->isVisible());
    ASSERT_TRUE(WaitFor([&] { return !dialog.statuses.empty(); }));
    // A successful install sends one report with no extra value. It also hides the dialog and
    // drops the notes view.
    ASSERT_EQ(Dialog::InstallerStarted, dialog.statuses.front().state) << dialog.statuses.front().state;
    EXPECT_FALSE(dialog.statuses.front().extra.isValid());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(nullptr, dialog.releaseNotesView());
    ASSERT_EQ(1u, dialog.verified.size());
    ASSERT_EQ(1, journal.opened.size());
    EXPECT_TRUE(journal.opened.front().isLocalFile());
    // The file handed to verifyInstaller holds exactly the bytes the server sent.
    EXPECT_TRUE(ZRQTInstallerFile::hasSha256(dialog.verified.front(),
                                             QCryptographicHash::hash(installer, QCryptographicHash::Sha256)));
}

TEST_F(SWUpdateDialogRoad, AnInstallerThatFailsItsCheckIsNeverOpened)
{
    UrlOpenerJournal journal;
    servers().put("installer.msi", QByteArray(4096, 'I'));
    servers().put("offer2.json", answer("Automatic", "1.1.5.1"));
    TestDialog dialog;
    dialog.installerTrusted = false;
    dialog.checkPath = QStringLiteral("/offer2.json");
    ASSERT_EQ(Dialog::UpdateAvailable, check(dialog, Dialog::PeriodicCheck).state);
    dialog.statuses.clear();
    // The slot is called directly, without showing the dialog, and the report keeps the check type
    // PeriodicCheck.
    dialog.onInstallClicked();
    ASSERT_TRUE(WaitFor([&] { return !dialog.statuses.empty(); }));
    EXPECT_EQ(Dialog::InstallFailed, dialog.statuses.front().state);
    EXPECT_EQ(Dialog::PeriodicCheck, dialog.statuses.front().type);
    EXPECT_TRUE(journal.opened.isEmpty());

    // A missing installer: the network code.
    servers().put("offer3.json", answer("Automatic", "1.1.5.2", "/gone.msi"));
    dialog.checkPath = QStringLiteral("/offer3.json");
    ASSERT_EQ(Dialog::UpdateAvailable, check(dialog, Dialog::PeriodicCheck).state);
    dialog.statuses.clear();
    dialog.onInstallClicked();
    ASSERT_TRUE(WaitFor([&] { return !dialog.statuses.empty(); }));
    EXPECT_EQ(Dialog::InstallFailed, dialog.statuses.front().state);
    // A download that fails with 404 reports InstallFailed carrying the network code, and nothing
    // is opened.
    EXPECT_EQ(QVariant(static_cast<int>(QNetworkReply::ContentNotFoundError)), dialog.statuses.front().extra);
    EXPECT_TRUE(journal.opened.isEmpty());
}

TEST_F(SWUpdateDialogRoad, CancelSkipAndRemind)
{
    UrlOpenerJournal journal;
    servers().put("biginstaller.msi", QByteArray(400 * 1024, 'B'));
    // The installer is served through /slow/, so the download is still running when Cancel is
    // clicked.
    servers().put("offer4.json", answer("Manual", "1.1.6", "/slow/biginstaller.msi"));
    TestDialog dialog;
    dialog.checkPath = QStringLiteral("/offer4.json");
    ASSERT_EQ(Dialog::UpdateAvailable, check(dialog, Dialog::ManualCheck).state);
    dialog.show();
    dialog.statuses.clear();
    dialog.button("pb_install")->click();
    ASSERT_EQ(Dialog::Downloading, dialog.displayState());
    dialog.button("pb_install")->click(); // "Cancel"
    ASSERT_TRUE(WaitFor([&] { return !dialog.statuses.empty(); }));
    EXPECT_EQ(Dialog::InstallFailed, dialog.statuses.front().state);
    EXPECT_EQ(QVariant(static_cast<int>(QNetworkReply::OperationCanceledError)), dialog.statuses.front().extra);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(journal.opened.isEmpty());

    // Skip reports the version; remind reports nothing.
    ASSERT_EQ(Dialog::UpdateAvailable, check(dialog, Dialog::ManualCheck).state);
    dialog.show();
    dialog.statuses.clear();
    // Skip reports at once, with no wait, and the extra value is the offered version.
    dialog.button("pb_skip")->click();
    ASSERT_EQ(1u, dialog.statuses.size());
    EXPECT_EQ(Dialog::UserSkipped, dialog.statuses.front().state);
    EXPECT_EQ(QVariant(QStringLiteral("1.1.6")), dialog.statuses.front().extra);
    EXPECT_FALSE(dialog.isVisible());

    ASSERT_EQ(Dialog::UpdateAvailable, check(dialog, Dialog::ManualCheck).state);
    dialog.show();
    dialog.statuses.clear();
    // Closing sends no report and returns the dialog to Idle.
    dialog.button("pb_close")->click();
    EXPECT_TRUE(dialog.statuses.empty());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Dialog::Idle, dialog.displayState());
}

TEST_F(SWUpdateDialogRoad, ProgressTexts)
{
    TestDialog dialog;
    QLabel* text = dialog.label("lb_progressText");
    // 3400000 of 41000000 shows as "3.4 MB of 41.0 MB", with one decimal in units of 1000000. The
    // bar shows 3400000 * 100 / 41000000 = 8.29, truncated to 8.
    dialog.onCurrentDownloadProgress(QStringLiteral("SW File"), 3400000, 41000000);
    EXPECT_EQ(QStringLiteral("3.4 MB of 41.0 MB"), text->text());
    EXPECT_EQ(8, dialog.findChild<QProgressBar*>(QStringLiteral("progressBar"))->value());
    // An unknown total (-1) empties the text. The "Update File" call that follows leaves it empty
    // as well.
    dialog.onCurrentDownloadProgress(QStringLiteral("SW File"), 1000, -1);
    EXPECT_EQ(QString(), text->text());
    dialog.onCurrentDownloadProgress(QStringLiteral("Update File"), 3400000, 41000000);
    EXPECT_EQ(QString(), text->text());
}

namespace
{

// Gives the program's UI language code as a translation would.
class LanguageCodeTranslator : public QTranslator
{
public:
    // Only the pointer is kept, so the code string must outlive the translator; the test passes a
    // literal.
    explicit LanguageCodeTranslator(const char* code) : mCode(code) {}
    // Returns false so that QCoreApplication consults this translator.
    bool isEmpty() const override { return false; }
    // Answers only the language-code lookup. The empty string returned for everything else counts
    // as untranslated in Qt.
    QString translate(const char* context, const char* sourceText, const char* = nullptr, int = -1) const override
    {
        if (qstrcmp(context, "ZRQTApplicationInformation") == 0 && qstrcmp(sourceText, "LOCALIZED_LANGUAGE_CODE") == 0)
            return QString::fromLatin1(mCode);
        return QString();
    }

private:
    const char* mCode;
};

} // namespace

TEST(SWUpdateDialogNotesRule, OnlyHttpsOrTheTestBaseOfItsScheme)
{
    const QUrl httpsBase(QStringLiteral("https://127.0.0.1:8443"));
    const QUrl plainBase(QStringLiteral("http://127.0.0.1:8080"));
    struct Case
    {
        const char* url;
        const QUrl& base;
        bool allowed;
    } cases[] = {
        {"https://notes.example.com/1.1.4/en.html", httpsBase, true},
        {"https://notes.example.com/1.1.4/en.html", plainBase, true},
        {"HTTPS://127.0.0.1:8443/notes.html", httpsBase, true},
        {"http://127.0.0.1:8443/notes.html", httpsBase, false},
        {"http://127.0.0.1:8080/notes.html", plainBase, true},
        {"http://127.0.0.1:8081/notes.html", plainBase, false},
        {"http://localhost:8080/notes.html", plainBase, false},
        {"http://notes.example.com/en.html", plainBase, false},
        {"ftp://127.0.0.1:8080/notes.html", plainBase, false},
        {"file:///etc/passwd", httpsBase, false},
        {"data:text/html,<title>x</title>", httpsBase, false},
        {"javascript:alert(1)", httpsBase, false},
        {"notes.html", httpsBase, false},
        {"https:///notes.html", httpsBase, false},
        {"", httpsBase, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.allowed, ZRQTUpdateSettings::isAllowedDownloadUrl(QUrl(QString::fromLatin1(c.url)), c.base))
            << c.url << " over " << c.base.toString().toStdString();
}

TEST_F(SWUpdateDialogRoad, NotesOutsideTheRuleAreNotLoadedAndTheOfferStands)
{
    servers().put("installer.msi", QByteArray(1024, 'I'));
    servers().put("notes.html", "<html><head><title>Notes 1.1.4</title></head><body></body></html>");
    // The trusted server's own host and port, but plain http; a page that
    // would load at once without a server; a script; a local file.
    const QString samePortPlain =
        QStringLiteral("http://127.0.0.1:%1/notes.html").arg(servers().trustedBase().port());
    const QString refused[] = {samePortPlain, QStringLiteral("data:text/html,<title>Refused</title>"),
                               QStringLiteral("javascript:document.title='Refused'"),
                               QStringLiteral("file:///etc/hostname")};
    TestDialog dialog;
    mixora::test::AppLogCapture log;
    int round = 0;
    for (const QString& notes : refused)
    {
        log.Clear();
        const QString name = QStringLiteral("refused%1.json").arg(round++);
        servers().put(name, answer("Manual", "1.1.4.2100", "/installer.msi",
                                   QStringLiteral(",\"ReleaseNotes\":{\"en\":\"%1\"}").arg(notes)));
        dialog.checkPath = "/" + name;
        ASSERT_EQ(Dialog::UpdateAvailable, check(dialog, Dialog::ManualCheck).state) << notes.toStdString();
        // The refused URL text is still reported, while the view does not load it.
        EXPECT_EQ(notes.toStdString(), dialog.releaseNotesUrlText());
        // Each refused page writes exactly one log line.
        EXPECT_EQ(1u, log.LinesWith("Release notes not loaded from").size()) << notes.toStdString();
        ASSERT_NE(nullptr, dialog.releaseNotesView());
        // The view shows the empty page only.
        EXPECT_TRUE(WaitFor([&] { return !dialog.releaseNotesView()->url().isEmpty(); }));
        EXPECT_NE(QUrl(notes), dialog.releaseNotesView()->url()) << notes.toStdString();
        EXPECT_NE(QStringLiteral("Refused"), dialog.releaseNotesView()->title());
        EXPECT_EQ(Dialog::Prompt, dialog.displayState());
    }

    // Against them, an https page of the offer is loaded.
    servers().put("accepted.json", answer("Manual", "1.1.4.2100", "/installer.msi",
                                          QStringLiteral(",\"ReleaseNotes\":{\"en\":\"%1\"}").arg(url("/notes.html"))));
    dialog.checkPath = QStringLiteral("/accepted.json");
    log.Clear();
    ASSERT_EQ(Dialog::UpdateAvailable, check(dialog, Dialog::ManualCheck).state);
    EXPECT_TRUE(log.LinesWith("Release notes not loaded from").empty());
    EXPECT_TRUE(WaitFor([&] { return dialog.releaseNotesView()->title() == QStringLiteral("Notes 1.1.4"); }));
    EXPECT_EQ(QUrl(url("/notes.html")), dialog.releaseNotesView()->url());
}

TEST_F(SWUpdateDialogRoad, NotesInTheUiLanguageElseEnglish)
{
    servers().put("installer.msi", QByteArray(1024, 'I'));
    servers().put("notes_de.html", "<html><head><title>Hinweise</title></head><body></body></html>");
    servers().put("notes_en.html", "<html><head><title>Notes</title></head><body></body></html>");
    // Makes the UI language "de" for the whole test. It is removed at the end.
    LanguageCodeTranslator german("de");
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    struct Case
    {
        QString notes;
        QString loaded; // empty: none
    } cases[] = {
        {QStringLiteral("{\"en\":\"%1\",\"de\":\"%2\"}").arg(url("/notes_en.html"), url("/notes_de.html")),
         url("/notes_de.html")},
        {QStringLiteral("{\"en\":\"%1\",\"fr\":\"%2\"}").arg(url("/notes_en.html"), url("/notes_de.html")),
         url("/notes_en.html")},
        {QStringLiteral("{\"en\":\"%1\",\"de\":\"\"}").arg(url("/notes_en.html")), url("/notes_en.html")},
        {QStringLiteral("{\"fr\":\"%1\"}").arg(url("/notes_de.html")), QString()},
        {QStringLiteral("\"%1\"").arg(url("/notes_en.html")), QString()},
    };
    TestDialog dialog;
    int round = 0;
    for (const Case& c : cases)
    {
        const QString name = QStringLiteral("language%1.json").arg(round++);
        servers().put(name, answer("Manual", "1.1.4.2100", "/installer.msi", ",\"ReleaseNotes\":" + c.notes));
        dialog.checkPath = "/" + name;
        ASSERT_EQ(Dialog::UpdateAvailable, check(dialog, Dialog::ManualCheck).state) << c.notes.toStdString();
        // The text is empty when no page was chosen.
        EXPECT_EQ(c.loaded.toStdString(), dialog.releaseNotesUrlText()) << c.notes.toStdString();
        ASSERT_NE(nullptr, dialog.releaseNotesView());
        // The test waits only when a page is expected, since no load ever finishes otherwise.
        if (!c.loaded.isEmpty())
        {
            EXPECT_TRUE(WaitFor([&] { return dialog.releaseNotesView()->url() == QUrl(c.loaded); }))
                << c.notes.toStdString();
        }
    }
    QCoreApplication::removeTranslator(&german);
}

int main(int argc, char** argv)
{
    // As in the web page test: Qt WebEngine as root needs its sandbox off,
    // the offscreen platform software rendering and shared contexts.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // Must be set before the QApplication is constructed, as Qt WebEngine requires.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // QApplication is created before InitGoogleTest, and each removes the arguments it recognizes
    // from argv.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
