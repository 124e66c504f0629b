/*
 * Runs the software-update flow in a fixed-size dialog. checkForUpdate fetches an answer document
 * under the "Update File" task. handleUpdateFileDownloaded reads the JSON section for the check
 * type, vets the version and download URL, and shows release notes and a prompt. The install
 * button then starts the "SW File" download, whose bytes handleSWDownloaded saves privately,
 * checks and opens. mDisplayState (Idle, Prompt, Downloading) selects every text through the hook
 * methods, and each outcome leaves through report as the updateStatus signal.
 */
#include "ZRQTSWUpdateDialog.h"

#include "TervaneHelper.h"
#include "ZRMXLog.h"
#include "ZRQTApplicationInformation.h"
#include "ZRQTInstallerFile.h"
#include "ZRQTSWUpdateDownloader.h"
#include "ZRQTSafeConnect.h"
#include "ZRQTUpdateButton.h"
#include "ZRQTUpdateSettings.h"
#include "ZRQTUpdateSubtitleLabel.h"
#include "ZRQTUpdateTitleLabel.h"
#include "ZRQTQWebEnginePageWithExternalLinks.h"
#include "ZonFileIo.h"
#include "ZonFileIoUtilities.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QSpacerItem>
#include <QTimer>
#include <QSslCertificate>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QVersionNumber>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <nlohmann/json.hpp>

#include <regex>

// function must be a string literal, because it is joined at compile time to the class-name prefix
// of the log name.
#define UPDATE_LOG(function, ...) ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRQTSWUpdateDialog::" function, __VA_ARGS__)

