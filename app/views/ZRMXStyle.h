#pragma once

// The program's style sheets. GUI thread only.

#include <QString>

namespace ZRMXStyle
{

// The application's style sheet plus the dark background rgb(45,45,45) of
// the firmware progress dialog.
QString updateProgressDialogStyleSheet();

} // namespace ZRMXStyle
