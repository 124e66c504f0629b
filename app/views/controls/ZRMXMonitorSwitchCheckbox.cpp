/*
 * Draws and switches the listen button: restyle picks the icon colours and background from the
 * state, setSwitchState changes the state from code, and handleEvent turns it on after a mouse
 * release.
 */
#include "ZRMXMonitorSwitchCheckbox.h"

#include "ZRMXStyle.h"
#include "ZRQTSVGIconDescription.h"

#include <QEvent>

ZRMXMonitorSwitchCheckbox::ZRMXMonitorSwitchCheckbox(QWidget* parent) : ZRQTSVGIconButton(parent)
{
    restyle();
}

void ZRMXMonitorSwitchCheckbox::setSwitchState(int state, bool notify)
{
    // An unchanged state returns before restyling, so nothing is redrawn or announced.
    if (state == mSwitchState)
        return;
    mSwitchState = state;
    restyle();
    if (notify)
        emit buttonSwitched(state);
}

void ZRMXMonitorSwitchCheckbox::restyle()
{
    ZRQTSVGIconDescription description(QStringLiteral("hear.svg"), false);
    if (mSwitchState == On)
    {
        ZRMXStyle::singleIconColor(description, ZRMXStyle::panelBackgroundColor());
        setIconDescription(description);
        setBackgroundColor(ZRMXStyle::switchOnColor());
    }
    else
    {
        ZRMXStyle::popoverIconColors(description);
        setIconDescription(description);
        setBackgroundColor(QColor(Qt::transparent));
    }
}

void ZRMXMonitorSwitchCheckbox::handleEvent(QEvent* event)
{
    ZRQTSVGIconButton::handleEvent(event);
    // The base button handles every event first; only an enabled release while off switches, and
    // it always announces On, whatever notify would say.
    if (!isEnabled() || event->type() != QEvent::MouseButtonRelease || mSwitchState != Off)
        return;
    mSwitchState = On;
    restyle();
    emit buttonSwitched(On);
    repaint();
}
