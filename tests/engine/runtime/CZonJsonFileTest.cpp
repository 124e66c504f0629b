/*
 * Tests CZonJsonFile's import and export against real files in a fresh temporary directory for
 * each test. SetUp makes the directory, Write and Read move raw bytes in and out, and TearDown
 * removes the directory with everything in it. The import cases check the compact form the handle
 * holds after reading, including text that is not JSON, and check that failed imports leave a
 * handle's existing contents unchanged. The export cases check the exact indented text, a round
 * trip back through import, truncation on overwrite, and paths that must fail.
 */
#include "CZonJsonFile.h"

#include "support/ZonLogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class CZonJsonFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so afterwards pattern holds the real
        // directory name.
        char pattern[] = "/tmp/zonjsonfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    // The path is quoted so the shell takes it as one word, and the removal also clears any files
    // a test left behind.
    void TearDown() override { std::system(("rm -rf '" + directory_ + "'").c_str()); }

    std::string PathOf(const std::string& name) const { return directory_ + "/" + name; }

    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::string path = PathOf(name);
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before any import reads the file.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    static bool Exists(const std::string& path)
    {
        struct stat record;
        return ::stat(path.c_str(), &record) == 0;
    }

    std::string directory_;
};
} // namespace

TEST_F(CZonJsonFileTest, ImportTakesTheFormTheWriterGives)
{
    struct Case
    {
        const char* content;
        const char* compact;
        CEJSONType typeOfA;
    };
    const Case cases[] = {
        {R"({"a": 2.0})", R"({"a":2})", kCEJSONInt},
        {R"({"a": 2.5})", R"({"a":2.5})", kCEJSONDouble},
        {"  [1, 2]\n", "[1,2]", kCEJSONUndefined},
        {"{\"a\":\"x\ty\"}", R"({"a":"x\ty"})", kCEJSONString},
        // Not JSON: what the parser keeps is the result.
        {R"({"a":1,"b":})", R"({"a":1})", kCEJSONInt},
        {"hello", "{}", kCEJSONUndefined},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.content);
        ZonLogCapture log;
        const std::string path = Write("in.json", c.content);
        // Every case starts from a handle that already holds {"old":1}, so an exact compact match
        // shows that import replaced the whole contents rather than merging into them.
        TJSON json(std::string(R"({"old":1})"));
        // Import reports success even for the two texts that are not JSON; for "hello" the handle
        // ends up as an empty object.
        EXPECT_TRUE(CZonJsonFile::ImportFromFile(path, json));
        EXPECT_EQ(json.ExportString(), c.compact);
        EXPECT_EQ(json.Get("a").GetType(), c.typeOfA);
    }
}

TEST_F(CZonJsonFileTest, ImportFailuresLeaveTheHandleAlone)
{
    const std::string empty = Write("empty.json", "");
    const std::string missing = PathOf("missing.json");
    const std::string invalidPath = PathOf("bad\xC0\x80.json");
    // A real file is written under that name, so the failure below comes from the name itself and
    // not from the file being absent.
    Write("bad\xC0\x80.json", R"({"a":1})");
    for (const std::string& path : {empty, missing, invalidPath, directory_})
    {
        SCOPED_TRACE(path);
        ZonLogCapture log;
        TJSON json(std::string(R"({"old":1})"));
        EXPECT_FALSE(CZonJsonFile::ImportFromFile(path, json));
        EXPECT_EQ(json.ExportString(), R"({"old":1})");
        if (path == missing)
        {
            ASSERT_EQ(log.Count(), 1u);
            // errno 2 is ENOENT, the error for a file that does not exist.
            EXPECT_NE(log.Only().find("ZonFileIo_Open(" + missing + ") FAILED with errno=2"), std::string::npos);
        }
        if (path == empty || path == invalidPath)
        {
            EXPECT_EQ(log.Count(), 0u);
        }
    }
}

TEST_F(CZonJsonFileTest, ExportWritesLaidOutTextAndReadsBack)
{
    TJSON json;
    json.SetInt("count", 3);
    json.SetDouble("gain", 0.5);
    json.SetDouble("whole", 4.0);
    json.SetString("name", "Mic \xC3\xA9 \x80");
    TJSON list = TJSON::CreateArray();
    list.AppendBool(true);
    list.AppendString("a/b");
    json.SetObject("list", list);

    const std::string path = PathOf("out.json");
    int32_t level = 0;
    ASSERT_TRUE(CZonJsonFile::ExportToFile(path, json, &level));
    // Keys come out sorted (count, gain, list, name, whole) rather than in the order they were
    // set. Each level is indented by one tab, and the nested array opens on its own line. The
    // slash is escaped, 4.0 is written as 4, and the name loses its last byte.
    EXPECT_EQ(Read(path), "{\n\t\"count\":3,\n\t\"gain\":0.5,\n\t\"list\":\n\t[\n\t\ttrue,\n\t\t\"a\\/b\"\n\t],\n"
                          "\t\"name\":\"Mic \xC3\xA9 \",\n\t\"whole\":4\n}");

    TJSON again;
    ASSERT_TRUE(CZonJsonFile::ImportFromFile(path, again));
    // Integral doubles come back as integers, dropped bytes stay dropped.
    EXPECT_TRUE(again.Get("whole").IsInt());
    EXPECT_EQ(again.Get("name").GetString(), "Mic \xC3\xA9 ");
    // The original is brought to the form that import gives back, so Equals can compare the whole
    // tree.
    json.SetInt("whole", 4);
    json.SetString("name", "Mic \xC3\xA9 ");
    EXPECT_TRUE(again.GetRoot()->Equals(json.GetRoot()));

    // Overwriting truncates.
    ASSERT_TRUE(CZonJsonFile::ExportToFile(path, TJSON(), nullptr));
    EXPECT_EQ(Read(path), "{}");
}

TEST_F(CZonJsonFileTest, ExportFailures)
{
    const std::string invalidPath = PathOf("bad\xFF.json");
    EXPECT_FALSE(CZonJsonFile::ExportToFile(invalidPath, TJSON(), nullptr));
    // A failed export under a rejected name must leave no file behind.
    EXPECT_FALSE(Exists(invalidPath));
    EXPECT_FALSE(CZonJsonFile::ExportToFile(PathOf("no/such/dir.json"), TJSON(), nullptr));
    EXPECT_FALSE(CZonJsonFile::ExportToFile(directory_, TJSON(), nullptr));
}
