/*
 * Tests the WASAPI endpoint properties: its static helpers (object ids, form-factor mapping,
 * enumeration into descriptors and source descriptions, property-store reads and writes) and a
 * unit bound to one endpoint. The unit sets and reads channel volume, passes volume changes made
 * outside it to its owner as a forced gain, and stops after Deinit or destruction. Endpoints come
 * from the simulated machine through the fixture's Endpoint helper; AddMicrophone adds a USB
 * capture endpoint with fixed interface and instance paths.
 */
#include "support/WindowsTestSupport.h"

#include "ZRAVConstants.h"
#include "ZRAVDeviceCapabilitiesAudioCapture.h"
#include "ZRAVDevicePropertiesWASAPI.h"
#include "ZRAVObject.h"

#include "SimMachine.h"
#include "SimSystem.h"

#include <atomic>

using windows_test::WindowsFixture;
namespace sim = mixora::sim;

namespace
{

class DevicePropertiesTest : public WindowsFixture
{
protected:
    // Form factor 4 is the default here, and the table below maps it to terminal type 3.
    std::string AddMicrophone(const std::string& description, uint32_t formFactor = 4)
    {
        sim::EndpointConfig c = Endpoint(eCapture, description, "USB Audio");
        c.formFactor = formFactor;
        // The leading "\\?\" of this path is removed by enumeration, as the descriptor test
        // expects.
        c.interfacePath = "\\\\?\\usb#vid_1234&pid_0001#5&1&0#{6994ad04-93ef-11d0-a3cc-00a0c9223196}";
        c.instanceId = "USB\\VID_1234&PID_0001\\5&1&0";
        return sim::AddEndpoint(c);
    }
};

TEST_F(DevicePropertiesTest, ObjectIdsOfTheKnownExamples)
{
    // Pins the exact ids for three input pairs, including empty strings, so any change to how ids
    // are built shows up here.
    EXPECT_EQ(ZRAVDevicePropertiesWASAPI::MakeObjectId("abc", "abc"), "2963621627432270301");
    EXPECT_EQ(ZRAVDevicePropertiesWASAPI::MakeObjectId("abc", ""), "8140990594299531521");
    EXPECT_EQ(ZRAVDevicePropertiesWASAPI::MakeObjectId("", ""), "6635954191001347439");
}

TEST_F(DevicePropertiesTest, TerminalTypesFromFormFactors)
{
    // Form factors 0 to 10 and an out-of-range 77; those with no mapping give 0.
    const struct
    {
        uint32_t formFactor;
        int32_t terminal;
    } cases[] = {{0, 0}, {1, 1}, {2, 5}, {3, 2}, {4, 3}, {5, 4}, {6, 0}, {7, 0}, {8, 5}, {9, 5}, {10, 0}, {77, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ZRAVDevicePropertiesWASAPI::TerminalTypeFromFormFactor(c.formFactor), c.terminal) << c.formFactor;
}

TEST_F(DevicePropertiesTest, EnumerationGivesDescriptorsWithStrippedPaths)
{
    const std::string mic = AddMicrophone("Microphone");
    sim::EndpointConfig line = Endpoint(eCapture, "Line In", "Realtek Audio");
    line.formFactor = 2;
    line.instanceId = "NOSTOP";        // stored as "{1}.NOSTOP"
    line.interfacePath = "NOQUESTION"; // stored as "{2}.NOQUESTION"
    const std::string lineId = sim::AddEndpoint(line);
    sim::AddEndpoint(Endpoint(eRender, "Speakers", "Realtek Audio"));

    // The render endpoint is left out of the capture list, and entries follow the order in which
    // endpoints were added.
    const auto list = ZRAVDevicePropertiesWASAPI::EnumDeviceDescriptors(eCapture, false);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].devicePath, mic);
    EXPECT_EQ(list[0].deviceName, "USB Audio");
    EXPECT_EQ(list[0].flow, ZRAVDeviceDescriptor::kFlowCapture);
    EXPECT_EQ(list[0].deviceInstanceId, "USB\\VID_1234&PID_0001\\5&1&0");
    EXPECT_EQ(list[0].deviceInterfacePath, "usb#vid_1234&pid_0001#5&1&0#{6994ad04-93ef-11d0-a3cc-00a0c9223196}");
    auto caps = std::dynamic_pointer_cast<ZRAVDeviceCapabilitiesAudioCapture>(list[0].capabilities);
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->terminalType, 3);
    // The expected name is the simulator's friendly name when it has one, otherwise "description
    // (interface name)".
    EXPECT_EQ(caps->name, sim::GetEndpoint(mic)->friendlyName.empty() ? "Microphone (USB Audio)"
                                                                      : sim::GetEndpoint(mic)->friendlyName);

    EXPECT_EQ(list[1].devicePath, lineId);
    EXPECT_EQ(list[1].deviceInstanceId, "NOSTOP");
    // Everything up to and including the character after '?' goes; without
    // one the value stays whole, prefix included.
    EXPECT_EQ(list[1].deviceInterfacePath, "{2}.NOQUESTION");
    // Form factor 2 maps to terminal type 5.
    EXPECT_EQ(std::dynamic_pointer_cast<ZRAVDeviceCapabilitiesAudioCapture>(list[1].capabilities)->terminalType, 5);

    const auto render = ZRAVDevicePropertiesWASAPI::EnumDeviceDescriptors(eRender, false);
    ASSERT_EQ(render.size(), 1u);
    EXPECT_EQ(render[0].flow, ZRAVDeviceDescriptor::kFlowRender);
}

