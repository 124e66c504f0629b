// The manager's unit factories, unit lists and unit dump.

#include <gtest/gtest.h>

#include "ZRAVConstants.h"
#include "ZRAVProcessor.h"
#include "ZRAVSinkPreview.h"
#include "support/FrameworkLogCapture.h"
#include "support/TestUnits.h"

namespace
{
// Every test starts from the same manager. TearDown removes each registered unit, so counts such
// as GetAllUnits().size() start from empty.
class ZRAVManagerUnitsTest : public ::testing::Test
{
protected:
    void SetUp() override { manager = TestManager(); }
    void TearDown() override
    {
        for (const auto& unit : manager->GetAllUnits())
            manager->RemoveUnit(unit);
    }
    ZRAVManager* manager = nullptr;
};

// No maker answers these filter or sink types. CreateFilter and CreateSink return ErrUnknownUnit,
// leave `out` empty, register nothing and give the owner no child.
TEST_F(ZRAVManagerUnitsTest, UnknownTypesMakeNothing)
{
    auto owner = std::make_shared<TestUnit>("Owner", 0, 0);
    std::shared_ptr<ZRAVUnit> out;
    for (int32_t type : {0, 7, 11, -1})
    {
        // The last argument asks the factory to initialise the unit. It does not matter here,
        // since nothing is made.
        EXPECT_EQ(manager->CreateFilter(ZRAVFilterConfiguration{type, false}, out, owner, true),
                  ZRAVResult::ErrUnknownUnit)
            << type;
    }
    for (int32_t type : {0, 2, 3, 4, 5, 6, 7})
    {
        ZRAVSinkConfiguration configuration;
        configuration.sinkType = type;
        EXPECT_EQ(manager->CreateSink(configuration, out, owner, true), ZRAVResult::ErrUnknownUnit) << type;
    }
    EXPECT_FALSE(out);
    EXPECT_TRUE(manager->GetAllUnits().empty());
    EXPECT_TRUE(owner->GetChildUnits().empty());
}

// Each engine filter type gives a unit with its own name, type and pin counts. The unit comes back
// initialised (last argument true), owned by `owner` and registered, so FindUnitByObjectID finds
// it. All three end up as children of `owner`.
TEST_F(ZRAVManagerUnitsTest, EngineFiltersAnswerTheirTypes)
{
    auto owner = std::make_shared<TestUnit>("Owner", 0, 0);
    struct Expected
    {
        int32_t type;
        const char* name;
        int32_t inputs, outputs;
    };
    for (const Expected& e : {Expected{ZRAVFilterTypeAudioMixerPCM, "ZRAVAudioMixerPCM", 8, 8},
                              Expected{ZRAVFilterTypeFilterDelay, "ZRAVFilterDelay", 1, 1},
                              Expected{ZRAVFilterTypeAudioLevelmeter, "ZRAVAudioLevelmeter", 1, 1}})
    {
        std::shared_ptr<ZRAVUnit> out;
        ASSERT_EQ(manager->CreateFilter(ZRAVFilterConfiguration{e.type, false}, out, owner, true), ZRAVResult::Ok)
            << e.type;
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetFriendlyName(), e.name);
        EXPECT_EQ(dynamic_cast<ZRAVFilter*>(out.get())->GetFilterType(), e.type);
        EXPECT_TRUE(out->IsInitialized());
        EXPECT_EQ(out->GetNumberOfInputPins(), e.inputs);
        EXPECT_EQ(out->GetNumberOfOutputPins(), e.outputs);
        EXPECT_EQ(out->GetOwnerObjectID(), owner->GetObjectID());
        EXPECT_EQ(manager->FindUnitByObjectID(out->GetObjectID()), out);
        // Deinitialised here; TearDown removes the registrations.
        out->Deinit();
    }
    EXPECT_EQ(owner->GetChildUnits().size(), 3u);
}

