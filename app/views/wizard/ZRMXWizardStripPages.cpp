#include "ZRMXWizardStripPages.h"

// Until the three pages and the channel list view exist, no page of the
// overlay's stack is one of them.

namespace ZRMXWizardStripPages
{

ZRMXFirstStartSelectOutputPage* asSelectOutputPage(QWidget*)
{
    return nullptr;
}

ZRMXFirstStartAddFirstChannelPage* asAddFirstChannelPage(QWidget*)
{
    return nullptr;
}

ZRMXFirstStartAllChannelsPage* asAllChannelsPage(QWidget*)
{
    return nullptr;
}

QLabel* labelHeader(ZRMXFirstStartSelectOutputPage*)
{
    return nullptr;
}

QLabel* labelDescription(ZRMXFirstStartSelectOutputPage*)
{
    return nullptr;
}

QLabel* labelHeader(ZRMXFirstStartAddFirstChannelPage*)
{
    return nullptr;
}

QLabel* labelDescription(ZRMXFirstStartAddFirstChannelPage*)
{
    return nullptr;
}

void setTextEnabled(ZRMXFirstStartSelectOutputPage*, bool) {}

OutputView* localOutputView(ZRMXFirstStartSelectOutputPage*)
{
    return nullptr;
}

OutputView* localOutputView(ZRMXFirstStartAddFirstChannelPage*)
{
    return nullptr;
}

OutputView* localOutputView(ZRMXFirstStartAllChannelsPage*)
{
    return nullptr;
}

ZRMXChannelListView* channelListView(ZRMXFirstStartAddFirstChannelPage*)
{
    return nullptr;
}

ZRMXChannelListView* channelListView(ZRMXFirstStartAllChannelsPage*)
{
    return nullptr;
}

ZRMXHorizontalScrollableWidgetList* scrollableList(ZRMXChannelListView*)
{
    return nullptr;
}

ZRMXInputPlaceholderView* placeholderAt(ZRMXChannelListView*, int)
{
    return nullptr;
}

} // namespace ZRMXWizardStripPages
