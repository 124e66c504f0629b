#pragma once

// The firmware progress dialog. GUI thread only.

#include "ZRQTUpdateProgressDialog.h"

class ZRMXUpdateProgressDialog : public ZRQTUpdateProgressDialog
{
    Q_OBJECT
public:
    ZRMXUpdateProgressDialog(const QString& title, QWidget* parent = nullptr);

    // Runs the GUI thread's events until the user has pressed the dialog's
    // button, or at once when that happened already. It also ends when the
    // application quits (a nested loop never keeps the program alive).
    void waitUntilCanceled();

private:
    bool mCanceled = false;
};
