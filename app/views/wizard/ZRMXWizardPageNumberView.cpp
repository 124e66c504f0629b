/*
 * Paints the wizard's page dots itself instead of drawing label text; each page gets a 16 px cell
 * laid out from the left, 20 px apart, with a 4 px margin.
 */
#include "ZRMXWizardPageNumberView.h"

#include "ZRQTRenderHints.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>

namespace
{

const QColor kCurrentDotColor(21, 81, 255);
const QColor kOtherDotColor(0x66, 0x66, 0x66);
constexpr int kNumberPixelSize = 11;

} // namespace

ZRMXWizardPageNumberView::ZRMXWizardPageNumberView(QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags) {}

void ZRMXWizardPageNumberView::setPageCount(int count)
{
    if (count == mPageCount)
        return;
    mPageCount = count;
    updateGeometry();
    update();
}

void ZRMXWizardPageNumberView::setCurrentPage(int index)
{
    if (index == mCurrentPage)
        return;
    mCurrentPage = index;
    updateGeometry();
    update();
}

QSize ZRMXWizardPageNumberView::sizeHint() const
{
    // Example: three pages give a width of 20 * 3 + 4 = 64 and a height of 24.
    return QSize((kDotSize + 4) * mPageCount + 4, kDotSize + 8);
}

void ZRMXWizardPageNumberView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Antialiasing is the high-quality kind in this Qt.
    painter.setRenderHints(ZRQTRenderHints);
    painter.setPen(Qt::NoPen);

    QFont numberFont(font().family());
    numberFont.setBold(true);
    numberFont.setPixelSize(kNumberPixelSize);

    for (int page = 0; page < mPageCount; ++page)
    {
        // Example: page 2 gets the cell at x = 20 * 2 + 4 = 44, y = 4, 16 x 16.
        const QRect cell((kDotSize + 4) * page + 4, 4, kDotSize, kDotSize);
        if (page == mCurrentPage)
        {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kCurrentDotColor);
            // A corner radius of half the width turns the square into a full circle.
            painter.drawRoundedRect(cell, cell.width() / 2.0, cell.width() / 2.0);
            painter.setPen(Qt::white);
            painter.setFont(numberFont);
            // The text rect is raised 2 px so the digit sits visually centred in the circle.
            painter.drawText(cell.adjusted(0, -2, 0, 0), Qt::AlignCenter, QString::number(page + 1));
        }
        else
        {
            // Insetting by 4 px on each side leaves an 8 x 8 dot centred in the cell.
            const QRect dot = cell.adjusted(4, 4, -4, -4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(kOtherDotColor);
            painter.drawRoundedRect(dot, dot.width() / 2.0, dot.width() / 2.0);
        }
    }
}
