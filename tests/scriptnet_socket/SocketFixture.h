#pragma once
// Fixture of the script socket client tests: a headless engine with the manager host object, a
// NetworkManager registered with the facade, a recorder standing in for SocketCommand behind
// "DispatchMessage", a log capture and an in-process loopback game server.

#include "core/Facade.h"
#include "core/ManagerName.h"
#include "core/NotiConst.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "gamenet/CipherProfile.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/ServerEncrypt.h"
#include "hallserve/GameServer.h"
#include "scriptnet/NetworkManager.h"
#include "scriptnet/SocketClientTable.h"
#include "support/WaitFor.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hall::sockettest {

using namespace std::chrono_literals;

/// Safety net for socket events; tests normally pass far sooner.
inline constexpr std::chrono::milliseconds kPatience = 5s;

inline std::shared_ptr<const CipherProfile> Profile() {
    static const auto profile = CipherProfile::LoadShared(HALL_SOURCE_DIR "/data/cipher/default.json");
    return profile;
}

inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 5));
    return bytes;
}

/// One delivered event, as the recorder copied it.
struct Delivered {
    int code = 0;
    std::shared_ptr<Package> package;
};

/// Stands in for SocketCommand: records every (code, package) that "DispatchMessage" carries.
class RecordingCommand final : public ICommand {
public:
    static inline std::vector<Delivered>* sink = nullptr;
    void Execute(IMessage& message) override {
        if (const auto* event = std::any_cast<SocketEvent>(&message.Body()); event && sink)
            sink->push_back({event->first, event->second});
    }
};

/// The text a loss package carries (written with WriteString).
inline std::string LossText(const Package& package) {
    if (!BufferOf(package))
        return "<no buffer>";
    ByteBuffer reader(BufferOf(package)->ToBytes());
    return reader.ReadString();
}

class SocketTest : public ::testing::Test {
protected:
    SocketTest() {
        engine::log::SetStderrEnabled(false);
        m_logId = engine::log::AddCallback(
            [this](std::string_view message, std::string_view, engine::LogType type) {
                std::lock_guard lock(m_logMutex);
                m_lines.emplace_back(type, std::string(message));
            });
        NetworkManager::SetCipherProfile(Profile());
        SocketClient::loggedIn = false;
        RecordingCommand::sink = &events;
        AppFacade::Instance().RegisterCommand(NotiConst::DISPATCH_MESSAGE, CommandType<RecordingCommand>());
        host = engine.CreateGameObject("GameManager");
        net = AppFacade::Instance().AddManager<NetworkManager>(ManagerName::Network);
    }

    ~SocketTest() override {
        engine.Shutdown(); // destroys the manager: its clients close and its thread ends
        if (server)
            server->Stop();
        RecordingCommand::sink = nullptr;
        SocketClient::loggedIn = false;
        engine::log::RemoveCallback(m_logId);
        engine::log::SetStderrEnabled(true);
    }

    void StartServer(GameServer::Options options = {}) {
        options.profile = Profile();
        options.log = [](const std::string&) {};
        server = std::make_unique<GameServer>(std::move(options));
        server->Start();
        ASSERT_GT(server->Port(), 0);
    }

    void Frame() {
        clock->Advance(1.0 / 60);
        engine.RunFrame();
    }

    /// Runs frames until the condition holds (false after the safety net ran out).
    bool FramesUntil(const std::function<bool()>& condition) {
        Frame();
        return testsupport::StepUntil([&] { Frame(); }, condition, kPatience);
    }

    /// Frames until `count` events were delivered.
    bool FramesUntilEvents(std::size_t count) {
        return FramesUntil([&] { return events.size() >= count; });
    }

    /// Lets the network thread finish what is under way, then delivers it.
    void Settle() {
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(2ms);
            Frame();
        }
    }

    /// Connects `socketID` to the server and waits for its Connect event.
    void ConnectAndWait(std::uint16_t socketID) {
        const std::size_t before = events.size();
        net->SendConnect("127.0.0.1", server->Port(), socketID);
        ASSERT_TRUE(FramesUntilEvents(before + 1));
        ASSERT_EQ(events.back().code, Protocal::Connect);
    }

    std::size_t CountLines(engine::LogType type, const std::string& part) {
        std::lock_guard lock(m_logMutex);
        std::size_t n = 0;
        for (const auto& [t, message] : m_lines)
            n += t == type && message.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    engine::ManualClock* clock = new engine::ManualClock();
    engine::Engine engine{std::unique_ptr<engine::Clock>(clock)};
    engine::GameObject* host = nullptr;
    NetworkManager* net = nullptr;
    std::vector<Delivered> events;
    std::unique_ptr<GameServer> server;

private:
    int m_logId = 0;
    std::mutex m_logMutex;
    std::vector<std::pair<engine::LogType, std::string>> m_lines;
};

/// Packets as the game server sends them, enciphered with a server cipher of the shared profile.
/// A client that has not sent yet deciphers them with its initial key.
class ServerPackets {
public:
    std::vector<std::uint8_t> Packet(std::uint16_t main, std::uint16_t sub,
                                     const std::vector<std::uint8_t>& body) {
        return PacketCodec::Encode(m_cipher, main, sub, body);
    }

private:
    ServerEncrypt m_cipher{Profile()};
};

inline std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace hall::sockettest
