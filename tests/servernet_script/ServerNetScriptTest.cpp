// Received messages and offline reports reaching the scripts through ServerNet, and ServerNet's
// script registration, against the loopback game server.

#include "ServerNetScriptFixture.h"
#include "gamenet/ServerSocket.h"

namespace servernettest {
namespace {

// Records every call as {main, sub, first int or false, size, idx}; sub 66 raises an error.
constexpr const char* kRecordingNetwork = R"(
received = {}
Network = {}
function Network.OnSocket(main, sub, buffer, size, idx)
    if sub == 66 then error("refused sub 66") end
    local value = false
    if size >= 4 then value = buffer:ReadInt() end
    received[#received + 1] = {main = main, sub = sub, value = value, size = size, idx = idx}
end
)";

// The first message dispatched arrives as main 10001 whatever main it was sent with, and the
// second keeps its own 900. Both sends use index 2, whose address the script sets itself.
TEST_F(ServerNetScriptTest, EchoReachesOnSocketAs10001FirstWithTheBodyReadable) {
    StartServer();
    Run(kRecordingNetwork);
    Run("ServerNet.SetServerIp('127.0.0.1', " + std::to_string(m_server->Port()) + R"(, 2)
        local b = LuaFramework.ByteBuffer.New()
        b:WriteInt(-123456789)
        b:WriteInt(7)
        sent = ServerNet.SendMessg(900, 5, b, 2))");
    EXPECT_EQ(Text("tostring(sent)"), "true");
    // Waiting for the first echo before the second send fixes which message is first in the queue.
    ASSERT_TRUE(WaitUntil([&] { return m_net->Requests().Size() == 1; }));
    // A byte string is a body too.
    Run(R"(ServerNet.SendMessg(900, 6, "\21\205\91\7", 2))");
    ASSERT_TRUE(WaitUntil([&] { return m_net->Requests().Size() == 2; }));
    Frame();

    ASSERT_EQ(Number("#received"), 2);
    EXPECT_EQ(Number("received[1].main"), 10001);
    EXPECT_EQ(Number("received[1].sub"), 5);
    EXPECT_EQ(Number("received[1].value"), -123456789);
    // Two four-byte ints were written, so the size is 8 even though the handler reads only the
    // first.
    EXPECT_EQ(Number("received[1].size"), 8);
    EXPECT_EQ(Number("received[1].idx"), 2);
    EXPECT_EQ(Number("received[2].main"), 900);
    EXPECT_EQ(Number("received[2].sub"), 6);
    // The string's decimal escapes 21, 205, 91 and 7 are 0x15, 0xCD, 0x5B and 0x07. Read lowest
    // byte first they give 0x075BCD15, which is 123456789.
    EXPECT_EQ(Number("received[2].value"), 0x075BCD15);
    EXPECT_EQ(Number("received[2].size"), 4);
}

// Each message carries its position in its sub and its body, so a swap or a mixed-up connection
// shows in the checks. For i = 2 the script must see main 502, sub 2, idx 1 and value 12.
TEST_F(ServerNetScriptTest, MessagesOfTwoConnectionsReachTheScriptInQueueOrder) {
    StartServer();
    Run(kRecordingNetwork);
    // The order of these two calls matters: the server numbers its connections as they arrive, and
    // Send below relies on those numbers matching the client's indices.
    Connect(1);
    Connect(2);
    // Server connection n is client connection n; each message waits until queued.
    const std::vector<std::pair<int, std::uint16_t>> order = {{2, 601}, {1, 501}, {1, 502}, {2, 602}};
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::vector<std::uint8_t> body = {static_cast<std::uint8_t>(i + 10), 0, 0, 0};
        ASSERT_TRUE(m_server->Send(order[i].first, order[i].second, static_cast<std::uint16_t>(i), body));
        // The connections are received independently, so sending the next message before this one
        // is queued would leave the order to chance.
        ASSERT_TRUE(WaitUntil([&] { return m_net->Requests().Size() == i + 1; }));
    }
    Frame();
    ASSERT_EQ(Number("#received"), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string at = "received[" + std::to_string(i + 1) + "].";
        // Only the very first message is renamed to 10001. The first one from connection 1, at i =
        // 1, keeps main 501, so the renaming is not done per connection.
        EXPECT_EQ(Number(at + "main"), i == 0 ? 10001 : order[i].second) << i;
        EXPECT_EQ(Number(at + "sub"), i) << i;
        EXPECT_EQ(Number(at + "idx"), order[i].first) << i;
        EXPECT_EQ(Number(at + "value"), i + 10) << i;
    }
}

TEST_F(ServerNetScriptTest, AScriptErrorIsLoggedWithItsTracebackAndTheNextMessageStillArrives) {
    StartServer();
    Run(kRecordingNetwork);
    Connect(2);
    // Index 2 is the only connection made in this test, so the server knows it as number 1. This
    // message also takes the 10001 slot, which is why the next one shows its own main 701.
    ASSERT_TRUE(m_server->Send(1, 700, 66, {}));
    ASSERT_TRUE(m_server->Send(1, 701, 3, std::vector<std::uint8_t>{1, 0, 0, 0}));
    ASSERT_TRUE(WaitUntil([&] { return m_net->Requests().Size() == 2; }));
    Frame();

    const std::vector<LogLine> errors = LinesOf(engine::LogType::Error, "refused sub 66");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].stackTrace.find("stack traceback"), std::string::npos) << errors[0].stackTrace;
    // The handler raises its error before it appends, so the refused message leaves no entry.
    ASSERT_EQ(Number("#received"), 1);
    EXPECT_EQ(Number("received[1].main"), 701);
    EXPECT_EQ(Number("received[1].sub"), 3);
    EXPECT_EQ(Number("received[1].value"), 1);
    // The stack is left as it was: later frames still dispatch.
    ASSERT_TRUE(m_server->Send(1, 702, 4, {}));
    // The frame above emptied the queue, so a size of 1 means the new message alone.
    ASSERT_TRUE(WaitUntil([&] { return m_net->Requests().Size() == 1; }));
    Frame();
    EXPECT_EQ(Number("#received"), 2);
}

