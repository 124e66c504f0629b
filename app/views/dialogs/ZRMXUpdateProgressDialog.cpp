#include "ZRMXUpdateProgressDialog.h"

#include "ZRQTSafeConnect.h"

#include <QEventLoop>

ZRMXUpdateProgressDialog::ZRMXUpdateProgressDialog(const QString& title, QWidget* parent)
    : ZRQTUpdateProgressDialog(title, parent)
{
}

void ZRMXUpdateProgressDialog::waitUntilCanceled()
{
    // The dialog's own cancel handling (connected first, by the base) has
    // set the flag by the time the loop hears the signal.
    if (wasCanceled())
        return;
    QEventLoop loop;
    ZRQTSafeConnect::connect(this, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    ZRQTSafeConnect::connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    // exec returns at once, or as soon as it is asked to, when the
    // application quits.
    loop.exec();
}
