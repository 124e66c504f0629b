// The page "strips": the main window's inputs and outputs as the window lays
// them out: a row of channel strips in the channel list (a muted
// microphone, linked and muted channels, an unavailable input, a long name)
// followed by the free slots, and the monitor-mix strip above the
// stream-mix strip. "MixoraGallery strips full" fills all nine slots and
// more, so that the row scrolls; "strips disabled" shows the row disabled.

#include "GalleryPage.h"

#include "InputMixerView.h"
#include "OutputView.h"
#include "ZRMXChannelListView.h"
#include "ZRMXPopoverButton.h"
#include "ZRMXStyle.h"
#include "ZRQTLevelmeterHStereo.h"
#include "ZRQTSVGIconDescription.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace
{

// One strip's values: local and stream gains with their mute flags, whether the gains are linked,
// whether the input is available, and the left meter level.
struct GalleryChannel
{
    const char* name;
    const char* icon;
    QColor color;
    int local, stream;
    bool localMuted, streamMuted, linked, available;
    double level;
};

// The id is the strip's 1-based position in the channel table, so the microphone gets 1.
void FillStrip(InputMixerView* strip, const GalleryChannel& channel, int id)
{
    strip->setModelId(id);
    strip->setLocalGain(channel.local);
    strip->setLocalMuted(channel.localMuted);
    strip->setStreamGain(channel.stream);
    strip->setStreamMuted(channel.streamMuted);
    strip->setLinked(channel.linked);
    strip->setAvailable(channel.available);
    strip->setName(QLatin1String(channel.name));
    // The input icon shows only for an available channel, so the unavailable USB Headset strip has
    // none.
    strip->setInputIconVisible(channel.available);
    ZRQTSVGIconDescription icon(QLatin1String(channel.icon));
    // Icons whose file names start with "inputs-mic" (the first channel's "inputs-mic-muted.svg")
    // get the light icon colour in states 0 to 2 of layer 0. Every other icon gets the channel
    // icon colours.
    if (QLatin1String(channel.icon).startsWith(QLatin1String("inputs-mic")))
        for (int state = 0; state < 3; ++state)
            icon.setColor(ZRMXStyle::iconColorLight(), state, 0);
    else
        ZRMXStyle::channelIconColors(icon);
    strip->setInputIcon(icon, channel.color);
    strip->levelmeter()->setDecayAnimationDuration(0);
    strip->levelmeter()->setLeftLevel(channel.level);
    // The right meter reads 80% of the left, so a level of 0.7 shows 0.7 on the left and 0.56 on
    // the right.
    strip->levelmeter()->setRightLevel(channel.level * 0.8);
}

// Gives the heading a bold 11-point font and also a style sheet with the mid-grey colour and the
// style's default font size.
QLabel* HeaderLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(11);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2px bold }")
                             .arg(ZRMXStyle::midGreyColor().name())
                             .arg(ZRMXStyle::defaultFontSize()));
    return label;
}

