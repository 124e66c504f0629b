/*
 * In-memory view models for the control server's tests. Each setter clamps its value, stores it,
 * appends an entry to the journal owned by FakeDataSource, then emits its change signal, so tests
 * can read back both the state and the order of calls. FakeDataSource builds the outputs,
 * microphone settings and selection with references to its journal. Because journal is declared
 * before them, it already exists when their constructors run. FakeOutputSelection can hold
 * selectOutput in a nested event loop until answer() is called, with whileAsking driving that
 * loop's turns.
 */
#include "FakeDataSource.h"

#include <QEventLoop>
#include <algorithm>

namespace dispatchertest
{

namespace
{

// Percentages outside 0..100 are pulled to the nearer end: 130 gives 100 and -5 gives 0.
int Clamp(int percent)
{
    return std::clamp(percent, 0, 100);
}

} // namespace

// The selector is typed as a virtual channel and carries the hardware id, which is what inputId()
// later reads back through GetInputID.
FakeChannel::FakeChannel(Journal& journal, const std::string& hardwareId, QString name, QColor color)
    : mJournal(journal), mName(std::move(name)), mColor(color)
{
    mSelector.SetType(ZRMX_Settings::ZRMXInputTypeVirtualChannel);
    mSelector.SetHardwareId(hardwareId);
}

// Availability is copied in from the public field at each call, so a test can toggle it without
// rebuilding the selector.
ZRMX_Settings::ZRMXInputSelector FakeChannel::inputSelector() const
{
    ZRMX_Settings::ZRMXInputSelector selector = mSelector;
    selector.SetIsAvailable(available);
    return selector;
}

// Order matters: the journal entry comes first, then onSet, then the signal. So onSet and any
// listener both see the new values with the entry already written.
void FakeChannel::changed(const std::string& entry)
{
    mJournal.push_back(inputId() + " " + entry);
    if (onSet)
        onSet();
    emit inputMixerChanged(inputId());
}

// Worked case: linked with delta 15, setLocalVolume(10) is held to 15..100, so local becomes 15
// and stream 0. With delta -20 the range is 0..80. The journal keeps the requested percent, not
// the stored one.
void FakeChannel::setLocalVolume(int percent)
{
    // Linked: the stream fader follows by the stored difference, and the
    // monitor fader stops where the stream fader would leave its range.
    local = linked ? std::clamp(Clamp(percent), std::max(0, delta), std::min(100, 100 + delta)) : Clamp(percent);
    if (linked)
        stream = local - delta;
    changed("local " + std::to_string(percent));
}

// Mirror of setLocalVolume: with delta 15 the stream fader is held to 0..85, so
// setStreamVolume(95) stores stream 85 and local 100.
void FakeChannel::setStreamVolume(int percent)
{
    stream = linked ? std::clamp(Clamp(percent), std::max(0, -delta), std::min(100, 100 - delta)) : Clamp(percent);
    if (linked)
        local = stream + delta;
    changed("stream " + std::to_string(percent));
}

void FakeChannel::setLocalMuted(bool muted)
{
    localMuted = muted;
    changed(std::string("localMuted ") + (muted ? "1" : "0"));
}

void FakeChannel::setStreamMuted(bool muted)
{
    streamMuted = muted;
    changed(std::string("streamMuted ") + (muted ? "1" : "0"));
}

// The difference is taken only when linking from unlinked: local 75 and stream 60 give delta 15.
// Linking an already linked channel keeps the old delta, and unlinking leaves delta as it was.
void FakeChannel::setLinked(bool link)
{
    if (link && !linked)
        delta = local - stream;
    linked = link;
    changed(std::string("linked ") + (link ? "1" : "0"));
}

// level is clamped, but the journal shows the requested value, tagged localOut or streamOut
// according to which output this is.
void FakeOutput::setVolume(int percent)
{
    level = Clamp(percent);
    mJournal.push_back(mTag + " volume " + std::to_string(percent));
    emit outputMixerChanged();
}

void FakeOutput::setMuted(bool mute)
{
    muted = mute;
    mJournal.push_back(mTag + std::string(" muted ") + (mute ? "1" : "0"));
    emit outputMixerChanged();
}

void FakeMicSettings::setGain(int percent)
{
    gainValue = Clamp(percent);
    mJournal.push_back("gain " + std::to_string(percent));
    emit microphoneSettingsChanged();
}

void FakeMicSettings::setOutputVolume(int percent)
{
    outputVolumeValue = Clamp(percent);
    mJournal.push_back("outputVolume " + std::to_string(percent));
    emit microphoneSettingsChanged();
}

// apply changes nothing stored; it only adds " apply" to the journal entry.
void FakeMicSettings::setMicPcRatio(int percent, bool apply)
{
    balance = Clamp(percent);
    mJournal.push_back("balance " + std::to_string(percent) + (apply ? " apply" : ""));
    emit microphoneSettingsChanged();
}

void FakeMicSettings::setLowcutOn(bool on)
{
    lowcut = on;
    mJournal.push_back(std::string("lowcut ") + (on ? "1" : "0"));
    emit microphoneSettingsChanged();
}

void FakeMicSettings::setClipguardOn(bool on)
{
    clipguard = on;
    mJournal.push_back(std::string("clipguard ") + (on ? "1" : "0"));
    emit microphoneSettingsChanged();
}

// The choice is journaled and its device path recorded before any question, so declined choices
// still show up. While asking, events are processed in turns of at most 5 ms, and whileAsking runs
// after each turn that left no answer. A call that reaches selectOutput during that loop sets
// stacked. The signal names the requested output whatever the answer.
void FakeOutputSelection::selectOutput(const ZRMX_Settings::ZRMXOutputSelector& output)
{
    mJournal.push_back("select " + output.GetName());
    selectedPaths.push_back(output.GetDevicePath());
    bool accepted = true;
    if (ask)
    {
        if (mAsking)
            stacked = true;
        ++questions;
        mAsking = true;
        mAnswered = false;
        QEventLoop question;
        while (!mAnswered)
        {
            question.processEvents(QEventLoop::AllEvents, 5);
            if (whileAsking && !mAnswered)
                whileAsking(*this);
        }
        mAsking = false;
        accepted = mAccepted;
    }
    if (accepted)
        current = output;
    emit selectedOutputChanged(output);
}

// Only sets the flags; the waiting loop in selectOutput sees them at its next check.
void FakeOutputSelection::answer(bool accept)
{
    mAccepted = accept;
    mAnswered = true;
}

FakeDataSource::FakeDataSource()
    : localOutput(std::make_shared<FakeOutput>(journal, "localOut")),
      streamOutput(std::make_shared<FakeOutput>(journal, "streamOut")),
      microphone(std::make_shared<FakeMicSettings>(journal)), selection(std::make_shared<FakeOutputSelection>(journal))
{
}

// Same channels in the same order, handed out as base-class pointers.
std::vector<std::shared_ptr<ZRMXControlledInputMixer>> FakeDataSource::inputMixerViewModels() const
{
    return {channels.begin(), channels.end()};
}

// With switches off the call is ignored entirely: nothing stored and no signal.
void FakeDataSource::setOutputType(MonitorOutputType type)
{
    if (!switches)
        return;
    outputType = type;
    emit outputTypeChanged(type);
}

std::shared_ptr<FakeChannel> FakeDataSource::addChannel(const std::string& hardwareId, const QString& name,
                                                        QColor color)
{
    // The channel is in the list before the signal, so a listener reading inputMixerViewModels
    // already finds it.
    auto channel = std::make_shared<FakeChannel>(journal, hardwareId, name, color);
    channels.push_back(channel);
    emit channelsUpdated(this);
    return channel;
}

} // namespace dispatchertest
