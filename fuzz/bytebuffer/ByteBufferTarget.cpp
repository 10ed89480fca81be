// Input: a count n, n operation bytes (each may take argument bytes from the same script), then the
// data that a read-mode buffer reads. Operations with the high bit set write a value taken from the
// script into a write-mode buffer instead; at the end that buffer is read back and must give every
// value again. The same bytes then drive LuaFramework.ByteBuffer, ByteBuffer2 and Package (which
// carries a buffer) as scripts see them: members picked by name and called with arguments of any
// type, count and range, through the binding layer's checks.
//
// The data also takes the path by which received buffers reach scripts: cut into messages, enciphered
// by a game server's cipher and fed in reads of sizes the operations give, it is reassembled,
// deciphered and inflated by a script socket client, whose packages must carry every message as it
// was sent; the data as it is arrives at a fresh client too. Every package goes to the script as
// Network.OnSocket receives it. A loopback game server sends the data to the game-server connection
// manager too, cut into messages as above or, when the count's high bit is set (which also picks
// ByteBuffer2 for the reads in C++), as it is; what its receive loop queues reaches Network.OnSocket
// as ServerNet delivers it (a buffer valid only during the call), where the same operations read it.

#include "FuzzTargets.h"
#include "ServerNetReceive.h"
#include "binding/Binding.h"
#include "binding/Object.h"
#include "binding/StackGuard.h"
#include "engine/Log.h"
#include "gamenet/BufferErrors.h"
#include "gamenet/ByteBuffer.h"
#include "gamenet/CipherProfile.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/ProtocolError.h"
#include "gamenet/ServerEncrypt.h"
#include "scriptnet/Package.h"
#include "scriptnet/Protocal.h"
#include "scriptnet/ScriptNetModules.h"
#include "scriptnet/SocketClient.h"
#include "scriptnet/SocketClientTable.h"
#include "scriptnet/SocketEvents.h"
#include "scriptnet/servernet/ServerNetScript.h"

#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <variant>

