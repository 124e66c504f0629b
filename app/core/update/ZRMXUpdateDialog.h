#pragma once

// The program's software-update dialog: the library's dialog with the
// product's description, update server, skip-version test and installer
// signer check. GUI thread only.

#include "ZRQTSWUpdateDialog.h"

class ZRMXUpdateDialog : public ZRQTSWUpdateDialog
{
    Q_OBJECT

public:
    explicit ZRMXUpdateDialog(QWidget* parent = nullptr);

protected:
    QString description(int displayState) override;
    QUrl updateCheckUrl() override;
    UpdateState shouldUpdate(const std::string& remoteVersion) override;
    bool verifyInstaller(const std::string& installerPath) override;
    QUrl trustedDownloadBase() override;
};