namespace
{

// Task names tag each download. The downloader's signals carry them back, so the handlers know
// which step finished.
const QString kUpdateFileTask = QStringLiteral("Update File");
const QString kSWFileTask = QStringLiteral("SW File");

ZRQTUpdateButton* MakeButton(QWidget* parent, const char* name)
{
    auto* button = new ZRQTUpdateButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The release-notes page. The web engine checks TLS certificates against the
// system's roots only; a certificate that it refuses for its authority alone
// is accepted when its chain verifies for the host against the program's TLS
// roots (the system's plus the configured extra CA), the same roots the
// answer document was fetched with.
class ReleaseNotesPage : public ZRQTQWebEnginePageWithExternalLinks
{
public:
    using ZRQTQWebEnginePageWithExternalLinks::ZRQTQWebEnginePageWithExternalLinks;

protected:
    // Only an unknown-authority error may be overridden; any other certificate error returns false
    // and the load is refused. An empty chain is refused too, and verify must report no errors for
    // the URL's host.
    bool certificateError(const QWebEngineCertificateError& error) override
    {
        if (error.error() != QWebEngineCertificateError::CertificateAuthorityInvalid)
            return false;
        const QList<QSslCertificate> chain = error.certificateChain();
        if (chain.isEmpty())
            return false;
        return QSslCertificate::verify(chain, error.url().host()).isEmpty();
    }
};

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace

ZRQTSWUpdateDialog::ZRQTSWUpdateDialog(QWidget* parent) : QDialog(parent)
{
    // The downloader has no Qt parent, so the destructor stops and deletes it itself.
    mDownloader = new ZRQTSWUpdateDownloader(nullptr);
    buildForm();

    Qt::WindowFlags flags = windowFlags();
    // Drops the title bar's close, help, maximise and minimise buttons. CustomizeWindowHint makes
    // Qt honour the removal instead of restoring the default decorations.
    flags &= ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint | Qt::WindowMaximizeButtonHint |
               Qt::WindowMinimizeButtonHint);
    flags |= Qt::CustomizeWindowHint;
    setWindowFlags(flags);

    // Direct connections run each slot at once, in the thread that emits the signal.
    ZRQTSafeConnect::connect(mDownloader, &ZRQTSWUpdateDownloader::fileDownloaded, this,
                             &ZRQTSWUpdateDialog::onFileDownloaded, Qt::DirectConnection);
    ZRQTSafeConnect::connect(mDownloader, &ZRQTSWUpdateDownloader::fileDownloadFailed, this,
                             &ZRQTSWUpdateDialog::onFileDownloadFailed, Qt::DirectConnection);
    ZRQTSafeConnect::connect(mDownloader, &ZRQTSWUpdateDownloader::currentDownloadProgress, this,
                             &ZRQTSWUpdateDialog::onCurrentDownloadProgress, Qt::DirectConnection);
    ZRQTSafeConnect::connect(mCloseButton, &QPushButton::clicked, this, &ZRQTSWUpdateDialog::onCloseClicked,
                             Qt::DirectConnection);
    ZRQTSafeConnect::connect(mInstallButton, &QPushButton::clicked, this, &ZRQTSWUpdateDialog::onInstallClicked,
                             Qt::DirectConnection);
    ZRQTSafeConnect::connect(mSkipButton, &QPushButton::clicked, this, &ZRQTSWUpdateDialog::onSkipClicked,
                             Qt::DirectConnection);
}

ZRQTSWUpdateDialog::~ZRQTSWUpdateDialog()
{
    // All signals are cut before the download is stopped, so nothing emitted while stopping
    // reaches the dialog being destroyed.
    mDownloader->disconnect();
    QObject::disconnect(mDownloader, nullptr, this, nullptr);
    mDownloader->stopDownload();
    delete mDownloader;
    mDownloader = nullptr;
    tearDownReleaseNotesView();
}

void ZRQTSWUpdateDialog::buildForm()
{
    setObjectName(QStringLiteral("ZRQTSWUpdateDialog"));
    setFixedSize(720, 596);
    QDialog::setWindowTitle(QString());

    mGridLayout = new QGridLayout(this);
    mGridLayout->setObjectName(QStringLiteral("gridLayout"));
    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    mGridLayout->addLayout(horizontalLayout, 0, 0);

    auto* left = new QVBoxLayout();
    left->setObjectName(QStringLiteral("verticalLayout_2"));
    left->setSpacing(0);
    left->setContentsMargins(1, 0, 0, 0);
    mLogo = new QLabel(this);
    mLogo->setObjectName(QStringLiteral("lb_logo"));
    mLogo->setMinimumSize(100, 72);
    mLogo->setMaximumSize(72, 72);
    mLogo->setAlignment(Qt::AlignCenter);
    left->addWidget(mLogo);
    left->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout->addLayout(left);

    auto* right = new QVBoxLayout();
    right->setObjectName(QStringLiteral("verticalLayout_3"));
    right->setSpacing(0);
    horizontalLayout->addLayout(right);

    auto* top = new QHBoxLayout();
    top->setObjectName(QStringLiteral("horizontalLayout_2"));
    top->setSpacing(0);
    top->setContentsMargins(0, 0, 6, 0);
    right->addLayout(top);
    auto* texts = new QVBoxLayout();
    texts->setObjectName(QStringLiteral("verticalLayout"));
    texts->setSpacing(0);
    texts->setContentsMargins(6, 0, 0, 0);
    top->addLayout(texts);
    texts->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
    mInfoText = new ZRQTUpdateTitleLabel(this);
    mInfoText->setObjectName(QStringLiteral("lb_infoText"));
    mInfoText->setMinimumHeight(30);
    QFont titleFont(QStringLiteral("Arial"), 14);
    titleFont.setBold(true);
    titleFont.setWeight(75);
    mInfoText->setFont(titleFont);
    mInfoText->setTextFormat(Qt::PlainText);
    texts->addWidget(mInfoText);
    mDescText = new ZRQTUpdateSubtitleLabel(this);
    mDescText->setObjectName(QStringLiteral("lb_descText"));
    mDescText->setMinimumHeight(40);
    mDescText->setMaximumHeight(40);
    QFont descFont = mDescText->font();
    descFont.setPointSize(12);
    mDescText->setFont(descFont);
    mDescText->setWordWrap(true);
    mDescText->setTextFormat(Qt::PlainText);
    texts->addWidget(mDescText);
    mProgressBar = new QProgressBar(this);
    mProgressBar->setObjectName(QStringLiteral("progressBar"));
    mProgressBar->setFixedHeight(23);
    mProgressBar->setTextVisible(false);
    texts->addWidget(mProgressBar);
    texts->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
    mProgressText = new ZRQTUpdateSubtitleLabel(this);
    mProgressText->setObjectName(QStringLiteral("lb_progressText"));
    mProgressText->setFixedHeight(12);
    QFont progressFont = mProgressText->font();
    progressFont.setPointSize(10);
    mProgressText->setFont(progressFont);
    mProgressText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mProgressText->setTextFormat(Qt::PlainText);
    // This is placeholder text: updateUi clears it, and onCurrentDownloadProgress fills it.
    mProgressText->setText(QStringLiteral("--- / --- MB 100.00%"));
    texts->addWidget(mProgressText);
    texts->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
    texts->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));

    // The container stays empty until createReleaseNotesView adds the web view to it.
    mWebViewContainer = new QHBoxLayout();
    mWebViewContainer->setObjectName(QStringLiteral("mWebViewContainer"));
    mWebViewContainer->setContentsMargins(6, 10, 6, 20);
    right->addLayout(mWebViewContainer);

    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout_3"));
    buttons->setContentsMargins(0, 0, 6, 0);
    right->addLayout(buttons);
    mSkipButton = MakeButton(this, "pb_skip");
    mSkipButton->setAutoDefault(false);
    mSkipButton->setText(tr("Skip This Version"));
    mCloseButton = MakeButton(this, "pb_close");
    mCloseButton->setAutoDefault(false);
    mCloseButton->setText(tr("Remind Me Later"));
    mInstallButton = MakeButton(this, "pb_install");
    // Install is the default button, so Enter triggers it. The other two have auto-default off, so
    // they never take that role.
    mInstallButton->setDefault(true);
    mInstallButton->setText(tr("Install Update"));
    buttons->addWidget(mSkipButton);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(mCloseButton);
    buttons->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    buttons->addWidget(mInstallButton);
}

