/*
 * Null-tolerant accessors into the wizard's pages. Casts pick a stacked widget out by its class,
 * and every getter checks its page for null before asking it for a label, a view or a placeholder.
 */
#include "ZRMXWizardStripPages.h"

#include "ZRMXChannelListView.h"
#include "ZRMXFirstStartAddFirstChannelPage.h"
#include "ZRMXFirstStartAllChannelsPage.h"
#include "ZRMXFirstStartSelectOutputPage.h"

namespace ZRMXWizardStripPages
{

ZRMXFirstStartSelectOutputPage* asSelectOutputPage(QWidget* page)
{
    // qobject_cast answers null both for a null widget and for a widget of another class, so any
    // stacked page may be passed in.
    return qobject_cast<ZRMXFirstStartSelectOutputPage*>(page);
}

ZRMXFirstStartAddFirstChannelPage* asAddFirstChannelPage(QWidget* page)
{
    return qobject_cast<ZRMXFirstStartAddFirstChannelPage*>(page);
}

ZRMXFirstStartAllChannelsPage* asAllChannelsPage(QWidget* page)
{
    return qobject_cast<ZRMXFirstStartAllChannelsPage*>(page);
}

QLabel* labelHeader(ZRMXFirstStartSelectOutputPage* page)
{
    // A null page gives a null label instead of a crash.
    return page != nullptr ? page->labelHeader() : nullptr;
}

QLabel* labelDescription(ZRMXFirstStartSelectOutputPage* page)
{
    return page != nullptr ? page->labelDescription() : nullptr;
}

QLabel* labelHeader(ZRMXFirstStartAddFirstChannelPage* page)
{
    return page != nullptr ? page->labelHeader() : nullptr;
}

QLabel* labelDescription(ZRMXFirstStartAddFirstChannelPage* page)
{
    return page != nullptr ? page->labelDescription() : nullptr;
}

void setTextEnabled(ZRMXFirstStartSelectOutputPage* page, bool enabled)
{
    // With no page, nothing is enabled or disabled.
    if (page != nullptr)
        page->setTextEnabled(enabled);
}

OutputView* localOutputView(ZRMXFirstStartSelectOutputPage* page)
{
    // The three overloads match the three page classes that each embed an output strip.
    return page != nullptr ? page->localOutputView() : nullptr;
}

OutputView* localOutputView(ZRMXFirstStartAddFirstChannelPage* page)
{
    return page != nullptr ? page->localOutputView() : nullptr;
}

OutputView* localOutputView(ZRMXFirstStartAllChannelsPage* page)
{
    return page != nullptr ? page->localOutputView() : nullptr;
}

ZRMXChannelListView* channelListView(ZRMXFirstStartAddFirstChannelPage* page)
{
    // Only the add-first-channel and all-channels pages carry a channel list.
    return page != nullptr ? page->channelListView() : nullptr;
}

ZRMXChannelListView* channelListView(ZRMXFirstStartAllChannelsPage* page)
{
    return page != nullptr ? page->channelListView() : nullptr;
}

ZRMXHorizontalScrollableWidgetList* scrollableList(ZRMXChannelListView* list)
{
    // An implicit upcast to the channel list's scrollable base class; null stays null.
    return list;
}

ZRMXInputPlaceholderView* placeholderAt(ZRMXChannelListView* list, int index)
{
    // A null list gives no placeholder, whatever the index.
    return list != nullptr ? list->placeholderAt(index) : nullptr;
}

} // namespace ZRMXWizardStripPages