TEST_F(ZRAVManagerUnitsTest, FactoriesOwnRegisterAndOptionallyInitialise)
{
    auto owner = std::make_shared<TestUnit>("Owner", 0, 0);
    std::shared_ptr<ZRAVUnit> processor;
    // The last argument false leaves the unit uninitialised. It is still owned, added as the
    // owner's child and registered.
    EXPECT_EQ(manager->CreateFilter(ZRAVFilterConfiguration{ZRAVFilterTypeProcessor, false}, processor, owner, false),
              ZRAVResult::Ok);
    ASSERT_TRUE(processor);
    EXPECT_NE(dynamic_cast<ZRAVProcessor*>(processor.get()), nullptr);
    EXPECT_FALSE(processor->IsInitialized());
    EXPECT_EQ(processor->GetOwnerName(), "Owner");
    EXPECT_EQ(processor->GetOwnerObjectID(), owner->GetObjectID());
    EXPECT_EQ(owner->GetChildUnits(), std::vector<std::shared_ptr<ZRAVUnit>>{processor});
    EXPECT_EQ(manager->FindUnitByObjectID(processor->GetObjectID()), processor);

    // Without an owner.
    std::shared_ptr<ZRAVUnit> free;
    // MakeFilter builds the unit without registering it, and a null owner leaves it without one.
    EXPECT_EQ(manager->MakeFilter(ZRAVFilterConfiguration{ZRAVFilterTypeProcessor, false}, free, nullptr, false),
              ZRAVResult::Ok);
    EXPECT_FALSE(free->HasOwner());
    // Make does not register.
    EXPECT_FALSE(manager->FindUnitByObjectID(free->GetObjectID()));

    // The preview sink fails its own initialisation: not handed out, not
    // registered, but kept by its owner.
    ZRAVSinkConfiguration configuration;
    configuration.sinkType = ZRAVSinkTypePreview;
    std::shared_ptr<ZRAVUnit> preview;
    // The unit fails its own initialisation, so it is neither handed out nor registered. It was
    // already added to the owner's children, though, giving processor plus preview, 2 children.
    EXPECT_EQ(manager->CreateSink(configuration, preview, owner, true), ZRAVResult::ErrUnknownUnit);
    EXPECT_FALSE(preview);
    ASSERT_EQ(owner->GetChildUnits().size(), 2u);
    EXPECT_NE(dynamic_cast<ZRAVSinkPreview*>(owner->GetChildUnits()[1].get()), nullptr);
    // 1 is the processor alone: MakeFilter did not register its unit, and the failed sink was not
    // registered either.
    EXPECT_EQ(manager->GetAllUnits().size(), 1u);

    // Uninitialised, it is made and registered.
    EXPECT_EQ(manager->CreateSink(configuration, preview, owner, false), ZRAVResult::Ok);
    ASSERT_TRUE(preview);
    EXPECT_EQ(manager->GetUnitDescriptionByObjectID(preview->GetObjectID()).kind, ZRAVUnitDescription::kKindSink);
}

TEST_F(ZRAVManagerUnitsTest, PlatformSinkMakersAreAskedFirst)
{
    bool asked = false;
    // The first maker for a sink type is accepted. A second maker for the same type is refused,
    // and so is a maker for the engine's own processor filter type.
    ASSERT_TRUE(manager->RegisterSinkMaker(ZRAVSinkTypeAudioRendererWASAPI,
                                           [&asked](const ZRAVSinkConfiguration& c) -> std::shared_ptr<ZRAVUnit>
                                           {
                                               asked = true;
                                               return std::make_shared<TestSink>(c, "Renderer");
                                           }));
    EXPECT_FALSE(manager->RegisterSinkMaker(ZRAVSinkTypeAudioRendererWASAPI,
                                            [](const ZRAVSinkConfiguration&) { return nullptr; }));
    EXPECT_FALSE(
        manager->RegisterFilterMaker(ZRAVFilterTypeProcessor, [](const ZRAVFilterConfiguration&) { return nullptr; }));
    ZRAVSinkConfiguration configuration;
    configuration.sinkType = ZRAVSinkTypeAudioRendererWASAPI;
    std::shared_ptr<ZRAVUnit> out;
    // CreateSink asks the registered maker first. The unit it returns is initialised and left
    // Paused.
    EXPECT_EQ(manager->CreateSink(configuration, out, nullptr, true), ZRAVResult::Ok);
    // The maker captures `asked` by reference, so it is unregistered before this test's locals go
    // out of scope.
    manager->UnregisterSinkMaker(ZRAVSinkTypeAudioRendererWASAPI);
    EXPECT_TRUE(asked);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetUnitState(), ZRAVUnitState::Paused);
    EXPECT_EQ(dynamic_cast<ZRAVSink*>(out.get())->GetSinkType(), ZRAVSinkTypeAudioRendererWASAPI);
    // With the maker gone, the platform-specific path yields nothing for this type.
    EXPECT_FALSE(manager->CreateSinkPlatformSpecific(configuration));
}

