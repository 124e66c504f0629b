#pragma once

// The first-start wizard's page on which the user chooses the monitor-mix
// output: a centred header and description above the monitor-mix output
// strip, which the wizard binds to its output view model. Once the user has
// chosen, the wizard dims the two texts. GUI thread only.

#include <QWidget>

class OutputView;
class QLabel;

namespace Ui
{
class ZRMXFirstStartSelectOutputPage;
}

class ZRMXFirstStartSelectOutputPage : public QWidget
{
    Q_OBJECT

public:
    explicit ZRMXFirstStartSelectOutputPage(QWidget* parent = nullptr);
    ~ZRMXFirstStartSelectOutputPage() override;

    // Enables or disables the header and the description together; disabled
    // they are drawn at 20 % opacity.
    void setTextEnabled(bool enabled);

    QLabel* labelHeader() const;
    QLabel* labelDescription() const;
    OutputView* localOutputView() const;

private:
    Ui::ZRMXFirstStartSelectOutputPage* mUi = nullptr;
};
