#pragma once

// A stereo level source: left and right levels as fractions of the meter's
// full length (0 empty, 1 full; above 1 fills the bar, 0 or below leaves it
// empty). Read on the GUI thread by the meters' view models; owned through
// shared pointers by its users.
class ZRQTLevelmeterStereoModelInterface
{
public:
    virtual ~ZRQTLevelmeterStereoModelInterface() = default;

    virtual double leftLevel() = 0;
    virtual void setLeftLevel(double level) = 0;
    virtual double rightLevel() = 0;
    virtual void setRightLevel(double level) = 0;
};
