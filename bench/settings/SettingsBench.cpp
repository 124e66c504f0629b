// SaveSettings and LoadSettings of a document with 100 inputs per mix,
// against the same bytes dumped and written with one write and fsync, and
// a plain parse of the file's text. Run by hand:
//   build/bench/settings/bench_settings
// Files go to $TMPDIR (default /tmp); point it at a disk-backed folder to
// include a real fsync.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "ZRMXConstants.h"
#include "ZRMXSettings.h"
#include "ZRMXSettingsDeviceQueries.h"

using namespace ZRMX_Settings;

namespace
{

// Returns one directory for the whole process, made on the first call by mkdtemp, which replaces
// the XXXXXX in the buffer in place. The parent is TMPDIR if it is set and not empty, otherwise
// /tmp. If mkdtemp fails, /tmp itself is used. Every benchmark writes into this same folder.
std::string Folder()
{
    static const std::string folder = []
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/mixora-bench-XXXXXX";
        return ::mkdtemp(&pattern[0]) != nullptr ? pattern : std::string("/tmp");
    }();
    return folder;
}

// Builds a fixed input selector from its index so every run saves the same document. Index 0 is
// the microphone entry that Queries also reports. Odd indexes become virtual channels and even
// ones external devices. Example: index 5 gives a virtual channel, node ID 5, gain 0.5 and no mute
// (5 % 3 is 2). Index 9 gives node ID 0, gain 0.9 and mute (9 % 3 is 0).
ZRMXInputSelector Input(int index)
{
    ZRMXInputSelector input;
    if (index == 0)
    {
        input.SetType(ZRMXInputTypeTervaneMicrophone);
        input.SetName("Tessel Pro");
        input.SetHardwareId("USB\\VID_FFF1&PID_0301\\0001");
    }
    else
    {
        input.SetType(index % 2 ? ZRMXInputTypeVirtualChannel : ZRMXInputTypeExternalDevice);
        input.SetName(kZRMXChannelOrder[static_cast<size_t>(index % 8)] + " (Device " + std::to_string(index) + ")");
        input.SetHardwareId("tusbaudio_enum\\pcm_out_" + std::to_string(index) + "_v_00_sd" + std::to_string(index) +
                            "&rev_0100");
    }
    input.SetVendorId(0xFFF1);
    input.SetProductId(0x0301);
    input.SetMixerNodeID(index % 9);
    input.SetMixerNodeGain(static_cast<double>(index % 10) / 10.0);
    input.SetMixerNodeMute(index % 3 == 0);
    return input;
}

// Stands in for the device queries only while the default settings load. It reports one available
// input and returns the requested output type and name as the single available output. It reports
// every virtual device as initialized.
class Queries : public ZRMXSettingsDeviceQueries
{
public:
    std::vector<ZRMXInputSelector> GetAvailableInputs(ZRMXInputType) override { return {Input(0)}; }
    std::vector<ZRMXOutputSelector> GetAvailableOutputs(ZRMXOutputType type, std::string name) override
    {
        ZRMXOutputSelector output;
        output.SetType(type);
        output.SetName(name);
        output.SetHardwareId("tusbaudio_enum\\" + name);
        return {output};
    }
    bool IsVirtualDeviceInitialized(std::string) override { return true; }
};

// Built once. It is allocated with new and never deleted, so the reference stays valid for every
// benchmark. The queries are installed only around LoadDefaultSettings and then cleared. The mixer
// then holds 100 inputs in the local mix and 100 in the stream mix, 200 selectors in all.
ZRMXSettings& Document()
{
    static ZRMXSettings* const document = []
    {
        SetSettingsDeviceQueries(std::make_shared<Queries>());
        auto* settings = new ZRMXSettings;
        settings->LoadDefaultSettings();
        SetSettingsDeviceQueries(nullptr);
        ZRMXMixerConfiguration configuration = settings->GetMixerConfiguration();
        configuration.ResetMixerSettings();
        // The outputs are copied back from the settings object, which still holds the default
        // configuration because SetMixerConfiguration has not been called yet.
        configuration.SetMixerOutputLocal(settings->GetMixerConfiguration().GetMixerOutputLocal());
        configuration.SetMixerOutputStream(settings->GetMixerConfiguration().GetMixerOutputStream());
        for (int i = 0; i < 100; ++i)
        {
            configuration.AddMixerInputLocal(Input(i));
            configuration.AddMixerInputStream(Input(i));
        }
        settings->SetMixerConfiguration(configuration);
        return settings;
    }();
    return *document;
}

// The first call saves the document to Settings.json and returns its path. BM_SaveSettings later
// overwrites this same file, so BM_LoadSettings reads whatever the last save wrote.
const std::string& SettingsPath()
{
    static const std::string path = [] {
        const std::string file = Folder() + "/Settings.json";
        Document().SaveSettings(file);
        return file;
    }();
    return path;
}

// Reads the saved file's bytes once. Its size is the bytes-processed figure for all four
// benchmarks, so their throughput rates are comparable.
const std::string& SettingsText()
{
    static const std::string text = []
    {
        std::ifstream in(SettingsPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return text;
}

void BM_SaveSettings(benchmark::State& state)
{
    const std::string path = SettingsPath();
    for (auto _ : state)
    {
        // Every iteration rewrites the same file. A non-Ok result reports the run as an error
        // instead of a timing.
        if (Document().SaveSettings(path).GetResultCode() != ZRAVResult::Ok)
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SettingsText().size()));
}

// The reference: the document's JSON value dumped, and the bytes written to
// a file with one write and one fsync.
void BM_ReferenceDumpWriteFsync(benchmark::State& state)
{
    // The text is parsed once, outside the loop, so only the dump, open, write and fsync are
    // timed.
    const nlohmann::json value = nlohmann::json::parse(SettingsText());
    const std::string path = Folder() + "/Reference.json";
    for (auto _ : state)
    {
        const std::string text = value.dump(4);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The || short-circuits: if open fails, neither write nor fsync is called. A short write
        // also counts as a failure.
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0)
            state.SkipWithError("write failed");
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SettingsText().size()));
}

void BM_LoadSettings(benchmark::State& state)
{
    const std::string path = SettingsPath();
    // One document is reused for all iterations, so each load goes into a document that already
    // holds the previous load's contents.
    ZRMXSettings document;
    for (auto _ : state)
    {
        if (document.LoadSettings(path).GetResultCode() != ZRAVResult::Ok)
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SettingsText().size()));
}

// The reference: a plain parse of the file's text.
void BM_ReferenceParse(benchmark::State& state)
{
    const std::string& text = SettingsText();
    for (auto _ : state)
    {
        nlohmann::json value = nlohmann::json::parse(text);
        // Keeps the parsed value observable so the parse inside the loop is not optimized away.
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

} // namespace

// All four are reported in microseconds so their rows can be read side by side.
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceDumpWriteFsync)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceParse)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
