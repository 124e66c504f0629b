#pragma once

// Turns the update dialog's outcomes into what the user sees: a message for
// a manual check, the remembered version to skip, and quitting when the
// installer has started. Process singleton with its dialog (parent: the main
// window), never deleted. GUI thread only.

#include "ZRMXUpdateDialog.h"

#include <QObject>
#include <QVariant>
#include <string>

class ZRMXUpdateManager : public QObject
{
    Q_OBJECT

public:
    static ZRMXUpdateManager* instance();

    ZRMXUpdateDialog* dialog() const { return mDialog; }

    // https on the link server, "/l/" + key, then "?language=" + the UI
    // language code when there is one; empty for an empty key.
    static std::string helpLinkUrl(const std::string& key);

    // The skip version and the remote version of the running program.
    static std::string updateSkipVersion();
    static void setUpdateSkipVersion(const std::string& version);
    static QString remoteSoftwareVersion();
    static QString formattedSoftwareVersion();

signals:
    void updateAvailable(ZRQTSWUpdateDialog::CheckType inSoftwareCheckType);

public slots:
    void onUpdateStatus(ZRQTSWUpdateDialog::CheckType inSoftwareCheckType,
                        ZRQTSWUpdateDialog::UpdateState inUpdateState, QVariant inExtraInfo);

private:
    ZRMXUpdateManager();

    ZRMXUpdateDialog* mDialog = nullptr;
};

namespace ZRQTHelpLink
{
// Opens helpLinkUrl of a non-empty key in the desktop browser.
void open(const std::string& key);
} // namespace ZRQTHelpLink
