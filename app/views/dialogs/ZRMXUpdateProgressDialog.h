#pragma once

// The firmware progress dialog: the library's update progress dialog with a
// wait for the user's acknowledgement of the final state. GUI thread only.

#include "ZRQTUpdateProgressDialog.h"

class ZRMXUpdateProgressDialog : public ZRQTUpdateProgressDialog
{
    Q_OBJECT
public:
    ZRMXUpdateProgressDialog(const QString& title, QWidget* parent = nullptr);

    // Returns once the dialog is cancelled (its button pressed or the dialog
    // closed), at once when it is already, or when the dialog is destroyed.
    // Meanwhile the GUI thread's events run in a nested event loop that
    // sleeps until there is work, so the window stays responsive and the
    // process idle. The loop also ends when the application quits (a nested
    // loop never keeps the program alive).
    void waitUntilCanceled();
};
