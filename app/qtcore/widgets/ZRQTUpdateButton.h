#pragma once

// A button of the software-update dialog. GUI thread only.

#include <QPushButton>

class ZRQTUpdateButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ZRQTUpdateButton(QWidget* parent = nullptr);
};