// Messages are put straight into the queue, so no server or connection is needed. Both handlers
// record the call before they raise an error, so all six calls are listed even though subs 2 and 5
// fail.
TEST_F(ServerNetScriptTest, InsideOneBatchEachScriptErrorIsLoggedAndAReassignedOnSocketGetsTheNextMessage) {
    Run(R"(
        calls = {}
        Network = {}
        local function second(main, sub, buffer, size, idx)
            calls[#calls + 1] = "second:" .. sub .. ":" .. buffer:ReadInt()
            if sub == 5 then error("refused sub 5") end
        end
        function Network.OnSocket(main, sub, buffer, size, idx)
            calls[#calls + 1] = "first:" .. sub .. ":" .. buffer:ReadInt()
            if sub == 2 then error("refused sub 2") end
            if sub == 3 then Network.OnSocket = second end
        end)");
    // The value is the lowest of four bytes, so ReadInt returns it unchanged; sub 6 carries 60,
    // well within a byte.
    const auto body = [](std::uint8_t value) {
        return std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{value, 0, 0, 0});
    };
    for (std::uint16_t sub = 1; sub <= 6; ++sub) {
        m_net->RequestMessage(900, sub, body(static_cast<std::uint8_t>(sub * 10)), 4, 1);
    }
    Frame(); // one round of the queue: one batch
    ASSERT_EQ(Number("#calls"), 6);
    // Sub 3 is still handled by the first function, which replaces Network.OnSocket while it runs.
    // Sub 4 must already reach the second, so the handler has to be looked up again for each
    // message within a batch.
    const std::vector<std::string> expected = {"first:1:10",  "first:2:20",  "first:3:30",
                                               "second:4:40", "second:5:50", "second:6:60"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Text("calls[" + std::to_string(i + 1) + "]"), expected[i]);
    }
    for (const char* error : {"refused sub 2", "refused sub 5"}) {
        const std::vector<LogLine> lines = LinesOf(engine::LogType::Error, error);
        ASSERT_EQ(lines.size(), 1u) << error;
        EXPECT_NE(lines[0].stackTrace.find("stack traceback"), std::string::npos) << lines[0].stackTrace;
    }
    // The stack is left as it was.
    m_net->RequestMessage(900, 7, body(70), 4, 1);
    Frame();
    EXPECT_EQ(Text("calls[7]"), "second:7:70");
}

