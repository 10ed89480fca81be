// The connection manager component: dispatch, failure-code life, silence and pause checks.

#include "gamenet/ServerNet.h"

#include "NetTestSupport.h"
#include "core/AppConst.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "gamenet/ServerSocket.h"

#include <algorithm>

namespace hall::nettest {
namespace {

// Labels under which RecordingScripts stores its calls. They are matched as plain strings by
// Count, so a spelling that differs from what the dispatcher passes to CallOffline shows up as a
// count of 0, not as a build error.
constexpr const char* kOnSocket = "Network.OnSocket";
constexpr const char* kHall = "GameManager.offlineHall";
constexpr const char* kGame = "GameManager.offlineGame";

/// Reads the failure code in its Update; added before ServerNet, so it runs first in a frame.
class CodeReader : public engine::Component {
public:
    explicit CodeReader(ServerNetShared* net) : m_net(net) {}
    // One entry per frame run, empty codes included, so its length also tells how many frames have
    // passed since it was last cleared.
    std::vector<std::string> seen;

protected:
    void Update() override { seen.push_back(m_net->ExceptionInfoCode()); }

private:
    ServerNetShared* m_net;
};

// Puts the shared manager behind a real ServerNet component in a hand-driven engine. Time moves
// only through the manual clock, while socket traffic still arrives from the loopback server,
// which is why tests wait for the queue before they run a frame.
class ServerNetTest : public LoopbackFixture {
protected:
    void SetUp() override {
        auto clock = std::make_unique<engine::ManualClock>(1000.0);
        // The engine takes ownership of the clock in the next line; this raw pointer is kept to
        // advance it and is valid only while m_engine lives.
        m_clock = clock.get();
        m_engine = std::make_unique<engine::Engine>(std::move(clock));
        m_scripts = std::make_shared<RecordingScripts>();
        m_net->SetScriptDispatch(m_scripts);
        m_object = m_engine->CreateGameObject("NetRoot");
        m_reader = m_object->AddComponent<CodeReader>(m_net.get());
        m_serverNet = m_object->AddComponent<ServerNet>(m_net);
        Frame(0); // Start installs the per-packet callback
    }

    void TearDown() override {
        // The engine goes first, so the component closes its connections while the server still
        // runs. The base TearDown comes last because it waits for the receive loops and then stops
        // the server.
        m_engine.reset(); // OnDestroy: DisconnectAll
        // These switches are static and outlive the fixture; left on, they would change the
        // results of later tests in the same process.
        AppConst::UseSocketTimeoutDetect = false;
        AppConst::UseApplicationPause = false;
        engine::Application::ResetToDefaults();
        LoopbackFixture::TearDown();
    }

    void Frame(double seconds = 1.0 / 60.0) {
        // The clock moves before the frame runs, so the frame sees `seconds` as its duration.
        // Frame(0) runs the components without adding time.
        m_clock->Advance(seconds);
        m_engine->RunFrame();
    }

    // Opens connection `idx` by sending an echo request and waiting for the answer. The queue must
    // be empty on entry, or the wait ends at once on an older message. The answer is cleared
    // without being dispatched, so the first message a test dispatches still counts as the
    // manager's first.
    void Connect(int idx) {
        ASSERT_TRUE(m_net->SendMessg(gamefamily::kEcho, 1, {}, idx));
        ASSERT_TRUE(WaitUntil([&] { return m_net->Requests().Size() >= 1; }));
        m_net->Requests().Clear();
    }

    /// Frames of `seconds` each, returning how many offline calls of each kind each frame made.
    std::vector<std::pair<std::size_t, std::size_t>> OfflineFrames(int frames, double seconds) {
        std::vector<std::pair<std::size_t, std::size_t>> counts;
        for (int i = 0; i < frames; ++i) {
            // Totals are read before and after the frame and subtracted, so each pair holds only
            // that frame's calls, hall first and game second.
            const std::size_t hall = m_scripts->Count(kHall);
            const std::size_t game = m_scripts->Count(kGame);
            Frame(seconds);
            counts.emplace_back(m_scripts->Count(kHall) - hall, m_scripts->Count(kGame) - game);
        }
        return counts;
    }