bool ZRQTSWUpdateDialog::isAcceptableVersionText(const std::string& version)
{
    // The pattern is built once and allows one to four dot-separated digit groups. For example,
    // "1.1.4.2100" passes, while "1.1.4.2100.7", "1.2a" and "" fail.
    static const std::regex pattern("^[0-9]+(\\.[0-9]+){0,3}$");
    // Bounded length: each part of a sane version has a few digits.
    return version.size() <= 64 && std::regex_match(version, pattern);
}

// ---- virtual operations ------------------------------------------------

QString ZRQTSWUpdateDialog::windowTitle(int displayState)
{
    if (displayState == Downloading)
        return tr("Updating %1…").arg(QString::fromStdString(productName()));
    return tr("Software Update");
}

QString ZRQTSWUpdateDialog::buttonTitle(int button, int displayState)
{
    // During a download only the install button shows, reading Cancel. The empty titles make
    // setTextOrHide hide Skip and Remind.
    if (displayState == Downloading)
        return button == InstallButton ? tr("Cancel") : QString();
    switch (button)
    {
    case SkipButton:
        return tr("Skip This Version");
    case RemindButton:
        return tr("Remind Me Later");
    case InstallButton:
        return tr("Install Update");
    default:
        return QString();
    }
}

QString ZRQTSWUpdateDialog::description(int displayState)
{
    // An empty description hides the label while downloading.
    if (displayState == Downloading)
        return QString();
    return tr("%1 %2 is now available — you have %3.\nWould you like to install it now?")
        .arg(QString::fromStdString(productName()), QString::fromStdString(mRemoteVersion),
             QString::fromStdString(ZRQTApplicationInformation::applicationVersion(true)));
}

QString ZRQTSWUpdateDialog::header(int displayState)
{
    if (displayState == Downloading)
        return tr("Downloading update…");
    return tr("A new version of %1 is available!").arg(QString::fromStdString(productName()));
}

QString ZRQTSWUpdateDialog::logoPath()
{
    return QString::fromStdString(TervaneHelper::imageFilePathForWidget(this, "logo", ":/images", "png"));
}

std::string ZRQTSWUpdateDialog::productName()
{
    // Returns the executable's file name with its extension replaced by nothing, so a path ending
    // in "Mixora.exe" gives "Mixora". It names the product in the texts and in the installer file
    // name.
    const std::string fileName = ZonFileIo_GetFileName(ZRQTApplicationInformation::executablePath());
    return ZonFileIo_ReplaceExtension(fileName, "");
}

