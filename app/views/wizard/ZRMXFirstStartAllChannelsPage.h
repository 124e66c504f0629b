#pragma once

// The first-start wizard's page that shows every channel: the full-width
// channel list above the monitor-mix output strip, both bound by the wizard
// to its view models. No texts. GUI thread only.

#include <QWidget>

class OutputView;
class ZRMXChannelListView;

namespace Ui
{
class ZRMXFirstStartAllChannelsPage;
}

class ZRMXFirstStartAllChannelsPage : public QWidget
{
    Q_OBJECT

public:
    explicit ZRMXFirstStartAllChannelsPage(QWidget* parent = nullptr);
    ~ZRMXFirstStartAllChannelsPage() override;

    ZRMXChannelListView* channelListView() const;
    OutputView* localOutputView() const;

private:
    Ui::ZRMXFirstStartAllChannelsPage* mUi = nullptr;
};
