#pragma once

// Feeds one stereo meter from its level model on every tick of one timer
// shared by all meters of the process. The program starts the shared timer
// with 33 ms (about 30 updates a second) and stops it again; each view model
// is connected to it between start() and stop(). GUI thread only.

#include "ZRQTLevelmeterStereoBase.h"
#include "ZRQTLevelmeterStereoModelInterface.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <memory>

class QTimer;

class ZRQTLevelmeterStereoViewModel : public QObject
{
public:
    ZRQTLevelmeterStereoViewModel(std::weak_ptr<ZRQTLevelmeterStereoModelInterface> model,
                                  ZRQTLevelmeterStereoBase* view);
    ~ZRQTLevelmeterStereoViewModel() override;

    // Connects to the shared timer; nothing when already connected.
    void start();
    // Disconnects; with reset the view shows empty meters. Nothing when not
    // connected.
    void stop(bool reset);
    void setView(ZRQTLevelmeterStereoBase* view);

    // Reads both levels from the model (0 when the model is gone or the view
    // is disabled) and hands them to the view; nothing for a missing or
    // hidden view.
    void tick();

    // The one timer of all meters (created before the application object,
    // never destroyed).
    static void startTimer(int intervalMs);
    static void stopTimer();
    static QTimer* sharedTimer();

private:
    // A view that is destroyed while the view model still runs is dropped
    // instead of being read through a dangling pointer.
    QPointer<ZRQTLevelmeterStereoBase> mView;
    std::weak_ptr<ZRQTLevelmeterStereoModelInterface> mModel;
    QMetaObject::Connection mConnection;
};
