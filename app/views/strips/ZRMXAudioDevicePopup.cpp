/*
 * Builds the device button panel from its Designer form and turns the clicks of its three buttons
 * into its own signals. The name button's forwarding sits in a stored connection handle, so
 * setName can cut it and connectNameButton can restore it without doubling it. The icon and remove
 * buttons share a stacked widget, whose page setHoverPage picks until disableRemoveButton sets the
 * lock. paintEvent fills the panel with the colour that setBackgroundColor stores.
 */
#include "ZRMXAudioDevicePopup.h"

#include "ui_ZRMXAudioDevicePopup.h"

#include "ZRMXPopoverButton.h"
#include "ZRMXStyle.h"
#include "ZRQTRenderHints.h"
#include "ZRQTSVGIconButton.h"
#include "ZRQTSVGIconDescription.h"
#include "ZRQTSafeConnect.h"

#include <QPainter>

ZRMXAudioDevicePopup::ZRMXAudioDevicePopup(QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::ZRMXAudioDevicePopup>()),
      mBackgroundColor(ZRMXStyle::panelBackgroundColor())
{
    // The form must be set up first, because every later line reaches the buttons through mUi.
    mUi->setupUi(this);

    mUi->nameButton->setToolTip(tr("Open settings"));
    ZRQTSVGIconDescription arrow(QStringLiteral("popoverDown.svg"), false);
    ZRMXStyle::popoverIconColors(arrow);
    mUi->nameButton->setIconDescription(arrow);

    // The remove and icon clicks are connected once here and never cut; only the name click goes
    // through the stored handle.
    ZRQTSafeConnect::connect(mUi->removeButton, &QPushButton::clicked, this, [this] { emit removeButtonClicked(); });
    ZRQTSafeConnect::connect(mUi->iconButton, &QPushButton::clicked, this, [this] { emit inputIconButtonClicked(); });
    connectNameButton();

    ZRQTSVGIconDescription remove(QStringLiteral("removeDevice.svg"), false);
    ZRMXStyle::popoverIconColors(remove);
    mUi->removeButton->setIconDescription(remove);
    mUi->removeButton->setIconSize(QSize(16, 16));
}

ZRMXAudioDevicePopup::~ZRMXAudioDevicePopup() = default;

ZRMXPopoverButton* ZRMXAudioDevicePopup::nameButton() const
{
    return mUi->nameButton;
}

ZRQTSVGIconButton* ZRMXAudioDevicePopup::iconButton() const
{
    return mUi->iconButton;
}

ZRQTSVGIconButton* ZRMXAudioDevicePopup::removeButton() const
{
    return mUi->removeButton;
}

QStackedWidget* ZRMXAudioDevicePopup::stackedWidget() const
{
    return mUi->stackedWidget;
}

void ZRMXAudioDevicePopup::connectNameButton()
{
    // A live handle means the forwarding already exists; connecting again would emit
    // nameButtonClicked twice per click.
    if (mNameButtonConnection)
        return;
    mNameButtonConnection =
        ZRQTSafeConnect::connect(mUi->nameButton, &QPushButton::clicked, this, [this] { emit nameButtonClicked(); });
}

void ZRMXAudioDevicePopup::setName(const QString& name)
{
    if (name == mName)
        return;
    // After the disconnect the handle tests false, so connectNameButton below makes a fresh
    // connection once the text is set.
    if (mNameButtonConnection)
        QObject::disconnect(mNameButtonConnection);
    mName = name;
    mUi->nameButton->setText(name);
    connectNameButton();
}

void ZRMXAudioDevicePopup::setIcon(const ZRQTSVGIconDescription& description, const QColor& color, const QSize& size)
{
    ZRQTSVGIconButton* button = mUi->iconButton;
    button->setFixedIcon(QIcon());
    button->setIconDescription(description);
    button->setBackgroundColor(color);
    button->setIconSize(size);
}

void ZRMXAudioDevicePopup::setBackgroundColor(const QColor& color)
{
    mBackgroundColor = color;
    update();
}

void ZRMXAudioDevicePopup::setNameAlignment(int alignment)
{
    mUi->nameButton->setTextAlignment(alignment);
}

void ZRMXAudioDevicePopup::disableRemoveButton()
{
    // Only the first call on an unlocked popup with a remove button turns fading off on both
    // buttons and shows the icon page; the lock is set in every case.
    if (!mLocked && mUi->removeButton != nullptr)
    {
        mUi->iconButton->fadeOnVisibilityChange = false;
        mUi->removeButton->fadeOnVisibilityChange = false;
        mUi->stackedWidget->setCurrentWidget(mUi->iconButton);
    }
    mLocked = true;
}

void ZRMXAudioDevicePopup::setHoverPage(bool showRemovePage, bool fade)
{
    if (mLocked || mUi->removeButton == nullptr)
        return;
    mUi->iconButton->fadeOnVisibilityChange = fade;
    mUi->removeButton->fadeOnVisibilityChange = fade;
    // The casts give both branches the common type QWidget* that setCurrentWidget takes.
    mUi->stackedWidget->setCurrentWidget(showRemovePage ? static_cast<QWidget*>(mUi->removeButton)
                                                        : static_cast<QWidget*>(mUi->iconButton));
}

void ZRMXAudioDevicePopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(ZRQTRenderHints);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mBackgroundColor);
    // With no pen the rounded rectangle has no outline; the 4 px radii are absolute, not a
    // percentage of the size.
    painter.drawRoundedRect(rect(), 4, 4, Qt::AbsoluteSize);
}
