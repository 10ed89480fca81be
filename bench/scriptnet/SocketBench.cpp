// Messages per second from a loopback server to the script socket client's receiver: a Lua
// Network.OnSocket that reads one integer from the package buffer, next to a C++ command that does
// the same in its place behind "DispatchMessage" (the difference is the script hand-over). Each
// iteration the server writes kBatch packets enciphered beforehand (a real server does that work on
// its own machine, not on the client's core); the main thread runs frames back to back until all
// have arrived, and the time from the first write to the last delivery is the iteration's.

#include "../TargetReport.h"
#include "binding/Binding.h"
#include "core/Facade.h"
#include "core/ManagerName.h"
#include "core/NotiConst.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "gamenet/CipherProfile.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/ServerEncrypt.h"
#include "script/LuaManager.h"
#include "scriptnet/NetworkManager.h"
#include "scriptnet/ScriptNetModules.h"
#include "scriptnet/SocketCommand.h"
#include "scriptnet/SocketEvents.h"

#include <benchmark/benchmark.h>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kBatch = 20000;
constexpr std::uint16_t kSocketId = 1;

std::shared_ptr<const hall::CipherProfile> Profile() {
    static const auto profile = hall::CipherProfile::LoadShared(HALL_SOURCE_DIR "/data/cipher/default.json");
    return profile;
}

/// Accepts one connection on a loopback port chosen at run time and writes batches of packets on
/// request, enciphered before the clock starts.
class BatchServer {
public:
    explicit BatchServer(std::size_t bodySize) : m_body(bodySize, 0x5A), m_cipher(Profile()) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 1) != 0)
            throw std::runtime_error("bench server: cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~BatchServer() {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        ::shutdown(m_listen, SHUT_RDWR);
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Port() const { return m_port; }
    /// Enciphers the next `count` packets, in order, ready for Go (not on the clock).
    void Prepare(int count) {
        std::lock_guard lock(m_lock);
        m_pending.clear();
        for (int i = 0; i < count; ++i) {
            ++m_serial;
            std::memcpy(m_body.data(), &m_serial, sizeof m_serial); // the integer the receivers read
            const auto packet = hall::PacketCodec::Encode(m_cipher, 900, 1, m_body);
            m_pending.insert(m_pending.end(), packet.begin(), packet.end());
        }
    }
    /// Writes what Prepare made, on the server's thread.
    void Go() {
        {
            std::lock_guard lock(m_lock);
            m_go = true;
        }
        m_wake.notify_all();
    }

private:
    void Run() {
        m_fd = ::accept(m_listen, nullptr, nullptr);
        if (m_fd < 0)
            return;
        std::unique_lock lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || m_go; });
            if (m_stop)
                return;
            m_go = false;
            std::size_t sent = 0;
            while (sent < m_pending.size()) {
                const ssize_t n = ::send(m_fd, m_pending.data() + sent, m_pending.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                sent += static_cast<std::size_t>(n);
            }
        }
    }

    std::vector<std::uint8_t> m_body;
    hall::ServerEncrypt m_cipher;
    int m_listen = -1;
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<std::uint8_t> m_pending;
    std::uint32_t m_serial = 0;
    bool m_go = false;
    bool m_stop = false;
};

/// The C++ receiver: in SocketCommand's place, reads the integer as the script does.
struct CppReceiver final : hall::ICommand {
    static inline long long count = 0;
    static inline long long sum = 0;
    void Execute(hall::IMessage& message) override {
        const auto* event = std::any_cast<hall::SocketEvent>(&message.Body());
        if (event && event->first == hall::Protocal::Login) {
            sum += BufferOf(*event->second)->ReadInt();
            ++count;
        }
    }
};

enum class Receiver { Lua, Cpp };

