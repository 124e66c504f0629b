#pragma once

// The subtitle label of the software-update dialog. GUI thread only.

#include <QLabel>

class ZRQTUpdateSubtitleLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ZRQTUpdateSubtitleLabel(QWidget* parent = nullptr);
};
