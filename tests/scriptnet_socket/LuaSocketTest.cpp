// Scripts driving the socket client: Network.OnSocket through "DispatchMessage" and SocketCommand,
// the script-visible Package, ByteBuffer and NetworkManager members.

#include "SocketFixture.h"
#include "binding/Binding.h"
#include "core/Util.h"
#include "engine/Application.h"
#include "script/LuaManager.h"
#include "scriptnet/ScriptNetModules.h"
#include "scriptnet/SocketCommand.h"
#include "scriptnet/SocketEvents.h"
#include "support/ScriptRunner.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <unistd.h>

namespace hall::sockettest {
namespace {

// Runs Lua scripts against the same server and manager as the C++ tests. Queued events pass
// through the DISPATCH_MESSAGE command to SocketCommand, which calls Network.OnSocket in the
// script; each test therefore defines its own Network table before it lets a frame deliver events.
class LuaSocketTest : public testsupport::ScriptRunner<SocketTest> {
protected:
    LuaSocketTest() {
        // The process ID keeps test processes that run at the same time out of each other's
        // directories.
        m_root = std::filesystem::temp_directory_path() / ("h12s-" + std::to_string(::getpid()));
        engine::Application::SetPersistentDataPath(m_root.string());
        AppFacade::Instance().RegisterCommand(NotiConst::DISPATCH_MESSAGE, CommandType<SocketCommand>());
        ScriptModules modules = DefaultScriptModules();
        // The socket classes are added to the default modules before the list is moved into the
        // LuaManager; without them scripts would lack Package, ByteBuffer and NetworkManager.
        modules.classes.push_back(&OpenPackage);
        modules.classes.push_back(&OpenByteBuffer);
        modules.classes.push_back(&OpenNetworkManager);
        lua = host->AddComponent<LuaManager>(std::move(modules));
        AppFacade::Instance().AddManager(ManagerName::Lua, lua);
    }

    ~LuaSocketTest() override {
        // The path is process-wide state, so it is reset for whatever test runs next.
        engine::Application::SetPersistentDataPath("");
        std::error_code ec;
        // The error_code overload reports failure without throwing a filesystem error, which must
        // not escape a destructor.
        std::filesystem::remove_all(m_root, ec);
    }

    binding::State& ScriptState() override { return *lua->lua(); }

