#pragma once

// A push button whose icon is an SVG drawn in the colour of the button's
// state (normal, pressed, hovered, disabled). It can paint icon and text side
// by side, a rounded background, and fade in and out when shown or hidden.
// GUI thread only.

#include <QPushButton>

class QPropertyAnimation;
class ZRQTEventFilter;
class ZRQTSVGIconDescription;

class ZRQTSVGIconButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ZRQTSVGIconButton(QWidget* parent = nullptr);
    ~ZRQTSVGIconButton() override;

    void setIconDescription(const ZRQTSVGIconDescription& description);
    void clearIconDescription();
    const ZRQTSVGIconDescription* iconDescription() const { return mDescription; }
    // Shown when there is no description.
    void setFixedIcon(const QIcon& icon);
    // An invalid colour removes the background.
    void setBackgroundColor(const QColor& color);
    void setIconSize(const QSize& size);

    virtual void setEnabled(bool enabled);
    virtual void setDisabled(bool disabled);
    virtual void handleEvent(QEvent* event);

    void setVisible(bool visible) override;

    // Showing and hiding fade the opacity over 500 ms.
    bool fadeOnVisibilityChange = false;
    // 0 plain push button, 1 icon left of the text, 2 text left of the icon.
    int iconTextLayout = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshIcon(int iconState);
    int restingIconState() const;
    int currentIconState() const;

    ZRQTEventFilter* mEventFilter = nullptr;
    ZRQTSVGIconDescription* mDescription = nullptr;
    QIcon* mFixedIcon = nullptr;
    QColor* mBackgroundColor = nullptr;
    QPropertyAnimation* mFadeAnimation = nullptr;
};
