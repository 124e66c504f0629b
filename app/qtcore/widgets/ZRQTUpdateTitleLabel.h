#pragma once

// The title label of the software-update dialog. GUI thread only.

#include <QLabel>

class ZRQTUpdateTitleLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ZRQTUpdateTitleLabel(QWidget* parent = nullptr);
};
