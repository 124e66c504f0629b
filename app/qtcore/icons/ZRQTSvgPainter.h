#pragma once

// Renders an SVG file into a pixmap, optionally in one fill colour. The file
// is drawn oversampled (at least 4 times, more for large targets) and scaled
// down once with smooth filtering, which gives clean edges for small icons.
// GUI thread only.

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace ZRQTSvgPainter
{

// With a valid colour every drawn shape (fills and strokes alike) takes that
// colour; otherwise the file's own colours are kept. An empty size renders
// at the file's natural size; otherwise the picture is fitted into the size
// keeping its aspect ratio. A missing or unreadable file, a file without a
// size or without anything to draw give a null pixmap.
QPixmap renderSvg(const QString& fileName, const QColor& color, const QSize& size);

} // namespace ZRQTSvgPainter