QWidget* StripsPage(const QStringList& arguments)
{
    // "full" and "disabled" are each looked for anywhere in the arguments, so "strips full
    // disabled" applies both.
    const bool full = arguments.contains(QStringLiteral("full"));
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Channel strips"));
    window->setObjectName(QStringLiteral("centralWidget"));
    window->setStyleSheet(ZRMXStyle::mainWindowStyleSheet());
    window->setAttribute(Qt::WA_StyledBackground);
    // The size is fixed, so nine strips overflow the channel row and make it scroll, while five do
    // not.
    window->setFixedSize(930, 515);

    auto* layout = new QVBoxLayout(window);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->setContentsMargins(24, 12, 28, 12);
    top->addWidget(HeaderLabel(QStringLiteral("INPUTS"), window));
    top->addStretch(1);
    layout->addLayout(top);

    auto* inputs = new QHBoxLayout;
    inputs->setSpacing(0);
    inputs->setContentsMargins(0, 1, 0, 0);
    auto* list = new ZRMXChannelListView(window);
    list->setObjectName(QStringLiteral("channelList"));
    list->setBackgroundColor(ZRMXStyle::darkColor());
    inputs->addWidget(list);
    layout->addLayout(inputs, 1);

    // The first five entries are the default row: a muted microphone, a stream-muted channel, a
    // linked and locally muted one, an unavailable input with level 0, and a long name.
    const GalleryChannel channels[] = {
        {"Microphone", "inputs-mic-muted.svg", ZRMXStyle::channelColorBlue(), 80, 80, false, false, true, true, 0.7},
        {"System", "inputs-system.svg", ZRMXStyle::channelColorIndigo(), 100, 60, false, true, false, true, 0.5},
        {"Music", "inputs-music.svg", ZRMXStyle::channelColorMagenta(), 35, 65, true, false, true, true, 0.9},
        {"USB Headset", "inputs-aux.svg", ZRMXStyle::channelColorGreen(), 50, 50, false, false, false, false, 0.0},
        {"Voice Chat with a very long name", "inputs-voicechat.svg", ZRMXStyle::channelColorLime(), 0, 100, false,
         false, false, true, 0.3},
        {"Game", "inputs-game.svg", ZRMXStyle::channelColorRed(), 70, 20, false, false, false, true, 0.6},
        {"Browser", "inputs-browser.svg", ZRMXStyle::channelColorPurple(), 60, 60, true, true, false, true, 0.2},
        {"SFX", "inputs-soundeffect.svg", ZRMXStyle::channelColorOrange(), 45, 45, false, false, true, true, 0.4},
        {"Aux 2", "inputs-aux.svg", ZRMXStyle::channelColorTurquoise(), 90, 10, false, false, false, true, 0.8},
    };
    // The list is emptied before the strips are added, so it holds only these channels.
    list->reset();
    // Gives 9 channels (the table's length) with "full", otherwise 5.
    const int count = full ? static_cast<int>(std::size(channels)) : 5;
    for (int i = 0; i < count; ++i)
        FillStrip(list->addChannel(false), channels[i], i + 1);
    if (count > 0)
    {
        // The microphone muted on the device: the arrow of its name button
        // turns red.
        ZRMXPopoverButton* button = list->channelViews().first()->nameButton();
        // The microphone was added first, so the first channel view is its strip. Its arrow icon
        // is copied, recoloured as muted and set back on the button.
        ZRQTSVGIconDescription arrow = button->iconDescription();
        ZRMXStyle::mutedIconColors(arrow);
        button->setIconDescription(arrow);
    }
    // Only the channel list is disabled; the output strips below stay enabled.
    if (arguments.contains(QStringLiteral("disabled")))
        list->enableControls(false);

    auto* outputsLabelLayout = new QHBoxLayout;
    outputsLabelLayout->setSpacing(0);
    outputsLabelLayout->setContentsMargins(24, 12, 28, 9);
    outputsLabelLayout->addWidget(HeaderLabel(QStringLiteral("OUTPUTS"), window));
    layout->addLayout(outputsLabelLayout);

    auto* outputs = new QVBoxLayout;
    outputs->setSpacing(8);
    outputs->setContentsMargins(16, 8, 16, 16);
    // Type 1, the upper strip, names the headphones and gets volume 70 with levels 0.6 and 0.5.
    // Type 2 gets volume 100 with levels 0.4 and 0.45.
    for (int type : {1, 2})
    {
        auto* output = new OutputView(window);
        output->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        output->setMinimumSize(118, 48);
        // 16777215 is Qt's widget size limit, so the width can grow freely while the height stays
        // fixed at 48.
        output->setMaximumSize(16777215, 48);
        output->setOutputMixerType(type);
        if (type == 1)
        {
            ZRMX_Settings::ZRMXOutputSelector headphones;
            headphones.SetName("Microphone headphones");
            output->setOutputSelector(headphones);
        }
        output->setVolume(type == 1 ? 70 : 100);
        output->levelmeterWidget()->setDecayAnimationDuration(0);
        output->levelmeterWidget()->setLeftLevel(type == 1 ? 0.6 : 0.4);
        output->levelmeterWidget()->setRightLevel(type == 1 ? 0.5 : 0.45);
        output->monitorSwitched(MonitorOutputTypeLocalMix);
        outputs->addWidget(output);
    }
    layout->addLayout(outputs);

    mixora::gallery::PlaceWindow(window, 20, 20);
    return window;
}

} // namespace

MIXORA_GALLERY_PAGE("strips", StripsPage)
