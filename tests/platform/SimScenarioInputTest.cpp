// Scenarios and device trees that the simulated machine must refuse with a
// clear error, changing nothing.

#include "support/SimTestSupport.h"

#include "SimDevices.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace mixora;

namespace
{

// Fixture that gives each test its own temporary folder, named with the process id, so scenarios
// can point record and source paths at files that do or do not exist.
class SimScenarioInputTest : public test::SimFixture
{
protected:
    void SetUp() override
    {
        test::SimFixture::SetUp();
        m_folder = testing::TempDir() + "scenario-input-" + std::to_string(getpid());
        // The result of mkdir is not checked, so a folder of that name that already exists is
        // simply reused.
        mkdir(m_folder.c_str(), 0700);
    }
    void TearDown() override
    {
        // Deletes the whole folder tree, including any FIFO or large file a test left there,
        // before the base fixture tears down.
        std::system(("rm -rf '" + m_folder + "'").c_str());
        test::SimFixture::TearDown();
    }

    // Loading the text fails with an error that names the field, and the
    // machine keeps what it had.
    void ExpectRefused(const std::string& text, const std::string& mentions)
    {
        // A witness endpoint: if the refused scenario had replaced or cleared the machine, the id
        // list afterwards would not be exactly this one id. It is removed at the end, so repeated
        // calls in one test each start from the same state.
        const std::string kept = sim::AddEndpoint(Manual(eRender, "Kept"));
        std::string error;
        // Only the first 200 characters of the scenario go into failure messages, which keeps the
        // 100000-level nesting case readable.
        EXPECT_FALSE(sim::LoadScenario(text, &error)) << text.substr(0, 200);
        EXPECT_NE(std::string::npos, error.find(mentions)) << text.substr(0, 200) << " -> " << error;
        EXPECT_EQ(std::vector<std::string>{kept}, sim::EndpointIds(eAll));
        sim::RemoveEndpoint(kept);
    }

    std::string m_folder;
};

// Returns depth opening brackets followed by as many closing ones, a valid JSON array nested depth
// levels deep; Nested(2) is "[[]]".
std::string Nested(int depth)
{
    return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

} // namespace

TEST_F(SimScenarioInputTest, DeepNestingIsRefusedInEveryList)
{
    for (const char* list : {"endpoints", "devices", "registry"})
    {
        SCOPED_TRACE(list);
        // An array nested 100000 levels deep in place of the list must be refused, the error must
        // name the list, and the machine must stay unchanged.
        ExpectRefused(std::string("{\"") + list + "\": " + Nested(100000) + "}", list);
        std::string error;
        // 600 levels inside a field of the first element is over the 512-level limit the error
        // names, so the depth check also applies below the list itself.
        EXPECT_FALSE(sim::LoadScenario(std::string("{\"") + list + "\": [{\"x\": " + Nested(600) + "}]}", &error));
        EXPECT_NE(std::string::npos, error.find("nesting deeper than 512 levels")) << error;
    }
    // Nesting within the limit is only wrong for what it is.
    std::string error;
    // 100 levels is under the limit, so parsing succeeds and the refusal comes from the element
    // check instead, because endpoints[0] is an array rather than an object.
    EXPECT_FALSE(sim::LoadScenario("{\"endpoints\": [" + Nested(100) + "]}", &error));
    EXPECT_NE(std::string::npos, error.find("endpoints[0]")) << error;
}

TEST_F(SimScenarioInputTest, FaultyFieldsAreNamed)
{
    const std::string wav = m_folder + "/missing.wav";
    // Each case breaks one thing and gives the path the error must contain: a missing WAV file, a
    // record path whose folder is absent or that is itself a folder, a tap on an unknown endpoint
    // or on a capture endpoint, and misspelled keys, which are refused rather than ignored.
    const struct
    {
        std::string text;
        std::string mentions;
    } cases[] = {
        {R"({"endpoints": [{"flow": "capture", "source": {"kind": "wav", "path": ")" + wav + R"("}}]})",
         "endpoints[0].source.path"},
        {R"({"endpoints": [{"record": ")" + m_folder + R"(/no/such/folder/out.wav"}]})", "endpoints[0].record"},
        {R"({"endpoints": [{"record": ")" + m_folder + R"("}]})", "endpoints[0].record"},
        {R"({"endpoints": [{"flow": "capture", "source": {"kind": "tap", "endpoint": "nowhere"}}]})",
         "endpoints[0].source.endpoint"},
        {R"({"endpoints": [{"id": "mic", "flow": "capture"},
                           {"flow": "capture", "source": {"kind": "tap", "endpoint": "mic"}}]})",
         "endpoints[1].source.endpoint"},
        {R"({"endpoints": [{"sampleRate": 44100}]})", "endpoints[0].sampleRate"},
        {R"({"endpoints": [{"chanels": 2}]})", "endpoints[0].chanels"},
        {R"({"endpoints": [{"source": {"kind": "sine", "frequence": 440}}]})", "endpoints[0].source.frequence"},
        {R"({"endpoint": []})", "scenario.endpoint"},
        {R"({"devices": [{"instanceId": "A", "parents": "B"}]})", "devices[0].parents"},
        {R"({"devices": [{"instanceId": "A", "interfaces": [{"klass": "x"}]}]})", "devices[0].interfaces[0].klass"},
        {R"({"registry": [{"key": "K", "valeu": 1}]})", "registry[0].valeu"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        ExpectRefused(c.text, c.mentions);
    }
}