TEST_F(ServerNetScriptTest, SilenceReportsReachOfflineHallEveryFrameUntilUtilResetTime) {
    // Set before any connection exists. TearDown switches it off again because the flag is
    // process-wide.
    hall::AppConst::UseSocketTimeoutDetect = true;
    StartServer();
    Run(R"(
        hallReports, gameReports = 0, 0
        GameManager = {}
        function GameManager.offlineHall() hallReports = hallReports + 1 end
        function GameManager.offlineGame() gameReports = gameReports + 1 end)");
    Connect(1);
    Frame(0); // the echo's head was seen: the silence starts now
    // The silence is 29.5 seconds here and 30.5 after the next frame, so the two checks enclose
    // the limit. The frame after that reports again, as a report does not restart the count.
    Frame(29.5);
    EXPECT_EQ(Number("hallReports"), 0);
    Frame(1);
    EXPECT_EQ(Number("hallReports"), 1);
    Frame(1);
    EXPECT_EQ(Number("hallReports"), 2);
    Run("Util = LuaFramework.Util; Util.ResetTime(ServerNet.instance)");
    EXPECT_EQ(Number("ServerNet.instance.plazaTimer"), 0);
    // One second after the reset is far below the limit, so the count stays at 2.
    Frame(1);
    EXPECT_EQ(Number("hallReports"), 2);
    EXPECT_EQ(Number("gameReports"), 0);
    // An error in the report is logged and the next frame reports again.
    Run("function GameManager.offlineHall() error('hall report failed') end");
    // The silence has now grown from 0 by 1 and then 30 seconds, so this single frame is past the
    // limit and calls the failing function once.
    Frame(30);
    EXPECT_EQ(LinesOf(engine::LogType::Error, "hall report failed").size(), 1u);
}

// Neither nil nor an object of another bound class is accepted, and both get an error that names
// what was expected.
TEST_F(ServerNetScriptTest, UtilResetTimeRefusesWhatIsNoSceneObjectWithAServerNet) {
    EXPECT_NE(ErrorOf("LuaFramework.Util.ResetTime(nil)").find("scene object"), std::string::npos);
    EXPECT_NE(ErrorOf("LuaFramework.Util.ResetTime(LuaFramework.ByteBuffer.New())").find("scene object"),
              std::string::npos);
    m_engine->Destroy(m_serverNet);
    // The script's view is checked a frame after Destroy, and ServerNet.instance must then read as
    // nil instead of a stale object.
    Frame();
    EXPECT_EQ(Text("tostring(ServerNet.instance)"), "nil");
}

