// Messages per second from a loopback sender through a ServerNet connection (receive thread, request
// queue, per-frame dispatch) to a receiver that reads one integer from each body: a C++ receiver and
// the Lua Network.OnSocket, in the same run, so the cost of the script hand-over shows.

#include "../TargetReport.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "gamenet/ByteBuffer.h"
#include "gamenet/CipherProfile.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/ServerEncrypt.h"
#include "gamenet/ServerNet.h"
#include "gamenet/ServerNetShared.h"
#include "script/LuaManager.h"
#include "script/ScriptModules.h"
#include "scriptnet/ScriptNetModules.h"
#include "scriptnet/servernet/ServerNetScript.h"

#include <algorithm>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint16_t kMain = 900;
constexpr std::size_t kBatch = 20000;

/// The server side of one connection: takes the client's key from its first packet, then writes
/// batches of packets enciphered beforehand, so only the client's side is measured.
class LoopbackSender {
public:
    LoopbackSender() {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listen, 1) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("bench: cannot listen on loopback");
        }
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackSender() {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_writer.joinable())
            m_writer.join();
        if (m_fd >= 0)
            ::close(m_fd);
        ::close(m_listen);
    }

    int Port() const { return m_port; }

    /// Accepts the client that already connected and reads its first packet (the key).
    void AcceptClient(std::shared_ptr<const hall::CipherProfile> profile) {
        m_cipher = std::make_unique<hall::ServerEncrypt>(std::move(profile));
        m_fd = ::accept(m_listen, nullptr, nullptr);
        if (m_fd < 0)
            throw std::runtime_error("bench: accept failed");
        std::vector<std::uint8_t> packet(8);
        ReadExactly(packet.data(), 8);
        const std::uint16_t size = hall::PacketCodec::PeekSize(packet);
        packet.resize(size);
        ReadExactly(packet.data() + 8, size - 8u);
        hall::PacketCodec::Decode(*m_cipher, packet);
        m_writer = std::thread([this] { WriteLoop(); });
    }

    /// Enciphers `count` packets with bodies of `bodySize` bytes (the first 4 the message number).
    void Prepare(std::size_t count, std::size_t bodySize) {
        std::lock_guard lock(m_lock);
        m_pending.clear();
        std::vector<std::uint8_t> body(bodySize, 0x5A);
        for (std::size_t i = 0; i < count; ++i) {
            const auto n = static_cast<std::uint32_t>(i);
            std::memcpy(body.data(), &n, sizeof(n));
            const std::vector<std::uint8_t> bytes = hall::PacketCodec::Encode(*m_cipher, kMain, 1, body);
            m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
        }
    }

    /// Writes what Prepare made, on the writer thread.
    void Go() {
        {
            std::lock_guard lock(m_lock);
            m_go = true;
        }
        m_changed.notify_all();
    }

private:
    void ReadExactly(std::uint8_t* into, std::size_t size) {
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::recv(m_fd, into + got, size - got, 0);
            if (n <= 0)
                throw std::runtime_error("bench: the client's first packet did not arrive");
            got += static_cast<std::size_t>(n);
        }
    }

    void WriteLoop() {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_changed.wait(lock, [this] { return m_go || m_stop; });
            if (m_stop)
                return;
            m_go = false;
            std::size_t sent = 0;
            while (sent < m_pending.size()) {
                const ssize_t n =
                    ::send(m_fd, m_pending.data() + sent, m_pending.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                sent += static_cast<std::size_t>(n);
            }
        }
    }

    int m_listen = -1;
    int m_fd = -1;
    int m_port = 0;
    std::unique_ptr<hall::ServerEncrypt> m_cipher;
    std::thread m_writer;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::uint8_t> m_pending;
    bool m_go = false;
    bool m_stop = false;
};

/// The C++ receiver: what a native handler would do with each message.
class NativeReceiver final : public hall::IScriptDispatch {
public:
    void OnSocket(std::uint16_t, std::uint16_t, hall::ReceivedBody body, std::uint16_t, std::int32_t) override {
        auto buffer = std::make_shared<hall::ByteBuffer>();
        buffer->ReadOver(std::move(body.bytes), body.offset, body.size);
        sum += buffer->ReadInt();
        ++count;
    }
    void CallOffline(const char*) override {}
    std::int64_t sum = 0;
    std::size_t count = 0;
};