    // Observers only: the clock, the object and its components belong to the engine and are gone
    // once TearDown resets it.
    engine::ManualClock* m_clock = nullptr;
    std::unique_ptr<engine::Engine> m_engine;
    std::shared_ptr<RecordingScripts> m_scripts;
    engine::GameObject* m_object = nullptr;
    CodeReader* m_reader = nullptr;
    ServerNet* m_serverNet = nullptr;
};

TEST_F(ServerNetTest, MessagesOfTwoConnectionsAreDispatchedInQueueOrderTheFirstAs10001) {
    StartServer();
    Connect(1);
    Connect(2);
    ASSERT_EQ(ServerNet::instance(), m_serverNet);
    // Server connection n is client connection n (connected in that order). Each message waits
    // until it is queued, so the queue order is known.
    const std::vector<std::pair<int, std::uint16_t>> order = {
        {1, 500}, {2, 600}, {1, 501}, {2, 601}, {2, 602}};
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Message i carries i + 1 bytes and sub i, so a swapped, cut or repeated message differs
        // in length, sub and content.
        const auto body = Pattern(i + 1, static_cast<std::uint8_t>(i));
        ASSERT_TRUE(m_server->Send(order[i].first, order[i].second, static_cast<std::uint16_t>(i), body));
        ASSERT_TRUE(WaitUntil([&] { return m_net->Requests().Size() == i + 1; }));
    }
    Frame();
    ASSERT_EQ(m_scripts->calls.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const ScriptCall& call = m_scripts->calls[i];
        EXPECT_EQ(call.function, kOnSocket);
        // Only the first message has its main replaced: 500 arrives as 10001, while 600, 501, 601
        // and 602 arrive unchanged.
        EXPECT_EQ(call.main, i == 0 ? 10001 : order[i].second) << i;
        EXPECT_EQ(call.sub, i);
        EXPECT_EQ(call.idx, order[i].first);
        EXPECT_EQ(call.body, Pattern(i + 1, static_cast<std::uint8_t>(i)));
        EXPECT_EQ(call.size, i + 1);
    }
    // 10001 only once per manager.
    ASSERT_TRUE(m_server->Send(1, 503, 0, {}));
    // The frame above emptied the queue, so a size of 1 can only be the new message.
    ASSERT_TRUE(WaitUntil([&] { return m_net->Requests().Size() == 1; }));
    Frame();
    EXPECT_EQ(m_scripts->calls.back().main, 503);
}

TEST_F(ServerNetTest, DispatchHoldsNoLockAndDeliversMessagesQueuedMeanwhileInTheSameFrame) {
    LogCapture log;
    m_scripts->onSocket = [&](const ScriptCall& call) {
        if (call.sub == 1) {
            // A script that sends (or a queue that grows) while being called must not deadlock.
            m_net->RequestMessage(700, 2, nullptr, 0, 1);
            // RecordingScripts stores the call before it runs onSocket, so the failing call is
            // counted too. The message queued just before the throw must still be delivered.
            throw std::runtime_error("script error in OnSocket");
        }
    };
    m_net->RequestMessage(700, 1, std::make_shared<const std::vector<std::uint8_t>>(3, 1), 3, 1);
    Frame();
    // Both calls come from a single frame: sub 1, and sub 2 which was queued while sub 1 was being
    // handled.
    ASSERT_EQ(m_scripts->calls.size(), 2u);
    EXPECT_EQ(m_scripts->calls[1].sub, 2);
    // A null body with size 0 reaches the script as an empty body.
    EXPECT_TRUE(m_scripts->calls[1].body.empty());
    EXPECT_EQ(log.Count("script error in OnSocket"), 1u);
}

TEST_F(ServerNetTest, AFailingMessageInsideABatchLeavesTheRestOfTheBatchInOrder) {
    LogCapture log;
    m_scripts->onSocket = [&](const ScriptCall& call) {
        if (call.sub == 2 || call.sub == 4) {
            throw std::runtime_error("failed at sub " + std::to_string(call.sub));
        }
        if (call.sub == 3) {
            m_net->SetMessageOne(false); // the next message taken counts as the first again
        }
    };
    for (std::uint16_t sub = 1; sub <= 5; ++sub) {
        m_net->RequestMessage(700 + sub, sub, nullptr, 0, 1);
    }
    Frame(); // one round of the queue: one batch
    ASSERT_EQ(m_scripts->calls.size(), 5u);
    // Mains are 700 + sub except for the first message. Sub 1 is first and becomes 10001; sub 3
    // resets the mark, so sub 4 becomes 10001 as well. Sub 4 then throws, yet sub 5 keeps 705, so
    // a failed call still uses up the mark.
    const std::vector<std::uint16_t> mains = {10001, 702, 703, 10001, 705};
    for (std::size_t i = 0; i < mains.size(); ++i) {
        EXPECT_EQ(m_scripts->calls[i].sub, i + 1);
        EXPECT_EQ(m_scripts->calls[i].main, mains[i]) << i;
    }
    EXPECT_EQ(log.Count("failed at sub 2"), 1u);
    EXPECT_EQ(log.Count("failed at sub 4"), 1u);
}

/// A script host whose batch entry fails the first `failures` times before taking a message.
class FailingBatchScripts : public RecordingScripts {
public:
    // Throws before the batch is touched, so the caller sees a failure with no message taken and
    // has to make progress itself.
    void OnSocketBatch(RequestBatch& batch) override {
        if (failures > 0) {
            --failures;
            throw std::runtime_error("host failed before taking");
        }
        RecordingScripts::OnSocketBatch(batch);
    }
    int failures = 0;
};

TEST_F(ServerNetTest, AHostFailingBeforeTakingAMessageLosesOneMessagePerFailureAndNeverHangs) {
    // {failures, subs delivered of 1..3}
    const std::vector<std::pair<int, std::vector<std::uint16_t>>> cases = {
        {0, {1, 2, 3}}, {1, {2, 3}}, {2, {3}}, {3, {}}, {1000, {}}};
    for (const auto& [failures, delivered] : cases) {
        LogCapture log;
        // A new host for each case, so its recorded calls start empty.
        auto scripts = std::make_shared<FailingBatchScripts>();
        scripts->failures = failures;
        m_net->SetScriptDispatch(scripts);
        for (std::uint16_t sub = 1; sub <= 3; ++sub) {
            m_net->RequestMessage(700, sub, nullptr, 0, 1);
        }
        Frame();
        std::vector<std::uint16_t> subs;
        for (const ScriptCall& call : scripts->calls) {
            subs.push_back(call.sub);
        }
        EXPECT_EQ(subs, delivered) << failures;
        EXPECT_EQ(log.Count("host failed before taking"), static_cast<std::size_t>(std::min(failures, 3)))
            << failures;
        EXPECT_EQ(m_net->Requests().Size(), 0u);
    }
}

TEST_F(ServerNetTest, FailureCodeIsReadableUntilTheEndOfTheNextFrame) {
    StartServer();
    Connect(1);
    ASSERT_TRUE(m_server->Fault(1, GameFault::ShutDown));
    ASSERT_TRUE(WaitForCode("1_95005"));
    // Drops what the reader saw in the SetUp frame, leaving exactly one entry for the frame that
    // follows.
    m_reader->seen.clear();
    Frame();
    // The reader still sees the code during the frame, and it is empty once the frame has ended.
    // The leading 1 matches the connection that failed.
    EXPECT_EQ(m_reader->seen, std::vector<std::string>{"1_95005"});
    EXPECT_EQ(m_net->ExceptionInfoCode(), "");
    Frame();
    EXPECT_EQ(m_reader->seen.back(), "");
}

TEST_F(ServerNetTest, SilenceIsReportedEveryFrameUntilAHeadArrivesOrResetTime) {
    AppConst::UseSocketTimeoutDetect = true;
    StartServer();
    int checks = 0;
    // Adds 100 for a good check and 1 for a bad one, so the later total of 3 means three bad
    // reports and no good one.
    m_serverNet->OnNetStateChecked = [&](bool ok) { checks += ok ? 100 : 1; };

    // Nothing connected: nothing counts and nothing is reported.
    EXPECT_EQ(OfflineFrames(4, 10), (std::vector<std::pair<std::size_t, std::size_t>>(4, {0, 0})));
    EXPECT_EQ(m_serverNet->plazaTimer(), 0);
    EXPECT_EQ(m_serverNet->gameTimer(), 0);

    Connect(1);
    // With frames of 10 s, nothing is reported at 10 and 20 s; the report starts in the third
    // frame, at 30 s, and repeats in each frame after it.
    EXPECT_EQ(OfflineFrames(5, 10),
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0}}));
    EXPECT_EQ(checks, 3);
    // A packet head on connection 1 restarts its timer.
    ASSERT_TRUE(m_server->Send(1, 800, 0, {}));
    ASSERT_TRUE(WaitUntil([&] { return m_net->Requests().Size() == 1; }));
    // The timer is already back at 0 before a frame runs, so the arrival resets it, not the
    // dispatch.
    EXPECT_EQ(m_serverNet->plazaTimer(), 0);
    EXPECT_EQ(OfflineFrames(3, 10),
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {0, 0}, {1, 0}}));
    m_serverNet->ResetTime();
    EXPECT_EQ(OfflineFrames(1, 10), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}}));

    // Connection 2 joins late: its timer starts from 0, not from when the manager started.
    Connect(2);
    // Restarts both counts together, so both connections reach 30 s in the same third frame.
    m_serverNet->ResetTime();
    EXPECT_EQ(OfflineFrames(4, 10),
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {0, 0}, {1, 1}, {1, 1}}));
    // A closed connection stops counting and reporting.
    m_serverNet->Disconnect(1);
    m_serverNet->Disconnect(2);
    EXPECT_EQ(OfflineFrames(2, 10), (std::vector<std::pair<std::size_t, std::size_t>>(2, {0, 0})));
    EXPECT_EQ(m_serverNet->gameTimer(), 0);
}