TEST_F(ServerNetScriptTest, RegistrationSendsReportsFailureCodesAndDisconnects) {
    StartServer();
    // No address for index 3: the connect fails, so does the send.
    Run("ok3 = ServerNet.SendMessg(900, 1, 'abc', 3)");
    EXPECT_EQ(Text("tostring(ok3)"), "false");
    EXPECT_EQ(Text("ServerNet.ExceptionInfoCode"), "_95002");
    // The failure code lasts until a frame runs, so it has to be read before this call and is
    // empty after it.
    Frame();
    EXPECT_EQ(Text("ServerNet.ExceptionInfoCode"), "");
    // Unlike the failed connect, which returns false, a bad index or an unsuitable body raises a
    // script error. The buffer refused here was built from given bytes; the one written to in the
    // echo test was accepted.
    EXPECT_NE(ErrorOf("ServerNet.SendMessg(900, 1, 'abc', -1)"), "");
    EXPECT_NE(ErrorOf("ServerNet.SendMessg(900, 1, LuaFramework.ByteBuffer.New('ab'), 2)"), "");

    Run("ServerNet.SendMessg(900, 1, nil, 2)");
    // The echo queued: the loop waits for the next head when the close comes.
    ASSERT_TRUE(WaitUntil([&] { return m_net->Requests().Size() == 1; }));
    EXPECT_EQ(Text("tostring(ServerNet.SocketState(2))"), "true");
    EXPECT_EQ(Text("tostring(ServerNet.SocketState(1))"), "false");
    Run("ServerNet.Disconnect(2)");
    // The state and the code are read once the loop has ended, so the checks do not race with it.
    // No frame runs in between, because a frame would clear the code.
    ASSERT_TRUE(WaitUntil([&] { return m_net->RunningLoops() == 0; }));
    EXPECT_EQ(Text("tostring(ServerNet.SocketState(2))"), "false");
    EXPECT_EQ(Text("ServerNet.ExceptionInfoCode"), "2_95003");

    // Filters: a script function receives what SendMsg2Filters passes.
    Run(R"(
        seen = nil
        ServerNet.PushMsgFilter("probe", function(m, s, data) seen = m .. "/" .. s .. "/" .. #data end)
        ServerNet.SendMsg2Filters(4, 5, "xyz")
        ServerNet.UninstallMsgFilter("probe")
        ServerNet.SendMsg2Filters(6, 7, "")
    )");
    // The length of "xyz" gives the 3. Had the filter stayed installed, the second call would have
    // replaced this with "6/7/0".
    EXPECT_EQ(Text("seen"), "4/5/3");
}

// Network is never defined in this test's Lua state. Two messages in one frame produce a single
// warning, and both leave the queue, so they are not retried later.
TEST_F(ServerNetScriptTest, WithoutNetworkOnSocketMessagesAreDroppedWithOneWarning) {
    StartServer();
    Connect(2);
    ASSERT_TRUE(m_server->Send(1, 700, 1, {}));
    ASSERT_TRUE(m_server->Send(1, 701, 1, {}));
    ASSERT_TRUE(WaitUntil([&] { return m_net->Requests().Size() == 2; }));
    Frame();
    EXPECT_EQ(LinesOf(engine::LogType::Warning, "Network.OnSocket").size(), 1u);
    EXPECT_EQ(m_net->Requests().Size(), 0u);
}

// Three messages in one frame cover a buffer kept by the script, its use during the next call, and
// a buffer collected while its own call is running.
TEST_F(ServerNetScriptTest, ABufferKeptPastOnSocketFailsClearlyAndNeverReadsAnotherMessage) {
    Run(R"(
        calls = 0
        Network = {}
        function Network.OnSocket(main, sub, buffer, size, idx)
            calls = calls + 1
            if calls == 1 then
                kept = buffer
                first = buffer:ReadInt()
                copied = buffer:ReadBytes(2) -- a copy: stays whatever happens to the buffer
            elseif calls == 2 then
                local ok, err = pcall(kept.ReadInt, kept)
                duringNext = ok and "read" or err
                same = rawequal(kept, buffer)
                second = buffer:ReadInt()
            else
                -- Dropped and collected during the call: the host must not touch it afterwards.
                buffer = nil
                collectgarbage("collect")
            end
        end)");
    // Six bytes: a four-byte int holding the given value, then "hi", which is what ReadBytes(2)
    // copies after ReadInt.
    const auto body = [](std::uint8_t first) {
        return std::make_shared<const std::vector<std::uint8_t>>(
            std::vector<std::uint8_t>{first, 0, 0, 0, 'h', 'i'});
    };
    m_net->RequestMessage(900, 1, body(1), 6, 1);
    m_net->RequestMessage(900, 2, body(2), 6, 1);
    m_net->RequestMessage(900, 3, body(3), 6, 1);
    Frame();
    ASSERT_EQ(Number("calls"), 3);
    EXPECT_EQ(Number("first"), 1);
    EXPECT_EQ(Number("second"), 2);
    EXPECT_EQ(Text("copied"), "hi");
    // Each call gets its own buffer object. If one were reused, the kept reference would become
    // valid again and read the second message.
    EXPECT_EQ(Text("tostring(same)"), "false");
    EXPECT_NE(Text("duringNext").find("valid only during the call that delivered it"), std::string::npos)
        << Text("duringNext");
    // After the dispatch, every use fails the same way; closing it is harmless.
    for (const char* use : {"kept:ReadInt()", "kept:ReadString()", "kept:ToBytes()", "kept:WriteInt(1)"}) {
        EXPECT_NE(ErrorOf(use).find("valid only during the call that delivered it"), std::string::npos)
            << use;
    }
    EXPECT_EQ(ErrorOf("kept:Close() kept:Close()"), "");
    // Closing does not change the outcome: a later read still fails with the same explanation.
    EXPECT_NE(ErrorOf("kept:ReadByte()").find("valid only during"), std::string::npos);
}

} // namespace
} // namespace servernettest
