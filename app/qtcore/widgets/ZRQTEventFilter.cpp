/*
 * Passes its parent's events to the stored function, whose result decides whether each event is
 * filtered; other objects, or an empty function, pass untouched.
 */
#include "ZRQTEventFilter.h"

ZRQTEventFilter::ZRQTEventFilter(QObject* parent, std::function<bool(QEvent*)> function)
    : QObject(parent), mFunction(std::move(function))
{
}

bool ZRQTEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != parent() || !mFunction)
        return false;
    return mFunction(event);
}