// `hallAtResume` and `gameAtResume` are totals right after the resume; `hallNextFrame` is what the
// following frame adds to the hall total.
struct PauseCase {
    const char* name;
    std::vector<int> connected;
    double pausedSeconds;
    std::size_t hallAtResume;
    std::size_t gameAtResume;
    std::size_t hallNextFrame;
};

class ServerNetPauseTest : public ServerNetTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(ServerNetPauseTest, ResumeReportsAsTheConnectionsStand) {
    const PauseCase& c = GetParam();
    AppConst::UseApplicationPause = true;
    // The first frame after the pause also sees the paused time as its duration; with connections
    // open the silence check would report for that reason, so it only runs where nothing is open.
    AppConst::UseSocketTimeoutDetect = c.connected.empty();
    StartServer();
    for (int idx : c.connected) {
        Connect(idx);
    }
    m_engine->SendApplicationPause(true);
    // Time passes between the two notifications without a frame, so the counts checked next come
    // from the resume itself.
    m_clock->Advance(c.pausedSeconds);
    m_engine->SendApplicationPause(false);
    EXPECT_EQ(m_scripts->Count(kHall), c.hallAtResume);
    EXPECT_EQ(m_scripts->Count(kGame), c.gameAtResume);
    Frame(0);
    EXPECT_EQ(m_scripts->Count(kHall), c.hallAtResume + c.hallNextFrame);
    EXPECT_EQ(m_scripts->Count(kGame), c.gameAtResume);
    Frame(0);
    EXPECT_EQ(m_scripts->Count(kHall), c.hallAtResume + c.hallNextFrame) << "reported twice";
}