std::string ZRQTSWUpdateDialog::localInstallerPath(const std::string& version)
{
    // A private folder of the user inside the temporary folder (see
    // ZRQTInstallerFile), so no other local user can swap the file.
    std::string error;
    const std::string path = ZRQTInstallerFile::installerPath(productName(), version, &error);
    // On failure the path comes back empty; the stale-file removal and saveFileTo both treat an
    // empty path as unusable.
    if (path.empty())
        UPDATE_LOG("localInstallerPath", "No private folder for the installer: %s", error.c_str());
    return path;
}

QUrl ZRQTSWUpdateDialog::updateCheckUrl()
{
    // Returns an empty URL, which is also what trustedDownloadBase returns by default.
    return QUrl();
}

QUrl ZRQTSWUpdateDialog::releaseNotesUrl(const std::string& urlText)
{
    // TolerantMode accepts slightly malformed text. An empty string gives an empty URL, which
    // handleUpdateFileDownloaded does not load.
    return QUrl(QString::fromStdString(urlText), QUrl::TolerantMode);
}

ZRQTSWUpdateDialog::UpdateState ZRQTSWUpdateDialog::shouldUpdate(const std::string& remoteVersion)
{
    return compareVersions(ZRQTApplicationInformation::applicationVersion(true), remoteVersion);
}

ZRQTSWUpdateDialog::UpdateState ZRQTSWUpdateDialog::compareVersions(const std::string& runningVersion,
                                                                    const std::string& remoteVersion)
{
    const QVersionNumber running = QVersionNumber::fromString(QString::fromStdString(runningVersion));
    const QVersionNumber remote = QVersionNumber::fromString(QString::fromStdString(remoteVersion));
    UPDATE_LOG("shouldUpdate", "current SW Ver: %s, remote SW Ver: %s", Utf8(running.toString()).c_str(),
               Utf8(remote.toString()).c_str());
    // An equal or older remote version counts as UpToDate. Running 1.1.4.2100 against remote
    // 1.1.4.2100 compares to 0; remote 1.1.5 compares higher (5 > 4 in the third part) and gives
    // UpdateAvailable.
    return QVersionNumber::compare(remote, running) <= 0 ? UpToDate : UpdateAvailable;
}

bool ZRQTSWUpdateDialog::verifyInstaller(const std::string&)
{
    // Without a signer check an installer is never trusted.
    return false;
}

QUrl ZRQTSWUpdateDialog::trustedDownloadBase()
{
    // Passed as the base URL to ZRQTUpdateSettings::isAllowedDownloadUrl, for both the installer
    // and the release-notes URLs.
    return updateCheckUrl();
}

// ---- the road ----------------------------------------------------------

void ZRQTSWUpdateDialog::report(UpdateState state, const QVariant& extra)
{
    // checkForUpdate stores mCheckType, and every outcome carries it. extra holds the version, a
    // network error code or nothing.
    emit updateStatus(static_cast<CheckType>(mCheckType), state, extra);
}

void ZRQTSWUpdateDialog::closeDown()
{
    if (mDownloader)
        mDownloader->stopDownload();
    // The state is reset before closing, so a later show starts from Idle texts. The web view is
    // torn down on every close, and the next prompt builds a fresh one.
    mDisplayState = Idle;
    tearDownReleaseNotesView();
    close();
}

void ZRQTSWUpdateDialog::checkForUpdate(CheckType type)
{
    // A visible dialog is already prompting or downloading. It is brought forward instead of
    // starting a second check that would overwrite its state.
    if (isVisible())
    {
        raise();
        activateWindow();
        return;
    }
    const QUrl url = updateCheckUrl();
    UPDATE_LOG("checkForUpdate", "Check for update %d: %s", static_cast<int>(type), Utf8(url.toString()).c_str());
    mDisplayState = Idle;
    // The check type later picks the JSON section and goes out with each report.
    mCheckType = type;
    mDownloader->startDownload(kUpdateFileTask, url);
}

void ZRQTSWUpdateDialog::onFileDownloaded(QString taskName, QByteArray fileBuf)
{
    if (taskName == kUpdateFileTask)
        handleUpdateFileDownloaded(fileBuf);
    else if (taskName == kSWFileTask)
        handleSWDownloaded(fileBuf);
    else
        UPDATE_LOG("onFileDownloaded", "Error: unknown task name: %s", Utf8(taskName).c_str());
}

