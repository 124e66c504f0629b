#pragma once

// The panel of the microphone's hardware settings: custom name, input level,
// gain, output volume, the mic/PC mix of the headphones, directional
// pattern, sample rate, low cut, clip guard, LED colour and the firmware
// version with its update button.
//
// The panel is passive: its owner builds the form (createUi), fills it and
// removes the controls the microphone lacks; every user change leaves it as
// a signal. The value setters hold the control's forwarding connection back
// while they change it, so that a value set by the program never comes back
// as a user change; only setName lets its change through. GUI thread only.

#include <QColor>
#include <QMetaObject>
#include <QString>
#include <QWidget>
#include <map>
#include <vector>

namespace Ui
{
class MicSettingsView;
}
class QColorDialog;
class ZRQTLevelmeterHStereo;

class MicSettingsView : public QWidget
{
    Q_OBJECT

public:
    // The controls whose signals the panel forwards.
    enum Control : int
    {
        GainControl = 0,
        VolumeControl = 1,
        RatioMicPcControl = 2,
        DirectionalPatternControl = 3,
        LowcutControl = 4,
        ClipguardControl = 5,
        SampleRateControl = 6,
    };

    // The panel without its form; createUi builds it.
    explicit MicSettingsView(QWidget* parent = nullptr);
    ~MicSettingsView() override;

    // Builds the form; later calls do nothing.
    void createUi();

    // The input level meter. The following require the form.
    ZRQTLevelmeterHStereo* levelmeter() const;

    QString name() const;
    // Sets the field's text when it differs; nameChanged follows.
    void setName(const QString& name);
    // The field's placeholder and the caption below it.
    void setDefaultName(const QString& name);
    void setFirmwareVersion(const QString& version);

    // Percentages; a value outside the slider's range or the one shown is
    // ignored. None of them emits.
    void setGain(int value);
    void setVolume(int value);
    void setRatioMicPc(int value);
    // Nothing once the pattern controls were removed.
    void setDirectionalPattern(int value);
    void setLowcut(bool on);
    void setClipguard(bool on);

    // Appends one item per rate and selects 48 kHz (the first item when
    // there is none); emits nothing.
    void setSupportedSampleRates(std::vector<int> rates);
    // Selects the listed rate (in Hz) without emitting; an unlisted rate is
    // ignored.
    void setSampleRate(int rate);

    // These delete the widgets for good; their places stay empty.
    void removeDirectionalPatternControls();
    void removeFirmwareUpdateButton();
    void removeLedColorControls();
    void removeSampleRateControls();

    // The colour the LED button shows.
    QColor ledColor() const { return mLedColor; }
    // The colour dialog while one is open.
    QColorDialog* colorDialog() const { return mColorDialog; }

    // The text the pattern slider shows for a value.
    static QString directionalPatternText(int value);

signals:
    void nameChanged(QString name);
    void gainChanged(int value);
    void volumeChanged(int value);
    void ratioMicPcChanged(int newValue, int oldValue);
    void directionalPatternChanged(int value);
    void lowcutChanged(bool on);
    void clipguardChanged(bool on);
    void updateFirmwareClicked();
    void ledColorChanged(const QColor& color);
    // The chosen rate in Hz.
    void sampleRateChanged(int rate);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setControlConnected(int control, bool connect);
    void onRatioMicPcMoved(int value);
    void onSampleRateChosen(int index);
    void openColorDialog();
    void onColorDialogFinished();
    void showParentWidget();

    Ui::MicSettingsView* mUi = nullptr;
    int mPreviousRatioMicPc = -1;
    // Rate in kHz to the index of its item.
    std::map<int, int> mSampleRateIndexes;
    QColor mLedColor = Qt::white;
    QColorDialog* mColorDialog = nullptr;
    std::map<int, QMetaObject::Connection> mConnections;
};
