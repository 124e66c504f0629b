#pragma once

// The control server on a loopback port of its own, on the real engine and
// the simulated machine (one microphone on the bus, the mixer configuration
// loaded and the mixer configured), with a data source of the program's
// view models and a controller client on the GUI thread.

#include "MicrophoneEngineFixture.h"
#include "TestDataSource.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXWebsocketServerEventManager.h"
#include "support/WebsocketServerTestSupport.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace dispatchertest
{

// The id of the request that closes every exchange: once its answer has
// come, everything the requests before it caused has come too.
inline constexpr int kMarkerId = 987654;

class DispatcherFixture : public mixora::test::MicrophoneEngineFixture
{
protected:
    static void SetUpTestSuite() { StartEngine(110); }
    static void TearDownTestSuite() { StopEngine(); }

    void SetUp() override
    {
        MicrophoneEngineFixture::SetUp();
        websockettest::Application();
        ZRMXMixerConfigurationService::instance()->loadConfiguration();
        ASSERT_TRUE(ZRMXMixerConfigurationService::instance()->isLoadedCorrectly());
        ASSERT_TRUE(ZRMXMixerConfigurationService::instance()->configureMixer(ZRMXManager::MixerLayout).Succeeded());
        source = std::make_unique<TestDataSource>();
        mPort = websockettest::FreeLoopbackRange(1);
        ASSERT_NE(mPort, 0);
        server = std::make_unique<ZRMXWebsocketServerEventManager>();
        ASSERT_TRUE(websockettest::StartOn(*server, mPort, mPort));
        client = std::make_unique<websockettest::TestClient>();
        ASSERT_TRUE(client->open(mPort));
        ASSERT_TRUE(websockettest::WaitUntil([&] { return server->clientCount() == 1; }));
    }
    void TearDown() override
    {
        client.reset();
        server.reset();
        source.reset();
        MicrophoneEngineFixture::TearDown();
    }

    // Sends the texts, then the marker request, and returns what came before
    // the marker's answer (answers and notifications, in order).
    std::vector<std::string> Exchange(const std::vector<std::string>& requests)
    {
        const size_t before = client->texts.size();
        for (const std::string& request : requests)
            client->socket().sendTextMessage(QString::fromStdString(request));
        std::vector<std::string> texts;
        EXPECT_TRUE(client->textsUntilMarker(before, kMarkerId, texts)) << "no answer to the marker request";
        return texts;
    }
    std::vector<std::string> Exchange(const std::string& request)
    {
        return Exchange(std::vector<std::string>{request});
    }
    // What the server sends while the action runs (notifications), up to
    // the marker's answer.
    template <class Action>
    std::vector<std::string> During(Action action)
    {
        action();
        return Exchange(std::vector<std::string>{});
    }

    // A request text.
    static std::string Request(const std::string& method, int id, const std::string& params = std::string())
    {
        std::string text = "{\"jsonrpc\":\"2.0\",\"method\":\"" + method + "\",\"id\":" + std::to_string(id);
        if (!params.empty())
            text += ",\"params\":" + params;
        return text + "}";
    }

    // The text as a JSON string's content: backslashes and quotes escaped.
    static std::string Json(const std::string& text)
    {
        std::string escaped;
        for (const char c : text)
        {
            if (c == '\\' || c == '"')
                escaped += '\\';
            escaped += c;
        }
        return escaped;
    }

    std::unique_ptr<TestDataSource> source;
    std::unique_ptr<ZRMXWebsocketServerEventManager> server;
    std::unique_ptr<websockettest::TestClient> client;

private:
    quint16 mPort = 0;
};

} // namespace dispatchertest
