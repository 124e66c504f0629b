/*
 * Builds the stream-mix help view and its popover once, in the constructor. It then relays the
 * view's moreInfoClicked index through helpKey to ZRMXUpdateManager::helpLinkUrl and on to the
 * desktop browser. The view is created without a parent and handed to the popover as its content;
 * the destructor takes it back out before deleting both.
 */
#include "ZRMXStreamMixHelpViewModel.h"

#include "ZRMXAppConstants.h"
#include "ZRMXPopoverView.h"
#include "ZRMXUpdateManager.h"
#include "ZRQTSafeConnect.h"

#include <QDesktopServices>
#include <QUrl>

// This object has no Qt parent; only the popover hangs on the given widget. The popover can
// therefore go with that widget, which the QPointer members notice.
ZRMXStreamMixHelpViewModel::ZRMXStreamMixHelpViewModel(QWidget* parent) : QObject(nullptr)
{
    mHelpView = new ZRMXStreamMixHelpView(nullptr);
    mPopover = new ZRMXPopoverView(parent);
    mPopover->setContentWidget(mHelpView);
    mPopover->setDirection(1);
    // The view sends a plain int, which is cast to the enum. An index matching none of the cases
    // gives an empty help key.
    ZRQTSafeConnect::connect(mHelpView.data(), &ZRMXStreamMixHelpView::moreInfoClicked, this,
                             [this](int index) { onMoreInfoClicked(static_cast<ZRMXThirdPartyApp>(index)); });
}

ZRMXStreamMixHelpViewModel::~ZRMXStreamMixHelpViewModel()
{
    // Out of the popover first, so that deleting the popover leaves it alone.
    if (mHelpView)
    {
        mHelpView->setParent(nullptr);
        delete mHelpView.data();
    }
    // Deleting the data of an empty QPointer does nothing, so a popover already deleted with its
    // parent is skipped.
    delete mPopover.data();
}

std::string ZRMXStreamMixHelpViewModel::helpKey(ZRMXThirdPartyApp application)
{
    switch (application)
    {
    case ZRMXThirdPartyAppOBS:
        return kZRMXHelpKeyGuideOBS.toStdString();
    case ZRMXThirdPartyAppStreamlabsOBS:
        return kZRMXHelpKeyGuideStreamlabsOBS.toStdString();
    case ZRMXThirdPartyAppXSplitBroadcaster:
        return kZRMXHelpKeyGuideXSplitBroadcaster.toStdString();
    case ZRMXThirdPartyAppTwitchStudio:
        return kZRMXHelpKeyGuideTwitchStudio.toStdString();
    }
    // Reached for any value without a case, such as an int from the view that matches none of the
    // four.
    return std::string();
}

void ZRMXStreamMixHelpViewModel::showPopover(QWidget* anchor)
{
    if (!mPopover || anchor == nullptr)
        return;
    mPopover->showAt(anchor);
    if (mHelpView)
        mHelpView->setFocus();
}

void ZRMXStreamMixHelpViewModel::onMoreInfoClicked(ZRMXThirdPartyApp application)
{
    const std::string link = ZRMXUpdateManager::helpLinkUrl(helpKey(application));
    const QUrl url(QString::fromStdString(link), QUrl::TolerantMode);
    // Only web pages go to the browser: never a local file or another
    // program's scheme, whatever the link service's address has become.
    const QString scheme = url.scheme();
    if (url.isValid() && !url.isLocalFile() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        QDesktopServices::openUrl(url);
    if (mPopover)
        mPopover->close();
}
