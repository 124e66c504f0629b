/*
 * Turns a check box into an SVG icon whose colour follows the mouse and the enabled state, while
 * the drawn file follows the check state. An event filter hands every event to handleEvent, which
 * maps mouse events through ZRQTSVGIconDescription::stateForEvent to a passing icon state. The
 * setters and the check-state hooks instead redraw with the resting state, normal or disabled.
 * Each redraw builds a new QIcon from the check box's own copy of the description.
 */
#include "ZRQTSVGIconCheckbox.h"

#include "ZRQTEventFilter.h"
#include "ZRQTSVGIconDescription.h"

#include <QEvent>

ZRQTSVGIconCheckbox::ZRQTSVGIconCheckbox(QWidget* parent) : QCheckBox(parent)
{
    // The filter returns false, so the check box still receives and handles each event after the
    // icon has been updated.
    mEventFilter = new ZRQTEventFilter(this, [this](QEvent* event) {
        handleEvent(event);
        return false;
    });
    installEventFilter(mEventFilter);
    // A zero-sized indicator and zero spacing leave only the icon and the text on screen.
    setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 0px; height: 0px; }QCheckBox { spacing: 0px; }"));
    setFocusPolicy(Qt::NoFocus);
    refreshIcon(restingIconState());
}

ZRQTSVGIconCheckbox::~ZRQTSVGIconCheckbox()
{
    removeEventFilter(mEventFilter);
    delete mDescription;
    delete mEventFilter;
}

int ZRQTSVGIconCheckbox::restingIconState() const
{
    return isEnabled() ? ZRQTSVGIconDescription::Normal : ZRQTSVGIconDescription::Disabled;
}

void ZRQTSVGIconCheckbox::refreshIcon(int iconState)
{
    if (mDescription == nullptr)
    {
        setIcon(QIcon());
        return;
    }
    QIcon icon;
    // checkState() yields Qt's values 0, 1 and 2, which are the description's check-state indices;
    // a device pixel ratio above 1 asks for a pixmap twice the icon size.
    mDescription->addToIcon(icon, iconSize(), devicePixelRatio() > 1, iconState, checkState());
    setIcon(icon);
}

void ZRQTSVGIconCheckbox::setIconDescription(const ZRQTSVGIconDescription& description)
{
    delete mDescription;
    // The check box owns this copy; it is freed by the next call or by the destructor.
    mDescription = new ZRQTSVGIconDescription(description);
    refreshIcon(restingIconState());
}

void ZRQTSVGIconCheckbox::setIconSize(const QSize& size)
{
    QCheckBox::setIconSize(size);
    refreshIcon(restingIconState());
}

void ZRQTSVGIconCheckbox::setCheckState(Qt::CheckState state)
{
    if (state == Qt::PartiallyChecked)
        return;
    QCheckBox::setCheckState(state);
    refreshIcon(restingIconState());
}

void ZRQTSVGIconCheckbox::setEnabled(bool enabled)
{
    if (isEnabled() == enabled)
        return;
    QWidget::setEnabled(enabled);
    refreshIcon(enabled ? ZRQTSVGIconDescription::Normal : ZRQTSVGIconDescription::Disabled);
}

void ZRQTSVGIconCheckbox::setDisabled(bool disabled)
{
    // The guard of setEnabled with the flag inverted: disabling an already disabled check box
    // compares false != true and returns.
    if (isEnabled() != disabled)
        return;
    QWidget::setDisabled(disabled);
    refreshIcon(disabled ? ZRQTSVGIconDescription::Disabled : ZRQTSVGIconDescription::Normal);
}

void ZRQTSVGIconCheckbox::checkStateSet()
{
    QCheckBox::checkStateSet();
    refreshIcon(restingIconState());
}

void ZRQTSVGIconCheckbox::nextCheckState()
{
    QCheckBox::nextCheckState();
    refreshIcon(restingIconState());
}

void ZRQTSVGIconCheckbox::handleEvent(QEvent* event)
{
    if (mDescription == nullptr)
        return;
    // A disabled check box keeps its disabled colour, so hover and press are not shown.
    if (!isEnabled() && event->type() != QEvent::EnabledChange)
        return;
    const auto [changed, state] = ZRQTSVGIconDescription::stateForEvent(event, underMouse());
    if (changed)
        refreshIcon(state);
}
