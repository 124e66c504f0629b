#pragma once

// Names one monochrome SVG icon among the program's images (":/images") and
// the colour it is drawn in per icon state and check state. An invalid colour
// draws the file in its own colours. GUI thread only.
//
// Icon states: 0 normal, 1 pressed, 2 hovered, 3 disabled. Check states:
// 0 unchecked, 1 partially checked, 2 checked (push buttons use 0).

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <memory>
#include <utility>

class QEvent;

class ZRQTSVGIconDescription
{
public:
    enum IconState
    {
        Normal = 0,
        Pressed = 1,
        Hovered = 2,
        Disabled = 3
    };

    // With tri-state names the file name is a stem: the file for a check
    // state is the stem + "_unchecked.svg", "_mixed.svg" or "_checked.svg".
    explicit ZRQTSVGIconDescription(const QString& fileName = QString(), bool triStateNames = false);

    void setColor(const QColor& color, int iconState, int checkState);
    QColor color(int iconState, int checkState) const;

    QString fileName() const { return mFileName; }
    bool triStateNames() const { return mTriStateNames; }

    // The resource path of the file for the check state, or empty.
    QString svgFilePath(int checkState) const;
    // The icon at the size (doubled for high resolution) in the state's
    // colour; none without a file.
    std::shared_ptr<QPixmap> renderPixmap(const QSize& size, bool highResolution, int iconState,
                                          int checkState) const;
    // Adds the rendered pixmap for the modes Normal and Disabled (state Off),
    // so the widget shows its own state's colour in every mode.
    void addToIcon(QIcon& icon, const QSize& size, bool highResolution, int iconState, int checkState) const;

    // (changed, new icon state) for a mouse event on a widget.
    static std::pair<bool, int> stateForEvent(const QEvent* event, bool underMouse);

private:
    QString mFileName;
    bool mTriStateNames = false;
    QColor mColors[4][3];
};
