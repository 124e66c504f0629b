/*
 * Builds the all-channels page from its designer form and styles its channel list and monitor-mix
 * strip through the shared strip-page styling; the getters expose both widgets.
 */
#include "ZRMXFirstStartAllChannelsPage.h"

#include "ui_ZRMXFirstStartAllChannelsPage.h"

#include "ZRMXWizardStripPageStyle.h"

ZRMXFirstStartAllChannelsPage::ZRMXFirstStartAllChannelsPage(QWidget* parent)
    : QWidget(parent), mUi(new Ui::ZRMXFirstStartAllChannelsPage)
{
    mUi->setupUi(this);
    ZRMXWizardStripPageStyle::applyMainWindowStyle(mUi->channelListView);
    ZRMXWizardStripPageStyle::setUpMonitorMixOutput(mUi->localOutputView);
}

ZRMXFirstStartAllChannelsPage::~ZRMXFirstStartAllChannelsPage()
{
    // Frees only the form struct; its widgets are the page's children.
    delete mUi;
}

ZRMXChannelListView* ZRMXFirstStartAllChannelsPage::channelListView() const
{
    return mUi->channelListView;
}

OutputView* ZRMXFirstStartAllChannelsPage::localOutputView() const
{
    return mUi->localOutputView;
}
