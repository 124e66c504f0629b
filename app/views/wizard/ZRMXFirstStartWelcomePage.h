#pragma once

// The first page of the first-start wizard: the mixer's picture beside a
// welcome text and the "GET STARTED" button. GUI thread only.

#include <QWidget>

class QLabel;

namespace Ui
{
class ZRMXFirstStartWelcomePage;
}

class ZRMXFirstStartWelcomePage : public QWidget
{
    Q_OBJECT

public:
    explicit ZRMXFirstStartWelcomePage(QWidget* parent = nullptr);
    ~ZRMXFirstStartWelcomePage() override;

    QLabel* labelHeader() const;
    QLabel* labelMessage() const;

signals:
    // "GET STARTED" was clicked.
    void clickedGetStarted();

private:
    Ui::ZRMXFirstStartWelcomePage* mUi = nullptr;
};
