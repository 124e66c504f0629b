#pragma once

// A data source for the control server's tests, with view models that keep
// their values in memory and behave as the program's do where the server
// relies on it: percentages clamped to 0..100, a linked channel's other
// fader following by the stored difference, a change signal after every
// setter. Each setter call is written to the shared journal ("local 70",
// "linked 1", ...), so tests see what the server called and in which order.

#include "ZRMXWebSocketDatasourceBase.h"

#include <QColor>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dispatchertest
{

using Journal = std::vector<std::string>;

class FakeChannel : public ZRMXControlledInputMixer
{
public:
    // The input id is the one the engine derives from the hardware id.
    FakeChannel(Journal& journal, const std::string& hardwareId, QString name, QColor color);
    std::string inputId() const { return mSelector.GetInputID(); }

    ZRMX_Settings::ZRMXInputSelector inputSelector() const override;
    QString name() const override { return mName; }
    QColor color() const override { return mColor; }
    bool isAvailable() const override { return available; }
    bool isLinked() const override { return linked; }
    int linkedDelta() const override { return delta; }
    int localVolume() const override { return local; }
    int streamVolume() const override { return stream; }
    bool isLocalMuted() const override { return localMuted; }
    bool isStreamMuted() const override { return streamMuted; }

    void setLocalVolume(int percent) override;
    void setStreamVolume(int percent) override;
    void setLocalMuted(bool muted) override;
    void setStreamMuted(bool muted) override;
    void setLinked(bool linked) override;

    // Called inside every setter, before the change signal.
    std::function<void()> onSet;

    bool available = true;
    bool linked = false;
    int delta = 0;
    int local = 0;
    int stream = 0;
    bool localMuted = false;
    bool streamMuted = false;

private:
    void changed(const std::string& entry);

    Journal& mJournal;
    ZRMX_Settings::ZRMXInputSelector mSelector;
    QString mName;
    QColor mColor;
};

class FakeOutput : public ZRMXControlledOutput
{
public:
    FakeOutput(Journal& journal, std::string tag) : mJournal(journal), mTag(std::move(tag)) {}
    int volume() const override { return level; }
    bool isMuted() const override { return muted; }
    void setVolume(int percent) override;
    void setMuted(bool muted) override;

    int level = 0;
    bool muted = false;

private:
    Journal& mJournal;
    std::string mTag;
};

class FakeMicSettings : public ZRMXControlledMicSettings
{
public:
    explicit FakeMicSettings(Journal& journal) : mJournal(journal) {}
    int gain() const override { return gainValue; }
    int outputVolume() const override { return outputVolumeValue; }
    int micPcRatio() const override { return balance; }
    bool isLowcutOn() const override { return lowcut; }
    bool isClipguardOn() const override { return clipguard; }
    void setGain(int percent) override;
    void setOutputVolume(int percent) override;
    void setMicPcRatio(int percent, bool apply) override;
    void setLowcutOn(bool on) override;
    void setClipguardOn(bool on) override;

    int gainValue = 0;
    int outputVolumeValue = 0;
    int balance = 0;
    bool lowcut = false;
    bool clipguard = false;

private:
    Journal& mJournal;
};

// The choice of the monitor mix's output. With `ask` set, selectOutput
// asks first: it waits in a nested event loop until answer() is called
// (as a modal question does); a declined choice keeps the current output,
// yet the change signal names the output asked for.
class FakeOutputSelection : public ZRMXControlledOutputSelection
{
public:
    explicit FakeOutputSelection(Journal& journal) : mJournal(journal) {}
    ZRMX_Settings::ZRMXOutputSelector currentOutput() const override { return current; }
    void selectOutput(const ZRMX_Settings::ZRMXOutputSelector& output) override;
    // Ends the question that selectOutput waits in.
    void answer(bool accept);
    bool isAsking() const { return mAsking; }

    ZRMX_Settings::ZRMXOutputSelector current;
    bool ask = false;
    // Run at every turn of the question's event loop (the user's part).
    std::function<void(FakeOutputSelection&)> whileAsking;
    int questions = 0;
    // The device paths of the outputs selectOutput was given, in order.
    std::vector<std::string> selectedPaths;
    // Set when a question was opened while another was open.
    bool stacked = false;

private:
    Journal& mJournal;
    bool mAsking = false;
    bool mAnswered = false;
    bool mAccepted = false;
};

class FakeDataSource : public ZRMXWebSocketDatasourceBase
{
public:
    FakeDataSource();

    std::vector<std::shared_ptr<ZRMXControlledInputMixer>> inputMixerViewModels() const override;
    std::shared_ptr<ZRMXControlledOutput> localOutputViewModel() const override { return localOutput; }
    std::shared_ptr<ZRMXControlledOutput> streamOutputViewModel() const override { return streamOutput; }
    std::shared_ptr<ZRMXControlledMicSettings> micSettingsViewModel() const override { return microphone; }
    std::shared_ptr<ZRMXControlledOutputSelection> localMixOutputSelectionViewModel() const override
    {
        return selection;
    }
    MonitorOutputType monitorOutputType() const override { return outputType; }
    void setOutputType(MonitorOutputType type) override;

    // Adds a channel and announces the new list.
    std::shared_ptr<FakeChannel> addChannel(const std::string& hardwareId, const QString& name, QColor color);

    Journal journal;
    std::vector<std::shared_ptr<FakeChannel>> channels;
    std::shared_ptr<FakeOutput> localOutput;
    std::shared_ptr<FakeOutput> streamOutput;
    std::shared_ptr<FakeMicSettings> microphone;
    std::shared_ptr<FakeOutputSelection> selection;
    MonitorOutputType outputType = MonitorOutputTypeLocalMix;
    // False: setOutputType does nothing, as the first-start wizard's does.
    bool switches = true;
};

} // namespace dispatchertest
