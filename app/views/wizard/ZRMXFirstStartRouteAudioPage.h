#pragma once

// The last page of the first-start wizard: how to route an application's
// audio to a channel, with the "OPEN WINDOWS SOUND SETTINGS" text link. The
// link fires on the mouse press (and again on a double-click), and shows a
// pointing hand and a lighter grey while the mouse is over it. GUI thread
// only.

#include <QWidget>

class QLabel;

namespace Ui
{
class ZRMXFirstStartRouteAudioPage;
}

class ZRMXFirstStartRouteAudioPage : public QWidget
{
    Q_OBJECT

public:
    explicit ZRMXFirstStartRouteAudioPage(QWidget* parent = nullptr);
    ~ZRMXFirstStartRouteAudioPage() override;

    QLabel* labelHeader() const;
    QLabel* labelMessage() const;
    QLabel* labelSoundSettings() const;

    // Watches the sound-settings link; never consumes its events.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The sound-settings link was pressed.
    void clickedSoundSettings();
    // Connected by the wizard overlay; the page itself never emits it.
    void clickedDone();

private:
    void setLinkColor(const QColor& color);

    Ui::ZRMXFirstStartRouteAudioPage* mUi = nullptr;
};
