#pragma once

// One horizontal level bar: black with a green-yellow-red gradient filled up
// to the painted level. A rising level shows at once; with a decay duration a
// falling level glides down (OutQuint easing). The bar repaints only when
// the painted level changes, and paints only its filled part. GUI thread only.

#include <QLinearGradient>
#include <QWidget>

class QPropertyAnimation;

class ZRQTLevelmeterBarH : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double currentLevel READ currentLevel WRITE setCurrentLevel)

public:
    explicit ZRQTLevelmeterBarH(QWidget* parent = nullptr);
    ~ZRQTLevelmeterBarH() override;

    void setLevel(double level);
    // The last level set (the target of a running decay).
    double level() const { return mTargetLevel; }
    void setDecayAnimationDuration(int ms);
    int decayAnimationDuration() const { return mDecayDurationMs; }

    // The painted level; each step of a decay writes it.
    double currentLevel() const { return mCurrentLevel; }
    void setCurrentLevel(double level);

    // The running decay, null when none.
    QPropertyAnimation* decayAnimation() const { return mDecayAnimation; }

    virtual QLinearGradient gradient();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void animateTo(double level);
    void stopAnimation();

    QPropertyAnimation* mDecayAnimation = nullptr;
    double mCurrentLevel = 0.0;
    double mTargetLevel = 0.0;
    int mDecayDurationMs = 0;
};
