#pragma once
// Fixtures of the game-server connection tests: a loopback game server, a connection manager of
// their own, a script host that records its calls, and a log capture.

#include "engine/Log.h"
#include "gamenet/CipherProfile.h"
#include "gamenet/ScriptDispatch.h"
#include "gamenet/ServerNetShared.h"
#include "hallserve/GameServer.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hall::nettest {

using namespace std::chrono_literals;

/// Safety net for socket events; tests normally pass far sooner.
inline constexpr std::chrono::milliseconds kPatience = 5s;

inline std::shared_ptr<const CipherProfile> Profile() {
    static const auto profile = CipherProfile::LoadShared(HALL_SOURCE_DIR "/data/cipher/default.json");
    return profile;
}

inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kPatience) {
    return testsupport::WaitFor(condition, timeout);
}

inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 5));
    }
    return bytes;
}

/// A copy of a queued message's body.
inline std::vector<std::uint8_t> BodyOf(const RequestData& item) {
    const std::span<const std::uint8_t> bytes = item.byData.Span();
    return {bytes.begin(), bytes.end()};
}

/// A script call as the recording host saw it.
struct ScriptCall {
    std::string function; ///< "Network.OnSocket" or the offline function
    std::uint16_t main = 0;
    std::uint16_t sub = 0;
    std::vector<std::uint8_t> body;
    std::uint16_t size = 0;
    std::int32_t idx = 0;
};

/// Records every call on the main thread; `onSocket` runs inside OnSocket when set.
class RecordingScripts : public IScriptDispatch {
public:
    void OnSocket(std::uint16_t main, std::uint16_t sub, ReceivedBody body, std::uint16_t size,
                  std::int32_t idx) override {
        const std::span<const std::uint8_t> bytes = body.Span();
        calls.push_back({"Network.OnSocket", main, sub, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), size, idx});
        if (onSocket) {
            onSocket(calls.back());
        }
    }
    void CallOffline(const char* function) override {
        ScriptCall call;
        call.function = function;
        calls.push_back(std::move(call));
    }

    std::size_t Count(const std::string& function) const {
        std::size_t n = 0;
        for (const ScriptCall& c : calls) {
            n += c.function == function ? 1 : 0;
        }
        return n;
    }

    std::vector<ScriptCall> calls;
    std::function<void(const ScriptCall&)> onSocket;
};

using LogCapture = testsupport::LogCapture;

/// A game server on a free loopback port and a connection manager pointed at it as 1 and 2.
class LoopbackFixture : public ::testing::Test {
protected:
    void StartServer(GameServer::Options options = {}) {
        options.profile = Profile();
        options.log = [](const std::string&) {};
        m_server = std::make_unique<GameServer>(std::move(options));
        m_server->Start();
        m_net->SetCipherProfile(Profile());
        m_net->SetServerIp("127.0.0.1", m_server->Port(), 1);
        m_net->SetServerIp("127.0.0.1", m_server->Port(), 2);
    }

    void TearDown() override {
        m_net->DisconnectAll();
        EXPECT_TRUE(m_net->WaitForLoops(kPatience)) << "a receive loop did not end";
        if (m_server) {
            m_server->Stop();
        }
    }

    /// Queued messages taken out of the manager's queue, in order.
    std::vector<RequestData> TakeQueued() {
        std::vector<RequestData> taken;
        m_net->Requests().Drain([&](RequestData item) { taken.push_back(std::move(item)); });
        return taken;
    }

    bool WaitForCode(const std::string& code) {
        return WaitUntil([&] { return m_net->ExceptionInfoCode() == code; });
    }

    std::shared_ptr<ServerNetShared> m_net = std::make_shared<ServerNetShared>();
    std::unique_ptr<GameServer> m_server;
};

} // namespace hall::nettest
