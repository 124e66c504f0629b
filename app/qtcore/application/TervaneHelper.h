#pragma once

// Start-up and image-path helpers. The DPI set-up runs once on the program
// entry's thread before the Qt application exists; the image functions run
// on the GUI thread.

#include <string>
#include <utility>

class QWidget;

namespace TervaneHelper
{

// Below a screen scale of 200 % the process is made DPI-unaware (Windows
// then scales the windows as bitmaps); from 200 % on, every monitor gets the
// primary screen's ratio through "QT_SCREEN_SCALE_FACTORS".
void setupHighDpiScaling();

// directory + "/" + name + "." + extension; the double-resolution variant
// has "@2x." in place of the ".".
std::string imageFilePath(const std::string& name, const std::string& directory, const std::string& extension);
std::string imageFilePathForScale(const std::string& name, const std::string& directory,
                                  const std::string& extension, bool highResolution);
// The variant for the widget's device pixel ratio; empty for no widget.
std::string imageFilePathForWidget(const QWidget* widget, const std::string& name, const std::string& directory,
                                   const std::string& extension);

// (base, extension) split at the last "."; both empty without a ".".
std::pair<std::string, std::string> splitFileName(const std::string& fileName);

} // namespace TervaneHelper