namespace hall::fuzz {
namespace {

using Value = std::variant<std::int64_t, double, std::string, std::vector<std::uint8_t>>;

template <typename Buffer>
void ReadOne(Buffer& reader, std::uint8_t op, Input& script) {
    const int count = static_cast<std::int8_t>(script.Byte()) * 3; // negative counts too
    switch (op % 22) {
    case 0:
        reader.ReadByte();
        break;
    case 1:
        reader.ReadShort();
        break;
    case 2:
        reader.ReadUInt16();
        break;
    case 3:
        reader.ReadInt();
        break;
    case 4:
        reader.ReadUInt32();
        break;
    case 5:
        reader.ReadInt64();
        break;
    case 6:
        reader.ReadUInt64();
        break;
    case 7:
        reader.ReadFloat();
        break;
    case 8:
        reader.ReadDouble();
        break;
    case 9:
        reader.ReadString();
        break;
    case 10:
        reader.ReadString(count);
        break;
    case 11:
        reader.ReadBytes();
        break;
    case 12:
        reader.ReadBytes(static_cast<std::uint16_t>(count));
        break;
    case 13:
        Require(reader.ReadInts(count).size() == static_cast<std::size_t>(count), "ReadInts count");
        break;
    case 14:
        reader.ReadUInt32s(count);
        break;
    case 15:
        reader.ReadInt64s(count);
        break;
    case 16:
        reader.ToBytes();
        break; // a mode error
    case 17:
        reader.WriteInt(count);
        break; // a mode error
    case 18:
        reader.ReadInt32s(count);
        break;
    case 19:
        reader.ReadLong();
        break;
    case 20:
        reader.ReadInt32();
        break;
    default:
        reader.Remaining();
        break;
    }
}

template <typename Buffer>
void RunScript(Input& script, const std::vector<std::uint8_t>& data) {
    Buffer reader(data);
    Buffer writer;
    std::vector<std::function<void(Buffer&)>> checks;
    while (!script.Empty()) {
        const std::uint8_t op = script.Byte();
        if (!(op & 0x80)) {
            const std::size_t before = reader.Position();
            try {
                ReadOne(reader, op, script);
            } catch (const EndOfDataError&) {
                Require(reader.Position() == before, "a failed read does not move");
            } catch (const BufferModeError&) {
            }
            Require(reader.Position() <= data.size(), "position within the data");
            continue;
        }
        const std::uint32_t word = script.Word() | (std::uint32_t{script.Word()} << 16);
        switch (op % 6) {
        case 0:
            writer.WriteInt(static_cast<std::int32_t>(word));
            checks.push_back(
                [word](Buffer& b) { Require(b.ReadInt() == static_cast<std::int32_t>(word), "int"); });
            break;
        case 1: {
            const double d = static_cast<double>(static_cast<std::int32_t>(word)) / 7.0;
            writer.WriteDouble(d);
            checks.push_back([d](Buffer& b) { Require(b.ReadDouble() == d, "double"); });
            break;
        }
        case 2: {
            const float f = static_cast<float>(word & 0xFFFFF) / 3.0f;
            writer.WriteFloat(f);
            checks.push_back([f](Buffer& b) { Require(b.ReadFloat() == f, "float"); });
            break;
        }
        case 3: {
            // Text from the script's bytes; invalid UTF-8 comes back as replacement characters, so
            // the check is only that its count prefix frames it.
            const std::size_t n = std::min<std::size_t>(word % 40, script.Left());
            const std::string text(reinterpret_cast<const char*>(script.Here()), n);
            script.Skip(n);
            writer.WriteString(text);
            checks.push_back([](Buffer& b) { b.ReadString(); });
            break;
        }
        case 4: {
            const std::uint32_t len = word % 12;
            const std::string text = "ab\xE5\xAF\x86";
            try {
                writer.WriteBytes(len, text);
                checks.push_back([len](Buffer& b) {
                    const std::string got = b.ReadString(static_cast<int>(2 * len));
                    Require(got.rfind("ab\xE5\xAF\x86", 0) == 0, "fixed field starts with its text");
                });
            } catch (const std::invalid_argument&) {
                Require(len < 3, "only a short field refuses the text");
            }
            break;
        }
        default:
            writer.WriteLong(static_cast<std::int64_t>(word) << 20);
            checks.push_back([word](Buffer& b) {
                Require(b.ReadLong() == static_cast<std::int64_t>(word) << 20, "long");
            });
            break;
        }
    }
    Buffer back(writer.ToBytes());
    for (const auto& check : checks) {
        check(back);
    }
    Require(back.Remaining() == 0, "every written byte read back");
    back.Close();
    try {
        back.ReadByte();
        Require(false, "a closed buffer refuses reads");
    } catch (const BufferModeError&) {
    }
}

// Every call is protected: a refused call is a script error, never the end of the process.
constexpr const char* kByteBufferDriver = R"(
local B = LuaFramework.ByteBuffer
local names = {"ReadByte", "ReadShort", "ReadUInt16", "ReadInt", "ReadInt32", "ReadUInt32", "ReadInt64",
  "ReadUInt64", "ReadLong", "ReadFloat", "ReadFloat32", "ReadDouble", "ReadString", "ReadBytes", "ReadInts",
  "ReadInt32s", "ReadUInt32s", "ReadInt64s", "ToBytes", "Flush", "Close", "WriteByte", "WriteInt",
  "WriteUInt16", "WriteUInt32", "WriteShort", "WriteLong", "WriteFloat", "WriteDouble", "WriteBytes",
  "WriteString", "New", "NoSuchMember", "Package"}
local arrayReads = {ReadInts = true, ReadInt32s = true, ReadUInt32s = true, ReadInt64s = true}
local fields = {"wMainCmdID", "wSubCmdID", "buffer", "wSize", "socketID", "NoSuchField"}
local pool = {false, 0, 1, -1, 3, 255, 65536, 2^31, -2^31 - 1, 2^53, 0.5, -7.25, 1/0, 0/0, "", "ab",
  "\229\175\134", true, {}, B, LuaFramework.ByteBuffer2}
-- Runs the operations on the buffers; a buffer that ToBytes gives joins them.
local function Drive(buffers, ops)
  local at = 1
  local function byte()
    local b = ops:byte(at) or 0
    at = at + 1
    return b
  end
  while at <= #ops do
    local op = byte()
    local target = buffers[op % #buffers + 1]
    local name = names[byte() % #names + 1]
    local argc = byte() % 4
    local args = {}
    for k = 1, argc do
      local v = byte()
      if v >= 8 then args[k] = v < 200 and pool[v % #pool + 1] or buffers[v % #buffers + 1] end
    end
    if name == "Package" then
      -- A package carries a buffer to the socket: its constructors and fields take any value too.
      local made, package = pcall(Package.New, unpack(args, 1, argc))
      if made and package then
        local field = fields[byte() % #fields + 1]
        pcall(function() package[field] = args[1] end)
        pcall(function() return package[field] end)
      end
    else
      local self = target
      if op >= 240 then self = pool[op % #pool + 1] end
      local ok, result = pcall(function() return target[name](self, unpack(args, 1, argc)) end)
      if ok and name == "ToBytes" and type(result) == "string" and #buffers < 8 then
        buffers[#buffers + 1] = B.New(result)
      elseif ok and arrayReads[name] then
        FuzzReadArray(result, op)
      end
    end
  end
end

function FuzzByteBuffer(data, ops)
  local B2 = LuaFramework.ByteBuffer2
  Drive({B.New(data), B.New(), B.New(nil), B2.New(data), B2.New()}, ops)
end

-- A package of the script socket client as Network.OnSocket gets it: a message reads its body, a
-- loss carries its reason as text.
function FuzzPackage(key, package, ops)
  if key == -104 then
    if package.buffer == nil then error("invariant: a received message carries its buffer") end
    Drive({package.buffer, B.New()}, ops)
  else
    local ok, text = pcall(function() return B.New(package.buffer:ToBytes()):ReadString() end)
    if not ok or text == "" then error("invariant: a loss names its reason: " .. tostring(text)) end
    Drive({package.buffer}, ops)
  end
end

-- The game-server connection's delivery: the buffer is valid during the call only.
local serverOps, kept, broken, filtered = "", nil, nil, nil
ServerNet.PushMsgFilter("fuzz", function(m, s, data) filtered = {m, s, data} end)
Network = {}
function Network.OnSocket(main, sub, buffer, size, idx)
  if kept ~= nil and pcall(function() return kept:ReadByte() end) then
    broken = "a buffer kept past its call still reads"
  end
  kept = buffer
  if #serverOps % 2 == 1 then
    -- As a game script does: the body goes to the installed filters, and an answer goes back while
    -- the connection lasts.
    local ok, body = pcall(function() return buffer:ReadBytes(size) end)
    if not ok or #body ~= size then
      broken = "the delivered buffer holds the body's size"
      return
    end
    filtered = nil
    ServerNet.SendMsg2Filters(main, sub, body)
    if not filtered or filtered[1] ~= main or filtered[2] ~= sub or filtered[3] ~= body then
      broken = "a filter gets the message"
    end
    if ServerNet.SocketState(idx) then
      local answer = B.New()
      answer:WriteBytes(body)
      if not ServerNet.SendMessg(main, sub, answer, idx) then broken = "the answer goes out" end
    end
  end
  Drive({buffer, B.New()}, serverOps)
end
function FuzzServerOps(ops)
  serverOps = ops
end
function FuzzCheck()
  if broken then
    local what = broken
    broken = nil
    error("invariant: " .. what)
  end
end
)";

/// The one runtime of every input; closed at exit, so that nothing it holds counts as a leak.
binding::State& ScriptState() {
    static binding::State state;
    static const bool opened = [] {
        // The socket client logs every message it takes out; the fuzzer's output stays readable.
        engine::log::SetStderrEnabled(false);
        OpenByteBuffer(state);
        OpenPackage(state);
        OpenServerNet(state);
        state.Start();
        state.DoString(kScriptArrayReader, "=fuzz arrays");
        state.DoString(kByteBufferDriver, "=fuzz");
        return true;
    }();
    (void)opened;
    return state;
}

void CallDriver(std::string_view function, std::span<const binding::Value> args) {
    try {
        ScriptState().CallFunction(function, args);
    } catch (const binding::ScriptError& error) {
        std::fprintf(stderr, "%s\n", error.Message().c_str());
        Require(false, "every script call is protected and every invariant holds");
    }
}

void DriveScript(const Input& script, const std::vector<std::uint8_t>& data) {
    const binding::Value args[] = {std::string(data.begin(), data.end()),
                                   std::string(AsText(script.Here(), script.Left()))};
    CallDriver("FuzzByteBuffer", args);
}

/// Network.OnSocket(key, package) of the script socket client, with the operations to run on it.
void DeliverToScript(const SocketEvent& event, std::string_view ops) {
    binding::State& state = ScriptState();
    lua_State* L = state.L();
    binding::StackRestore restore(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.HandlerRef());
    const int handler = lua_gettop(L);
    Require(state.PushFunction("FuzzPackage"), "the driver defines FuzzPackage");
    lua_pushinteger(L, event.first);
    binding::PushShared(L, state, event.second);
    lua_pushlstring(L, ops.data(), ops.size());
    if (lua_pcall(L, 3, 0, handler) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        Require(false, "every script call is protected and every invariant holds");
    }
}

/// Feeds `stream` to a fresh script socket client in reads whose sizes `reads` gives (the rest at once
/// when it runs out) and returns the events it queued.
std::vector<SocketEvent> Receive(std::span<const std::uint8_t> stream, Input reads) {
    constexpr std::uint16_t kSocketId = 3;
    const auto table = std::make_shared<SocketClientTable>();
    const std::shared_ptr<SocketClient> client = table->FindOrAdd(kSocketId, [&] {
        return std::make_shared<SocketClient>(kSocketId, nullptr, table, CipherProfile::BuiltIn());
    });
    SocketClient::loggedIn = true; // as if connected: a broken stream is reported
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::size_t n = reads.Empty() ? stream.size() - at : std::size_t{reads.Byte()} * 5 + 1;
        const std::span<const std::uint8_t> piece = stream.subspan(at, std::min(n, stream.size() - at));
        client->OnReceive(piece);
        at += piece.size();
        Require(client->position() <= SocketClient::MAX_READ, "reassembly within its buffer");
    }
    std::vector<SocketEvent> events;
    SocketEvents().Drain([&](QueuedSocketEvent&& entry) { events.push_back(ToSocketEvent(std::move(entry))); });
    bool lost = false;
    for (const SocketEvent& event : events) {
        Require(!lost, "nothing arrives after a loss");
        lost = event.first != Protocal::Login;
        Require(!lost || event.first == Protocal::Disconnect, "a broken stream is a loss of kind Disconnect");
        Require(event.second && event.second->socketID == kSocketId, "a package names its socket");
    }
    Require(lost == client->Closed(), "a loss closes the client, and only a loss");
    Require(lost == !table->Find(kSocketId), "the lost client leaves the table");
    client->Close();
    SocketClient::loggedIn = false;
    return events;
}

/// The data cut into messages (command words, then a length byte) as a game server sends them; the
/// client must queue each as it was sent, until a packet larger than it accepts ends the connection.
void ReceiveMessages(const std::vector<std::uint8_t>& data, const Input& reads, std::string_view ops) {
    struct Sent {
        std::uint16_t main, sub;
        std::vector<std::uint8_t> body;
    };
    ServerEncrypt server(CipherProfile::BuiltIn());
    std::vector<Sent> sent;
    std::vector<std::uint8_t> stream;
    bool refused = false;
    Input in(data.data(), data.size());
    while (!in.Empty() && !refused) {
        const std::uint16_t main = in.Word();
        const std::uint16_t sub = in.Word();
        const std::size_t wanted = std::size_t{in.Byte()} * 5; // before Left(): it takes a byte
        const std::size_t length = std::min(wanted, in.Left());
        std::vector<std::uint8_t> body(in.Here(), in.Here() + length);
        in.Skip(length);
        const std::vector<std::uint8_t> wire = PacketCodec::Encode(server, main, sub, body);
        stream.insert(stream.end(), wire.begin(), wire.end());
        refused = wire.size() > SocketClient::kMaxIncomingPacket;
        if (!refused) {
            sent.push_back({main, sub, std::move(body)});
        }
    }
    const std::vector<SocketEvent> events = Receive(stream, reads);
    Require(events.size() == sent.size() + (refused ? 1 : 0), "every message arrives, then the refusal");
    for (std::size_t i = 0; i < sent.size(); ++i) {
        Package& package = *events[i].second;
        Require(events[i].first == Protocal::Login, "a message arrives as a message");
        Require(package.wMainCmdID == sent[i].main && package.wSubCmdID == sent[i].sub, "its commands");
        Require(package.wSize == sent[i].body.size() && BufferOf(package)->Remaining() == package.wSize,
                "its size");
        Require(BufferOf(package)->ReadBytes(static_cast<std::uint16_t>(package.wSize)) == sent[i].body,
                "its body");
        // The script reads it from the start.
        BufferOf(package)->ReadOver(std::make_shared<const std::vector<std::uint8_t>>(sent[i].body));
        DeliverToScript(events[i], ops);
    }
    if (refused) {
        Require(events.back().first == Protocal::Disconnect, "an oversized packet ends the connection");
        DeliverToScript(events.back(), ops);
    }
}

/// The data as it is, at a fresh client: whatever it makes of it is well-formed.
void ReceiveRaw(const std::vector<std::uint8_t>& data, const Input& reads, std::string_view ops) {
    for (const SocketEvent& event : Receive(data, reads)) {
        const Package& package = *event.second;
        if (event.first == Protocal::Login) {
            Require(BufferOf(package) && BufferOf(package)->IsReadMode(), "a message is read from its start");
            Require(BufferOf(package)->Remaining() == package.wSize, "a message's size is its body's");
            Require(package.wSize <= PacketCodec::kMaxInflatedBody, "a body within the inflate limit");
        }
        DeliverToScript(event, ops);
    }
}

} // namespace

int ByteBufferOps(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t head = in.Byte();
    const std::size_t scriptSize = std::min<std::size_t>(head & 0x7F, in.Left());
    Input script(in.Here(), scriptSize);
    const Input scriptCopy = script;
    in.Skip(scriptSize);
    const std::vector<std::uint8_t> payload(in.Here(), in.Here() + in.Left());
    DriveScript(scriptCopy, payload);
    const std::string_view ops = AsText(scriptCopy.Here(), scriptCopy.Left());
    CallDriver("FuzzServerOps", std::array<binding::Value, 1>{std::string(ops)});
    ReceiveMessages(payload, scriptCopy, ops);
    ReceiveRaw(payload, scriptCopy, ops);
    static ServerNetScriptDispatch toScripts([] { return &ScriptState(); });
    ServerNetReceive(payload, scriptCopy, !(head & 0x80), ops.size() % 2 == 1, toScripts);
    CallDriver("FuzzCheck", {});
    // The buffers of this input go now, not at some later input (the leak check counts per input).
    ScriptState().Collect();
    if (head & 0x80) {
        RunScript<ByteBuffer2>(script, payload);
    } else {
        RunScript<ByteBuffer>(script, payload);
    }
    return 0;
}

} // namespace hall::fuzz