    // Created through the host's AddComponent; this class never deletes it.
    LuaManager* lua = nullptr;

private:
    std::filesystem::path m_root;
};

TEST_F(LuaSocketTest, AScriptConnectsSendsAndReceivesTheEchoInOnSocket) {
    StartServer();
    // Key -101 is Connect and -104 a received message, as the checks on the log confirm. The
    // script sends from inside the Connect call, when the ID has a connection, and reads the echo
    // in the order it was written: integer, then string.
    Run(R"(
        Network = { log = {} }
        function Network.OnSocket(key, package)
            local entry = { key = key, id = package.socketID, main = package.wMainCmdID,
                            sub = package.wSubCmdID, hasBuffer = package.buffer ~= nil }
            table.insert(Network.log, entry)
            local net = LuaFramework.NetworkManager.instance
            if key == -101 then
                local buffer = LuaFramework.ByteBuffer.New()
                buffer:WriteInt(4242)
                buffer:WriteString("héllo")
                net:SendMessage(Package.New(900, 6, buffer, 0, package.socketID))
            elseif key == -104 then
                entry.size = package.wSize
                entry.n = package.buffer:ReadInt()
                entry.text = package.buffer:ReadString()
            end
        end
    )");
    Run("LuaFramework.NetworkManager.instance:SendConnect('127.0.0.1', " + std::to_string(server->Port()) +
        ", 12)");
    ASSERT_TRUE(FramesUntil([&] { return Number("#Network.log") >= 2; }));
    EXPECT_EQ(Number("Network.log[1].key"), Protocal::Connect);
    EXPECT_EQ(Number("Network.log[1].id"), 12);
    EXPECT_EQ(Number("Network.log[1].main"), 0);
    EXPECT_FALSE(Truthy("Network.log[1].hasBuffer"));
    EXPECT_EQ(Number("Network.log[2].key"), Protocal::Login);
    EXPECT_EQ(Number("Network.log[2].main"), gamefamily::kEcho);
    EXPECT_EQ(Number("Network.log[2].sub"), 6);
    EXPECT_EQ(Number("Network.log[2].n"), 4242);
    EXPECT_EQ(Text("Network.log[2].text"), "héllo");
    // Four bytes for the integer, two for the string's length and ten for five characters at two
    // bytes each, 16 in all. The é takes no more room than the other letters.
    EXPECT_EQ(Number("Network.log[2].size"), 4 + 2 + 10);
    EXPECT_FALSE(Truthy("LuaFramework.NetworkManager.instance:IsDisconnect(12)"));
    Run("LuaFramework.NetworkManager.instance:Disconnect(12)");
    EXPECT_TRUE(Truthy("LuaFramework.NetworkManager.instance:IsDisconnect(12)"));
}

// One argument is the socket ID alone; five are main command, sub command, buffer, size and socket
// ID, where the buffer may be nil.
TEST_F(LuaSocketTest, PackageNewTakesOneOrFiveArguments) {
    EXPECT_EQ(Number("Package.New(7).socketID"), 7);
    EXPECT_EQ(ErrorOf("local p = Package.New(1, 2, LuaFramework.ByteBuffer.New(), 10, 7)"), "");
    EXPECT_EQ(Number("Package.New(1, 2, nil, 10, 7).wSize"), 10);
    // Calls with none, two, four and six arguments must fail with an error that names the
    // function, not fall back to one of the valid forms.
    for (const char* call : {"Package.New()", "Package.New(1, 2)", "Package.New(1, 2, nil, 4)",
                             "Package.New(1, 2, nil, 4, 5, 6)"}) {
        SCOPED_TRACE(call);
        EXPECT_THAT(ErrorOf(call), ::testing::HasSubstr("'Package.New'"));
    }
}

TEST_F(LuaSocketTest, PackageFieldsAreWritableAndKeepTheirBuffer) {
    // 513 is 0x0201, so its two bytes differ and a swapped byte order would read back as 258.
    Run(R"(
        p = Package.New(3)
        b = LuaFramework.ByteBuffer.New()
        b:WriteShort(513)
        p.buffer = b
        p.wMainCmdID = 901
        p.wSize = 2
    )");
    // Reading the field returns the very buffer that was assigned, not an equal copy.
    EXPECT_TRUE(Truthy("p.buffer == b"));
    EXPECT_EQ(Number("p.wMainCmdID"), 901);
    EXPECT_EQ(Number("LuaFramework.ByteBuffer.New(p.buffer:ToBytes()):ReadShort()"), 513);
    // A negative command is refused with a range error instead of wrapping to a large unsigned
    // number.
    EXPECT_THAT(ErrorOf("p.wMainCmdID = -1"), ::testing::HasSubstr("range"));
}

TEST_F(LuaSocketTest, AnEventQueuedDuringDeliveryGoesOutInTheSameFrame) {
    // Only key 1 queues a further event. Without that condition each delivery would add another
    // one, and since new events go out in the same frame, the frame would not end.
    Run(R"(
        Network = { keys = {} }
        function Network.OnSocket(key, package)
            table.insert(Network.keys, key)
            if key == 1 then LuaFramework.NetworkManager.AddEvent(2, Package.New(package.socketID)) end
        end
    )");
    NetworkManager::AddEvent(1, std::make_shared<Package>(9));
    Frame();
    EXPECT_EQ(Number("#Network.keys"), 2);
    EXPECT_EQ(Number("Network.keys[2]"), 2);
}

TEST_F(LuaSocketTest, ScriptErrorsInOnSocketAreLoggedAndTheNextEventStillArrives) {
    // The count is raised before the error, so a total of 2 shows that both calls really began.
    Run(R"(
        Network = { count = 0 }
        function Network.OnSocket(key, package)
            Network.count = Network.count + 1
            if key == 1 then error("boom") end
        end
    )");
    NetworkManager::AddEvent(1, std::make_shared<Package>(1));
    // Both events are queued before the frame, so the second is already waiting when the first
    // call fails.
    NetworkManager::AddEvent(2, std::make_shared<Package>(1));
    Frame();
    EXPECT_EQ(Number("Network.count"), 2);
    EXPECT_EQ(CountLines(engine::LogType::Error, "boom"), 1u);
}

TEST_F(LuaSocketTest, ThePackageStaysUsableAfterTheCall) {
    Run(R"(
        Network = {}
        function Network.OnSocket(key, package) Network.kept = package end
    )");
    // The bytes 2A 00 00 00 are 42 as a little-endian integer.
    auto buffer = std::make_shared<ByteBuffer>(std::vector<std::uint8_t>{0x2A, 0, 0, 0});
    NetworkManager::AddEvent(Protocal::Login, std::make_shared<Package>(1, 2, buffer, 4, 3));
    Frame();
    // A full collection would free the package if the script's reference in Network.kept did not
    // hold it.
    lua->LuaGC();
    EXPECT_EQ(Number("Network.kept.buffer:ReadInt()"), 42);
}

// Received messages cut from one read: a script keeps one message's buffer without its package;
// after later messages and a full collection it reads that body's bytes and no others, and holds
// nothing of the read they came in.
TEST_F(LuaSocketTest, AReceivedBufferKeptWithoutItsPackageKeepsExactlyItsBytes) {
    // Only the middle message's buffer is kept; the others are read at once and dropped.
    Run(R"(
        Network = { n = 0 }
        function Network.OnSocket(key, package)
            if key ~= -104 then return end
            Network.n = Network.n + 1
            if package.wSubCmdID == 1 then Network.kept = package.buffer else package.buffer:ReadInt() end
        end
    )");
    // One read holds three four-byte little-endian bodies: 7, 42 and 9.
    auto read = std::make_shared<const std::vector<std::uint8_t>>(
        std::vector<std::uint8_t>{7, 0, 0, 0, 0x2A, 0, 0, 0, 9, 0, 0, 0});
    // Each message refers to its slice of the shared read by offset and length: 0, 4 and 8, each 4
    // bytes long. The sub command is the index, so message 1 is the one holding 42.
    for (std::uint16_t i = 0; i < 3; ++i)
        SocketEvents().Push(ReceivedMessage{{read, static_cast<std::uint32_t>(4 * i), 4}, 1, i, 1});
    Frame();
    lua->LuaGC();
    EXPECT_EQ(Number("Network.n"), 3);
    EXPECT_EQ(read.use_count(), 1) << "a kept buffer holds the read's bytes";
    // Dropping the last reference frees the read, so the 42 below can only come from the buffer's
    // own bytes.
    read.reset();
    EXPECT_EQ(Number("Network.kept:ReadInt()"), 42);
    // The four bytes are used up; a buffer reaching into the rest of the read would return the 9
    // of the next message here.
    EXPECT_THROW(Run("Network.kept:ReadByte()"), std::exception);
}

// A message without a body is ignored, but a body of the wrong type is a programming error and
// throws.
TEST_F(LuaSocketTest, SocketCommandIgnoresAnEmptyBodyAndRefusesAnotherType) {
    SocketCommand command;
    Message empty(NotiConst::DISPATCH_MESSAGE);
    EXPECT_NO_THROW(command.Execute(empty));
    Message wrong(NotiConst::DISPATCH_MESSAGE, std::string("not a pair"));
    EXPECT_THROW(command.Execute(wrong), std::logic_error);
}

TEST_F(LuaSocketTest, TheManagerMembersScriptsCall) {
    Run(R"(
        Network = {}
        function Network.Echo(a, b) return a + b, "two" end
        net = LuaFramework.NetworkManager.instance
    )");
    // 0xC0A8010A has the bytes 192, 168, 1 and 10 from the top. S2CIntToIp prints them from the
    // high end and C2SIntToIp from the low end, hence the reversed address below.
    EXPECT_EQ(Text("net:S2CIntToIp(0xC0A8010A)"), "192.168.1.10");
    EXPECT_EQ(Text("net:C2SIntToIp(0xC0A8010A)"), "10.1.168.192");
    // The method name is looked up in the script's Network table. Results come back as an array
    // indexed from 0, and a missing method gives nil instead of an error.
    EXPECT_EQ(Number("net:CallMethod('Echo', 2, 3)[0]"), 5);
    EXPECT_TRUE(Truthy("net:CallMethod('Missing') == nil"));
    // ID 5 is new here, so the call creates its client, which then counts as disconnected.
    EXPECT_TRUE(Truthy("net:getSocketClient(5).socketID == 5"));
    EXPECT_TRUE(Truthy("net:IsDisconnect(5)"));
    // GetData: a u16 byte count, then that many bytes of text.
    Run(R"(
        local b = LuaFramework.ByteBuffer.New()
        b:WriteByte(7); b:WriteUInt16(4); b:WriteBytes(2, "ab")
        b:WriteUInt16(4); b:WriteBytes(2, "hi")
        data = net:GetData({1, 0, 2, 3, "2", 3}, LuaFramework.ByteBuffer.New(b:ToBytes()))
    )");
    EXPECT_EQ(Text("data[0]"), "7");
    // Code 0 consumes no bytes, so the entry after it reads straight on from the 7.
    EXPECT_EQ(Text("data[1]"), "null");
    EXPECT_EQ(Text("data[2]"), "4");
    // The count before it is in bytes: 4 bytes give two characters.
    EXPECT_EQ(Text("data[3]"), "ab");
    EXPECT_EQ(Text("data[4]"), "4");
    EXPECT_EQ(Text("data[5]"), "hi");
    // Code 3 comes first here, so no earlier entry supplies its length.
    EXPECT_THAT(ErrorOf("net:GetData({3}, LuaFramework.ByteBuffer.New('abcd'))"),
                ::testing::HasSubstr("byte count"));
}

TEST_F(LuaSocketTest, EncoderAndDecoderWorkOnAnEncryptOfTheScript) {
    ServerPackets packets;
    const auto packet = packets.Packet(900, 4, {5, 6, 7});
    binding::State& state = *lua->lua();
    lua_State* L = state.L();
    // The packet is binary and may contain zero bytes, so it is pushed with an explicit length and
    // handed over as a global instead of being written into the script text.
    lua_pushlstring(L, reinterpret_cast<const char*>(packet.data()), packet.size());
    lua_setglobal(L, "packet");
    // Each call gets a new Encrypt because cipher state moves on with every packet; the packet
    // made above is the first of its sender, so only an unused Encrypt matches it.
    Run(R"(
        net = LuaFramework.NetworkManager.instance
        head, body = net:decoder(packet, #packet, LuaFramework.Encrypt.New())
        wire = net:encoder(900, 4, "abc", LuaFramework.Encrypt.New())
    )");
    EXPECT_EQ(Number("head.CommandInfo.wMainCmdID"), 900);
    EXPECT_EQ(Number("head.CommandInfo.wSubCmdID"), 4);
    // The size in the head counts the whole packet, head included.
    EXPECT_EQ(Number("head.CmdInfo.wPacketSize"), packet.size());
    EXPECT_EQ(Text("body"), std::string("\x05\x06\x07"));
    // Twelve bytes of head, four of key and three of body make 19.
    EXPECT_EQ(Number("#wire"), 12 + 4 + 3) << "a first packet carries the key";
    EXPECT_THAT(ErrorOf("net:decoder('short', 5, LuaFramework.Encrypt.New())"),
                ::testing::HasSubstr("8 needed"));
}

} // namespace
} // namespace hall::sockettest
