/*
 * Builds the welcome page from its form, applies the overlay style sheet and the blue button
 * style, loads the welcome picture and forwards the button's click as the page's own signal.
 */
#include "ZRMXFirstStartWelcomePage.h"

#include "ui_ZRMXFirstStartWelcomePage.h"

#include "TervaneHelper.h"
#include "ZRMXStyle.h"
#include "ZRQTSafeConnect.h"

#include <QPixmap>

ZRMXFirstStartWelcomePage::ZRMXFirstStartWelcomePage(QWidget* parent)
    : QWidget(parent), mUi(new Ui::ZRMXFirstStartWelcomePage)
{
    mUi->setupUi(this);
    // Signal-to-signal connection: the page re-emits the click, so the wizard never reaches for
    // the button itself.
    ZRQTSafeConnect::connect(mUi->buttonGetStarted, &QPushButton::clicked, this,
                             &ZRMXFirstStartWelcomePage::clickedGetStarted);

    setStyleSheet(ZRMXStyle::overlayStyleSheet());
    ZRMXStyle::applyBlueButtonStyle(mUi->buttonGetStarted);
    // Fixed, so the label keeps the picture's room even when the image fails to load.
    mUi->labelImage->setFixedSize(457, 352);
    const std::string path =
        TervaneHelper::imageFilePathForWidget(this, "wizard_welcome_win", ZRMXStyle::kImagesFolder, "png");
    mUi->labelImage->setPixmap(QPixmap(QString::fromStdString(path)));
}

ZRMXFirstStartWelcomePage::~ZRMXFirstStartWelcomePage()
{
    delete mUi;
}

QLabel* ZRMXFirstStartWelcomePage::labelHeader() const
{
    return mUi->labelHeader;
}

QLabel* ZRMXFirstStartWelcomePage::labelMessage() const
{
    return mUi->labelMessage;
}