/// Engine, network manager, script runtime and server, connected.
class Rig {
public:
    Rig(Receiver receiver, std::size_t bodySize) : m_receiver(receiver), m_server(bodySize) {
        engine::log::SetStderrEnabled(getenv("BENCH_LOG") !=
                                      nullptr); // the per-packet warning line would flood the output
        // A running host has its log file writer registered, which every line passes through.
        m_logCallback = engine::log::AddCallback([](std::string_view, std::string_view, engine::LogType) {});
        m_root = std::filesystem::temp_directory_path() / ("h12b-" + std::to_string(::getpid()));
        engine::Application::SetPersistentDataPath(m_root.string());
        hall::NetworkManager::SetCipherProfile(Profile());
        m_host = m_engine.CreateGameObject("GameManager");
        hall::ScriptModules modules = hall::DefaultScriptModules();
        modules.classes.push_back(&hall::OpenPackage);
        modules.classes.push_back(&hall::OpenByteBuffer);
        modules.classes.push_back(&hall::OpenNetworkManager);
        m_lua = m_host->AddComponent<hall::LuaManager>(std::move(modules));
        hall::AppFacade::Instance().AddManager(hall::ManagerName::Lua, m_lua);
        m_net = hall::AppFacade::Instance().AddManager<hall::NetworkManager>(hall::ManagerName::Network);
        m_lua->lua()->DoString(R"(
            Network = { n = 0, sum = 0 }
            function Network.OnSocket(key, package)
                if key == -104 then
                    Network.sum = Network.sum + package.buffer:ReadInt()
                    Network.n = Network.n + 1
                end
            end
        )",
                               "=bench");
        if (receiver == Receiver::Lua)
            hall::AppFacade::Instance().RegisterCommand(hall::NotiConst::DISPATCH_MESSAGE,
                                                        hall::CommandType<hall::SocketCommand>());
        else
            hall::AppFacade::Instance().RegisterCommand(hall::NotiConst::DISPATCH_MESSAGE,
                                                        hall::CommandType<CppReceiver>());
        m_net->SendConnect("127.0.0.1", m_server.Port(), kSocketId);
        for (int i = 0; i < 5000 && m_net->IsDisconnect(kSocketId); ++i) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (m_net->IsDisconnect(kSocketId))
            throw std::runtime_error("bench: no connection");
        Frame(); // delivers the Connect event
    }
    ~Rig() {
        m_engine.Shutdown();
        engine::log::RemoveCallback(m_logCallback);
        engine::Application::SetPersistentDataPath("");
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    /// One batch from the server to the receiver; returns its time (seconds) from the first write
    /// to the last message delivered.
    double Batch() {
        const long long target = Received() + kBatch;
        m_server.Prepare(kBatch);
        const double start = benchtarget::Now();
        m_server.Go();
        while (Received() < target)
            Frame();
        return benchtarget::Now() - start;
    }

    /// One batch, queued whole by the network thread before the main thread delivers it; returns
    /// the main thread's time for the delivery alone (seconds).
    double QueuedBatch() {
        const long long target = Received() + kBatch;
        const std::size_t queued = hall::SocketEvents().Size() + kBatch;
        m_server.Prepare(kBatch);
        m_server.Go();
        while (hall::SocketEvents().Size() < queued)
            std::this_thread::yield();
        const double start = benchtarget::Now();
        while (Received() < target)
            Frame();
        return benchtarget::Now() - start;
    }

    long long Received() {
        if (m_receiver == Receiver::Cpp)
            return CppReceiver::count;
        lua_State* L = m_lua->lua()->L();
        lua_getglobal(L, "Network");
        lua_getfield(L, -1, "n");
        const auto n = static_cast<long long>(lua_tonumber(L, -1));
        lua_pop(L, 2);
        return n;
    }

private:
    void Frame() {
        m_clock->Advance(1.0 / 60);
        m_engine.RunFrame();
    }

    Receiver m_receiver;
    int m_logCallback = 0;
    BatchServer m_server;
    std::filesystem::path m_root;
    engine::ManualClock* m_clock = new engine::ManualClock();
    engine::Engine m_engine{std::unique_ptr<engine::Clock>(m_clock)};
    engine::GameObject* m_host = nullptr;
    hall::LuaManager* m_lua = nullptr;
    hall::NetworkManager* m_net = nullptr;
};

void Run(benchmark::State& state, Receiver receiver) {
    const auto bodySize = static_cast<std::size_t>(state.range(0));
    CppReceiver::count = 0;
    Rig rig(receiver, bodySize);
    double seconds = 0;
    for (auto _ : state) {
        const double spent = rig.Batch();
        state.SetIterationTime(spent);
        seconds += spent;
    }
    if (seconds > 0)
        benchtarget::Report::Get().Set((receiver == Receiver::Lua ? "lua" : "cpp") + std::to_string(bodySize),
                                       static_cast<double>(state.iterations() * kBatch) / seconds);
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["msgs_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBatch), benchmark::Counter::kIsRate);
}

const bool g_targets = [] {
    benchtarget::Report::Get().Check("script socket client to Lua, 64-byte bodies, messages/s",
                                     benchtarget::Figure("lua64"), 1e6, true, "msg/s");
    return true;
}();

// The main thread's share: the queue holds the whole batch before the frame that delivers it, so
// the time is the hand-over alone (queue drain, facade message, receiver, frees), per message.
void Drain(benchmark::State& state, Receiver receiver) {
    CppReceiver::count = 0;
    Rig rig(receiver, 64);
    double seconds = 0;
    for (auto _ : state) {
        const double spent = rig.QueuedBatch();
        state.SetIterationTime(spent);
        seconds += spent;
    }
    if (state.iterations() > 0)
        benchtarget::Report::Get().Set(receiver == Receiver::Lua ? "drainLua" : "drainCpp",
                                       seconds * 1e9 / static_cast<double>(state.iterations() * kBatch));
    state.counters["ns_per_msg"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBatch),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_QueuedBatchToLua(benchmark::State& state) {
    Drain(state, Receiver::Lua);
}
void BM_QueuedBatchToCpp(benchmark::State& state) {
    Drain(state, Receiver::Cpp);
}

void BM_SocketToLuaOnSocket(benchmark::State& state) {
    Run(state, Receiver::Lua);
}
void BM_SocketToCppReceiver(benchmark::State& state) {
    Run(state, Receiver::Cpp);
}

BENCHMARK(BM_SocketToLuaOnSocket)->Arg(64)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SocketToCppReceiver)->Arg(64)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueuedBatchToLua)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueuedBatchToCpp)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
