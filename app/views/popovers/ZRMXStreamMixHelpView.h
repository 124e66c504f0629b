#pragma once

// The content of the stream-mix help popover: it tells the user to record the
// program's stream capture device in their streaming software and offers one
// icon button per supported streaming application; a click asks for that
// application's setup guide. The pointing hand shows over the buttons.
// GUI thread only.

#include <QWidget>
#include <memory>

namespace Ui
{
class ZRMXStreamMixHelpView;
}
class ZRQTSVGIconButton;

// The streaming applications, in the order of the help view's buttons.
enum ZRMXThirdPartyApp : int
{
    ZRMXThirdPartyAppOBS = 0,
    ZRMXThirdPartyAppStreamlabsOBS = 1,
    ZRMXThirdPartyAppXSplitBroadcaster = 2,
    ZRMXThirdPartyAppTwitchStudio = 3,
};

class ZRMXStreamMixHelpView : public QWidget
{
    Q_OBJECT

public:
    explicit ZRMXStreamMixHelpView(QWidget* parent = nullptr);
    ~ZRMXStreamMixHelpView() override;

    // The button of an application (0 to 3), or null.
    ZRQTSVGIconButton* button(int index) const;

signals:
    // The button of that index (a ZRMXThirdPartyApp) was clicked.
    void moreInfoClicked(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::ZRMXStreamMixHelpView> mUi;
};
