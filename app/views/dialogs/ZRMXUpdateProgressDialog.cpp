#include "ZRMXUpdateProgressDialog.h"

#include "ZRQTSafeConnect.h"

#include <QEventLoop>
#include <QPointer>

ZRMXUpdateProgressDialog::ZRMXUpdateProgressDialog(const QString& title, QWidget* parent)
    : ZRQTUpdateProgressDialog(title, parent)
{
    ZRQTSafeConnect::connect(this, &QProgressDialog::canceled, this, [this] { mCanceled = true; });
}

void ZRMXUpdateProgressDialog::waitUntilCanceled()
{
    if (mCanceled)
        return;
    QEventLoop loop;
    ZRQTSafeConnect::connect(this, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    ZRQTSafeConnect::connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    // exec returns at once, or as soon as it is asked to, when the
    // application quits.
    loop.exec();
}
