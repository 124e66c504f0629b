#pragma once

// The logic of one output strip: the output of the monitor mix (mixer type
// 1) or of the stream mix (2) with its volume, its mute, the device it plays
// to and its level meter, which runs for the view model's whole life.
// Volumes cross this interface as percentages 0 to 100; the model keeps
// ratios. The model is held weakly, the strip not owned; when Qt deletes the
// strip first the view model has no view any more. GUI thread only.

#include "OutputViewBase.h"
#include "ZRMXOutputSelector.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <memory>

class OutputModel;

class ZRQTLevelmeterStereoViewModel;

class OutputViewModel : public QObject
{
    Q_OBJECT

public:
    OutputViewModel(std::weak_ptr<OutputModel> model, OutputViewBase* view, QObject* parent = nullptr);
    ~OutputViewModel() override;

    int volume() const;
    bool isMuted() const;
    ZRMX_Settings::ZRMXOutputSelector output() const;
    std::shared_ptr<ZRQTLevelmeterStereoViewModel> levelmeterViewModel() const { return mLevelmeterViewModel; }
    OutputViewBase* view() const { return mView.data(); }

    // The model takes the percentage limited to 0..100 (and skips an
    // unchanged one); the view is given it as it is and applies its own
    // range. Emits even when nothing changed.
    void setVolume(int percent);
    void setMuted(bool muted);
    // Sets the monitor mix's output through the model, then shows the
    // selector, also when the model is gone. Emits nothing.
    void setOutput(const ZRMX_Settings::ZRMXOutputSelector& output, bool skipReconfiguration);
    // Shows the selector without touching the model.
    void showOutput(const ZRMX_Settings::ZRMXOutputSelector& output);
    // Moves to another strip: the old strip's connections are cut first.
    // Without a strip nothing is shown, not even the meter.
    void setView(OutputViewBase* view);
    void connectView();
    // Volume and mute, and for the monitor mix the output device.
    void refreshView();

signals:
    void outputMixerChanged();

private:
    std::weak_ptr<OutputModel> mModel;
    QPointer<OutputViewBase> mView;
    std::shared_ptr<ZRQTLevelmeterStereoViewModel> mLevelmeterViewModel;
    QMetaObject::Connection mVolumeConnection;
    QMetaObject::Connection mMuteConnection;
};
