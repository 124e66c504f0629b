#pragma once

// The base of every full-window overlay of the main window. An overlay is a
// child of its host widget: it covers the host, stays above the host's other
// children (also those added later), follows the host's size and paints an
// opaque white page, so that nothing under it can be seen or operated. The
// presenter gives it its first geometry and style sheet and calls
// showOverlay().
//
// It also carries what the overlay forms share: the microphone and waveform
// pictures, the header and body fonts and the two help-link buttons. Every
// operation that takes a widget or button ignores a null one. GUI thread
// only.

#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QLabel;

class ZRMXOverlayView : public QWidget
{
    Q_OBJECT

public:
    // With a parent, the overlay watches it (size, new children) and goes
    // above its siblings at once.
    explicit ZRMXOverlayView(QWidget* parent = nullptr);
    ~ZRMXOverlayView() override;

    // Shows the overlay.
    virtual void showOverlay();

    // The microphone picture (":/images/microphone.png", the "@2x" file
    // above pixel ratio 1) on the label.
    virtual void setMicrophoneImage(QLabel* label);
    // The waveform SVG rendered into a pixmap of the label's current size.
    virtual void setWaveImage(QLabel* label);

    // Appends " QLabel#<object name>{font-family: Segoe UI Semibold;
    // font-weight: bold;font-size: <size>px}" to the widget's style sheet; a
    // size of 0 or less is 40. A later call appends another rule, which wins.
    // The rule selects the label by its object name.
    virtual void setHeaderFont(QWidget* widget, int pixelSize = 0);
    // A default font at the pixel size; below 1 it is 15.
    virtual void setBodyFont(QWidget* widget, int pixelSize = 0);

    // A hook for the message forms' row of link buttons; nothing here.
    virtual void customizeButtonsLayout(QBoxLayout* buttonsLayout);

    // Clicking the support button opens the support page, the website button
    // the website page. Each connection ends with its button. Objects other
    // than buttons cannot be connected (logged "SafeConnection failed").
    virtual void connectLinkButtons(QObject* supportButton, QObject* websiteButton);
    // The help pages of the keys kZRMXHelpKeyNoMicrophoneHelp and
    // kZRMXHelpKeyNoMicrophoneWebsite, through openUrl().
    virtual void openSupportLink();
    virtual void openWebsiteLink();
    // Opens an http or https address in the desktop browser; any other
    // text, local files, relative paths and other schemes among them, is
    // ignored without a message.
    virtual void openUrl(const QString& url);

    // Whether one of the overlay's own signals is being delivered now (its
    // receivers have not all returned yet). An overlay replaced or removed
    // from there must outlive that delivery.
    bool isDeliveringOwnSignal() const { return mOwnSignalDeliveries > 0; }

protected:
    // Emits one of the overlay's own signals, which takes no arguments, and
    // counts its delivery for isDeliveringOwnSignal(). A receiver may delete
    // the overlay meanwhile.
    template <class Overlay>
    void emitOwnSignal(void (Overlay::*ownSignal)())
    {
        QPointer<ZRMXOverlayView> alive(this);
        ++mOwnSignalDeliveries;
        (static_cast<Overlay*>(this)->*ownSignal)();
        if (alive)
            --mOwnSignalDeliveries;
    }

    // Re-parenting moves the watch from the old parent to the new one.
    bool event(QEvent* event) override;
    // The parent's resize resizes the overlay; a child added to the parent
    // puts the overlay back on top. Never consumes the parent's events.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The whole overlay in opaque white.
    void paintEvent(QPaintEvent* event) override;

private:
    int mOwnSignalDeliveries = 0;
};
