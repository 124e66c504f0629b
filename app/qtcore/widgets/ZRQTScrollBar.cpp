#include "ZRQTScrollBar.h"

#include "ZRQTAppStyle.h"

#include <QStyle>
#include <QStyleFactory>

ZRQTScrollBar::ZRQTScrollBar(QWidget* parent, Qt::Orientation orientation) : QScrollBar(parent)
{
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    {
        // The widget does not own its style; the style goes with the bar.
        fusion->setParent(this);
        setStyle(fusion);
    }
    setOrientation(orientation);
    ZRQTAppStyle::applyThinScrollBarStyle(this);
}
