// libFuzzer target over every control protocol message class: the input is
// read by each class's FromJSON and then written into every string member
// before ToJSON. Neither may throw; a failed read must leave the record as
// constructed, a read must succeed exactly when the text is one JSON
// document with no NUL byte in it, and every written text must be valid JSON
// (hence valid UTF-8).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/WebsocketMessageFactory.h"

namespace
{
[[noreturn]] void Fail(const std::string& className, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", className.c_str(), what);
    std::abort();
}

// The members of a freshly constructed record of each class, taken once.
const std::string& FreshSnapshot(size_t classIndex)
{
    static const std::vector<std::string> snapshots = [] {
        std::vector<std::string> list;
        for (const std::string& className : WebsocketTestSupport::MessageClassNames())
            list.push_back(WebsocketTestSupport::SnapshotMessage(*WebsocketTestSupport::MakeMessage(className)).dump());
        return list;
    }();
    return snapshots[classIndex];
}

void CheckClass(size_t classIndex, const std::string& text, bool isDocument)
{
    const std::string& className = WebsocketTestSupport::MessageClassNames()[classIndex];
    auto message = WebsocketTestSupport::MakeMessage(className);
    try
    {
        const ZRAVResult result = message->FromJSON(text);
        if (result.Succeeded() != isDocument)
            Fail(className, "FromJSON disagrees with the JSON reader about the text");
        if (result.Failed() && WebsocketTestSupport::SnapshotMessage(*message).dump() != FreshSnapshot(classIndex))
            Fail(className, "a failed FromJSON changed the record");
        if (!nlohmann::json::accept(message->ToJSON()))
            Fail(className, "ToJSON after FromJSON wrote invalid JSON");

        for (std::string* member :
             {&message->jsonrpc, &message->method, &message->monitorMix, &message->switchState, &message->appId,
              &message->appName, &message->version, &message->channel.mixerName, &message->channel.mixId,
              &message->channel.slider, &message->channel.iconData, &message->channel.bgColor})
            *member = text;
        message->monitorMixList = {text, "Speakers"};
        if (std::vector<ZRMXWebsocketChannelInfo>* channels = WebsocketTestSupport::ChannelsOf(*message))
            channels->assign(2, message->channel);
        if (!nlohmann::json::accept(message->ToJSON()))
            Fail(className, "ToJSON of the raw input wrote invalid JSON");
    }
    catch (...)
    {
        Fail(className, "an exception escaped");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The messages refuse a text that holds a NUL byte. The JSON reader stops
    // at the first one, as if the text were a C string, and would call
    // "{}" followed by a NUL a document.
    const bool isDocument = text.find('\0') == std::string::npos && nlohmann::json::accept(text);
    for (size_t classIndex = 0; classIndex < WebsocketTestSupport::MessageClassNames().size(); ++classIndex)
        CheckClass(classIndex, text, isDocument);
    return 0;
}
