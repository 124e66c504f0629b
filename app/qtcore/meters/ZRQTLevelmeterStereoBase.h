#pragma once

// The widget face of a stereo level meter. GUI thread only.

#include <QWidget>

class ZRQTLevelmeterStereoBase : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual double leftLevel() = 0;
    virtual void setLeftLevel(double level) = 0;
    virtual double rightLevel() = 0;
    virtual void setRightLevel(double level) = 0;
};
