#pragma once

// The horizontal row of channel strips of the main window and of the
// first-start wizard's channel pages. Unless its placeholders are switched
// off it always shows nine slots: one strip per channel, then an empty slot
// (placeholder) for each channel still free, numbered by its slot position;
// only the first free slot reacts to the mouse and offers to add an input.
// It creates and deletes strips and placeholders on request of the channel
// list view model and re-emits their clicks. With six strips or more the
// horizontal scroll bar shows; with fewer it is hidden and the row starts at
// the left. GUI thread only.

#include "InputMixerId.h"
#include "ZRMXHorizontalScrollableWidgetList.h"
// Complete for the meta-type of the add signal's argument.
#include "ZRMXInputPlaceholderView.h"

#include <QList>

class InputMixerView;

class ZRMXChannelListView : public ZRMXHorizontalScrollableWidgetList
{
    Q_OBJECT

public:
    // The number of slots the row shows while it has placeholders.
    static constexpr int SlotCount = 9;
    // The width of a strip and of a placeholder.
    static constexpr int SlotWidth = 143;

    explicit ZRMXChannelListView(QWidget* parent = nullptr);
    ~ZRMXChannelListView() override;

    // A new strip in the slot of the first free placeholder (after the last
    // strip when placeholders are hidden or none is left). With autoScroll
    // the row follows its end once.
    InputMixerView* addChannel(bool autoScroll);
    // Nothing when no strip shows the id.
    void removeChannel(InputMixerId id);
    // Deletes every strip and placeholder and fills the nine slots with
    // placeholders again (none while they are hidden).
    void reset();

    InputMixerView* channelView(InputMixerId id) const;
    // Null while placeholders are hidden or for an index outside the list.
    ZRMXInputPlaceholderView* placeholderAt(int index) const;
    // Hiding deletes every placeholder; showing them again makes none until
    // the next reset.
    void setPlaceholdersHidden(bool hidden);
    bool placeholdersHidden() const { return mPlaceholdersHidden; }
    // The scroll bar, every strip and every placeholder.
    void enableControls(bool enable);

    const QList<InputMixerView*>& channelViews() const { return mStrips; }
    const QList<ZRMXInputPlaceholderView*>& placeholders() const { return mPlaceholders; }

signals:
    void addInputButtonClicked(ZRMXInputPlaceholderView* inputPlaceHolderView);
    void inputIconButtonClicked(InputMixerId id);
    void nameButtonClicked(InputMixerId id);

private:
    InputMixerView* createChannelStrip();
    ZRMXInputPlaceholderView* createPlaceholder(bool hoverEnabled, int number);
    void applyScrollBarRule();

    bool mPlaceholdersHidden = false;
    QList<InputMixerView*> mStrips;
    QList<ZRMXInputPlaceholderView*> mPlaceholders;
};
