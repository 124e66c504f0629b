/*
 * Connects each view model to one timer shared by the whole process. Each timeout calls tick,
 * which reads the model through a weak pointer and hands both levels to the view through a
 * QPointer. start and stop only add or remove this object's connection. The timer's own start and
 * stop are static and affect every meter.
 */
#include "ZRQTLevelmeterStereoViewModel.h"

#include "ZRQTSafeConnect.h"

#include <QTimer>

namespace
{

// Made during static initialisation so that it exists before the
// application object; it lives as long as the process.
QTimer* const gSharedTimer = new QTimer();

} // namespace

ZRQTLevelmeterStereoViewModel::ZRQTLevelmeterStereoViewModel(
    std::weak_ptr<ZRQTLevelmeterStereoModelInterface> model, ZRQTLevelmeterStereoBase* view)
    : mView(view), mModel(std::move(model))
{
}

ZRQTLevelmeterStereoViewModel::~ZRQTLevelmeterStereoViewModel()
{
    // Drops this object's connection to the shared timer, which outlives every view model.
    if (mConnection)
        QObject::disconnect(mConnection);
}

void ZRQTLevelmeterStereoViewModel::start()
{
    // Keeps at most one connection per view model.
    if (mConnection)
        return;
    mConnection = ZRQTSafeConnect::connect(gSharedTimer, &QTimer::timeout, this, &ZRQTLevelmeterStereoViewModel::tick);
}

void ZRQTLevelmeterStereoViewModel::stop(bool reset)
{
    if (!mConnection)
        return;
    QObject::disconnect(mConnection);
    // Clearing the handle lets start connect again and makes a second stop do nothing.
    mConnection = QMetaObject::Connection();
    if (reset && mView)
    {
        mView->setLeftLevel(0.0);
        mView->setRightLevel(0.0);
    }
}

void ZRQTLevelmeterStereoViewModel::setView(ZRQTLevelmeterStereoBase* view)
{
    mView = view;
}

void ZRQTLevelmeterStereoViewModel::tick()
{
    ZRQTLevelmeterStereoBase* view = mView.data();
    // A hidden meter is not updated, which also skips reading its model.
    if (view == nullptr || !view->isVisible())
        return;

    double left = 0.0;
    double right = 0.0;
    // A disabled view, or a model that no longer exists, is given 0 on both channels.
    if (view->isEnabled())
    {
        if (const auto model = mModel.lock())
        {
            left = model->leftLevel();
            right = model->rightLevel();
        }
    }
    view->setLeftLevel(left);
    view->setRightLevel(right);
}

void ZRQTLevelmeterStereoViewModel::startTimer(int intervalMs)
{
    // Affects every connected view model; calling it while the timer runs restarts the timer with
    // the new interval.
    gSharedTimer->start(intervalMs);
}

void ZRQTLevelmeterStereoViewModel::stopTimer()
{
    gSharedTimer->stop();
}

QTimer* ZRQTLevelmeterStereoViewModel::sharedTimer()
{
    return gSharedTimer;
}
