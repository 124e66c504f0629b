/*
 * Keeps two lists beside the widgets of the scrollable row: mStrips for channel strips and
 * mPlaceholders for empty slots. Every change keeps the row ordered as all strips first, then all
 * placeholders. Strips are appended to mStrips when they are created and are then inserted into
 * the row by index. Placeholders are removed from the front as slots are taken and prepended as
 * slots are freed, and only the front placeholder has hover enabled. After every change in the
 * number of strips, applyScrollBarRule decides whether the row scrolls.
 */
#include "ZRMXChannelListView.h"

#include "InputMixerView.h"
#include "ZRMXInputPlaceholderView.h"
#include "ZRMXStyle.h"
#include "ZRQTSafeConnect.h"
#include "ZRQTScrollBar.h"

#include <QScrollBar>

namespace
{
// From this many strips on the row is wider than the window and scrolls.
constexpr int StripsThatShowTheScrollBar = 6;
} // namespace

ZRMXChannelListView::ZRMXChannelListView(QWidget* parent) : ZRMXHorizontalScrollableWidgetList(parent)
{
    // Only the horizontal bar is used, and its visibility is then switched by applyScrollBarRule
    // despite the always-on policy.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setScrollBar(new ZRQTScrollBar(this, Qt::Horizontal));
    setScrollWidgetStyleSheet(ZRMXStyle::scrollBarStyleSheet());
    // With no strips yet, this hides the bar and keeps the row at its start.
    applyScrollBarRule();
    // The row follows its end only until the user (or the program) scrolls.
    ZRQTSafeConnect::connect(this, &ZRQTHorizontalScrollableWidgetList::horizontalScrollValueChanged, this,
                             [this](int) { setAutoScrollToEnd(false); });
}

ZRMXChannelListView::~ZRMXChannelListView()
{
    // The strips and placeholders are children and go with the view.
    mStrips.clear();
    mPlaceholders.clear();
}

InputMixerView* ZRMXChannelListView::createChannelStrip()
{
    // The strip enters mStrips here, before addChannel places it, so addChannel's count already
    // includes it.
    auto* strip = new InputMixerView(this);
    strip->setFixedWidth(SlotWidth);
    mStrips.append(strip);
    ZRQTSafeConnect::connect(strip, &InputMixerView::nameButtonClicked, this, &ZRMXChannelListView::nameButtonClicked);
    ZRQTSafeConnect::connect(strip, &InputMixerView::inputIconButtonClicked, this,
                             &ZRMXChannelListView::inputIconButtonClicked);
    return strip;
}

ZRMXInputPlaceholderView* ZRMXChannelListView::createPlaceholder(bool hoverEnabled, int number)
{
    auto* placeholder = new ZRMXInputPlaceholderView(this);
    placeholder->setFixedWidth(SlotWidth);
    placeholder->setHoverEnabled(hoverEnabled);
    placeholder->setChannelIndex(number);
    ZRQTSafeConnect::connect(placeholder, &ZRMXInputPlaceholderView::addInputButtonClicked, this,
                             [this, placeholder] { emit addInputButtonClicked(placeholder); });
    return placeholder;
}

InputMixerView* ZRMXChannelListView::addChannel(bool autoScroll)
{
    InputMixerView* strip = createChannelStrip();
    // This is set before the insertion, so a width change caused by the insertion is followed, or
    // not, as asked.
    setAutoScrollToEnd(autoScroll);
    // The strips stand before the placeholders: a strip that takes no
    // placeholder's slot goes right after the strips already placed.
    int index = mStrips.size() - 1;
    // Example: with three strips and six placeholders, the first placeholder stands at index 3. It
    // is deleted, the next one (slot 5) gets hover, and the strip goes to index 3. With
    // placeholders hidden or used up, index stays at the number of earlier strips.
    if (!mPlaceholdersHidden && !mPlaceholders.isEmpty())
    {
        ZRMXInputPlaceholderView* first = mPlaceholders.first();
        const int freed = indexOf(first);
        if (freed >= 0)
        {
            removeWidget(first);
            mPlaceholders.removeFirst();
            delete first;
            if (!mPlaceholders.isEmpty())
                mPlaceholders.first()->setHoverEnabled(true);
            index = freed;
        }
    }
    insertWidget(index, strip);
    applyScrollBarRule();
    return strip;
}