void ZRQTSWUpdateDialog::handleUpdateFileDownloaded(const QByteArray& bytes)
{
    // Cleared first, so a failed check leaves no version or URL from an earlier check behind.
    mTaskName.clear();
    mDownloadUrl.clear();
    mRemoteVersion.clear();
    mReleaseNotesUrl.clear();
    // Any check type other than ManualCheck reads the "Automatic" section.
    const char* section = mCheckType != ManualCheck ? "Automatic" : "Manual";

    // The size cap applies before parsing, so an oversized answer is never parsed.
    if (bytes.size() > kMaxAnswerDocumentBytes)
    {
        UPDATE_LOG("handleUpdateFileDownloaded", "Answer document too large: %d bytes", bytes.size());
        report(CheckFailed, QVariant());
        return;
    }

    std::string downloadUrl;
    try
    {
        // Malformed JSON throws, and so does value() when a key holds another type (for example
        // "Version": 3); both end in the catch. A document or section that is not an object leaves
        // mRemoteVersion empty.
        const nlohmann::json document = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
        const auto found = document.is_object() ? document.find(section) : document.end();
        if (document.is_object() && found != document.end() && found->is_object())
        {
            const nlohmann::json& data = *found;
            mRemoteVersion = data.value("Version", std::string());
            downloadUrl = data.value("downloadURL", std::string());
            const auto notes = data.find("ReleaseNotes");
            if (notes != data.end() && notes->is_object())
            {
                // Notes for the UI language are tried first, then "en". Without a ReleaseNotes
                // object the URL stays empty.
                mReleaseNotesUrl = notes->value(ZRQTApplicationInformation::localizedLanguageCode(), std::string());
                if (mReleaseNotesUrl.empty())
                    mReleaseNotesUrl = notes->value("en", std::string());
            }
        }
    }
    catch (const std::exception&)
    {
        UPDATE_LOG("handleUpdateFileDownloaded", "Parsing software update threw an exception!");
        mRemoteVersion.clear();
        mReleaseNotesUrl.clear();
        report(CheckFailed, QVariant());
        return;
    }

    if (mRemoteVersion.empty())
    {
        UPDATE_LOG("handleUpdateFileDownloaded", "Can't find valid data in downloaded file!");
        report(CheckFailed, QVariant());
        return;
    }
    // The version becomes part of a file name and of the dialog's texts.
    if (!isAcceptableVersionText(mRemoteVersion))
    {
        UPDATE_LOG("handleUpdateFileDownloaded", "Can't find valid data in downloaded file!");
        mRemoteVersion.clear();
        mReleaseNotesUrl.clear();
        report(CheckFailed, QVariant());
        return;
    }

    const UpdateState outcome = shouldUpdate(mRemoteVersion);
    // An offered installer must come over https (or from the test server's
    // base); an answer that offers nothing downloads nothing, whatever its
    // URL says.
    if (outcome == UpdateAvailable &&
        !ZRQTUpdateSettings::isAllowedDownloadUrl(QUrl(QString::fromStdString(downloadUrl), QUrl::TolerantMode),
                                                  trustedDownloadBase()))
    {
        UPDATE_LOG("handleUpdateFileDownloaded", "Can't find valid data in downloaded file!");
        mRemoteVersion.clear();
        mReleaseNotesUrl.clear();
        report(CheckFailed, QVariant());
        return;
    }
    if (outcome != UpdateAvailable)
    {
        UPDATE_LOG("handleUpdateFileDownloaded", "No update available");
    }
    else
    {
        UPDATE_LOG("handleUpdateFileDownloaded", "There is an update available");
        createReleaseNotesView();
        // A reused view keeps its last page, so a blank one is set before any load. It stays blank
        // when the notes are refused.
        mWebView->setHtml(QStringLiteral("<html><body></body></html>"));
        const QUrl notesUrl = releaseNotesUrl(mReleaseNotesUrl);
        if (!notesUrl.isEmpty())
        {
            if (ZRQTUpdateSettings::isAllowedDownloadUrl(notesUrl, trustedDownloadBase()))
                mWebView->load(notesUrl);
            else
                UPDATE_LOG("handleUpdateFileDownloaded", "Release notes not loaded from %s",
                           Utf8(notesUrl.toString()).c_str());
        }
        const std::string path = localInstallerPath(mRemoteVersion);
        // A file of this name from an earlier download is removed before the user is prompted.
        if (!path.empty() && ZRQTInstallerFile::isRegularFile(path))
        {
            if (ZRQTInstallerFile::removeStale(path))
                UPDATE_LOG("handleUpdateFileDownloaded", "Removed downloaded file: %s", path.c_str());
            else
                UPDATE_LOG("handleUpdateFileDownloaded", "Failed to remove downloaded file: %s", path.c_str());
        }
        // Kept for onInstallClicked, which starts the second download from these values.
        mTaskName = kSWFileTask;
        mDownloadUrl = QString::fromStdString(downloadUrl);
        mDisplayState = Prompt;
        updateUi();
    }
    // Every path that reaches this point reports exactly once, with the remote version.
    report(outcome, QString::fromStdString(mRemoteVersion));
}