// A pause of 31 s is reported and one of exactly 30 s is not. An open connection 2 turns the
// report into the game one, even with connection 1 open. With nothing open the hall report comes
// one frame later.
INSTANTIATE_TEST_SUITE_P(Cases, ServerNetPauseTest,
                         ::testing::Values(PauseCase{"HallOnly", {1}, 31, 1, 0, 0},
                                           PauseCase{"GameOpen", {1, 2}, 31, 0, 1, 0},
                                           PauseCase{"GameOnly", {2}, 31, 0, 1, 0},
                                           PauseCase{"Neither", {}, 31, 0, 0, 1},
                                           PauseCase{"ExactlyThirty", {1, 2}, 30, 0, 0, 0},
                                           PauseCase{"NeitherExactlyThirty", {}, 30, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerNetTest, DisconnectAllClosesEverySlotAndEmptiesTheTable) {
    StartServer();
    Connect(1);
    Connect(2);
    // Two open connections give a table size of 3, not 2.
    ASSERT_EQ(m_net->TableSize(), 3u);
    m_serverNet->DisconnectAll();
    EXPECT_EQ(m_net->TableSize(), 0u);
    EXPECT_FALSE(m_serverNet->SocketState(1));
    EXPECT_FALSE(m_serverNet->SocketState(2));
    EXPECT_TRUE(m_net->WaitForLoops(kPatience));
    EXPECT_FALSE(m_net->HasCloseSubscribers());
}

TEST_F(ServerNetTest, FiltersRunInNameOrderAndCanBeReplacedOrRemoved) {
    std::vector<std::string> ran;
    auto filter = [&](std::string tag) {
        return [&ran, tag](int m, int s, const std::vector<std::uint8_t>& data) {
            ran.push_back(tag + ":" + std::to_string(m) + "/" + std::to_string(s) + "/" +
                          std::to_string(data.size()));
        };
    };
    m_net->PushMsgFilter("b", filter("b"));
    m_net->PushMsgFilter("a", filter("a"));
    m_net->PushMsgFilter("c", filter("c"));
    // Pushing under a name already in use replaces that filter and keeps its place: "B" runs where
    // "b" would have, after "a". Removing an unknown name does nothing.
    m_net->PushMsgFilter("b", filter("B"));
    m_net->UninstallMsgFilter("c");
    m_net->UninstallMsgFilter("missing");
    m_net->SendMsg2Filters(3, 4, {1, 2});
    EXPECT_EQ(ran, (std::vector<std::string>{"a:3/4/2", "B:3/4/2"}));
}

TEST_F(ServerNetTest, DestroyingTheComponentClosesItsConnections) {
    StartServer();
    Connect(1);
    engine::Destroy(m_object);
    // The checks follow a full frame, which gives the engine the chance to carry out the
    // destruction.
    Frame();
    EXPECT_EQ(ServerNet::instance(), nullptr);
    EXPECT_EQ(m_net->TableSize(), 0u);
    EXPECT_TRUE(m_net->WaitForLoops(kPatience));
}

} // namespace
} // namespace hall::nettest
