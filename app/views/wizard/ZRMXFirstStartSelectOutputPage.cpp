/*
 * Builds the select-output page from its designer form, sets up its monitor-mix strip and the
 * disabled colours of its two texts; the wizard dims the texts through setTextEnabled.
 */
#include "ZRMXFirstStartSelectOutputPage.h"

#include "ui_ZRMXFirstStartSelectOutputPage.h"

#include "ZRMXWizardStripPageStyle.h"

ZRMXFirstStartSelectOutputPage::ZRMXFirstStartSelectOutputPage(QWidget* parent)
    : QWidget(parent), mUi(new Ui::ZRMXFirstStartSelectOutputPage)
{
    mUi->setupUi(this);
    ZRMXWizardStripPageStyle::setUpMonitorMixOutput(mUi->localOutputView);
    ZRMXWizardStripPageStyle::applyDisabledTextColors(mUi->labelHeader, mUi->labelDescription);
}

ZRMXFirstStartSelectOutputPage::~ZRMXFirstStartSelectOutputPage()
{
    delete mUi;
}

void ZRMXFirstStartSelectOutputPage::setTextEnabled(bool enabled)
{
    // Both labels are switched together, so the two texts never show different states; their
    // disabled look comes from the colours set in the constructor.
    mUi->labelHeader->setEnabled(enabled);
    mUi->labelDescription->setEnabled(enabled);
}

QLabel* ZRMXFirstStartSelectOutputPage::labelHeader() const
{
    return mUi->labelHeader;
}

QLabel* ZRMXFirstStartSelectOutputPage::labelDescription() const
{
    return mUi->labelDescription;
}

OutputView* ZRMXFirstStartSelectOutputPage::localOutputView() const
{
    return mUi->localOutputView;
}