void ZRQTSWUpdateDialog::onInstallClicked()
{
    // During a download the install button reads Cancel, so a click stops the download and closes
    // the dialog.
    if (mDisplayState == Downloading)
    {
        UPDATE_LOG("onInstallClicked", "User canceled software update.");
        closeDown();
        return;
    }
    mDisplayState = Downloading;
    updateUi();
    mDownloader->startDownload(mTaskName, QUrl(mDownloadUrl, QUrl::TolerantMode));
}

void ZRQTSWUpdateDialog::onCurrentDownloadProgress(QString taskName, qint64 bytesReceived, qint64 bytesTotal)
{
    if (taskName != kSWFileTask)
        return;
    // A negative total means the size is unknown, so the text is cleared and the bar is left as it
    // is.
    if (bytesTotal < 0)
    {
        mProgressText->setText(QString());
        return;
    }
    // A zero total gives 0 instead of dividing by zero. For example, 25,000,000 of 50,000,000
    // bytes gives 50 and "25.0 MB of 50.0 MB", in decimal megabytes.
    const int value = bytesTotal < 1 ? 0 : static_cast<int>(bytesReceived * 100.0 / bytesTotal);
    mProgressBar->setValue(value);
    mProgressBar->repaint();
    mProgressText->setText(tr("%1 MB of %2 MB")
                               .arg(bytesReceived / 1000000.0, 0, 'f', 1)
                               .arg(bytesTotal / 1000000.0, 0, 'f', 1));
}

bool ZRQTSWUpdateDialog::saveFileTo(const std::string& path, const QByteArray& bytes)
{
    UPDATE_LOG("saveFileTo", "saveFilePath: %s", path.c_str());
    std::string error;
    // An empty path means no private folder could be made, so it counts as a failed save.
    if (path.empty() || !ZRQTInstallerFile::save(path, bytes, &error))
    {
        UPDATE_LOG("saveFileTo", "Unable to open update file. %s", error.c_str());
        return false;
    }
    return true;
}

void ZRQTSWUpdateDialog::handleSWDownloaded(const QByteArray& bytes)
{
    // Gives the same path the prompt computed, since mRemoteVersion has not changed since then.
    const std::string path = localInstallerPath(mRemoteVersion);
    bool failed = false;
    if (!saveFileTo(path, bytes))
    {
        UPDATE_LOG("handleSWDownloaded", "Error: saveFileTo() failed.");
        failed = true;
    }
    else if (!ZRQTInstallerFile::isRegularFile(path))
    {
        UPDATE_LOG("handleSWDownloaded", "Error: the software update file doesn't exist.");
        failed = true;
    }
    if (failed)
    {
        report(InstallFailed, QVariant());
        closeDown();
        return;
    }
    // The dialog closes on success too; from here on, outcomes leave only through report.
    closeDown();
    {
        // Lets the dialog finish closing before the installer is checked.
        QEventLoop wait;
        QTimer::singleShot(100, &wait, &QEventLoop::quit);
        // User input is excluded, so no click is handled during the 100 ms pause.
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // The file was checked against the downloaded bytes when it was saved;
    // it is checked again right before it is opened.
    if (!verifyInstaller(path) ||
        !ZRQTInstallerFile::hasSha256(path, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)))
    {
        report(InstallFailed, QVariant());
        return;
    }
    // InstallerStarted is reported only when the system opened the file.
    if (executeLocalFile(path))
    {
        UPDATE_LOG("handleSWDownloaded", "Quitting application for software update.");
        report(InstallerStarted, QVariant());
    }
    else
    {
        report(InstallFailed, QVariant());
    }
}

