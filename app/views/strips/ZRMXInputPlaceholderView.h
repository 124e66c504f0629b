#pragma once

// An empty channel slot of the channel list, after the channel strips. At
// rest it shows only its channel number, large and dark, on a dark card;
// highlighted (hovered, when hover is enabled) it shows an add icon, the
// label "CHANNEL" with its number and "Add audio input" on a lighter card,
// and a click on the icon asks to add an input to the slot. The bottom 8 px
// of the view stay unpainted. GUI thread only.

#include <QString>
#include <QWidget>
#include <memory>

namespace Ui
{
class ZRMXInputPlaceholderView;
}
class ZRQTSVGIconButton;

class ZRMXInputPlaceholderView : public QWidget
{
    Q_OBJECT

public:
    explicit ZRMXInputPlaceholderView(QWidget* parent = nullptr);
    ~ZRMXInputPlaceholderView() override;

    // The number on the button at once; the channel label takes it at the
    // next highlight.
    void setChannelIndex(int index);
    int channelIndex() const { return mChannelIndex; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return mHighlighted; }
    // Off also removes the highlight.
    void setHoverEnabled(bool enabled);
    bool isHoverEnabled() const { return mHoverEnabled; }
    // Leaving the view keeps the highlight.
    void setKeepHighlighted(bool keep);
    bool keepsHighlighted() const { return mKeepHighlighted; }

    ZRQTSVGIconButton* addButton() const;
    // What the add-input popover opens below: the "Add audio input" label,
    // which ends a few pixels below its text (it sits at the top of its row),
    // so that the popover's arrow points at the slot's prompt without
    // covering it.
    QWidget* popoverAnchor() const;
    // The width of the button's current text in the button's font.
    int addButtonTextWidth() const;
    int bottomMargin() const { return mBottomMargin; }

signals:
    // The add button was clicked while the view was highlighted.
    void addInputButtonClicked();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<Ui::ZRMXInputPlaceholderView> mUi;
    bool mHoverEnabled = false;
    int mChannelIndex = 0;
    bool mHighlighted = false;
    bool mKeepHighlighted = false;
    int mBottomMargin = 8;
    QString mTextColor = QStringLiteral("#828282");
};
