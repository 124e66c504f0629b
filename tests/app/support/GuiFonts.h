#pragma once

// The program's fonts in the tests. The style sheets name "Segoe UI" and
// "Segoe UI Semibold", which this system has not: they are mapped to Open
// Sans, as the program does at start-up. Sizes are pixel sizes, so text has
// one size under the offscreen platform (100 dpi) and under Xvfb (96 dpi).

namespace mixora::apptest
{

// Pixel size of the application's default font, as in the program.
inline constexpr int kDefaultFontPixelSize = 12;

// The substitutions, and the application font (Segoe UI, 12 px) when the
// application exists. Repeated calls change nothing.
void InstallFonts();

} // namespace mixora::apptest
