#pragma once

// The one QApplication of the view model tests, made on first use: version
// 1.1.3.2092 (what the executable's version resource gives on Windows), the
// views' images registered as at program start-up, the program's fonts
// (support/GuiFonts.h) and the update dialog's types registered for signal
// spies.

class QApplication;

namespace mixora::test
{

QApplication* ViewModelsTestApplication();

} // namespace mixora::test