void ZRMXChannelListView::removeChannel(InputMixerId id)
{
    InputMixerView* strip = channelView(id);
    if (strip == nullptr)
        return;
    mStrips.removeOne(strip);
    removeWidget(strip);
    delete strip;

    if (!mPlaceholdersHidden)
    {
        const int stripsLeft = mStrips.size();
        // Example: removing one of four strips leaves three. A placeholder numbered 4 goes to
        // index 3, right after the strips, and takes the hover from the one numbered 5.
        ZRMXInputPlaceholderView* placeholder = createPlaceholder(true, stripsLeft + 1);
        if (!mPlaceholders.isEmpty())
            mPlaceholders.first()->setHoverEnabled(false);
        mPlaceholders.prepend(placeholder);
        insertWidget(stripsLeft, placeholder);
    }
    applyScrollBarRule();
}

void ZRMXChannelListView::reset()
{
    for (InputMixerView* strip : qAsConst(mStrips))
    {
        removeWidget(strip);
        delete strip;
    }
    mStrips.clear();
    for (ZRMXInputPlaceholderView* placeholder : qAsConst(mPlaceholders))
    {
        removeWidget(placeholder);
        delete placeholder;
    }
    mPlaceholders.clear();

    if (!mPlaceholdersHidden)
    {
        // mStrips is empty here, so this adds placeholders numbered 1 to SlotCount, and only the
        // first one gets hover.
        for (int slot = mStrips.size() + 1; mStrips.size() + mPlaceholders.size() < SlotCount; ++slot)
        {
            ZRMXInputPlaceholderView* placeholder = createPlaceholder(mPlaceholders.isEmpty(), slot);
            mPlaceholders.append(placeholder);
            addWidget(placeholder);
        }
    }
    applyScrollBarRule();
}

InputMixerView* ZRMXChannelListView::channelView(InputMixerId id) const
{
    // Linear search; the first strip that shows the id wins.
    for (InputMixerView* strip : mStrips)
        if (strip->modelId() == id)
            return strip;
    return nullptr;
}

ZRMXInputPlaceholderView* ZRMXChannelListView::placeholderAt(int index) const
{
    if (mPlaceholdersHidden || index < 0 || index >= mPlaceholders.size())
        return nullptr;
    return mPlaceholders.at(index);
}

void ZRMXChannelListView::setPlaceholdersHidden(bool hidden)
{
    if (hidden == mPlaceholdersHidden)
        return;
    mPlaceholdersHidden = hidden;
    // Showing them again only clears the flag, so addChannel and removeChannel find no
    // placeholders until reset refills them.
    if (!hidden)
        return;
    for (ZRMXInputPlaceholderView* placeholder : qAsConst(mPlaceholders))
    {
        removeWidget(placeholder);
        delete placeholder;
    }
    mPlaceholders.clear();
}

void ZRMXChannelListView::enableControls(bool enable)
{
    horizontalScrollBar()->setEnabled(enable);
    for (InputMixerView* strip : qAsConst(mStrips))
        strip->setEnabled(enable);
    for (ZRMXInputPlaceholderView* placeholder : qAsConst(mPlaceholders))
        placeholder->setEnabled(enable);
}

void ZRMXChannelListView::applyScrollBarRule()
{
    // Only strips count. Example: five strips and four placeholders keep the bar hidden and the
    // row at its start; a sixth strip shows the bar.
    const bool scrolls = mStrips.size() >= StripsThatShowTheScrollBar;
    if (!scrolls)
        scrollToStart();
    setScrollBarVisible(scrolls);
}