TEST_F(ZRAVManagerUnitsTest, RemoveUnitRemovesEveryEntryAndCleansTheOwner)
{
    auto owner = std::make_shared<TestUnit>("Owner", 0, 0);
    auto filter = std::make_shared<TestFilter>("Twice", 42);
    filter->SetOwner(owner);
    owner->AddChildUnit(filter);
    // The same filter is added twice, so there are 3 entries with the owner's.
    manager->AddFilterUnit(owner);
    manager->AddFilterUnit(filter);
    manager->AddFilterUnit(filter);
    EXPECT_EQ(manager->GetAllUnits().size(), 3u);

    // One RemoveUnit removes both entries of the filter and takes it off its owner's child list,
    // leaving 1 entry. A second call then finds nothing.
    EXPECT_EQ(manager->RemoveUnit(filter), ZRAVResult::Ok);
    EXPECT_EQ(manager->GetAllUnits().size(), 1u);
    EXPECT_TRUE(owner->GetChildUnits().empty());
    EXPECT_EQ(manager->RemoveUnit(filter), ZRAVResult::ErrNotFound);
    manager->RemoveFilterUnit(owner);
    EXPECT_TRUE(manager->GetAllUnits().empty());
}

TEST_F(ZRAVManagerUnitsTest, DescriptionsAndOwnedUnits)
{
    auto top = std::make_shared<TestUnit>("Top", 0, 0);
    auto a = std::make_shared<TestFilter>("A", 42);
    auto b = std::make_shared<TestFilter>("B", 42);
    auto a1 = std::make_shared<TestFilter>("A1", 42);
    a->SetOwner(top);
    b->SetOwner(top);
    a1->SetOwner(a);
    a->SetInfoText("info");
    const std::list<std::shared_ptr<ZRAVUnit>> all{top, a, b, a1};
    // With false, only units whose owner is `top` come back, in list order: a, b. With true, each
    // one is followed by its own descendants, which gives a, a1, b.
    const auto direct = ZRAVManager::GetOwnedUnits(top, all, false);
    EXPECT_EQ(direct, (std::list<std::shared_ptr<ZRAVUnit>>{a, b}));
    const auto deep = ZRAVManager::GetOwnedUnits(top, all, true);
    EXPECT_EQ(deep, (std::list<std::shared_ptr<ZRAVUnit>>{a, a1, b}));

    // DescribeUnit reads name, kind, ID, owner and info text from the unit itself. The manager's
    // lists are not involved.
    const ZRAVUnitDescription description = ZRAVManager::DescribeUnit(a);
    EXPECT_EQ(description.name, "A");
    EXPECT_EQ(description.kind, ZRAVUnitDescription::kKindFilter);
    EXPECT_EQ(description.objectID, a->GetObjectID());
    EXPECT_TRUE(description.owned);
    EXPECT_EQ(description.ownerName, "Top");
    EXPECT_EQ(description.ownerObjectID, top->GetObjectID());
    EXPECT_EQ(description.infoText, "info");
    // Described as a pipeline, while the TestFilters are described as filters.
    EXPECT_EQ(ZRAVManager::DescribeUnit(top).kind, ZRAVUnitDescription::kKindPipeline);

    // An unknown ID gives an empty description: empty name, kind 0, not owned.
    const ZRAVUnitDescription missing = manager->GetUnitDescriptionByObjectID("nothing");
    EXPECT_EQ(missing.name, "");
    EXPECT_EQ(missing.kind, 0);
    EXPECT_FALSE(missing.owned);
    EXPECT_FALSE(manager->GetMainPipeline());
    EXPECT_EQ(manager->GetMainPipelineObjectID(), "");
}

