#pragma once

// A colour swatch button: white until the owner styles it with another colour. GUI thread only.

#include <QPushButton>

class ZRQTColorButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ZRQTColorButton(QWidget* parent = nullptr);
};
