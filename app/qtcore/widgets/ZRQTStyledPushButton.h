#pragma once

// The library's styled push button (the class name is its style-sheet selector). GUI thread only.

#include <QPushButton>

class ZRQTStyledPushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ZRQTStyledPushButton(QWidget* parent = nullptr);
};
