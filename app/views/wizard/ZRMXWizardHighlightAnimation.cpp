/*
 * Shows a looping animation in a label on the host and hides it once the mouse reaches it.
 * showHighlight places the label relative to a target widget and starts the movie; the movie's
 * finished signal restarts it, so it plays until hidden. Two event filters drive the dismissal:
 * one on the label and one on the current target. An Enter event on either stops the movie, hides
 * the label, silences the target filter by clearing its parent, and emits
 * hiddenHighlightAnimation(). A later showHighlight sees that cleared parent and installs a fresh
 * target filter.
 */
#include "ZRMXWizardHighlightAnimation.h"

#include "ZRMXViewHelpers.h"
#include "ZRQTEventFilter.h"
#include "ZRQTSafeConnect.h"

#include <QEvent>
#include <QLabel>
#include <QMovie>
#include <QRect>

ZRMXWizardHighlightAnimation::ZRMXWizardHighlightAnimation(QWidget* host, const QSize& size, const QString& movieFile)
    : mHost(host)
{
    // With no host there is no label or movie, and every later call that needs them returns at
    // once.
    if (host == nullptr)
        return;
    auto* label = new QLabel(host);
    label->setFixedSize(size);
    label->hide();
    mLabel = label;

    // The movie is the label's child, so it goes when the label goes.
    auto* movie = new QMovie(movieFile, QByteArray(), label);
    movie->setScaledSize(size);
    label->setMovie(movie);
    mMovie = movie;
    // The connection is kept so the destructor can cut it first, before a finished signal during
    // teardown could reach restartMovie on a half-destroyed animation.
    mRestartConnection =
        ZRQTSafeConnect::connect(movie, &QMovie::finished, this, &ZRMXWizardHighlightAnimation::restartMovie);

    // Parented to the label, so this filter dies with the label unless the destructor deletes it
    // first.
    mLabelFilter = new ZRQTEventFilter(label, [this](QEvent* event) { return onLabelEvent(event); });
    label->installEventFilter(mLabelFilter);
}

ZRMXWizardHighlightAnimation::~ZRMXWizardHighlightAnimation()
{
    QObject::disconnect(mRestartConnection);
    // A filter still attached goes with its widget otherwise; a detached one
    // belongs to the animation.
    delete mTargetFilter.data();
    delete mLabelFilter.data();
}

void ZRMXWizardHighlightAnimation::showHighlight(QWidget* target, const QPoint& point, int mode)
{
    if (target == nullptr || !mLabel || !mMovie)
        return;

    // A new filter is needed for a new target, or for the same target after a dismissal, because
    // the detached filter has no parent and no longer stands for a watched target.
    if (target != mTarget || !mTargetFilter || mTargetFilter->parent() == nullptr)
    {
        mTarget = target;
        QPointer<ZRQTEventFilter> previous = mTargetFilter;
        // After a detach the previous filter is still installed on this
        // target.
        if (previous)
            target->removeEventFilter(previous);
        // Parented to the target, so the filter is destroyed along with the target widget.
        mTargetFilter = new ZRQTEventFilter(target, [this](QEvent* event) { return onTargetEvent(event); });
        // If the old filter already died with its former target, the QPointer is null and this
        // delete does nothing.
        delete previous.data();
        target->installEventFilter(mTargetFilter);
    }

    if (mLabel->isHidden())
        mLabel->show();

    // Mode 0 example: a target at (100, 40) in the host and a point of (-20, -10) put the label's
    // top-left corner at (80, 30).
    const QPoint corner = ZRMXViewHelpers::offsetBetween(mHost, target);
    QRect geometry;
    if (mode == 0)
        geometry = QRect(corner + point, mLabel->size());
    else if (mode == 1)
        geometry = QRect(point, mLabel->size());
    // The geometry is set only when it differs, so repeated calls at the same place cause no
    // relayout.
    if (geometry != mLabel->geometry())
        mLabel->setGeometry(geometry);

    // A running movie has already been raised and shown; only the position and the watched target
    // update on this call.
    if (mMovie->state() == QMovie::Running)
        return;
    mMovie->start();
    // Raised so that it stays above host children created after the label.
    mLabel->raise();
    mLabel->show();
}

void ZRMXWizardHighlightAnimation::hideHighlight()
{
    stopShowing();
}

void ZRMXWizardHighlightAnimation::setMovieFile(const QString& file)
{
    if (!mMovie || mMovie->state() == QMovie::Running)
        return;
    const QSize size = mMovie->scaledSize();
    mMovie->setFileName(file);
    mMovie->setScaledSize(size);
}

int ZRMXWizardHighlightAnimation::width() const
{
    return mLabel ? mLabel->width() : 0;
}

int ZRMXWizardHighlightAnimation::height() const
{
    return mLabel ? mLabel->height() : 0;
}

bool ZRMXWizardHighlightAnimation::onLabelEvent(QEvent* event)
{
    if (event->type() == QEvent::Enter)
    {
        stopShowing();
        emit hiddenHighlightAnimation();
    }
    // Returning false passes the Enter event on to the label as usual.
    return false;
}

bool ZRMXWizardHighlightAnimation::onTargetEvent(QEvent* event)
{
    if (event->type() == QEvent::Enter)
    {
        // The pointer is copied before stopShowing detaches the filter, so the same filter can
        // then be taken off the target.
        QPointer<ZRQTEventFilter> filter = mTargetFilter;
        stopShowing();
        if (mTarget && filter)
            mTarget->removeEventFilter(filter);
        emit hiddenHighlightAnimation();
    }
    // The target still receives its Enter event; the filter only watches it.
    return false;
}

void ZRMXWizardHighlightAnimation::stopShowing()
{
    if (mLabel)
        mLabel->hide();
    if (mMovie)
        mMovie->stop();
    detachTargetFilter();
}

void ZRMXWizardHighlightAnimation::detachTargetFilter()
{
    // From here on the animation owns the filter: the destructor deletes it, or showHighlight
    // replaces it.
    if (mTargetFilter)
        mTargetFilter->setParent(nullptr);
}

void ZRMXWizardHighlightAnimation::restartMovie()
{
    if (!mMovie || mRestarting)
        return;
    // The flag stops a finished signal emitted from inside start() from calling start() again
    // recursively.
    mRestarting = true;
    mMovie->start();
    mRestarting = false;
}
