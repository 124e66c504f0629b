#pragma once

// The program's style sheets and fonts. GUI thread only.

#include <QString>

namespace ZRMXStyle
{

// The application's style sheet plus the dark background rgb(45,45,45) of
// the firmware progress dialog.
QString updateProgressDialogStyleSheet();

// The sheets name "Segoe UI" and "Segoe UI Semibold"; where those are not
// installed they are mapped to "Open Sans" and "Open Sans Semibold". The
// application font becomes "Segoe UI" at 12 px: sizes are pixel sizes, so
// text is as large on every screen resolution. Called at start-up, after the
// application exists; repeated calls change nothing.
void installFonts();

} // namespace ZRMXStyle