bool ZRQTSWUpdateDialog::executeLocalFile(const std::string& path)
{
    // Hands the file to the desktop's handler for its type instead of starting a process directly.
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    UPDATE_LOG("executeLocalFile", "Opening %s returned %d", path.c_str(), opened ? 1 : 0);
    return opened;
}

void ZRQTSWUpdateDialog::onFileDownloadFailed(QString taskName, QNetworkReply::NetworkError inError)
{
    // The network error code goes out as an int in the report's extra value.
    mDisplayState = Idle;
    if (taskName == kUpdateFileTask)
        report(CheckFailed, static_cast<int>(inError));
    else if (taskName == kSWFileTask)
        report(InstallFailed, static_cast<int>(inError));
    else
        UPDATE_LOG("onFileDownloadFailed", "Download failed for unknown task %s", Utf8(taskName).c_str());
    closeDown();
}

void ZRQTSWUpdateDialog::onSkipClicked()
{
    UPDATE_LOG("onSkipClicked", "User skipped software update.");
    // Carries the skipped version as the extra value; the dialog itself stores nothing about it.
    report(UserSkipped, QString::fromStdString(mRemoteVersion));
    closeDown();
}

void ZRQTSWUpdateDialog::onCloseClicked()
{
    UPDATE_LOG("onCloseClicked", "User canceled software update.");
    closeDown();
}

void ZRQTSWUpdateDialog::showEvent(QShowEvent* event)
{
    // Texts are refreshed before showing, so the dialog opens with those of its current state.
    updateUi();
    QDialog::showEvent(event);
}

void ZRQTSWUpdateDialog::setTextOrHide(QWidget* widget, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    // An empty text hides the widget; this is how a state drops buttons and labels.
    widget->setVisible(!text.isEmpty());
}

void ZRQTSWUpdateDialog::updateUi()
{
    QDialog::setWindowTitle(windowTitle(mDisplayState));
    mLogo->setPixmap(QPixmap(logoPath()));
    setTextOrHide(mCloseButton, buttonTitle(RemindButton, mDisplayState));
    setTextOrHide(mInstallButton, buttonTitle(InstallButton, mDisplayState));
    setTextOrHide(mSkipButton, buttonTitle(SkipButton, mDisplayState));
    setTextOrHide(mDescText, description(mDisplayState));
    setTextOrHide(mInfoText, header(mDisplayState));
    const bool downloading = mDisplayState == Downloading;
    mProgressBar->setVisible(downloading);
    mProgressText->setVisible(downloading);
    // Each refresh resets the bar to 0 of 100 and clears the progress text, and the next progress
    // signal fills them again.
    mProgressBar->setRange(0, 100);
    mProgressBar->setValue(0);
    mProgressText->setText(QString());
    repaint();
}

void ZRQTSWUpdateDialog::createReleaseNotesView()
{
    // Built once per prompt; a later call while the view exists reuses it.
    if (mWebView)
        return;
    // No parent and no storage name: an off-the-record profile, so nothing
    // of the page is kept.
    mProfile = new QWebEngineProfile();
    // The page is built on the profile, so the profile must outlive it; tearDownReleaseNotesView
    // deletes them in that order.
    mPage = new ReleaseNotesPage(mProfile);
    mWebView = new QWebEngineView(this);
    mWebView->setPage(mPage);
    mWebView->setMinimumSize(500, 435);
    mWebView->setMaximumSize(600, 435);
    mWebView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    mWebViewContainer->addWidget(mWebView);
}

void ZRQTSWUpdateDialog::tearDownReleaseNotesView()
{
    // The page is detached from the view and deleted before its profile, since Qt WebEngine needs
    // a profile to outlive its pages.
    if (mWebView)
        mWebView->setPage(nullptr);
    delete mPage;
    mPage = nullptr;
    delete mProfile;
    mProfile = nullptr;
    if (mWebView)
    {
        // Deleting the view also removes it from mWebViewContainer, so a later
        // createReleaseNotesView adds a fresh one.
        mWebView->close();
        delete mWebView;
    }
    mWebView = nullptr;
}
