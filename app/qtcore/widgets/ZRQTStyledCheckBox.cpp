/*
 * Makes a text-less check box that lets the base paint first and then draws its own rounded
 * indicator over it. The indicator's colour comes from indicatorColor, using the enabled, pressed
 * and check states. When the box is checked, a white check image sized for the widget's pixel
 * ratio is drawn on top.
 */
#include "ZRQTStyledCheckBox.h"

#include "TervaneHelper.h"
#include "ZRQTAppStyle.h"
#include "ZRQTRenderHints.h"
#include "ZRQTResources.h"

#include <QPainter>
#include <QPixmap>

ZRQTStyledCheckBox::ZRQTStyledCheckBox(QWidget* parent) : QCheckBox(parent)
{
    // Text is cleared so only the painted indicator shows.
    setText(QString());
    ZRQTAppStyle::applyCheckBoxStyle(this);
    setFocusPolicy(Qt::ClickFocus);
}

QColor ZRQTStyledCheckBox::indicatorColor(int indicatorState, bool checked)
{
    // Unknown states fall back to the normal colours.
    switch (indicatorState)
    {
    case 1:
        return QColor(checked ? "#8AACEB" : "#848484");
    case 2:
        return QColor(checked ? "#9A9A9A" : "#3F3F3F");
    default:
        return QColor(checked ? "#3579F6" : "#555555");
    }
}

void ZRQTStyledCheckBox::paintEvent(QPaintEvent* event)
{
    QCheckBox::paintEvent(event);

    // Disabled wins over pressed: a disabled box that is down still uses state 2.
    const int state = !isEnabled() ? 2 : (isDown() ? 1 : 0);
    // Partially checked counts as checked, so it gets the checked colour and the check image.
    const bool checked = checkState() != Qt::Unchecked;
    const QColor color = indicatorColor(state, checked);

    QPainter painter(this);
    painter.setRenderHints(ZRQTRenderHints);
    painter.setPen(color);
    painter.setBrush(color);
    painter.drawRoundedRect(QRect(1, 4, 16, 16), 2, 2, Qt::AbsoluteSize);

    if (!checked)
        return;
    // Runs before the library image path is built and loaded.
    ZRQTLoadLibraryResources();
    const QPixmap check(QString::fromStdString(
        TervaneHelper::imageFilePathForWidget(this, "whiteCheck", ZRQTAppStyle::kLibraryImagesDirectory, "png")));
    // If the image cannot be loaded, only the filled square is drawn.
    if (!check.isNull())
        painter.drawPixmap(QRect(0, 3, 18, 18), check);
}