TEST_F(DevicePropertiesTest, InactiveEndpointsAreNotListedAndNoneGivesEmptyLists)
{
    // With no endpoints at all every enumeration gives an empty list.
    EXPECT_TRUE(ZRAVDevicePropertiesWASAPI::EnumDeviceDescriptors(eCapture, false).empty());
    EXPECT_TRUE(ZRAVDevicePropertiesWASAPI::EnumDevices(eCapture, false).empty());
    EXPECT_TRUE(ZRAVDevicePropertiesWASAPI::EnumDevices(eCapture, true).empty());
    const std::string mic = AddMicrophone("Microphone");
    sim::SetEndpointState(mic, DEVICE_STATE_DISABLED);
    // A disabled endpoint is not listed.
    EXPECT_TRUE(ZRAVDevicePropertiesWASAPI::EnumDeviceDescriptors(eCapture, false).empty());
}

TEST_F(DevicePropertiesTest, SourceDescriptionsOfDefaultAndFullLists)
{
    const std::string mic = AddMicrophone("Microphone");
    sim::SetDefaultEndpoint(eCapture, mic);
    const auto all = ZRAVDevicePropertiesWASAPI::EnumDevices(eCapture, false);
    const auto def = ZRAVDevicePropertiesWASAPI::EnumDevices(eCapture, true);
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(def.size(), 1u);
    // The default list and the full list describe the same endpoint under the same objectID, built
    // from the interface name and the endpoint id.
    EXPECT_EQ(all[0].objectID, def[0].objectID);
    EXPECT_EQ(all[0].objectID, ZRAVDevicePropertiesWASAPI::MakeObjectId("USB Audio", mic));
    // The full list marks the entry as type 2 and the default list as type 3.
    EXPECT_EQ(all[0].sourceType, 2);
    EXPECT_EQ(def[0].sourceType, 3);
    EXPECT_EQ(all[0].usage, 2);
    EXPECT_EQ(all[0].kind, ZRAVUnitDescription::kKindSource);
    EXPECT_EQ(all[0].devicePath, mic);
    EXPECT_EQ(all[0].extraText, "USB\\VID_1234&PID_0001\\5&1&0");
    EXPECT_EQ(all[0].name, sim::GetEndpoint(mic)->friendlyName.empty() ? "Microphone (USB Audio)"
                                                                      : sim::GetEndpoint(mic)->friendlyName);
    sim::AddEndpoint(Endpoint(eRender, "Speakers", "HD Audio"));
    const auto render = ZRAVDevicePropertiesWASAPI::EnumDevices(eRender, false);
    ASSERT_EQ(render.size(), 1u);
    // Render endpoints get usage 0, capture endpoints usage 2.
    EXPECT_EQ(render[0].usage, 0);
}

TEST_F(DevicePropertiesTest, PropertyStringsAreReadAndWritesNeedAdministratorRights)
{
    const std::string mic = AddMicrophone("Microphone");
    EXPECT_EQ(ZRAVDevicePropertiesWASAPI::GetPropertyStoreStringForKey(PKEY_DeviceInterface_FriendlyName, mic),
              "USB Audio");
    // An unknown endpoint id reads as an empty string, not an error.
    EXPECT_EQ(ZRAVDevicePropertiesWASAPI::GetPropertyStoreStringForKey(PKEY_DeviceInterface_FriendlyName, "nope"), "");

    mixora::sim::SetAdministrator(false);
    ZRAVResult refused =
        ZRAVDevicePropertiesWASAPI::SetPropertyStoreStringForKey(PKEY_DeviceClass_IconPath, "icon.ico,1", mic);
    EXPECT_TRUE(refused.Failed());
    // The refusal carries E_ACCESSDENIED as its custom result code.
    EXPECT_EQ(static_cast<HRESULT>(refused.GetCustomResultCode()), E_ACCESSDENIED);

    mixora::sim::SetAdministrator(true);
    ZRAVResult written =
        ZRAVDevicePropertiesWASAPI::SetPropertyStoreStringForKey(PKEY_DeviceClass_IconPath, "icon.ico,1", mic);
    EXPECT_TRUE(written.Succeeded()) << written.toString();
    // Once written, the value reads back through the same key.
    EXPECT_EQ(ZRAVDevicePropertiesWASAPI::GetPropertyStoreStringForKey(PKEY_DeviceClass_IconPath, mic), "icon.ico,1");
    // Writing to an endpoint that does not exist fails even for an administrator.
    EXPECT_TRUE(
        ZRAVDevicePropertiesWASAPI::SetPropertyStoreStringForKey(PKEY_DeviceClass_IconPath, "x", "missing").Failed());
}

