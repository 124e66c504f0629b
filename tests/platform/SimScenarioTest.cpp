/*
 * Checks that scenarios loaded from text, from a file or from the built-in default fill the
 * simulated machine's endpoints, device tree and registry, and that a bad scenario leaves the
 * machine as it was. The fixture adds Names, which maps the endpoint ids of one flow to their
 * descriptions in listing order. Results are read back through the sim query functions and, for
 * the default scenario, also through the COM enumerator and property store. The last test records
 * a render endpoint to a WAV file and then reads that file back as a capture source.
 */
#include "support/SimTestSupport.h"

#include "MixoraUsbIds.h"
#include "SimDevices.h"
#include "SimRegistry.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mixora;
using test::ComRef;

namespace
{

class SimScenarioTest : public test::SimFixture
{
protected:
    // Looks each id up again with GetEndpoint and dereferences the result, so every listed id must
    // still resolve.
    std::vector<std::string> Names(EDataFlow flow)
    {
        std::vector<std::string> names;
        for (auto& id : sim::EndpointIds(flow))
            names.push_back(sim::GetEndpoint(id)->deviceDescription);
        return names;
    }
};

} // namespace

TEST_F(SimScenarioTest, DefaultScenarioListsTheDriversEndpoints)
{
    sim::LoadDefaultScenario();
    const auto render = Names(eRender);
    const auto capture = Names(eCapture);
    // Nine names are checked here but ten render endpoints are counted below, and three names
    // against four capture endpoints, so each flow has one endpoint beyond these names.
    for (const char* name : {"System", "Music", "Browser", "Voice Chat", "SFX", "Game", "Aux 1", "Aux 2", "Headphones"})
        EXPECT_NE(render.end(), std::find(render.begin(), render.end(), name)) << name;
    for (const char* name : {"Monitor", "Stream", "Mic In"})
        EXPECT_NE(capture.end(), std::find(capture.begin(), capture.end(), name)) << name;
    EXPECT_EQ(10u, render.size());
    EXPECT_EQ(4u, capture.size());

    // The driver's endpoints carry the maker's vendor id and their channel id
    // in the interface path.
    char vid[16];
    // Formats the vendor id as four lowercase hex digits; a vendor id of 0x1234 would give
    // "vid_1234", the form searched for in interface paths.
    std::snprintf(vid, sizeof vid, "vid_%04x", kMakerUsbVendorId);
    int makerEndpoints = 0;
    for (auto& id : sim::EndpointIds(eAll))
    {
        const auto e = *sim::GetEndpoint(id);
        if (e.interfacePath.find(vid) != std::string::npos)
        {
            ++makerEndpoints;
            EXPECT_NE(std::string::npos, e.interfacePath.find("pcm_")) << e.interfacePath;
        }
    }
    // 12 of the 14 endpoints carry the vendor id and a "pcm_" channel id.
    EXPECT_EQ(12, makerEndpoints);

    // Defaults are the other two devices; the enumerator sees all of it.
    ComRef<IMMDeviceEnumerator> enumerator;
    Enumerator(enumerator);
    for (EDataFlow flow : {eRender, eCapture})
    {
        ComRef<IMMDevice> device;
        // Asks the enumerator for the console default of each flow and reads its interface path
        // from the property store.
        ASSERT_EQ(S_OK, enumerator->GetDefaultAudioEndpoint(flow, eConsole, device.Put()));
        ComRef<IPropertyStore> store;
        ASSERT_EQ(S_OK, device->OpenPropertyStore(STGM_READ, store.Put()));
        PROPVARIANT value;
        ASSERT_EQ(S_OK, store->GetValue(PKEY_AudioEndpoint_InterfacePath, &value));
        EXPECT_EQ(std::u16string::npos, std::u16string(value.pwszVal).find(u"vid_fff1"));
        // GetValue allocates the string inside the PROPVARIANT; PropVariantClear frees it.
        PropVariantClear(&value);
    }
    EXPECT_FALSE(sim::DeviceIds().empty());
    std::string processor;
    // The default scenario also fills a registry value; only its presence is checked.
    EXPECT_TRUE(sim::RegistryGetString(sim::RegRoot::LocalMachine, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                                       "ProcessorNameString", processor));
}

