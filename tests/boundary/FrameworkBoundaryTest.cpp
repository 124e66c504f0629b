// The framework's exported classes used the way the program uses them: from
// outside the engine library, with the program's own copy of the runtime.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KVObserverDelegate.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVConstants.h"
#include "ZRAVDuration.h"
#include "ZRAVObject.h"
#include "ZRAVResult.h"
#include "ZonLog.h"

namespace
{

// A default-constructed result counts as failed. Assigning a success code and copying the result
// must keep that code when the program uses the engine's type.
TEST(FrameworkBoundary, ResultsAreMadeCopiedAndTestedByTheProgram)
{
    ZRAVResult result;
    EXPECT_TRUE(result.Failed());
    result = ZRAVResult::OkNoDataChanged;
    EXPECT_TRUE(result.Succeeded());
    const ZRAVResult copy(result);
    EXPECT_TRUE(copy == ZRAVResult::OkNoDataChanged);

    ZRAVResult denied;
    denied.FromHresult(0x80070005L);
    EXPECT_TRUE(denied.Failed());
    // 0x80070005 read as a signed 32-bit value is 2147942405 − 4294967296 = −2147024891.
    EXPECT_EQ(denied.GetCustomResultCode(), -2147024891);
    EXPECT_EQ(denied.GetMessageW(), "HRESULT 0x80070005: Access was denied.");
    // For this result, both ways of asking for the message must give the same text.
    EXPECT_EQ(denied.GetMessage(), denied.GetMessageW());
    EXPECT_EQ(ZRAVResult::GetResultCodeString(-13), "ErrNotFound");
}

// The engine logs into its own copy of the debug log; the program's copy
// sees none of it.
TEST(FrameworkBoundary, EngineResultsLogIntoTheEnginesOwnLog)
{
    std::vector<std::string> programLines;
    // The hook is set on the program's copy of the log, and the lambda appends each line it gets
    // to programLines through the user pointer.
    ZonLog_SetDebuggerOutputHook([](void* user, const char* text, size_t length)
                                 { static_cast<std::vector<std::string>*>(user)->emplace_back(text, length); },
                                 &programLines);
    ZRAVResult(ZRAVResult::ErrNotFound).LogError("from the program");
    // The hook is removed before the check, so no later logging can write into programLines after
    // the vector goes out of scope.
    ZonLog_SetDebuggerOutputHook(nullptr, nullptr);
    EXPECT_TRUE(programLines.empty());
}

TEST(FrameworkBoundary, ProgramBuildsItsTimingConstantsFromDurations)
{
    const ZRAVDuration twoAndAHalf = ZRAVDuration::OneMinute() * 2.5;
    // 2.5 minutes is 150 s, which is 150 × 1000000 µs.
    EXPECT_EQ(twoAndAHalf.GetUSeconds(), 150000000);
    // Two minutes is 120 × 1000000 = 120000000 µs.
    EXPECT_EQ(kZRAVDurationTwoMinutes.GetUSeconds(), 120000000);
}

TEST(FrameworkBoundary, AudioFormatsAndTheirTypeCrossTheBoundary)
{
    const ZRAVAudioFormat floatFormat(48000, 2, ZRAVAudioSampleType::Float, 0);
    const ZRAVAudioFormat shortFormat(48000, 2, ZRAVAudioSampleType::Int16, 0);
    // Two channels of float samples make 8 bytes per frame.
    EXPECT_EQ(floatFormat.GetFrameSize(), 8u);
    // 10000 µs at 48000 Hz is 480 frames, and 480 frames × 2 channels × 2 bytes = 1920 bytes.
    EXPECT_EQ(shortFormat.GetSizeFromDuration(ZRAVDuration(10000)), 1920);
    // 3840 bytes / 8 bytes per frame = 480 frames, which is 10000 µs at 48000 Hz.
    EXPECT_EQ(floatFormat.GetDurationFromSize(3840).GetUSeconds(), 10000);
    EXPECT_EQ(floatFormat.ToString(), "48.0, 2 ch, float");
    EXPECT_TRUE(floatFormat != shortFormat);
    EXPECT_TRUE(floatFormat == kZRAVAudioFormatStereoFloat48k);

    // The engine's dynamic_cast recognises a format the program made, and the
    // program's recognises one the engine compares.
    std::shared_ptr<ZRAVMediaFormat> media = std::make_shared<ZRAVAudioFormat>(floatFormat);
    EXPECT_TRUE(floatFormat.IsMediaFormat(media));
    EXPECT_FALSE(shortFormat.IsMediaFormat(media));
    EXPECT_NE(dynamic_cast<ZRAVAudioFormat*>(media.get()), nullptr);
    // A plain media format is not an audio format, so the comparison must answer false.
    EXPECT_FALSE(floatFormat.IsMediaFormat(std::make_shared<ZRAVMediaFormat>()));
}

// An object of the program's own, with the engine's root property table.
class ProgramObject : public ZRAVObject
{
public:
    explicit ProgramObject(const std::string& name) : ZRAVObject(name, GetMyObjectProperties()) {}
};

TEST(FrameworkBoundary, ProgramObserverHearsPropertyChanges)
{
    auto object = std::make_shared<ProgramObject>("Program object");
    auto other = std::make_shared<ProgramObject>("Other");
    struct Seen
    {
        std::string id;
        std::string key;
        std::string text;
        bool withProperty;
    };
    std::vector<Seen> seen;
    auto delegate = std::make_shared<KVObserverDelegate>();
    delegate->SetCallback(
        [](void* context, const std::string& id, ZRAVPropertyKVPair pair, KVCProperty* property) {
            // Each call records the object ID, key and text, and whether a property pointer came
            // with the call.
            static_cast<std::vector<Seen>*>(context)->push_back(Seen{id, pair.key, pair.text, property != nullptr});
        },
        &seen);

    object->AddObserver(KVOItem::FromWeak(delegate), kZRAVKeyFriendlyName);
    object->SetStringProperty(kZRAVKeyFriendlyName, "Renamed");
    other->SetStringProperty(kZRAVKeyFriendlyName, "Other renamed");
    // Setting the same value again adds no call, which is why the count below stays at 2.
    object->SetStringProperty(kZRAVKeyFriendlyName, "Renamed");
    EXPECT_EQ(object->GetFriendlyName(), "Renamed");
    EXPECT_EQ(object->GetStringProperty(kZRAVKeyObjectID), object->GetObjectID());

    // The expected calls, in order, are the first rename of object and then the rename of other.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, object->GetObjectID());
    EXPECT_EQ(seen[0].key, kZRAVKeyFriendlyName);
    EXPECT_EQ(seen[0].text, "Renamed");
    EXPECT_TRUE(seen[0].withProperty);
    EXPECT_EQ(seen[1].id, other->GetObjectID());

    // The registration lapses with the program's observer.
    delegate.reset();
    // With the delegate gone, a further change must not add an entry.
    object->SetStringProperty(kZRAVKeyFriendlyName, "Again");
    EXPECT_EQ(seen.size(), 2u);
}

} // namespace