// An owner that counts forced gain notifications.
class GainOwner : public ZRAVObject
{
public:
    GainOwner() : ZRAVObject("GainOwner", nullptr) {}
    // Counts only gain changes with force set, so other properties and unforced gain are ignored.
    void SetDoubleProperty(const std::string& key, double value, bool force) override
    {
        if (key == kZRAVKeySourceAudioGain && force)
        {
            last.store(value);
            ++calls;
        }
    }
    // Atomics let the test read values written by notification callbacks.
    std::atomic<double> last{-1.0};
    std::atomic<int> calls{0};
};

TEST_F(DevicePropertiesTest, VolumeAndOutsideChangesReachTheOwner)
{
    const std::string mic = AddMicrophone("Microphone");
    auto owner = std::make_shared<GainOwner>();
    ZRAVDeviceDescriptor descriptor;
    descriptor.devicePath = mic;
    auto unit = std::make_shared<ZRAVDevicePropertiesWASAPI>(descriptor, nullptr, owner, nullptr);
    float level = -1;
    // Before Init there is no volume interface yet, so the read fails with ErrNullPointer.
    EXPECT_EQ(unit->GetChannelVolume(0, level), ZRAVResult::ErrNullPointer);
    ASSERT_TRUE(unit->Init().Succeeded());
    // The friendly name wraps the endpoint's interface name in "Device <...>".
    EXPECT_EQ(unit->GetFriendlyName(), "Device <USB Audio>");
    EXPECT_EQ(unit->GetDescriptor().devicePath, mic);

    // The level set is the level read back: 0.25 in, 0.25 out.
    ASSERT_TRUE(unit->SetChannelVolume(0, 0.25f).Succeeded());
    ASSERT_TRUE(unit->GetChannelVolume(0, level).Succeeded());
    EXPECT_FLOAT_EQ(level, 0.25f);
    sim::WaitForNotifications();
    // Our own change carries no event context and is ignored.
    EXPECT_EQ(owner->calls.load(), 0);

    // A change made outside the unit reaches the owner once, as a forced gain of 0.5.
    sim::SetMasterVolume(mic, 0.5f);
    sim::WaitForNotifications();
    EXPECT_EQ(owner->calls.load(), 1);
    EXPECT_DOUBLE_EQ(owner->last.load(), 0.5);

    // A non-null value proves that E_NOINTERFACE clears the out pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(unit->QueryInterface(IID_IUnknown, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The unit answers the volume-callback interface.
    EXPECT_EQ(unit->QueryInterface(IID_IAudioEndpointVolumeCallback, &out), S_OK);
    // Releasing COM references never deletes a unit that shared ownership holds.
    unit->Release();
    unit->Release();
    unit->Release();

    // A second Deinit is allowed.
    unit->Deinit();
    unit->Deinit();
    // This change comes after Deinit, so the count must stay at 1.
    sim::SetMasterVolume(mic, 0.75f);
    sim::WaitForNotifications();
    // De-initialised: the volume registration has ended.
    EXPECT_EQ(owner->calls.load(), 1);
}

TEST_F(DevicePropertiesTest, DestroyedUnitGetsNoFurtherNotifications)
{
    const std::string mic = AddMicrophone("Microphone");
    auto owner = std::make_shared<GainOwner>();
    ZRAVDeviceDescriptor descriptor;
    descriptor.devicePath = mic;
    {
        // The unit is destroyed at the end of this scope without any Deinit call.
        auto unit = std::make_shared<ZRAVDevicePropertiesWASAPI>(descriptor, nullptr, owner, nullptr);
        ASSERT_TRUE(unit->Init().Succeeded());
    }
    sim::SetMasterVolume(mic, 0.3f);
    sim::WaitForNotifications();
    // The owner hears nothing, so destruction alone ends the volume registration.
    EXPECT_EQ(owner->calls.load(), 0);
}

TEST_F(DevicePropertiesTest, EmptyEndpointIdOpensTheDefaultRenderEndpoint)
{
    // A capture endpoint exists but is not chosen, although the descriptor's flow is capture.
    AddMicrophone("Microphone");
    const std::string speakers = sim::AddEndpoint(Endpoint(eRender, "Speakers", "HD Audio"));
    sim::SetDefaultEndpoint(eRender, speakers);
    ZRAVDeviceDescriptor descriptor;
    // Only the flow is set; the device path is left empty.
    descriptor.flow = ZRAVDeviceDescriptor::kFlowCapture;
    auto unit = std::make_shared<ZRAVDevicePropertiesWASAPI>(descriptor, nullptr, nullptr, nullptr);
    ASSERT_TRUE(unit->Init().Succeeded());
    // With an empty device path, Init opens the default render endpoint and stores its id in the
    // descriptor.
    EXPECT_EQ(unit->GetDescriptor().devicePath, speakers);
    unit->Deinit();
}

} // namespace