TEST_F(SimScenarioTest, AScenarioFileLoads)
{
    // The process id in the name keeps test processes running side by side from sharing the file.
    const std::string path = testing::TempDir() + "scenario-" + std::to_string(getpid()) + ".json";
    // One scenario touching every section: the administrator flag, one endpoint of each flow, a
    // device with driver key and interface, and registry values under two roots with two types.
    std::ofstream(path) << R"({
      "administrator": true,
      "endpoints": [
        {"id": "speakers", "flow": "render", "description": "Speakers", "interfaceName": "Test",
         "rate": 44100, "channels": 2, "sampleFormat": "int16", "clock": "manual", "default": ["console"]},
        {"id": "mic", "flow": "capture", "description": "Mic", "state": "disabled",
         "source": {"kind": "impulse", "intervalFrames": 10, "amplitude": 1}}
      ],
      "devices": [
        {"instanceId": "USB\\VID_FFF2&PID_0001\\1", "hardwareIds": ["USB\\VID_FFF2&PID_0001"],
         "service": "usbaudio", "driverKey": "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0001",
         "driver": {"Driver": "usbaudio.sys"},
         "interfaces": [{"class": "{A5DCBF10-6530-11D2-901F-00C04FB951ED}"}]}
      ],
      "registry": [
        {"root": "HKCR", "key": "CLSID\\{X}\\InprocServer32", "type": "REG_EXPAND_SZ", "value": "%LIB%"},
        {"root": "HKCU", "key": "Software\\K", "name": "N", "type": "REG_DWORD", "value": 7}
      ]
    })";
    std::string error;
    ASSERT_TRUE(sim::LoadScenarioFile(path, &error)) << error;
    // The file is deleted right after loading; the checks below read only the machine's state.
    std::remove(path.c_str());
    // Endpoints keep the order they were listed in, and explicit ids are used as given.
    EXPECT_EQ((std::vector<std::string>{"speakers", "mic"}), sim::EndpointIds(eAll));
    const auto speakers = *sim::GetEndpoint("speakers");
    EXPECT_EQ(44100u, speakers.rate);
    EXPECT_EQ(sim::SampleFormat::Int16, speakers.sampleFormat);
    EXPECT_EQ(sim::ClockMode::Manual, speakers.clock);
    EXPECT_EQ(static_cast<DWORD>(DEVICE_STATE_DISABLED), sim::GetEndpoint("mic")->state);
    EXPECT_EQ(sim::SourceKind::Impulse, sim::GetEndpoint("mic")->source.kind);
    uint32_t type = 0;
    std::vector<uint8_t> data;
    // The HKCR entry has no "name", so it sets the key's default value, read here with an empty
    // name.
    ASSERT_TRUE(sim::RegistryGetValue(sim::RegRoot::ClassesRoot, "CLSID\\{X}\\InprocServer32", "", type, data));
    // 2 is the registry type number of REG_EXPAND_SZ.
    EXPECT_EQ(2u, type);
    std::string driver;
    // The device's "driver" object is written under the Class key named by its driverKey in the
    // LocalMachine hive.
    EXPECT_TRUE(sim::RegistryGetString(sim::RegRoot::LocalMachine,
                                       "System\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-"
                                       "08002be10318}\\0001",
                                       "Driver", driver));
    EXPECT_EQ("usbaudio.sys", driver);
    // Looked up with a lowercase form of the instance id; the one interface listed gives one path.
    EXPECT_EQ(1u, sim::DeviceInterfacePaths("usb\\vid_fff2&pid_0001\\1").size());
}

TEST_F(SimScenarioTest, BadScenariosAreRefusedWithAReasonAndChangeNothing)
{
    // Witness endpoint, checked once after all the refusals.
    const std::string kept = sim::AddEndpoint(Manual(eRender, "Kept"));
    const struct
    {
        const char* text;
        const char* mentions;
    } cases[] = {
        {"{", "JSON"},
        {"[]", "object"},
        {R"({"endpoints": {}})", "endpoints"},
        {R"({"endpoints": [{"flow": "sideways"}]})", "endpoints[0].flow"},
        {R"({"endpoints": [{"rate": 1}]})", "endpoints[0].rate"},
        {R"({"endpoints": [{"channels": "two"}]})", "endpoints[0].channels"},
        {R"({"endpoints": [{"id": "a"}, {"id": "a"}]})", "endpoints[1].id"},
        {R"({"endpoints": [{"source": {"kind": "wav"}}]})", "endpoints[0].source.path"},
        {R"({"endpoints": [{"default": ["everything"]}]})", "endpoints[0].default"},
        {R"({"devices": [{"hardwareIds": []}]})", "devices[0].instanceId"},
        {R"({"devices": [{"instanceId": "X", "interfaces": [{"class": "nope"}]}]})", "devices[0].interfaces[0].class"},
        {R"({"registry": [{"root": "HKXX"}]})", "registry[0].root"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE(sim::LoadScenario(c.text, &error)) << c.text;
        EXPECT_NE(std::string::npos, error.find(c.mentions)) << c.text << " -> " << error;
    }
    EXPECT_EQ(std::vector<std::string>{kept}, sim::EndpointIds(eAll));
    std::string error;
    // A file that cannot be opened is reported with its path.
    EXPECT_FALSE(sim::LoadScenarioFile("/nonexistent/scenario.json", &error));
    EXPECT_NE(std::string::npos, error.find("/nonexistent/scenario.json"));
}

TEST_F(SimScenarioTest, ARenderEndpointRecordsToAWavFile)
{
    const std::string path = testing::TempDir() + "record-" + std::to_string(getpid()) + ".wav";
    // A render endpoint given an impulse source and a record path, so advancing time writes its
    // output to the WAV file.
    auto config = Manual(eRender, "Speakers");
    sim::SourceConfig player;
    player.kind = sim::SourceKind::Impulse;
    player.amplitude = 0.5;
    player.intervalFrames = 480;
    config.source = player;
    config.recordPath = path;
    const std::string id = sim::AddEndpoint(config);
    sim::AdvanceTime(3 * kPeriodNs);
    // The file is read back only after StopRecording returns.
    ASSERT_TRUE(sim::StopRecording(id));

    // The recording can be read back as a capture source.
    const std::string mic = sim::AddEndpoint(Manual(eCapture, "Mic"));
    sim::SourceConfig wav;
    wav.kind = sim::SourceKind::WavFile;
    wav.path = path;
    wav.loop = false;
    std::string error;
    // SetSource opens the file at once, so its success shows the recording is a readable WAV; the
    // file can be deleted right after.
    ASSERT_TRUE(sim::SetSource(mic, wav, &error)) << error;
    std::remove(path.c_str());
    sim::SourceConfig missing = wav;
    missing.path = "/nonexistent.wav";
    // A missing file is refused and the error names its path.
    EXPECT_FALSE(sim::SetSource(mic, missing, &error));
    EXPECT_NE(std::string::npos, error.find("/nonexistent.wav"));
}
