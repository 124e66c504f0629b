/*
 * Holds an SVG file name and a 4×3 table of colours, and turns them into pixmaps and icons.
 * addToIcon calls renderPixmap, which finds the resource path through svgFilePath. It then either
 * recolours the file with ZRQTSvgPainter or, when the state's colour is invalid, lets QIcon draw
 * the file unchanged. stateForEvent uses no instance data and maps mouse events to icon states for
 * the widgets.
 */
#include "ZRQTSVGIconDescription.h"

#include "TervaneHelper.h"
#include "ZRQTSvgPainter.h"

#include <QEvent>

namespace
{

bool ValidStates(int iconState, int checkState)
{
    // The bounds match mColors[4][3]; setColor ignores states out of range, and color() returns an
    // invalid colour for them.
    return iconState >= 0 && iconState < 4 && checkState >= 0 && checkState < 3;
}

} // namespace

ZRQTSVGIconDescription::ZRQTSVGIconDescription(const QString& fileName, bool triStateNames)
    : mFileName(fileName), mTriStateNames(triStateNames)
{
}

void ZRQTSVGIconDescription::setColor(const QColor& color, int iconState, int checkState)
{
    if (ValidStates(iconState, checkState))
        mColors[iconState][checkState] = color;
}

QColor ZRQTSVGIconDescription::color(int iconState, int checkState) const
{
    if (!ValidStates(iconState, checkState))
        return QColor();
    return mColors[iconState][checkState];
}

QString ZRQTSVGIconDescription::svgFilePath(int checkState) const
{
    if (mFileName.isEmpty())
        return QString();
    QString name;
    if (mTriStateNames)
    {
        // Indexed by check state. For example, the stem "mute" with check state 2 gives
        // "mute_checked.svg".
        static const char* const suffixes[] = {"_unchecked.svg", "_mixed.svg", "_checked.svg"};
        if (checkState < 0 || checkState > 2)
            return QString();
        name = mFileName + QLatin1String(suffixes[checkState]);
    }
    else
    {
        // Without tri-state names the check state is not used, and the name itself must end in
        // ".svg".
        if (!mFileName.endsWith(QLatin1String(".svg"), Qt::CaseSensitive))
            return QString();
        name = mFileName;
    }
    // TervaneHelper splits the name into base and extension and rebuilds it under ":/images"; an
    // empty base gives no path.
    const auto [base, extension] = TervaneHelper::splitFileName(name.toStdString());
    if (base.empty())
        return QString();
    return QString::fromStdString(TervaneHelper::imageFilePath(base, ":/images", extension));
}

std::shared_ptr<QPixmap> ZRQTSVGIconDescription::renderPixmap(const QSize& size, bool highResolution, int iconState,
                                                              int checkState) const
{
    const QString path = svgFilePath(checkState);
    if (path.isEmpty())
        return nullptr;
    QSize target = size;
    // Only a valid size is doubled, so 16×16 becomes 32×32; an invalid size is passed on
    // unchanged.
    if (target.isValid() && highResolution)
        target *= 2;
    const QColor fill = color(iconState, checkState);
    if (fill.isValid())
        return std::make_shared<QPixmap>(ZRQTSvgPainter::renderSvg(path, fill, target));
    return std::make_shared<QPixmap>(QIcon(path).pixmap(target, QIcon::Normal, QIcon::Off));
}

void ZRQTSVGIconDescription::addToIcon(QIcon& icon, const QSize& size, bool highResolution, int iconState,
                                       int checkState) const
{
    if (mFileName.isEmpty())
        return;
    const std::shared_ptr<QPixmap> pixmap = renderPixmap(size, highResolution, iconState, checkState);
    if (!pixmap || pixmap->isNull())
        return;
    icon.addPixmap(*pixmap, QIcon::Normal, QIcon::Off);
    icon.addPixmap(*pixmap, QIcon::Disabled, QIcon::Off);
}

std::pair<bool, int> ZRQTSVGIconDescription::stateForEvent(const QEvent* event, bool underMouse)
{
    if (event == nullptr)
        return {false, Normal};
    switch (event->type())
    {
    case QEvent::MouseButtonPress:
        return {true, Pressed};
    case QEvent::MouseButtonRelease:
    // A screen change is treated like a release: the icon shows hovered or normal depending on
    // whether the pointer is still over the widget.
    case QEvent::ScreenChangeInternal:
        return {true, underMouse ? Hovered : Normal};
    case QEvent::Enter:
        return {true, Hovered};
    case QEvent::Leave:
        return {true, Normal};
    default:
        return {false, Normal};
    }
}
