#pragma once

// Hands the events of its parent object to a function; the function's
// answer decides whether the event stops there. Events of other watched
// objects pass. GUI thread only.

#include <QObject>
#include <functional>

class ZRQTEventFilter : public QObject
{
    Q_OBJECT

public:
    ZRQTEventFilter(QObject* parent, std::function<bool(QEvent*)> function);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool(QEvent*)> mFunction;
};