/// Counts what reaches the script dispatch, so the loop knows when a batch is through.
class CountingDispatch final : public hall::IScriptDispatch {
public:
    explicit CountingDispatch(std::shared_ptr<hall::IScriptDispatch> inner) : m_inner(std::move(inner)) {}
    void OnSocket(std::uint16_t main, std::uint16_t sub, hall::ReceivedBody body, std::uint16_t size,
                  std::int32_t idx) override {
        m_inner->OnSocket(main, sub, std::move(body), size, idx);
        ++count;
    }
    void OnSocketBatch(hall::RequestBatch& batch) override {
        const std::size_t before = batch.Taken();
        m_inner->OnSocketBatch(batch);
        count += batch.Taken() - before;
    }
    void CallOffline(const char* function) override { m_inner->CallOffline(function); }
    std::size_t count = 0;

private:
    std::shared_ptr<hall::IScriptDispatch> m_inner;
};

/// One engine, one Lua runtime and one ServerNet connection for every benchmark of the run.
struct Rig {
    Rig() {
        engine::log::SetStderrEnabled(false);
        auto clock = std::make_unique<engine::ManualClock>(1000.0);
        engine = std::make_unique<engine::Engine>(std::move(clock));
        engine::GameObject* host = engine->CreateGameObject("GameManager");
        hall::ScriptModules modules = hall::DefaultScriptModules();
        modules.classes.push_back(hall::OpenByteBuffer);
        modules.classes.push_back(hall::OpenServerNet);
        lua = host->AddComponent<hall::LuaManager>(modules);
        lua->lua()->DoString(R"(
            received, sum = 0, 0
            Network = {}
            function Network.OnSocket(main, sub, buffer, size, idx)
                sum = sum + buffer:ReadInt()
                received = received + 1
            end)",
                             "=bench");
        hall::LuaManager* manager = lua;
        scripts = std::make_shared<CountingDispatch>(
            std::make_shared<hall::ServerNetScriptDispatch>([manager] { return manager->lua(); }));
        native = std::make_shared<NativeReceiver>();
        nativeCounting = std::make_shared<CountingDispatch>(native);

        auto profile = hall::CipherProfile::LoadShared(HALL_SOURCE_DIR "/data/cipher/default.json");
        net->SetCipherProfile(profile);
        net->SetServerIp("127.0.0.1", sender.Port(), 1);
        engine::GameObject* root = engine->CreateGameObject("NetRoot");
        root->AddComponent<hall::ServerNet>(net);
        engine->RunFrame();
        if (!net->SendMessg(kMain, 1, {}, 1))
            throw std::runtime_error("bench: connecting failed");
        sender.AcceptClient(profile);
        net->SetMessageOne(true);
    }
    ~Rig() {
        net->DisconnectAll();
        net->WaitForLoops(std::chrono::seconds(5));
        engine.reset();
    }

    /// Sends one batch and runs frames until all of it went through `dispatch`.
    /// Returns the batch's wall time in seconds.
    double RunBatch(benchmark::State& state, CountingDispatch& dispatch, std::size_t bodySize) {
        state.PauseTiming();
        sender.Prepare(kBatch, bodySize);
        const std::size_t target = dispatch.count + kBatch;
        state.ResumeTiming();
        const double start = benchtarget::Now();
        sender.Go();
        while (dispatch.count < target) {
            // Frames come at a pace, as in the application: a spinning frame loop would take the
            // queue lock far more often than any real one and slow the receive thread down.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            engine->RunFrame();
            if (net->RunningLoops() == 0) {
                state.SkipWithError("the connection ended");
                return 0;
            }
        }
        return benchtarget::Now() - start;
    }

    std::unique_ptr<engine::Engine> engine;
    hall::LuaManager* lua = nullptr;
    std::shared_ptr<hall::ServerNetShared> net = std::make_shared<hall::ServerNetShared>();
    LoopbackSender sender;
    std::shared_ptr<CountingDispatch> scripts;
    std::shared_ptr<NativeReceiver> native;
    std::shared_ptr<CountingDispatch> nativeCounting;
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

