#pragma once

// The library's dark look: style sheets for single widgets, two text
// colours and resolution-aware image paths for style sheet urls. Every
// function that takes a widget ignores a null one. GUI thread only.

#include <QColor>
#include <QString>
#include <string>

class QMenuBar;
class QWidget;

namespace ZRQTAppStyle
{

// The folder of the library's own images.
inline constexpr const char* kLibraryImagesDirectory = ":/submodules/qt-core/images";

// Grey fill of the slider value tooltips, rgb(60,60,60).
extern const QColor kTooltipFillColor;

// Empty selector: "ZRQTStyledPushButton"; empty border colour:
// "rgb(150,150,150)".
QString pushButtonStyleSheet(const QString& selector = QString(), const QString& borderColor = QString());
void applyPushButtonStyle(QWidget* widget);
QColor applyColorButtonStyle(QWidget* widget, const QColor& color);
void applyTransparentMenuBarStyle(QMenuBar* menuBar);
void applyDropDownButtonStyle(QWidget* widget);
void applySliderStyle(QWidget* widget);
void applyCheckBoxStyle(QWidget* widget);
void applyThinScrollBarStyle(QWidget* widget);
void applyUpdateButtonStyle(QWidget* widget);
void applyUpdateSubtitleLabelStyle(QWidget* widget);
void applyUpdateTitleLabelStyle(QWidget* widget);

QColor greyTextColor();
QColor lightTextColor();

// The PNG path of the image for the widget's pixel ratio ("@2x" above 1),
// written as "\@2x" so that it can stand inside a style sheet url().
QString styleSheetImagePath(const QWidget* widget, const std::string& name, const std::string& directory);

} // namespace ZRQTAppStyle
