#pragma once

// The name button of a device popup: a flat push button that opens a
// popover. It shows its text elided to fit and, with an icon description,
// the drop-down arrow drawn from the description at its right end, the text
// in the description's colour for the button's state. A press only holds the
// button down and the release clicks, wherever the mouse is then. Its empty
// menu is there for the style sheet's arrow and never opens, not even on a
// programmatic click. GUI thread only.

#include <QMenu>
#include <QPushButton>
#include <memory>

class ZRQTEventFilter;
class ZRQTSVGIconDescription;

class ZRMXPopoverButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ZRMXPopoverButton(QWidget* parent = nullptr);
    ~ZRMXPopoverButton() override;

    // Stores a copy (replacing the previous one) and redraws the icon.
    void setIconDescription(const ZRQTSVGIconDescription& description);
    // A copy of the description; without one an empty description.
    ZRQTSVGIconDescription iconDescription() const;
    bool hasIconDescription() const { return mDescription != nullptr; }

    void setText(const QString& text);
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter; other values are
    // ignored.
    void setTextAlignment(int alignment);
    int textAlignment() const { return mTextAlignment; }

    // 0 normal, 1 pressed, 2 hovered, 3 disabled.
    int iconState() const { return mIconState; }

    // The icon for the resting state: normal, or disabled.
    virtual void refreshIcon();
    // The icon becomes the description drawn for the state (none without a
    // description).
    virtual void updateIcon(int state);

    // Where the arrow and the text are painted (with a description).
    QRect arrowRect() const;
    QRect textRect() const;
    // The text as painted with a description: elided at the right.
    QString elidedText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void handleStateEvent(QEvent* event);

    ZRQTEventFilter* mEventFilter = nullptr;
    std::unique_ptr<ZRQTSVGIconDescription> mDescription;
    QMenu mMenu;
    quint8 mIconState = 0;
    int mTextAlignment = Qt::AlignHCenter;
};
