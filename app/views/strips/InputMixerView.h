#pragma once

// One channel strip of the main window's row of inputs: a rounded card with
// the device button on top (input icon and name), a stereo level meter, the
// link toggle, and two vertical faders with a mute box under each, the left
// pair for the monitor mix ("local"), the right pair for the stream mix.
// The strip is passive: a value set by the program never comes back as a
// user change, only the user's own actions are reported. An unavailable
// input greys the meter, faders and mutes and turns the link toggle into a
// warning sign. The card leaves an 8 px band unpainted under it. GUI thread
// only.

#include "InputMixerId.h"
#include "InputMixerViewBase.h"
#include "ZRQTLevelmeterHStereo.h"

#include <QMetaObject>
#include <map>
#include <memory>

namespace Ui
{
class InputMixerView;
}
class QCheckBox;
class ZRMXAudioDevicePopup;
class ZRMXPopoverButton;
class ZRMXVolumeSlider;
class ZRQTSVGIconCheckbox;

class InputMixerView : public InputMixerViewBase
{
    Q_OBJECT

public:
    explicit InputMixerView(QWidget* parent = nullptr);
    ~InputMixerView() override;

    void setLocalGain(int gain) override;
    void setStreamGain(int gain) override;
    void setLocalMuted(bool muted) override;
    void setStreamMuted(bool muted) override;
    void setLinked(bool linked) override;
    void setAvailable(bool available) override;
    bool isAvailable() const { return mAvailable; }
    void setName(const QString& name) override;
    // The icon at 16 x 16 on a rounded square of the channel colour.
    void setInputIcon(const ZRQTSVGIconDescription& description, const QColor& channelColor) override;
    void setInputIconVisible(bool visible) override;

    void setModelId(InputMixerId id) { mModelId = id; }
    InputMixerId modelId() const { return mModelId; }
    // Keeps the device button on its icon page (the strip does so from the
    // start).
    void disableRemoveButton();

    ZRQTLevelmeterHStereo* levelmeter() const override;
    // The device button's name button, whose arrow the view model recolours.
    ZRMXPopoverButton* nameButton() const;
    bool nameButtonIconDescription(ZRQTSVGIconDescription& description) const override;
    void setNameButtonIconDescription(const ZRQTSVGIconDescription& description) override;

    // The child widgets, for tests and the gallery.
    ZRMXAudioDevicePopup* audioDevicePopup() const;
    ZRMXVolumeSlider* localSlider() const;
    ZRMXVolumeSlider* streamSlider() const;
    ZRQTSVGIconCheckbox* localMuteCheckBox() const;
    ZRQTSVGIconCheckbox* streamMuteCheckBox() const;
    ZRQTSVGIconCheckbox* linkCheckBox() const;
    // The height of the unpainted band under the card.
    int bottomGap() const { return mBottomGap; }

signals:
    void nameButtonClicked(InputMixerId id);
    void inputIconButtonClicked(InputMixerId id);
    // Tied to the device button's remove button, which the strip keeps
    // hidden.
    void removeInputMixerClicked(InputMixerId id);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The controls whose forwarding connection is held back while the
    // program sets them.
    enum Control
    {
        LocalGainControl = 0,
        LocalMuteControl = 1,
        StreamGainControl = 2,
        StreamMuteControl = 3,
        LinkControl = 4,
        NameButtonControl = 5
    };

    void setControlConnected(Control control, bool connected);
    void setFader(ZRMXVolumeSlider* slider, Control control, int gain);
    void setBox(ZRQTSVGIconCheckbox* box, Control control, bool checked);
    void updateLinkIcon();
    void updateLinkToolTip();

    std::unique_ptr<Ui::InputMixerView> mUi;
    InputMixerId mModelId = NoInputMixerId;
    bool mAvailable = true;
    int mBottomGap = 8;
    std::map<int, QMetaObject::Connection> mConnections;
};
