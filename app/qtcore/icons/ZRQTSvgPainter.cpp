/*
 * Draws an SVG oversampled onto a transparent image, optionally recolours it with SourceIn, checks
 * that something was drawn, and scales it down once to the target. HasDrawnPixel scans the alpha
 * channel, so an empty drawing gives a null pixmap rather than a transparent one.
 */
#include "ZRQTSvgPainter.h"

#include "ZRQTRenderHints.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace
{

bool HasDrawnPixel(const QImage& image)
{
    // Stops at the first pixel whose alpha is not zero; a fully transparent image is scanned to
    // its end.
    for (int y = 0; y < image.height(); ++y)
    {
        // The cast holds because the canvas uses a 32-bit ARGB format.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0)
                return true;
    }
    return false;
}

} // namespace

namespace ZRQTSvgPainter
{

QPixmap renderSvg(const QString& fileName, const QColor& color, const QSize& size)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QPixmap();
    QSvgRenderer renderer(file.readAll());
    if (!renderer.isValid())
        return QPixmap();

    const QSizeF natural = renderer.defaultSize();
    // The sizes are truncated to int, so a natural size below 1 pixel counts as having no size.
    const int naturalWidth = static_cast<int>(natural.width());
    const int naturalHeight = static_cast<int>(natural.height());
    if (naturalWidth <= 0 || naturalHeight <= 0)
        return QPixmap();

    const QSize target = size.isEmpty() ? QSize(naturalWidth, naturalHeight) : size;

    double factor = 1.0;
    // Doubles while the target is more than 1.5 times the scaled natural size, then multiplies by
    // 4. Example: natural 24×24 and target 96×96 give ratio 4, then factor 2; ratio 2, then factor
    // 4; ratio 1 stops. Times 4 gives 16, so a 384×384 canvas is scaled down to 96×96.
    while (std::min(target.width() / (naturalWidth * factor), target.height() / (naturalHeight * factor)) > 1.5)
        factor *= 2.0;
    factor *= 4.0;

    QImage canvas(static_cast<int>(std::lround(naturalWidth * factor)),
                  static_cast<int>(std::lround(naturalHeight * factor)), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return QPixmap();
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHints(ZRQTRenderHints);
        // With the painter scaled, the renderer draws in the file's natural units.
        painter.scale(factor, factor);
        const QRectF area(0, 0, naturalWidth, naturalHeight);
        renderer.render(&painter, area);
        if (color.isValid())
        {
            // Recolour what was drawn: the colour replaces every drawn
            // pixel, keeping its coverage.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(area, color);
        }
    }
    if (!HasDrawnPixel(canvas))
        return QPixmap();

    QPixmap result = QPixmap::fromImage(canvas.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // At ratio 1 the pixmap's logical size equals its pixel size, so a caller's doubling for high
    // resolution gives a larger pixmap.
    result.setDevicePixelRatio(1.0);
    return result;
}

} // namespace ZRQTSvgPainter