/// Records messages per second under `name` + body size.
void Record(const char* name, benchmark::State& state, double seconds) {
    if (seconds > 0)
        benchtarget::Report::Get().Set(name + std::to_string(state.range(0)),
                                       static_cast<double>(state.iterations() * kBatch) / seconds);
}

const bool g_targets = [] {
    benchtarget::Report& r = benchtarget::Report::Get();
    r.Check("ServerNet to Lua, 64-byte bodies, messages/s", benchtarget::Figure("lua64"), 1e6, true, "msg/s");
    r.Check("C++ receiver / Lua receiver, 64-byte bodies, same run", benchtarget::Figure("pairedRatio64"), 1.3,
            false, "x");
    return true;
}();

// The ratio of two rows measured seconds apart moved by more than a third from run to run on this
// shared machine, more than any change to the hand-over. So the target is read here: each round
// sends one batch to each receiver, back to back, in alternating order, and the figure is the
// median of the rounds' Lua / C++ batch times.
void BM_PairedBatches(benchmark::State& state) {
    Rig& rig = TheRig();
    const auto bodySize = static_cast<std::size_t>(state.range(0));
    std::vector<double> ratios;
    bool luaFirst = false;
    for (auto _ : state) {
        double seconds[2] = {0, 0}; // native, Lua
        for (int turn = 0; turn < 2; ++turn) {
            const bool lua = (turn == 0) == luaFirst;
            CountingDispatch& dispatch = lua ? *rig.scripts : *rig.nativeCounting;
            rig.net->SetScriptDispatch(lua ? rig.scripts : rig.nativeCounting);
            seconds[lua ? 1 : 0] = rig.RunBatch(state, dispatch, bodySize);
        }
        luaFirst = !luaFirst;
        if (seconds[0] <= 0 || seconds[1] <= 0)
            break;
        ratios.push_back(seconds[1] / seconds[0]);
    }
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        const std::size_t n = ratios.size();
        const double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
        benchtarget::Report::Get().Set("pairedRatio" + std::to_string(bodySize), median);
        state.counters["median_ratio"] = median;
        state.counters["rounds"] = static_cast<double>(n);
    }
    benchmark::DoNotOptimize(rig.native->sum);
}

void BM_ServerNetToNative(benchmark::State& state) {
    Rig& rig = TheRig();
    rig.net->SetScriptDispatch(rig.nativeCounting);
    double seconds = 0;
    for (auto _ : state)
        seconds += rig.RunBatch(state, *rig.nativeCounting, static_cast<std::size_t>(state.range(0)));
    Record("native", state, seconds);
    benchmark::DoNotOptimize(rig.native->sum);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}

void BM_ServerNetToLua(benchmark::State& state) {
    Rig& rig = TheRig();
    rig.net->SetScriptDispatch(rig.scripts);
    double seconds = 0;
    for (auto _ : state)
        seconds += rig.RunBatch(state, *rig.scripts, static_cast<std::size_t>(state.range(0)));
    Record("lua", state, seconds);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}

/// The main thread's share alone: `kBatch` queued 64-byte bodies of one block handed to `dispatch`
/// as one drain hands them.
void HandOver(benchmark::State& state, hall::IScriptDispatch& dispatch) {
    Rig& rig = TheRig();
    auto block = std::make_shared<std::vector<std::uint8_t>>(kBatch * 64, 0x5A);
    for (auto _ : state) {
        state.PauseTiming();
        std::deque<hall::RequestData> items(kBatch);
        for (std::size_t i = 0; i < kBatch; ++i)
            items[i] = {kMain, 1, hall::ReceivedBody{block, static_cast<std::uint32_t>(i * 64), 64}, 64, 1};
        state.ResumeTiming();
        hall::RequestBatch batch(items, *rig.net);
        dispatch.OnSocketBatch(batch);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}
void BM_HandOverToNative(benchmark::State& state) {
    HandOver(state, *TheRig().nativeCounting);
}
void BM_HandOverToLua(benchmark::State& state) {
    HandOver(state, *TheRig().scripts);
}
BENCHMARK(BM_HandOverToNative)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandOverToLua)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_PairedBatches)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ServerNetToNative)->Arg(64)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ServerNetToLua)->Arg(64)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
