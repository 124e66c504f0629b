#pragma once

// How the wizard overlay reaches into its three pages that embed the mixer's
// own views: the select-output page (an output strip), the add-first-channel
// page (the channel list and an output strip) and the all-channels page (the
// same). Each function accepts a null argument and then answers null (or
// does nothing), which the overlay treats as a missing page. GUI thread
// only.

class OutputView;
class QLabel;
class QWidget;
class ZRMXChannelListView;
class ZRMXFirstStartAddFirstChannelPage;
class ZRMXFirstStartAllChannelsPage;
class ZRMXFirstStartSelectOutputPage;
class ZRMXHorizontalScrollableWidgetList;
class ZRMXInputPlaceholderView;

namespace ZRMXWizardStripPages
{

// The stacked page as its page class; null when it is not one.
ZRMXFirstStartSelectOutputPage* asSelectOutputPage(QWidget* page);
ZRMXFirstStartAddFirstChannelPage* asAddFirstChannelPage(QWidget* page);
ZRMXFirstStartAllChannelsPage* asAllChannelsPage(QWidget* page);

// The pages' labels that take the overlay's header and body fonts.
QLabel* labelHeader(ZRMXFirstStartSelectOutputPage* page);
QLabel* labelDescription(ZRMXFirstStartSelectOutputPage* page);
QLabel* labelHeader(ZRMXFirstStartAddFirstChannelPage* page);
QLabel* labelDescription(ZRMXFirstStartAddFirstChannelPage* page);
// Enables or disables the select-output page's header and description.
void setTextEnabled(ZRMXFirstStartSelectOutputPage* page, bool enabled);

// The embedded views.
OutputView* localOutputView(ZRMXFirstStartSelectOutputPage* page);
OutputView* localOutputView(ZRMXFirstStartAddFirstChannelPage* page);
OutputView* localOutputView(ZRMXFirstStartAllChannelsPage* page);
ZRMXChannelListView* channelListView(ZRMXFirstStartAddFirstChannelPage* page);
ZRMXChannelListView* channelListView(ZRMXFirstStartAllChannelsPage* page);

// The channel list as the scrollable list it is, and its empty slot at the
// index (null when there is none).
ZRMXHorizontalScrollableWidgetList* scrollableList(ZRMXChannelListView* list);
ZRMXInputPlaceholderView* placeholderAt(ZRMXChannelListView* list, int index);

} // namespace ZRMXWizardStripPages
