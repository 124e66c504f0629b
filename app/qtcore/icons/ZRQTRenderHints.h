#pragma once

// The render hints of every painter of the library's own widgets. (Qt 5.15
// ignores the former high-quality antialiasing hint; plain antialiasing is
// its replacement.)

#include <QPainter>

inline constexpr QPainter::RenderHints ZRQTRenderHints = QPainter::Antialiasing | QPainter::SmoothPixmapTransform;
