#pragma once

// The library's software-update dialog. One object runs the whole update
// road of a program: it fetches the answer document from the update server,
// reads the section for the kind of check, compares the offered version with
// the running one, shows the offer with its release notes, downloads the
// installer, saves and checks it, opens it, and reports every outcome through
// updateStatus. A derived dialog supplies the server URL, texts and the
// installer check through the virtual operations. GUI thread only; every
// connection is direct, so updateStatus handlers run inside its slots.

#include <QByteArray>
#include <QDialog>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <string>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class ZRQTSWUpdateDownloader;
class ZRQTUpdateButton;
class ZRQTUpdateSubtitleLabel;
class ZRQTUpdateTitleLabel;

class ZRQTSWUpdateDialog : public QDialog
{
    Q_OBJECT

public:
    enum CheckType
    {
        ManualCheck = 0,
        PeriodicCheck = 1,
        StartupCheck = 2
    };
    Q_ENUM(CheckType)

    enum UpdateState
    {
        UpdateAvailable = 0,
        UpToDate = 1,
        VersionSkipped = 2,
        CheckFailed = 3,
        InstallFailed = 4,
        UserSkipped = 5,
        InstallerStarted = 6
    };
    Q_ENUM(UpdateState)

    enum DisplayState
    {
        Idle = 0,
        Prompt = 2,
        Downloading = 3
    };

    // Button numbers of buttonTitle.
    enum Button
    {
        SkipButton = 0,
        RemindButton = 1,
        InstallButton = 2
    };

    // Largest answer document read; a longer one is an unusable answer.
    static constexpr int kMaxAnswerDocumentBytes = 1024 * 1024;

    explicit ZRQTSWUpdateDialog(QWidget* parent = nullptr);
    ~ZRQTSWUpdateDialog() override;

    // Starts a check; while the dialog is visible it is only raised.
    void checkForUpdate(CheckType type);

    // Read-only views for hosts and tests.
    int displayState() const { return mDisplayState; }
    CheckType checkType() const { return static_cast<CheckType>(mCheckType); }
    const std::string& remoteVersion() const { return mRemoteVersion; }
    const std::string& releaseNotesUrlText() const { return mReleaseNotesUrl; }
    QWebEngineView* releaseNotesView() const { return mWebView; }
    ZRQTSWUpdateDownloader* downloader() const { return mDownloader; }

    // True for a version text the road accepts: one to four dotted decimal
    // numbers (it becomes part of a file name and a label).
    static bool isAcceptableVersionText(const std::string& version);
    // The base comparison of shouldUpdate: numeric, part by part; a number
    // with fewer parts is older than the same number with more.
    static UpdateState compareVersions(const std::string& runningVersion, const std::string& remoteVersion);

signals:
    void updateStatus(ZRQTSWUpdateDialog::CheckType inSoftwareCheckType, ZRQTSWUpdateDialog::UpdateState inUpdateState,
                      QVariant inExtraInfo);

public slots:
    void onFileDownloaded(QString taskName, QByteArray fileBuf);
    void onFileDownloadFailed(QString taskName, QNetworkReply::NetworkError inError);
    void onCurrentDownloadProgress(QString taskName, qint64 bytesReceived, qint64 bytesTotal);
    void onInstallClicked();
    void onCloseClicked();
    void onSkipClicked();

protected:
    virtual QString windowTitle(int displayState);
    virtual QString buttonTitle(int button, int displayState);
    virtual QString description(int displayState);
    virtual QString header(int displayState);
    virtual QString logoPath();
    virtual std::string productName();
    virtual std::string localInstallerPath(const std::string& version);
    virtual QUrl updateCheckUrl();
    virtual QUrl releaseNotesUrl(const std::string& urlText);
    virtual UpdateState shouldUpdate(const std::string& remoteVersion);
    // Base: false; a derived dialog checks the installer's signer.
    virtual bool verifyInstaller(const std::string& installerPath);
    // The base of the scheme rule of the answer's URLs: https, or this
    // base's scheme and host (a test server). Base: updateCheckUrl.
    virtual QUrl trustedDownloadBase();

    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void report(UpdateState state, const QVariant& extra);
    void closeDown();
    void updateUi();
    void createReleaseNotesView();
    void tearDownReleaseNotesView();
    void handleUpdateFileDownloaded(const QByteArray& bytes);
    void handleSWDownloaded(const QByteArray& bytes);
    bool saveFileTo(const std::string& path, const QByteArray& bytes);
    bool executeLocalFile(const std::string& path);
    static void setTextOrHide(QWidget* widget, const QString& text);

    ZRQTSWUpdateDownloader* mDownloader = nullptr;

    QGridLayout* mGridLayout = nullptr;
    QLabel* mLogo = nullptr;
    ZRQTUpdateTitleLabel* mInfoText = nullptr;
    ZRQTUpdateSubtitleLabel* mDescText = nullptr;
    QProgressBar* mProgressBar = nullptr;
    ZRQTUpdateSubtitleLabel* mProgressText = nullptr;
    QHBoxLayout* mWebViewContainer = nullptr;
    ZRQTUpdateButton* mSkipButton = nullptr;
    ZRQTUpdateButton* mCloseButton = nullptr;
    ZRQTUpdateButton* mInstallButton = nullptr;

    QWebEngineProfile* mProfile = nullptr;
    QWebEnginePage* mPage = nullptr;
    QWebEngineView* mWebView = nullptr;

    QString mTaskName;
    QString mDownloadUrl;
    std::string mRemoteVersion;
    std::string mReleaseNotesUrl;
    int mDisplayState = Idle;
    int mCheckType = ManualCheck;
};
