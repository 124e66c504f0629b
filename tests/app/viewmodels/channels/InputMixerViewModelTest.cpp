#include "InputMixerViewModel.h"
#include "InputMixerModel.h"
#include "ZRMXStyle.h"
#include "ZRMXVolumeSlider.h"
#include "ZRQTLevelmeterHStereo.h"
#include "ZRQTLevelmeterStereoViewModel.h"
#include "ZRQTSVGIconCheckbox.h"
#include "ZRQTSVGIconDescription.h"

#include "../../core/models/support/ZRMXServiceOnEngine.h"
#include "support/EventWait.h"
#include "support/KeyboardModifiers.h"
#include "support/StandInChannelStrip.h"
#include "support/UserInput.h"
#include "support/ViewModelsTestApplication.h"

#include <QSignalSpy>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace input_mixer_view_model_test
{

using mixora::apptest::HeldModifiers;
using mixora::test::StandInChannelStrip;
using ZRMX_Settings::ZRMXInputSelector;

// A channel whose gains and link live here instead of in the mixer
// configuration, so that every write can be seen; mutes, name and
// availability are the real input's.
class ScriptedGainsModel : public InputMixerModel
{
public:
    explicit ScriptedGainsModel(ZRMXInputSelector selector) : InputMixerModel(std::move(selector)) {}

    double localGain() override { return local; }
    void setLocalGain(double gain) override
    {
        local = gain;
        writes << QStringLiteral("local %1").arg(gain);
    }
    double streamGain() override { return stream; }
    void setStreamGain(double gain) override
    {
        stream = gain;
        writes << QStringLiteral("stream %1").arg(gain);
    }
    bool isLinked() override { return linked; }
    void setLinked(bool value) override
    {
        linked = value;
        writes << QStringLiteral("linked %1").arg(value);
    }
    double linkedDelta() override { return delta; }
    void setLinkedDelta(double value) override
    {
        delta = value;
        writes << QStringLiteral("delta %1").arg(value);
    }

    double local = 0.0;
    double stream = 0.0;
    bool linked = false;
    double delta = 0.0;
    QStringList writes;
};

// The engine on the simulated machine with the full settings file, its
// mixers configured, and a strip in a shown window.
class ChannelViewModel : public ZRMXServiceOnEngine
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, mixora::test::ViewModelsTestApplication());
        ZRMXServiceOnEngine::SetUp();
        ASSERT_TRUE(service()->configureMixer(ZRMXManager::MixerLayout).Succeeded());
        TakeJournal();
        strip = std::make_unique<StandInChannelStrip>();
        strip->move(60, 60);
        strip->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(strip.get()));
    }
    void TearDown() override
    {
        viewModel.reset();
        strip.reset();
        ZRMXServiceOnEngine::TearDown();
    }

    // The configured input whose name starts with the text.
    static ZRMXInputSelector Input(const std::string& name)
    {
        for (const ZRMXInputSelector& input : service()->getInputs())
            if (input.GetName().rfind(name, 0) == 0)
                return input;
        ADD_FAILURE() << "no input " << name;
        return ZRMXInputSelector();
    }
    static ZRMXInputSelector Microphone()
    {
        for (const ZRMXInputSelector& input : service()->getInputs())
            if (input.GetType() == ZRMX_Settings::ZRMXInputTypeTervaneMicrophone)
                return input;
        ADD_FAILURE() << "no microphone";
        return ZRMXInputSelector();
    }
    void Real(const ZRMXInputSelector& input)
    {
        model = std::make_shared<InputMixerModel>(input);
        viewModel = std::make_unique<InputMixerViewModel>(model, strip.get());
        strip->clearCalls();
    }
    // A view model over a scripted model of the Music channel.
    void Scripted(int localPercent, int streamPercent, bool linked, int deltaPercent)
    {
        scripted = std::make_shared<ScriptedGainsModel>(Input("Mixora Music"));
        scripted->local = localPercent / 100.0;
        scripted->stream = streamPercent / 100.0;
        scripted->linked = linked;
        scripted->delta = deltaPercent / 100.0;
        viewModel = std::make_unique<InputMixerViewModel>(scripted, strip.get());
        scripted->writes.clear();
        strip->clearCalls();
    }
    void Real(const std::string& name) { Real(Input(name)); }

    std::unique_ptr<StandInChannelStrip> strip;
    std::shared_ptr<ScriptedGainsModel> scripted;
    std::shared_ptr<InputMixerModel> model;
    std::unique_ptr<InputMixerViewModel> viewModel;
};

