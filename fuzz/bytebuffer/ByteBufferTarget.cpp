// Input: a count n, n operation bytes (each may take argument bytes from the same script), then the
// data that a read-mode buffer reads. Operations with the high bit set write a value taken from the
// script into a write-mode buffer instead; at the end that buffer is read back and must give every
// value again. The same bytes then drive LuaFramework.ByteBuffer (and Package, which carries one) as
// scripts see them: members picked by name and called with arguments of any type, count and range,
// through the binding layer's checks.

#include "FuzzTargets.h"
#include "binding/Binding.h"
#include "gamenet/BufferErrors.h"
#include "gamenet/ByteBuffer.h"
#include "scriptnet/ScriptNetModules.h"

#include <bit>
#include <cstring>
#include <functional>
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
constexpr const char* kScriptDriver = R"(
local B = LuaFramework.ByteBuffer
local names = {"ReadByte", "ReadShort", "ReadUInt16", "ReadInt", "ReadInt32", "ReadUInt32", "ReadInt64",
  "ReadUInt64", "ReadLong", "ReadFloat", "ReadFloat32", "ReadDouble", "ReadString", "ReadBytes", "ReadInts",
  "ReadInt32s", "ReadUInt32s", "ReadInt64s", "ToBytes", "Flush", "Close", "WriteByte", "WriteInt",
  "WriteUInt16", "WriteUInt32", "WriteShort", "WriteLong", "WriteFloat", "WriteDouble", "WriteBytes",
  "WriteString", "New", "NoSuchMember", "Package"}
local fields = {"wMainCmdID", "wSubCmdID", "buffer", "wSize", "socketID", "NoSuchField"}
local pool = {false, 0, 1, -1, 3, 255, 65536, 2^31, -2^31 - 1, 2^53, 0.5, -7.25, 1/0, 0/0, "", "ab",
  "\229\175\134", true, {}, B}
function FuzzByteBuffer(data, ops)
  local buffers = {B.New(data), B.New(), B.New(nil)}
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
      end
    end
  end
end
)";

void DriveScript(const Input& script, const std::vector<std::uint8_t>& data) {
    // One runtime for every input; closed at exit, so that nothing it holds counts as a leak.
    static binding::State state;
    static const bool opened = [] {
        OpenByteBuffer(state);
        OpenPackage(state);
        state.Start();
        state.DoString(kScriptDriver, "=fuzz");
        return true;
    }();
    (void)opened;
    const binding::Value args[] = {std::string(data.begin(), data.end()),
                                   std::string(AsText(script.Here(), script.Left()))};
    try {
        state.CallFunction("FuzzByteBuffer", args);
    } catch (const binding::ScriptError& error) {
        std::fprintf(stderr, "%s\n", error.Message().c_str());
        Require(false, "every script call is protected");
    }
    // The buffers of this input go now, not at some later input (the leak check counts per input).
    state.Collect();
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
    if (head & 0x80) {
        RunScript<ByteBuffer2>(script, payload);
    } else {
        RunScript<ByteBuffer>(script, payload);
    }
    return 0;
}

} // namespace hall::fuzz
