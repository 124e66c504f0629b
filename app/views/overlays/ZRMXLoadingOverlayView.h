#pragma once

// The overlay shown while a microphone is connected but the audio engine is
// not ready yet. In place of the waveform it plays the loading animation,
// which starts when the overlay is shown and plays endlessly (it is started
// again each time it reports finished). GUI thread only.

#include "ZRMXOverlayView.h"

#include <QMetaObject>

class QMovie;

namespace Ui
{
class ZRMXLoadingOverlayView;
}

class ZRMXLoadingOverlayView : public ZRMXOverlayView
{
    Q_OBJECT

public:
    explicit ZRMXLoadingOverlayView(QWidget* parent = nullptr);
    // Stops the animation without a restart, then frees it.
    ~ZRMXLoadingOverlayView() override;

    // Shows the overlay and starts the animation at 81 x 55.
    void showOverlay() override;

private:
    void restartAnimation();

    Ui::ZRMXLoadingOverlayView* mUi = nullptr;
    QMovie* mMovie = nullptr;
    QMetaObject::Connection mRestartConnection;
    // Set while a restart runs: a movie that cannot show a single frame
    // reports finished from inside start(), and is then left stopped.
    bool mRestarting = false;
};
