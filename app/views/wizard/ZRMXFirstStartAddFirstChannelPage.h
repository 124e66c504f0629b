#pragma once

// The first-start wizard's page on which the user adds the first channel: a
// narrow channel list whose first free slot offers to add an input, the
// header and description beside it, and the monitor-mix output strip below.
// The wizard binds the list and the strip to its view models. GUI thread
// only.

#include <QWidget>

class OutputView;
class QLabel;
class ZRMXChannelListView;

namespace Ui
{
class ZRMXFirstStartAddFirstChannelPage;
}

class ZRMXFirstStartAddFirstChannelPage : public QWidget
{
    Q_OBJECT

public:
    explicit ZRMXFirstStartAddFirstChannelPage(QWidget* parent = nullptr);
    ~ZRMXFirstStartAddFirstChannelPage() override;

    ZRMXChannelListView* channelListView() const;
    QLabel* labelHeader() const;
    QLabel* labelDescription() const;
    OutputView* localOutputView() const;

private:
    Ui::ZRMXFirstStartAddFirstChannelPage* mUi = nullptr;
};
