// Parses and writes one document of about 1 MB with TJSON and with
// nlohmann/json, and parses about 1 MB of strings holding raw tabs against
// the same amount of plain strings (a stray byte is logged, and a parse must
// stay linear in its input however many it holds; the target is within 3x
// of the plain strings). Run by hand: build/bench/json/bench_json

#include "CEJSON.h"
#include "TJSON.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace
{
// A settings-like document of about 1 MB laid out with tabs: an array of
// device records with texts, numbers, flags and small nested lists, built
// deterministically.
const std::string& Document()
{
    static const std::string text = []
    {
        TJSON root;
        TJSON devices = TJSON::CreateArray();
        uint32_t seed = 12345;
        auto next = [&seed]
        {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        int index = 0;
        std::string compact;
        while (compact.size() < 730000)
        {
            for (int i = 0; i < 100; ++i, ++index)
            {
                TJSON device;
                device.SetString("name", "Microphone \xC3\xA9l\xC3\xA9ment " + std::to_string(index));
                device.SetString("path", "\\\\?\\usb#vid_" + std::to_string(next() % 65536) + "&pid_" +
                                             std::to_string(next() % 65536) + "#\"quoted\"/path");
                device.SetInt("id", static_cast<int64_t>(next()) * 1000003);
                device.SetDouble("gain", static_cast<double>(next() % 100000) / 977.0);
                device.SetBool("muted", next() % 2 == 0);
                TJSON rates = TJSON::CreateArray();
                for (int r = 0; r < 6; ++r)
                    rates.AppendInt(44100 + 4800 * r);
                device.SetObject("rates", rates);
                TJSON levels = TJSON::CreateArray();
                for (int l = 0; l < 4; ++l)
                    levels.AppendDouble(-static_cast<double>(next() % 96000) / 1000.0);
                device.SetObject("levels", levels);
                devices.Append(device);
            }
            root.SetObject("devices", devices);
            compact = root.ExportString();
        }
        int32_t level = 0;
        return root.ExportString(&level);
    }();
    return text;
}

void BM_TJSON_Parse(benchmark::State& state)
{
    const std::string& text = Document();
    for (auto _ : state)
    {
        TJSON json(text);
        benchmark::DoNotOptimize(json.GetRoot());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["document_bytes"] = static_cast<double>(text.size());
}

void BM_TJSON_Write(benchmark::State& state)
{
    const TJSON json(Document());
    size_t size = 0;
    for (auto _ : state)
    {
        int32_t level = 0;
        const std::string text = json.ExportString(&level);
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// An array of strings of 1000 bytes each, about 1 MB in all. With a tab
// period of n every n-th byte of a string is a raw tab (1: only tabs); with
// 0 the strings are plain text of the same length.
std::string Strings(int tabPeriod)
{
    std::string text = "[";
    while (text.size() < 1000000)
    {
        text += "\"";
        for (int i = 0; i < 1000; ++i)
            text += tabPeriod > 0 && i % tabPeriod == tabPeriod - 1 ? '\t' : static_cast<char>('a' + i % 26);
        text += "\",";
    }
    text.back() = ']';
    return text;
}

void BM_CEJSON_ParseStrings(benchmark::State& state)
{
    const std::string text = Strings(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        CEJSON* array = CEJSON::CreateArrayObject(text.c_str());
        benchmark::DoNotOptimize(array);
        array->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_nlohmann_Parse(benchmark::State& state)
{
    const std::string& text = Document();
    for (auto _ : state)
    {
        nlohmann::json json = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_nlohmann_Write(benchmark::State& state)
{
    const nlohmann::json json = nlohmann::json::parse(Document());
    size_t size = 0;
    for (auto _ : state)
    {
        // Tab-indented like the TJSON laid-out form.
        const std::string text = json.dump(1, '\t');
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
} // namespace

BENCHMARK(BM_TJSON_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nlohmann_Parse)->Unit(benchmark::kMillisecond);
// Argument: the tab period (0: plain strings, the reference).
BENCHMARK(BM_CEJSON_ParseStrings)->Arg(0)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TJSON_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nlohmann_Write)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
