#pragma once

// The row of page dots in the wizard's navigation row: one 16 x 16 dot per
// page, 4 px apart. The current page is a blue circle with its number (the
// index plus 1) in white; every other page is a small grey dot. The label's
// own text is never drawn. GUI thread only.

#include <QLabel>

class ZRMXWizardPageNumberView : public QLabel
{
    Q_OBJECT

public:
    explicit ZRMXWizardPageNumberView(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    static constexpr int kDotSize = 16;

    int pageCount() const { return mPageCount; }
    int currentPage() const { return mCurrentPage; }
    // A changed value updates the geometry and schedules a repaint; the
    // stored value changes nothing.
    void setPageCount(int count);
    // The current page, 0-based.
    void setCurrentPage(int index);

    // 20 px per dot plus 4 wide, 24 high.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int mPageCount = 0;
    int mCurrentPage = 0;
};
