#pragma once

// A scroll area holding one horizontal row of widgets, packed to the left by
// one trailing stretch. The row can follow its end when it grows, and the
// horizontal scroll position is published as a signal. GUI thread only.

#include <QMetaObject>
#include <QScrollArea>

class QScrollBar;

class ZRQTHorizontalScrollableWidgetList : public QScrollArea
{
    Q_OBJECT

public:
    explicit ZRQTHorizontalScrollableWidgetList(QWidget* parent = nullptr);
    ~ZRQTHorizontalScrollableWidgetList() override;

    virtual void createScrollWidget();

    void addWidget(QWidget* widget);
    void insertWidget(int index, QWidget* widget);
    // The widget is taken out of the row, not deleted.
    void removeWidget(QWidget* widget);
    int indexOf(QWidget* widget) const;

    void scrollToStart();
    void setAutoScrollToEnd(bool on);
    void setScrollBar(QScrollBar* scrollBar);
    void setScrollBarVisible(bool visible);
    void setScrollWidgetStyleSheet(const QString& styleSheet);

signals:
    void horizontalScrollValueChanged(int value);

public slots:
    void autoHideScrollbar();

protected:
    void connectScrollValue();

    QWidget* mScrollWidget = nullptr;

private:
    QMetaObject::Connection* mAutoScrollConnection = nullptr;
};
