#pragma once

// A horizontal stereo level meter: the left channel's bar above the right
// channel's. GUI thread only.

#include "ZRQTLevelmeterStereoBase.h"

class QGridLayout;
class QVBoxLayout;
class ZRQTLevelmeterBarH;

class ZRQTLevelmeterHStereo : public ZRQTLevelmeterStereoBase
{
    Q_OBJECT

public:
    explicit ZRQTLevelmeterHStereo(QWidget* parent = nullptr);
    ~ZRQTLevelmeterHStereo() override;

    double leftLevel() override;
    void setLeftLevel(double level) override;
    double rightLevel() override;
    void setRightLevel(double level) override;

    // Decay of falling levels on both bars (0: changes show at once).
    void setDecayAnimationDuration(int ms);

    ZRQTLevelmeterBarH* topBar() const { return mTopBar; }
    ZRQTLevelmeterBarH* bottomBar() const { return mBottomBar; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QGridLayout* mGridLayout = nullptr;
    QVBoxLayout* mVerticalLayout = nullptr;
    ZRQTLevelmeterBarH* mTopBar = nullptr;
    ZRQTLevelmeterBarH* mBottomBar = nullptr;
};