// A tap may name an endpoint listed later in the same scenario if that endpoint renders, and a
// record path inside an existing folder is accepted.
TEST_F(SimScenarioInputTest, TapOnARenderEndpointAndARecordPathInAFolderLoad)
{
    const std::string record = m_folder + "/out.wav";
    std::string error;
    ASSERT_TRUE(sim::LoadScenario(R"({"endpoints": [
        {"flow": "capture", "source": {"kind": "tap", "endpoint": "speakers"}},
        {"id": "speakers", "record": ")" + record + R"("}]})",
                                  &error))
        << error;
    EXPECT_EQ(2u, sim::EndpointIds(eAll).size());
}

TEST_F(SimScenarioInputTest, AnExplicitIdEqualToAGeneratedOneIsRefused)
{
    std::string error;
    // Loads an endpoint without an id so the loader generates one.
    ASSERT_TRUE(sim::LoadScenario(R"({"endpoints": [{"description": "Speakers"}]})", &error)) << error;
    const std::vector<std::string> ids = sim::EndpointIds(eAll);
    ASSERT_EQ(1u, ids.size());
    // The test relies on the same description producing the same generated id again after the
    // reset.
    sim::ResetMachine();
    // The first entry takes the generated id once more, so the second entry's explicit copy of it
    // must be refused as a duplicate.
    ExpectRefused(R"({"endpoints": [{"description": "Speakers"}, {"id": ")" + ids[0] + R"("}]})", "endpoints[1].id");
}

TEST_F(SimScenarioInputTest, ParentCyclesAreRefusedAtLoad)
{
    ExpectRefused(R"({"devices": [{"instanceId": "A", "parent": "A"}]})", "devices[0].parent");
    // A cycle of three devices; the third is written as "c" with parent "a", so instance ids match
    // regardless of case, and the error falls on the entry that closes the loop.
    ExpectRefused(R"({"devices": [{"instanceId": "A", "parent": "B"}, {"instanceId": "B", "parent": "C"},
                                  {"instanceId": "c", "parent": "a"}]})",
                  "devices[2].parent");
    // A chain ending in a device that is not listed is fine.
    std::string error;
    // ROOT is not in the list, so the chain A to B to ROOT ends instead of looping.
    EXPECT_TRUE(sim::LoadScenario(
        R"({"devices": [{"instanceId": "A", "parent": "B"}, {"instanceId": "B", "parent": "ROOT"}]})", &error))
        << error;
}

TEST_F(SimScenarioInputTest, ParentCyclesAreRefusedByTheControlApi)
{
    sim::DeviceConfig self;
    // The id and the parent differ only in case, so this is still a device that is its own parent.
    self.instanceId = "USB\\SELF\\1";
    self.parent = "usb\\self\\1";
    ASSERT_FALSE(sim::AddDevice(self));
    EXPECT_TRUE(sim::DeviceIds().empty());

    sim::DeviceConfig a;
    a.instanceId = "A";
    a.parent = "B";
    sim::DeviceConfig b;
    b.instanceId = "B";
    // B does not exist yet when A is added, so a dangling parent is allowed here too.
    ASSERT_TRUE(sim::AddDevice(a));
    ASSERT_TRUE(sim::AddDevice(b));
    // Replacing B with one whose parent is A would close a cycle.
    sim::DeviceConfig loop = b;
    loop.parent = "A";
    // Adding a config with an existing instance id replaces that device; this one would make A and
    // B each other's parent.
    ASSERT_FALSE(sim::AddDevice(loop));
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), sim::DeviceIds());
    // After the refusal B is still present and can be unplugged and plugged again.
    EXPECT_TRUE(sim::UnplugDevice("B"));
    EXPECT_TRUE(sim::PlugDevice("B"));
}

TEST_F(SimScenarioInputTest, AScenarioPathMustBeABoundedRegularFile)
{
    const std::string kept = sim::AddEndpoint(Manual(eRender, "Kept"));
    std::string error;
    EXPECT_FALSE(sim::LoadScenarioFile(m_folder, &error));
    EXPECT_NE(std::string::npos, error.find("is a folder")) << error;

    // A character device that yields data without end; it is refused by its file type.
    EXPECT_FALSE(sim::LoadScenarioFile("/dev/zero", &error));
    EXPECT_NE(std::string::npos, error.find("/dev/zero is not a regular file")) << error;

    // A FIFO is refused without being opened; the writer here would
    // otherwise hand the loader a valid scenario.
    const std::string fifo = m_folder + "/fifo.json";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // The writer blocks in open until some reader opens the FIFO; a loader that opened it would
    // then receive "{}" and load it.
    std::thread writer(
        [&fifo]
        {
            const int fd = open(fifo.c_str(), O_WRONLY);
            if (fd >= 0)
            {
                EXPECT_EQ(2, write(fd, "{}", 2));
                close(fd);
            }
        });
    EXPECT_FALSE(sim::LoadScenarioFile(fifo, &error));
    EXPECT_NE(std::string::npos, error.find("is not a regular file")) << error;
    // Lets the writer finish when the loader did not read.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (reader >= 0)
        close(reader);

    const std::string big = m_folder + "/big.json";
    {
        // The temporary stream is closed at the end of the statement, so the file exists before
        // truncate.
        std::ofstream(big) << "{}";
    }
    // truncate extends the file with zeros to 17 MiB, one MiB over the limit, so the size must be
    // checked before the content is parsed.
    ASSERT_EQ(0, truncate(big.c_str(), 17 * 1024 * 1024));
    EXPECT_FALSE(sim::LoadScenarioFile(big, &error));
    EXPECT_NE(std::string::npos, error.find("larger than 16 MiB")) << error;
    EXPECT_EQ(std::vector<std::string>{kept}, sim::EndpointIds(eAll));
}