TEST_F(ZRAVManagerUnitsTest, UnitListTextShowsTreesAndStates)
{
    // With no units, the text is a row of 40 '=' characters, the count line, and another such row.
    EXPECT_EQ(manager->GetActiveUnitListText(false),
              std::string(40, '=') + "\n0 ACTIVE UNITS\n" + std::string(40, '='));

    auto top = std::make_shared<TestFilter>("Top", 42);
    auto child = std::make_shared<TestFilter>("Child", 42);
    ASSERT_EQ(top->Init(), ZRAVResult::Ok);
    ASSERT_EQ(child->Init(), ZRAVResult::Ok);
    child->SetOwner(top);
    top->AddChildUnit(child);
    manager->AddFilterUnit(top);
    manager->AddFilterUnit(child);
    // Top stays Paused after Init while Child runs. The expected text shows Top's state, and shows
    // Child indented four spaces under its owner without a state.
    ASSERT_EQ(child->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    EXPECT_EQ(manager->GetActiveUnitListText(false), std::string(40, '=') + "\n2 ACTIVE UNITS\n" +
                                                         std::string(40, '-') + "\n| Top (Paused)\n    | Child\n" +
                                                         std::string(40, '='));

    // After a buffer has passed through, the verbose text lists each input pin with its mode and
    // frame rate, plus the unit's pause state.
    ASSERT_EQ(top->PushBuffer(0, TestBuffer(0)), ZRAVResult::Ok);
    const std::string verbose = manager->GetActiveUnitListText(true);
    EXPECT_NE(verbose.find("| IN  0 \t(Passthrough): 0.00 fps \n| \t"), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("Unit Pause State"), std::string::npos);

    std::vector<ZRAVQueueStatistics> inputs, outputs;
    // One input and one output queue are described; the output exists because the buffer was
    // passed on.
    manager->GetPinDescriptions(top->GetObjectID(), inputs, outputs);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_TRUE(inputs[0].isInput);
    EXPECT_EQ(inputs[0].pinNumber, 0);
    // The filter passed the buffer on to its output pin.
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_FALSE(outputs[0].isInput);

    FrameworkLogCapture log;
    // The dump writes the same text to the log, so the count line appears once.
    manager->DumpActiveUnitList();
    EXPECT_EQ(log.LinesWith({"2 ACTIVE UNITS"}).size(), 1u);
    // Only Top is deinitialised here; TearDown removes both registrations.
    top->Deinit();
}

// DeinitUnits empties every unit list, deinitialises what was registered (a filter and an
// uninitialised preview sink), and logs each of its five stages once.
TEST_F(ZRAVManagerUnitsTest, DeinitUnitsEmptiesTheListsAndDeinitialisesTheUnits)
{
    auto filter = std::make_shared<TestFilter>("Filter", 42);
    ASSERT_EQ(filter->Init(), ZRAVResult::Ok);
    manager->AddFilterUnit(filter);
    std::shared_ptr<ZRAVUnit> sink;
    ZRAVSinkConfiguration configuration;
    configuration.sinkType = ZRAVSinkTypePreview;
    ASSERT_EQ(manager->CreateSink(configuration, sink, nullptr, false), ZRAVResult::Ok);
    FrameworkLogCapture log;
    manager->DeinitUnits();
    EXPECT_TRUE(manager->GetAllUnits().empty());
    EXPECT_FALSE(filter->IsInitialized());
    for (const char* line : {"... all pipelines paused", "... all unit lists cleared", "... sinks done",
                             "... filters done", "... observers done"})
        EXPECT_EQ(log.LinesWith({line}).size(), 1u) << line;
}
} // namespace
