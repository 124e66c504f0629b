#pragma once

// The balloon that holds a popover's content: a frameless popup window in the
// popover colour with an arrow toward the control that opened it. A mouse
// release outside the balloon's outline closes it; every close announces
// itself with closed(). Its owner gives it content, direction and anchor
// (ZRQTPopup). GUI thread only.

#include "ZRQTBalloonPopup.h"

class ZRMXPopoverView : public ZRQTBalloonPopup
{
    Q_OBJECT

public:
    explicit ZRMXPopoverView(QWidget* parent = nullptr);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
