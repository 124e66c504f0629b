/*
 * Builds the stream-mix help popover from its form. It has four icon buttons, one per streaming
 * application, and each gets its SVG icon in the popover colours. A click emits moreInfoClicked
 * with the button's position in the table. The view also filters each button's events to update
 * the hand cursor. button() maps an index back to a button through the ZRMXThirdPartyApp values,
 * so the table order and those values must agree.
 */
#include "ZRMXStreamMixHelpView.h"

#include "ui_ZRMXStreamMixHelpView.h"

#include "ZRMXStyle.h"
#include "ZRMXViewHelpers.h"
#include "ZRQTSVGIconButton.h"
#include "ZRQTSVGIconDescription.h"
#include "ZRQTSafeConnect.h"

ZRMXStreamMixHelpView::ZRMXStreamMixHelpView(QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::ZRMXStreamMixHelpView>())
{
    mUi->setupUi(this);

    const struct
    {
        ZRQTSVGIconButton* button;
        const char* iconFile;
    } buttons[] = {
        {mUi->buttonOBS, "OBS.svg"},
        {mUi->buttonStreamlabsOBS, "StreamlabsOBS.svg"},
        {mUi->buttonXSplitBroadcaster, "XSplitBroadcaster.svg"},
        {mUi->buttonTwitchStudio, "TwitchStudio.svg"},
    };
    // The index follows the table order: 0 OBS, 1 Streamlabs OBS, 2 XSplit Broadcaster, 3 Twitch
    // Studio. Each lambda captures its own copy.
    int index = 0;
    for (const auto& entry : buttons)
    {
        // The icons in the popover colours (light, greyer when hovered and
        // pressed).
        ZRQTSVGIconDescription icon(QLatin1String(entry.iconFile), false);
        ZRMXStyle::popoverIconColors(icon);
        entry.button->setIconDescription(icon);
        ZRQTSafeConnect::connect(entry.button, &QPushButton::clicked, this,
                                 [this, index] { emit moreInfoClicked(index); });
        // Without this filter, eventFilter() would never see the button's hover and cursor events.
        entry.button->installEventFilter(this);
        ++index;
    }
}

ZRMXStreamMixHelpView::~ZRMXStreamMixHelpView() = default;

ZRQTSVGIconButton* ZRMXStreamMixHelpView::button(int index) const
{
    switch (index)
    {
    case ZRMXThirdPartyAppOBS:
        return mUi->buttonOBS;
    case ZRMXThirdPartyAppStreamlabsOBS:
        return mUi->buttonStreamlabsOBS;
    case ZRMXThirdPartyAppXSplitBroadcaster:
        return mUi->buttonXSplitBroadcaster;
    case ZRMXThirdPartyAppTwitchStudio:
        return mUi->buttonTwitchStudio;
    default:
        // Any index outside the four values gives null.
        return nullptr;
    }
}

bool ZRMXStreamMixHelpView::eventFilter(QObject* watched, QEvent* event)
{
    // Indices 0 to 3 are tried, the same range the constructor numbered. An object that is not one
    // of the buttons passes unchanged, and no event is ever consumed.
    for (int index = 0; index < 4; ++index)
        if (watched == button(index))
            ZRMXViewHelpers::updateHandCursor(button(index), event);
    return QObject::eventFilter(watched, event);
}
