/*
 * Builds a frameless, resizable scroll area whose content widget holds one horizontal layout.
 * Widgets are inserted into that layout, and a single trailing stretch is re-added after each
 * insert so the row stays packed to the left. The current horizontal scroll bar's value is
 * forwarded as horizontalScrollValueChanged. setScrollBar reconnects that forwarding to the new
 * bar. setAutoScrollToEnd keeps a heap-held connection that pins the bar to its maximum whenever
 * the range grows.
 */
#include "ZRQTHorizontalScrollableWidgetList.h"

#include "ZRQTSafeConnect.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QSpacerItem>

ZRQTHorizontalScrollableWidgetList::ZRQTHorizontalScrollableWidgetList(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The row of this class; a subclass builds its own in its constructor.
    ZRQTHorizontalScrollableWidgetList::createScrollWidget();
    // Must run after the scroll area exists, and again whenever the bar is replaced, because it
    // binds to the bar present at that moment.
    connectScrollValue();
}

ZRQTHorizontalScrollableWidgetList::~ZRQTHorizontalScrollableWidgetList()
{
    // Frees the connection handle created by setAutoScrollToEnd(true), if any.
    delete mAutoScrollConnection;
    mAutoScrollConnection = nullptr;
}

void ZRQTHorizontalScrollableWidgetList::createScrollWidget()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    row->setObjectName(QStringLiteral("scrollWidget"));
    setWidget(row);
    mScrollWidget = row;
}

void ZRQTHorizontalScrollableWidgetList::connectScrollValue()
{
    QScrollBar* bar = horizontalScrollBar();
    // Direct connection: the signal is emitted inside the bar's valueChanged, before that call
    // returns.
    ZRQTSafeConnect::connect(
        bar, &QScrollBar::valueChanged, bar, [this](int value) { emit horizontalScrollValueChanged(value); },
        Qt::DirectConnection);
}

void ZRQTHorizontalScrollableWidgetList::addWidget(QWidget* widget)
{
    // Index -1 makes the layout append, after the current stretch; insertWidget then moves the
    // stretch back to the end.
    insertWidget(-1, widget);
}

void ZRQTHorizontalScrollableWidgetList::insertWidget(int index, QWidget* widget)
{
    if (mScrollWidget == nullptr)
        return;
    // A subclass's createScrollWidget may give the row another layout kind; the cast then fails
    // and nothing is inserted.
    auto* layout = qobject_cast<QHBoxLayout*>(mScrollWidget->layout());
    if (layout == nullptr)
        return;
    layout->insertWidget(index, widget);
    for (int i = 0; i < layout->count();)
    {
        QLayoutItem* item = layout->itemAt(i);
        if (item->spacerItem() != nullptr)
            delete layout->takeAt(i);
        else
            ++i;
    }
    // Keeping exactly one stretch last means indexOf and insertWidget indices count only real
    // widgets before it.
    layout->addStretch(0);
}

void ZRQTHorizontalScrollableWidgetList::removeWidget(QWidget* widget)
{
    // The widget keeps its parent, the row widget, and the stretch is left where it was.
    if (mScrollWidget != nullptr && mScrollWidget->layout() != nullptr)
        mScrollWidget->layout()->removeWidget(widget);
}

int ZRQTHorizontalScrollableWidgetList::indexOf(QWidget* widget) const
{
    if (mScrollWidget == nullptr || mScrollWidget->layout() == nullptr)
        return -1;
    return mScrollWidget->layout()->indexOf(widget);
}

void ZRQTHorizontalScrollableWidgetList::scrollToStart()
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

void ZRQTHorizontalScrollableWidgetList::setAutoScrollToEnd(bool on)
{
    if (on)
    {
        // Turning it on twice keeps the single existing connection.
        if (mAutoScrollConnection != nullptr)
            return;
        QScrollBar* bar = horizontalScrollBar();
        // Each range change, for example when a widget is added, sets the bar to the new maximum,
        // so the row shows its end.
        mAutoScrollConnection = new QMetaObject::Connection(ZRQTSafeConnect::connect(
            bar, &QScrollBar::rangeChanged, this, [bar](int, int maximum) { bar->setValue(maximum); }));
        return;
    }
    if (mAutoScrollConnection == nullptr)
        return;
    // The handle is disconnected explicitly before it is freed, so the row stops following its
    // end.
    QObject::disconnect(*mAutoScrollConnection);
    delete mAutoScrollConnection;
    mAutoScrollConnection = nullptr;
}

void ZRQTHorizontalScrollableWidgetList::setScrollBar(QScrollBar* scrollBar)
{
    // The scroll-value forwarding is attached to whichever bar is current, so it is connected
    // again for the new bar.
    setHorizontalScrollBar(scrollBar);
    connectScrollValue();
}

void ZRQTHorizontalScrollableWidgetList::setScrollBarVisible(bool visible)
{
    horizontalScrollBar()->setVisible(visible);
}

void ZRQTHorizontalScrollableWidgetList::setScrollWidgetStyleSheet(const QString& styleSheet)
{
    if (mScrollWidget != nullptr)
        mScrollWidget->setStyleSheet(styleSheet);
}

void ZRQTHorizontalScrollableWidgetList::autoHideScrollbar() {}
