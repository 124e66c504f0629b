/*
 * Builds the add-first-channel page from its designer form, then styles its channel list,
 * monitor-mix strip and two texts through the shared wizard strip-page styling; the getters hand
 * the form's widgets to the wizard, which binds them.
 */
#include "ZRMXFirstStartAddFirstChannelPage.h"

#include "ui_ZRMXFirstStartAddFirstChannelPage.h"

#include "ZRMXWizardStripPageStyle.h"

ZRMXFirstStartAddFirstChannelPage::ZRMXFirstStartAddFirstChannelPage(QWidget* parent)
    : QWidget(parent), mUi(new Ui::ZRMXFirstStartAddFirstChannelPage)
{
    mUi->setupUi(this);
    ZRMXWizardStripPageStyle::applyMainWindowStyle(mUi->channelListView);
    ZRMXWizardStripPageStyle::setUpMonitorMixOutput(mUi->localOutputView);
    ZRMXWizardStripPageStyle::applyDisabledTextColors(mUi->labelHeader, mUi->labelDescription);
}

ZRMXFirstStartAddFirstChannelPage::~ZRMXFirstStartAddFirstChannelPage()
{
    // The form struct only holds pointers; the widgets themselves are children of the page and go
    // with it.
    delete mUi;
}

ZRMXChannelListView* ZRMXFirstStartAddFirstChannelPage::channelListView() const
{
    return mUi->channelListView;
}

QLabel* ZRMXFirstStartAddFirstChannelPage::labelHeader() const
{
    return mUi->labelHeader;
}

QLabel* ZRMXFirstStartAddFirstChannelPage::labelDescription() const
{
    return mUi->labelDescription;
}

OutputView* ZRMXFirstStartAddFirstChannelPage::localOutputView() const
{
    return mUi->localOutputView;
}
