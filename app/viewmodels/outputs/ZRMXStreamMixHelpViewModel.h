#pragma once

// The stream-mix strip's help popover: the stream-mix help view in a popover
// below the strip's device button; the application the user picks has its
// setup guide opened in the desktop browser (an http or https address only),
// and the popover closes. The view and the popover are built once and live
// as long as this object. GUI thread only.

#include "ZRMXPopoverView.h"
#include "ZRMXStreamMixHelpView.h"

#include <QObject>
#include <QPointer>
#include <string>

class QWidget;

class ZRMXStreamMixHelpViewModel : public QObject
{
    Q_OBJECT

public:
    // The parent widget (the main window) parents the popover.
    explicit ZRMXStreamMixHelpViewModel(QWidget* parent);
    ~ZRMXStreamMixHelpViewModel() override;

    // Shows the popover at the anchor (an open one only moves) and gives the
    // help view the keyboard focus.
    void showPopover(QWidget* anchor);

    // The help key of an application; empty for any other value.
    static std::string helpKey(ZRMXThirdPartyApp application);

    // Opens the application's guide (an http or https link only) and
    // closes the popover, whatever the value.
    void onMoreInfoClicked(ZRMXThirdPartyApp application);

    ZRMXStreamMixHelpView* helpView() const { return mHelpView; }
    ZRMXPopoverView* popover() const { return mPopover; }

private:
    // The view is this object's even while the popover hosts it: both are
    // watched, so that whichever goes first, the view is deleted once.
    QPointer<ZRMXStreamMixHelpView> mHelpView;
    QPointer<ZRMXPopoverView> mPopover;
};
