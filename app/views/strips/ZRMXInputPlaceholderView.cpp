/*
 * Draws an empty channel slot and switches it between its resting and highlighted looks as the
 * mouse enters and leaves. setHighlighted rewrites the button and labels, and paintEvent reads the
 * same flag to pick the card colour. enterEvent, leaveEvent, setHoverEnabled and the constructor
 * all go through setHighlighted, gated by the hover and keep flags. The add button's click becomes
 * addInputButtonClicked only while the highlight is on.
 */
#include "ZRMXInputPlaceholderView.h"

#include "ui_ZRMXInputPlaceholderView.h"

#include "ZRMXStyle.h"
#include "ZRQTRenderHints.h"
#include "ZRQTSVGIconButton.h"
#include "ZRQTSVGIconDescription.h"
#include "ZRQTSafeConnect.h"

#include <QFontMetrics>
#include <QPainter>

namespace
{

// Pixels between the prompt's text and the point of the add-input
// popover's arrow.
constexpr int kPromptGap = 4;

} // namespace

ZRMXInputPlaceholderView::ZRMXInputPlaceholderView(QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::ZRMXInputPlaceholderView>())
{
    mUi->setupUi(this);
    // The sheet of the resting look replaces the icon button's own, which
    // had no border: flat, the button draws no box around its number or
    // icon.
    mUi->addButton->setFlat(true);
    // mTextColor's initialiser has already run, so the label takes its colour from it here; the
    // label's text is filled only on highlight.
    mUi->labelChannelIndex->setStyleSheet(QStringLiteral("color: %1; font: bold").arg(mTextColor));
    // The prompt ends a little below its text: the add-input popover's arrow
    // points at it from there (popoverAnchor).
    mUi->labelAddAudioInput->setContentsMargins(0, 0, 0, kPromptGap);
    // The bottom contents margin keeps the layout out of the 8 px strip that paintEvent leaves
    // unpainted.
    setContentsMargins(0, 0, 0, mBottomMargin);
    ZRQTSafeConnect::connect(mUi->addButton, &QPushButton::clicked, this,
                             [this]
                             {
                                 // At rest the button shows only the channel number, so a click
                                 // there is ignored.
                                 if (mHighlighted)
                                     emit addInputButtonClicked();
                             });
    // Sets the resting look before the view is first shown, with hover still disabled.
    setHighlighted(false);
}

ZRMXInputPlaceholderView::~ZRMXInputPlaceholderView() = default;

ZRQTSVGIconButton* ZRMXInputPlaceholderView::addButton() const
{
    return mUi->addButton;
}

QWidget* ZRMXInputPlaceholderView::popoverAnchor() const
{
    return mUi->labelAddAudioInput;
}

int ZRMXInputPlaceholderView::addButtonTextWidth() const
{
    return QFontMetrics(mUi->addButton->font()).horizontalAdvance(mUi->addButton->text());
}

void ZRMXInputPlaceholderView::setChannelIndex(int index)
{
    mChannelIndex = index;
    // The text is set even while highlighted, when the button otherwise shows the add icon with no
    // text.
    mUi->addButton->setText(QString::number(index));
}

void ZRMXInputPlaceholderView::setHighlighted(bool highlighted)
{
    mHighlighted = highlighted;
    if (ZRQTSVGIconButton* button = mUi->addButton)
    {
        if (highlighted)
        {
            // Clearing the text leaves the add icon alone on the button; its hovered and pressed
            // colours are the grey text colour lightened by 120 percent once and twice.
            button->setText(QString());
            ZRQTSVGIconDescription add(QStringLiteral("addDevice.svg"), false);
            ZRMXStyle::shadedIconColors(add, QColor(mTextColor), true, 120);
            button->setIconDescription(add);
            // For index 3 the label reads "CHANNEL 3"; tr translates only the word.
            mUi->labelChannelIndex->setText(tr("CHANNEL") + QLatin1Char(' ') + QString::number(mChannelIndex));
            mUi->labelChannelIndex->show();
            mUi->labelAddAudioInput->show();
        }
        else
        {
            button->setText(QString::number(mChannelIndex));
            // An empty description removes the icon, so only the number is drawn, in the dark
            // colour at the placeholder size of 42 px.
            button->setIconDescription(ZRQTSVGIconDescription(QString(), false));
            button->setStyleSheet(
                QStringLiteral("QPushButton { font-size: %1px; font: bold; color: %2; background: transparent }")
                    .arg(ZRMXStyle::placeholderButtonFontSize())
                    .arg(ZRMXStyle::darkColor().name()));
            mUi->labelChannelIndex->hide();
            mUi->labelAddAudioInput->hide();
        }
    }
    // repaint rather than update draws the new card colour at once, within this call.
    repaint();
}

void ZRMXInputPlaceholderView::setHoverEnabled(bool enabled)
{
    mHoverEnabled = enabled;
    // The highlight is dropped even when keep-highlighted is set.
    if (!enabled)
        setHighlighted(false);
}

void ZRMXInputPlaceholderView::setKeepHighlighted(bool keep)
{
    mKeepHighlighted = keep;
}

void ZRMXInputPlaceholderView::enterEvent(QEvent* event)
{
    if (mHoverEnabled)
        setHighlighted(true);
    QWidget::enterEvent(event);
}

void ZRMXInputPlaceholderView::leaveEvent(QEvent* event)
{
    // With keep-highlighted set, leaving does not clear the highlight; only setHighlighted(false)
    // or disabling hover does.
    if (mHoverEnabled && !mKeepHighlighted)
        setHighlighted(false);
    QWidget::leaveEvent(event);
}

void ZRMXInputPlaceholderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(ZRQTRenderHints);
    painter.setPen(Qt::NoPen);
    // For a view 200 px high the card covers the top 192 px; the lighter panel colour marks the
    // highlight, the darker popover colour the resting state.
    painter.setBrush(mHighlighted ? ZRMXStyle::panelBackgroundColor() : ZRMXStyle::popoverBackgroundColor());
    painter.drawRoundedRect(rect().adjusted(0, 0, 0, -mBottomMargin), 4, 4, Qt::AbsoluteSize);
}
