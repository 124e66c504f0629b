#pragma once

// Draws the eye to the control a wizard step is about: a small looping
// animation (a GIF in a label over the host widget) placed relative to a
// target widget. When the mouse enters the animation or its target, the
// animation hides itself and emits hiddenHighlightAnimation(); hiding it
// from code emits nothing.
//
// The label and its movie are children of the host and go with it. The
// animation holds the host, label, movie and target through QPointer: a
// target or host destroyed first takes its filter with it and leaves nothing
// dangling. GUI thread only.

#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>

class QLabel;
class QMovie;
class QWidget;
class ZRQTEventFilter;

class ZRMXWizardHighlightAnimation : public QObject
{
    Q_OBJECT

public:
    // The label is fixed to size and hidden until the first show; the movie
    // plays movieFile (its format read from the content) scaled to size.
    ZRMXWizardHighlightAnimation(QWidget* host, const QSize& size, const QString& movieFile);
    ~ZRMXWizardHighlightAnimation() override;

    // Places the animation and starts it. Mode 0: point is the offset of the
    // animation's top-left corner from the target's; mode 1: point is in the
    // host's coordinates; other modes give an empty geometry. While already
    // playing, only the place (and the watched target) changes.
    void showHighlight(QWidget* target, const QPoint& point, int mode);
    // Hides and stops the animation and stops watching the target; emits
    // nothing.
    void hideHighlight();
    // Changes the animation file while the movie is not running; ignored
    // while it runs.
    void setMovieFile(const QString& file);

    // The label's size (0 without a label).
    int width() const;
    int height() const;

signals:
    // The mouse entered the animation or the target while it was shown.
    void hiddenHighlightAnimation();

private:
    bool onLabelEvent(QEvent* event);
    bool onTargetEvent(QEvent* event);
    void stopShowing();
    // Silences the target filter by taking it off the target (its parent);
    // the animation owns it until it is released.
    void detachTargetFilter();
    void restartMovie();

    QPointer<QWidget> mHost;
    QPointer<QLabel> mLabel;
    QPointer<QMovie> mMovie;
    QMetaObject::Connection mRestartConnection;
    QPointer<QWidget> mTarget;
    QPointer<ZRQTEventFilter> mLabelFilter;
    QPointer<ZRQTEventFilter> mTargetFilter;
    // Set while a restart runs: a movie that cannot show a frame reports
    // finished from inside start(), and is then left stopped.
    bool mRestarting = false;
};
