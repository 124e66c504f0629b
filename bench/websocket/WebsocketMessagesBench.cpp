// ToJSON of "inputMixerChanged" and of "channelsChanged" with nine channels,
// each against building and dumping the same nlohmann/json object by hand.
// Compare each *_Message figure with its *_Direct figure of the same run, e.g.
//   bench_websocket --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZRMXWebSocketServer_Notification_ChannelsChanged.h"
#include "ZRMXWebsocketServer_Notification_InputMixerChanged.h"

namespace
{
// Builds a sample channel from its index. The name cycles through nine entries, so indices 0 to 8
// each get a different one; for example, Channel(4) gives mixerName "Voice Chat" and mixId "Tessel
// Voice Chat". Index 9 would repeat "Mikrofon".
ZRMXWebsocketChannelInfo Channel(int number)
{
    static const char* const names[] = {"Mikrofon", "System", "Music", "Browser", "Voice Chat",
                                        "SFX",      "Game",   "Aux 1", "Aux 2"};
    ZRMXWebsocketChannelInfo channel;
    channel.mixerName = names[number % 9];
    channel.mixId = std::string("Tessel ") + names[number % 9];
    channel.bgColor = "#3a7bd5";
    // Only channel 0 gets inputType 1; every other index gets 3.
    channel.inputType = number == 0 ? 1 : 3;
    channel.localVolumeIn = 75;
    channel.streamVolumeIn = 60;
    channel.deltaLinked = -15;
    channel.isLinked = true;
    channel.isAvailable = true;
    // Even indices are stream-muted, so in the nine-channel list 0, 2, 4, 6 and 8 are muted (five
    // of nine) and the other four are not.
    channel.isStreamInMuted = number % 2 == 0;
    return channel;
}

void BM_InputMixerChanged_Message(benchmark::State& state)
{
    // The message is filled once before the loop, so each iteration times only ToJSON.
    // DoNotOptimize keeps the returned value from being optimized away.
    ZRMXWebsocketServer_Notification_InputMixerChanged message;
    message.method = "inputMixerChanged";
    message.channel = Channel(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(message.ToJSON());
}
BENCHMARK(BM_InputMixerChanged_Message);

void BM_InputMixerChanged_Direct(benchmark::State& state)
{
    // The channel is built outside the loop, so the timed part is only building and dumping the
    // tree.
    const ZRMXWebsocketChannelInfo channel = Channel(0);
    for (auto _ : state)
    {
        // These ten params carry no inputType or iconData. Keys go in in this order, but
        // nlohmann::json's default object is a sorted map, so dump writes them alphabetically.
        nlohmann::json params = nlohmann::json::object();
        params["mixId"] = channel.mixId;
        params["mixerName"] = channel.mixerName;
        params["localVolumeIn"] = channel.localVolumeIn;
        params["streamVolumeIn"] = channel.streamVolumeIn;
        params["isLinked"] = channel.isLinked;
        params["deltaLinked"] = channel.deltaLinked;
        params["isLocalInMuted"] = channel.isLocalInMuted;
        params["isStreamInMuted"] = channel.isStreamInMuted;
        params["isAvailable"] = channel.isAvailable;
        params["bgColor"] = channel.bgColor;
        nlohmann::json tree = nlohmann::json::object();
        tree["jsonrpc"] = "2.0";
        tree["method"] = "inputMixerChanged";
        // Moving params into the tree avoids copying the whole params object on every timed
        // iteration.
        tree["params"] = std::move(params);
        benchmark::DoNotOptimize(tree.dump());
    }
}
BENCHMARK(BM_InputMixerChanged_Direct);

void BM_ChannelsChanged9_Message(benchmark::State& state)
{
    ZRMXWebSocketServer_Notification_ChannelsChanged message;
    message.method = "channelsChanged";
    // Indices 0 to 8 give the nine distinct channels that Channel can produce.
    for (int number = 0; number < 9; ++number)
        message.channels.push_back(Channel(number));
    for (auto _ : state)
        benchmark::DoNotOptimize(message.ToJSON());
}
BENCHMARK(BM_ChannelsChanged9_Message);

void BM_ChannelsChanged9_Direct(benchmark::State& state)
{
    std::vector<ZRMXWebsocketChannelInfo> channels;
    for (int number = 0; number < 9; ++number)
        channels.push_back(Channel(number));
    for (auto _ : state)
    {
        nlohmann::json list = nlohmann::json::array();
        for (const ZRMXWebsocketChannelInfo& channel : channels)
        {
            // Each channel object carries inputType and iconData but not isLinked or deltaLinked,
            // unlike the inputMixerChanged params.
            nlohmann::json object = nlohmann::json::object();
            object["mixerName"] = channel.mixerName;
            object["mixId"] = channel.mixId;
            object["inputType"] = channel.inputType;
            object["localVolumeIn"] = channel.localVolumeIn;
            object["isLocalInMuted"] = channel.isLocalInMuted;
            object["streamVolumeIn"] = channel.streamVolumeIn;
            object["isStreamInMuted"] = channel.isStreamInMuted;
            object["isAvailable"] = channel.isAvailable;
            object["iconData"] = channel.iconData;
            object["bgColor"] = channel.bgColor;
            // The object is moved into the array for the same reason as params above.
            list.push_back(std::move(object));
        }
        nlohmann::json params = nlohmann::json::object();
        params["channels"] = std::move(list);
        nlohmann::json tree = nlohmann::json::object();
        tree["jsonrpc"] = "2.0";
        tree["method"] = "channelsChanged";
        tree["params"] = std::move(params);
        benchmark::DoNotOptimize(tree.dump());
    }
}
BENCHMARK(BM_ChannelsChanged9_Direct);
} // namespace

// BENCHMARK_MAIN supplies main, which parses the command-line flags and runs the four registered
// benchmarks.
BENCHMARK_MAIN();