// The fader link: the partner follows with the stored spacing, both stay
// inside 0..100, exactly Ctrl inverts the link, and a move never changes
// the stored delta.
TEST_F(ChannelViewModel, FaderLinkTable)
{
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const struct
    {
        const char* what;
        int local, stream;
        bool linked;
        int delta;
        Qt::KeyboardModifiers keys;
        bool moveLocal;
        int request;
        int localAfter, streamAfter;
        int emitted;
    } cases[] = {
        {"the current value", 40, 70, true, 30, none, true, 40, 40, 70, 0},
        {"the current stream value", 40, 70, true, 30, none, false, 70, 40, 70, 0},
        {"150 at 100 is written again", 100, 20, false, 0, none, true, 150, 100, 20, 1},
        {"+30: local 90 is held at 70", 40, 70, true, 30, none, true, 90, 70, 100, 2},
        {"+30: local 20", 40, 70, true, 30, none, true, 20, 20, 50, 2},
        {"-20: local 10 is raised to 20", 50, 30, true, -20, none, true, 10, 20, 0, 2},
        {"-20: stream 95 is held at 80", 50, 30, true, -20, none, false, 95, 100, 80, 2},
        {"+30: the partner already there", 80, 100, true, 30, none, true, 90, 70, 100, 1},
        {"linked, exactly Ctrl: one fader", 40, 70, true, 30, ctrl, true, 60, 60, 70, 1},
        {"linked, Ctrl with Shift: as no key", 40, 70, true, 30, ctrlShift, true, 60, 60, 90, 2},
        {"unlinked after an unlink, Ctrl: both", 10, 80, false, 0, ctrl, true, 35, 35, 35, 2},
        {"unlinked, no key: one fader", 10, 80, false, 0, none, true, 35, 35, 80, 1},
        {"unlinked, Ctrl with Shift: one fader", 10, 80, false, 0, ctrlShift, false, 35, 10, 35, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Scripted(c.local, c.stream, c.linked, c.delta);
        QSignalSpy changed(viewModel.get(), &InputMixerViewModel::inputMixerChanged);
        {
            const HeldModifiers held(c.keys);
            if (c.moveLocal)
                viewModel->setLocalVolume(c.request);
            else
                viewModel->setStreamVolume(c.request);
        }
        EXPECT_EQ(c.localAfter, viewModel->localVolume());
        EXPECT_EQ(c.streamAfter, viewModel->streamVolume());
        EXPECT_EQ(c.localAfter, strip->localFader->value());
        EXPECT_EQ(c.streamAfter, strip->streamFader->value());
        EXPECT_DOUBLE_EQ(c.delta / 100.0, scripted->delta);
        EXPECT_EQ(c.emitted, changed.count());
        for (const QList<QVariant>& signal : changed)
            EXPECT_EQ(Input("Mixora Music").GetInputID(),
                      *static_cast<const ZRAVUTF8String*>(signal.at(0).constData()));
        if (c.emitted == 0)
        {
            EXPECT_TRUE(scripted->writes.isEmpty()) << scripted->writes.join(", ").toStdString();
            EXPECT_TRUE(strip->calls.isEmpty()) << strip->calls.join(", ").toStdString();
        }
    }
}

TEST_F(ChannelViewModel, RequestsAt150WriteTheTopAgain)
{
    Scripted(100, 20, false, 0);
    viewModel->setLocalVolume(150);
    EXPECT_EQ(QStringList{QStringLiteral("local 1")}, scripted->writes);
    EXPECT_EQ(QStringList{QStringLiteral("setLocalGain 100")}, strip->calls);
}

// Clicking the link box stores the faders' spacing; unticking it stores 0.
TEST_F(ChannelViewModel, LinkingStoresTheSpacingAndUnlinkingZero)
{
    Scripted(40, 70, false, 0);
    QSignalSpy changed(viewModel.get(), &InputMixerViewModel::inputMixerChanged);
    QTest::mouseClick(strip->link, Qt::LeftButton, {}, strip->link->rect().center());
    EXPECT_TRUE(scripted->linked);
    EXPECT_DOUBLE_EQ(0.3, scripted->delta);
    EXPECT_EQ(1, changed.count());

    QTest::mouseClick(strip->link, Qt::LeftButton, {}, strip->link->rect().center());
    EXPECT_FALSE(scripted->linked);
    EXPECT_DOUBLE_EQ(0.0, scripted->delta);
    EXPECT_EQ(2, changed.count());

    // The state it has already: nothing.
    scripted->writes.clear();
    viewModel->setLinked(false);
    EXPECT_TRUE(scripted->writes.isEmpty());
    EXPECT_EQ(2, changed.count());
}

// A drag on a linked strip moves the partner with every value; with exactly
// Ctrl held the same drag moves one fader and the spacing stays stored, so
// the next linked move restores it.
TEST_F(ChannelViewModel, DraggingALinkedFader)
{
    Scripted(30, 40, true, 10);
    QSignalSpy values(strip->localFader, &QAbstractSlider::valueChanged);
    QSignalSpy changed(viewModel.get(), &InputMixerViewModel::inputMixerChanged);
    mixora::test::DragFaderBy(strip->localFader, 5);
    ASSERT_GT(values.count(), 0);
    const int local = strip->localFader->value();
    EXPECT_GT(local, 30);
    EXPECT_EQ(local, viewModel->localVolume());
    EXPECT_EQ(local + 10, viewModel->streamVolume());
    EXPECT_EQ(local + 10, strip->streamFader->value());
    EXPECT_EQ(2 * values.count(), changed.count()); // partner and fader per value

    {
        const HeldModifiers held(Qt::ControlModifier);
        mixora::test::DragFaderBy(strip->localFader, 3);
    }
    EXPECT_GT(viewModel->localVolume(), local);
    EXPECT_EQ(local + 10, viewModel->streamVolume());
    EXPECT_DOUBLE_EQ(0.1, scripted->delta);

    // The next linked move restores the spacing.
    mixora::test::DragFaderBy(strip->streamFader, -2);
    EXPECT_LT(viewModel->streamVolume(), local + 10);
    EXPECT_EQ(viewModel->streamVolume() - 10, viewModel->localVolume());
    EXPECT_EQ(viewModel->localVolume(), strip->localFader->value());
}

// A click beside the handle jumps there and is one change; at its limit a
// linked fader is set back to the limit.
TEST_F(ChannelViewModel, ClicksAndKeysOnTheFaders)
{
    Scripted(10, 40, false, 0);
    QSignalSpy changed(viewModel.get(), &InputMixerViewModel::inputMixerChanged);
    QTest::mouseClick(strip->localFader, Qt::LeftButton, {}, mixora::test::FaderPointOf(strip->localFader, 80));
    EXPECT_EQ(1, changed.count());
    EXPECT_GT(viewModel->localVolume(), 60);
    EXPECT_EQ(strip->localFader->value(), viewModel->localVolume());
    EXPECT_EQ(40, viewModel->streamVolume());

    Scripted(70, 100, true, 30);
    QSignalSpy limited(viewModel.get(), &InputMixerViewModel::inputMixerChanged);
    strip->localFader->setFocus();
    QTest::keyClick(strip->localFader, Qt::Key_Up);
    EXPECT_EQ(70, strip->localFader->value());
    EXPECT_EQ(70, viewModel->localVolume());
    EXPECT_EQ(100, viewModel->streamVolume());
    EXPECT_EQ(1, limited.count());
}

// The strip's local mute reaches the model before localMutedChangedByUI is
// emitted; after disconnectLocalMute the click only asks.
TEST_F(ChannelViewModel, LocalMuteIsAppliedBeforeItIsReported)
{
    Real("Mixora Music");
    ASSERT_FALSE(model->isLocalMuted());
    const bool streamMuted = model->isStreamMuted();
    QStringList order;
    QObject::connect(viewModel.get(), &InputMixerViewModel::inputMixerChanged,
                     [&order](const ZRAVUTF8String&) { order << QStringLiteral("changed"); });
    QObject::connect(viewModel.get(), &InputMixerViewModel::localMutedChangedByUI,
                     [&](bool muted)
                     { order << QStringLiteral("byUI %1 model %2").arg(muted).arg(model->isLocalMuted()); });
    QSignalSpy byUI(viewModel.get(), &InputMixerViewModel::localMutedChangedByUI);
    QTest::mouseClick(strip->localMute, Qt::LeftButton, {}, strip->localMute->rect().center());
    ASSERT_EQ(1, byUI.count());
    EXPECT_TRUE(byUI.at(0).at(0).toBool());
    EXPECT_EQ((QStringList{QStringLiteral("changed"), QStringLiteral("byUI 1 model 1")}), order);
    EXPECT_TRUE(model->isLocalMuted());
    EXPECT_EQ(streamMuted, model->isStreamMuted());

    order.clear();
    viewModel->disconnectLocalMute();
    QTest::mouseClick(strip->localMute, Qt::LeftButton, {}, strip->localMute->rect().center());
    EXPECT_EQ(2, byUI.count());
    EXPECT_FALSE(byUI.at(1).at(0).toBool());
    EXPECT_EQ(QStringList{QStringLiteral("byUI 0 model 1")}, order);
    EXPECT_TRUE(model->isLocalMuted());

    // The stream box still reaches its mute; setting a mute from the
    // program is no user change.
    QTest::mouseClick(strip->streamMute, Qt::LeftButton, {}, strip->streamMute->rect().center());
    EXPECT_EQ(!streamMuted, model->isStreamMuted());
    viewModel->setLocalMuted(false);
    EXPECT_FALSE(strip->localMute->isChecked());
    EXPECT_EQ(2, byUI.count());
}

// Icons and colours by mixer node, for every input of the settings file
// (whose channels keep the node ids stored there; the last one has none).
TEST_F(ChannelViewModel, IconsAndColoursByNode)
{
    const std::map<int, std::pair<const char*, QColor>> byNode = {
        {0, {"inputs-system.svg", QColor(24, 23, 184)}},       {1, {"inputs-music.svg", QColor(255, 0, 232)}},
        {2, {"inputs-browser.svg", QColor(181, 33, 255)}},     {3, {"inputs-voicechat.svg", QColor(207, 217, 36)}},
        {4, {"inputs-soundeffect.svg", QColor(255, 108, 62)}}, {5, {"inputs-game.svg", QColor(242, 49, 91)}},
        {6, {"inputs-aux.svg", QColor(35, 222, 99)}},          {7, {"inputs-aux.svg", QColor(35, 222, 192)}},
        {8, {"inputs-mic.svg", QColor(21, 81, 255)}},
    };
    std::set<int> seen;
    for (const ZRMXInputSelector& input : service()->getInputs())
    {
        if (!input.GetIsAvailable())
            continue;
        SCOPED_TRACE(input.GetName());
        const int node = service()->getInternalMixerNodeID(input);
        seen.insert(node);
        const auto row = byNode.find(node);
        const QString icon = QString::fromLatin1(row != byNode.end() ? row->second.first : "inputs-aux.svg");
        const QColor color = row != byNode.end() ? row->second.second : QColor(Qt::transparent);
        Real(input);
        EXPECT_EQ(icon, viewModel->iconName());
        EXPECT_EQ(color, viewModel->color());
        viewModel->updateInputIcon();
        EXPECT_TRUE(strip->inputIconVisible);
        EXPECT_EQ(icon, strip->inputIcon.fileName());
        EXPECT_EQ(color, strip->inputIconColor);
    }
    EXPECT_EQ((std::set<int>{-1, 1, 2, 3, 4, 5, 6, 7, 8}), seen);
    // The microphone's icon is drawn light; the channels' in the channel
    // icon colours.
    Real(Microphone());
    EXPECT_EQ(ZRMXStyle::iconColorLight(), strip->inputIcon.color(ZRQTSVGIconDescription::Hovered, 0));
    EXPECT_FALSE(strip->inputIcon.color(ZRQTSVGIconDescription::Disabled, 0).isValid());
    Real("Mixora Music");
    ZRQTSVGIconDescription channel;
    ZRMXStyle::channelIconColors(channel);
    for (int state = 0; state < 4; ++state)
        EXPECT_EQ(channel.color(state, 0), strip->inputIcon.color(state, 0)) << state;
}

// An external capture device shows the aux icon whatever its node; an
// input without a node the aux icon on transparent.
TEST_F(ChannelViewModel, DevicesAndInputsWithoutANode)
{
    ZRMXInputSelector device = Input("Mixora Music");
    device.SetType(ZRMX_Settings::ZRMXInputTypeExternalDevice);
    viewModel = std::make_unique<InputMixerViewModel>(std::make_shared<ScriptedGainsModel>(device), strip.get());
    EXPECT_EQ(QStringLiteral("inputs-aux.svg"), viewModel->iconName());

    ZRMXInputSelector other = Microphone();
    other.SetType(ZRMX_Settings::ZRMXInputTypeTervaneMicrophoneOther);
    viewModel = std::make_unique<InputMixerViewModel>(std::make_shared<ScriptedGainsModel>(other), strip.get());
    EXPECT_EQ(QStringLiteral("inputs-aux.svg"), viewModel->iconName());
    EXPECT_EQ(QColor(Qt::transparent), viewModel->color());
}

// The microphone's hardware mute: only a report for this microphone that
// names "Microphone Mute" changes the icon and the name button's colours.
TEST_F(ChannelViewModel, HardwareMuteOfTheMicrophone)
{
    Real(Microphone());
    const std::string id = Microphone().GetHardwareId();
    ZRMXMicHardwareSettings muted;
    muted.mute = true;
    const std::vector<std::string> muteKey{"Microphone Gain", "Microphone Mute"};

    viewModel->hardwareSettingsChanged(id + "X", muted, muteKey);
    viewModel->hardwareSettingsChanged(id, muted, {"Microphone Gain", "Microphone LowCut"});
    EXPECT_EQ(QStringLiteral("inputs-mic.svg"), viewModel->iconName());
    EXPECT_TRUE(strip->calls.isEmpty()) << strip->calls.join(", ").toStdString();

    viewModel->hardwareSettingsChanged(id, muted, muteKey);
    EXPECT_EQ(QStringLiteral("inputs-mic-muted.svg"), viewModel->iconName());
    EXPECT_EQ(QStringLiteral("inputs-mic-muted.svg"), strip->inputIcon.fileName());
    ZRQTSVGIconDescription expected;
    ZRMXStyle::mutedIconColors(expected);
    EXPECT_EQ(QStringLiteral("popoverDown.svg"), strip->nameIcon.fileName());
    for (int state = 0; state < 4; ++state)
        EXPECT_EQ(expected.color(state, 0), strip->nameIcon.color(state, 0)) << state;

    viewModel->hardwareSettingsChanged(id, ZRMXMicHardwareSettings(), {"Microphone Mute"});
    EXPECT_EQ(QStringLiteral("inputs-mic.svg"), strip->inputIcon.fileName());
    ZRMXStyle::popoverIconColors(expected);
    for (int state = 0; state < 4; ++state)
        EXPECT_EQ(expected.color(state, 0), strip->nameIcon.color(state, 0)) << state;

    // A strip without a name button still gets its icon.
    strip->hasNameButton = false;
    strip->clearCalls();
    viewModel->hardwareSettingsChanged(id, muted, {"Microphone Mute"});
    EXPECT_EQ(QStringList{QStringLiteral("setInputIconVisible 1")}
                  << QStringLiteral("setInputIcon inputs-mic-muted.svg"),
              strip->calls);
}

// An unavailable input greys its strip and hides the icon, whose
// description stays as it was.
TEST_F(ChannelViewModel, AnUnavailableInputHidesItsIcon)
{
    Real("Mixora Music");
    ASSERT_TRUE(strip->inputIconVisible);
    const QString icon = strip->inputIcon.fileName();
    QSignalSpy changed(viewModel.get(), &InputMixerViewModel::inputMixerChanged);
    viewModel->setAvailable(false);
    EXPECT_FALSE(model->isAvailable());
    EXPECT_FALSE(strip->available);
    EXPECT_FALSE(strip->localFader->isEnabled());
    EXPECT_FALSE(strip->inputIconVisible);
    EXPECT_EQ(icon, strip->inputIcon.fileName());
    EXPECT_EQ(1, changed.count());
    viewModel->setAvailable(true);
    EXPECT_TRUE(strip->inputIconVisible);
    EXPECT_TRUE(strip->localFader->isEnabled());
}

// The first fill of the strip, in its order, and a rename.
TEST_F(ChannelViewModel, TheStripIsFilledFromTheModel)
{
    Real("Mixora Browser");
    viewModel->refreshView();
    EXPECT_EQ(
        (QStringList{QStringLiteral("setLocalGain 75"), QStringLiteral("setLocalMuted 1"),
                     QStringLiteral("setStreamGain %1").arg(viewModel->streamVolume()),
                     QStringLiteral("setStreamMuted %1").arg(viewModel->isStreamMuted()), QStringLiteral("setLinked 0"),
                     QStringLiteral("setAvailable 1"), QStringLiteral("setName Browser"),
                     QStringLiteral("setInputIconVisible 1"), QStringLiteral("setInputIcon ") + viewModel->iconName()}),
        strip->calls);
    EXPECT_EQ(75, strip->localFader->value());
    EXPECT_TRUE(strip->localMute->isChecked());

    QSignalSpy changed(viewModel.get(), &InputMixerViewModel::inputMixerChanged);
    viewModel->setName(QStringLiteral("Vidéos"));
    EXPECT_EQ(QStringLiteral("Vidéos"), viewModel->name());
    EXPECT_EQ(QStringLiteral("Vidéos"), strip->name);
    EXPECT_EQ(1, changed.count());
}

// A model that is gone: defaults, setters that do nothing and emit nothing,
// a strip that shows the defaults without an icon.
TEST_F(ChannelViewModel, AGoneModelAnswersDefaultsAndEmitsNothing)
{
    Real("Mixora Music");
    model.reset();
    QSignalSpy changed(viewModel.get(), &InputMixerViewModel::inputMixerChanged);
    EXPECT_EQ(-1, viewModel->modelId());
    EXPECT_EQ(QString(), viewModel->name());
    EXPECT_EQ(0, viewModel->localVolume());
    EXPECT_EQ(0, viewModel->streamVolume());
    EXPECT_EQ(0, viewModel->linkedDelta());
    EXPECT_FALSE(viewModel->isAvailable());
    EXPECT_TRUE(viewModel->inputSelector().empty());
    viewModel->setLocalVolume(40);
    viewModel->setStreamVolume(40);
    viewModel->setLinked(true);
    viewModel->setLocalMuted(true);
    viewModel->setStreamMuted(true);
    viewModel->setAvailable(true);
    viewModel->setName(QStringLiteral("x"));
    EXPECT_EQ(0, changed.count());
    strip->clearCalls();
    viewModel->refreshView();
    EXPECT_TRUE(strip->calls.contains(QStringLiteral("setLocalGain 0")));
    EXPECT_TRUE(strip->calls.contains(QStringLiteral("setName ")));
    EXPECT_EQ(QStringLiteral("setInputIconVisible 0"), strip->calls.last());

    // Built over a model already gone: nothing wired, nothing shown.
    strip->clearCalls();
    InputMixerViewModel late(std::weak_ptr<InputMixerModel>(), strip.get());
    EXPECT_EQ(nullptr, late.levelmeterViewModel());
    EXPECT_EQ(nullptr, late.view());
    EXPECT_TRUE(strip->calls.isEmpty());
}

// A fader move reaches the driver as the crosspoint gain of the channel's
// node; a meter level of the driver reaches the strip's meter.
TEST_F(ChannelViewModel, OnTheSimulatedMachine)
{
    Real("Mixora System");
    TakeJournal();
    QTest::mouseClick(strip->localFader, Qt::LeftButton, {}, mixora::test::FaderPointOf(strip->localFader, 90));
    const int shown = strip->localFader->value();
    ASSERT_NE(25, shown);
    EXPECT_EQ(shown, viewModel->localVolume());
    const auto crosspoints = [this]
    {
        std::vector<int32_t> values;
        for (const MXDRV_JournalEntry& entry : TakeJournal())
            if (entry.kind == 0)
                values.push_back(entry.value);
        return values;
    };
    const std::vector<int32_t> moved = crosspoints();
    ASSERT_FALSE(moved.empty());
    // The same gain written straight to the configuration reaches the
    // driver as the same crosspoints.
    service()->setInputGain(model->inputSelector(), ZRMXMixerTypeLocal, 0.25);
    crosspoints();
    service()->setInputGain(model->inputSelector(), ZRMXMixerTypeLocal, shown / 100.0);
    EXPECT_EQ(crosspoints(), moved);

    for (int type : {0, 1, 2, 4, 5, 6})
        for (uint32_t index = 0; index < 32; ++index)
            driver().MXDRV_SetMeterOverride(mDevice, type, index, -600);
    EXPECT_DOUBLE_EQ(0.0, strip->meter->leftLevel());
    viewModel->levelmeterViewModel()->start();
    ZRQTLevelmeterStereoViewModel::startTimer(33);
    EXPECT_TRUE(mixora::apptest::RunUntil([this] { return strip->meter->leftLevel() > 0.0; }));
    ZRQTLevelmeterStereoViewModel::stopTimer();
    driver().MXDRV_ClearMeterOverrides(mDevice);
}

// Without a strip the channel still works: values reach the model and are
// announced, the icon work is skipped.
TEST_F(ChannelViewModel, WithoutAStrip)
{
    model = std::make_shared<InputMixerModel>(Input("Mixora System"));
    viewModel = std::make_unique<InputMixerViewModel>(model, nullptr);
    ASSERT_NE(nullptr, viewModel->levelmeterViewModel());
    QSignalSpy changed(viewModel.get(), &InputMixerViewModel::inputMixerChanged);
    viewModel->setLocalVolume(64);
    viewModel->setStreamMuted(!viewModel->isStreamMuted());
    viewModel->refreshView();
    viewModel->updateInputIcon();
    EXPECT_EQ(64, viewModel->localVolume());
    EXPECT_EQ(2, changed.count());
    EXPECT_EQ(model->modelId(), viewModel->modelId());
}

// Strips that Qt deletes before their view models: the view models go on
// without a view and touch nothing that is gone.
TEST_F(ChannelViewModel, AStripDeletedFirst)
{
    Real("Mixora System");
    viewModel->levelmeterViewModel()->start();
    strip.reset();
    EXPECT_EQ(nullptr, viewModel->view());
    QSignalSpy changed(viewModel.get(), &InputMixerViewModel::inputMixerChanged);
    viewModel->setLocalVolume(12);
    viewModel->setStreamMuted(true);
    viewModel->setAvailable(true);
    viewModel->refreshView();
    viewModel->updateInputIcon();
    viewModel->hardwareSettingsChanged(model->inputSelector().GetHardwareId(), ZRMXMicHardwareSettings(),
                                       {"Microphone Mute"});
    viewModel->levelmeterViewModel()->tick();
    EXPECT_EQ(3, changed.count());
    EXPECT_EQ(12, viewModel->localVolume());
    viewModel.reset();
}

} // namespace input_mixer_view_model_test
