// Input: a signed start index, a count n, n operation bytes with their argument bytes, then the data.
// The same bytes then drive LuaFramework.BytesHelper as scripts see it: readers picked by name and
// called with arguments of any type, count and range through the binding layer's checks; the cursor
// must move forward within the data on success and stay where it was on a refusal.

#include "FuzzTargets.h"
#include "binding/Binding.h"
#include "gamenet/BufferErrors.h"
#include "gamenet/BytesHelper.h"
#include "scriptnet/ScriptNetModules.h"

#include <stdexcept>
#include <string>

namespace hall::fuzz {
namespace {

// Every call is protected: a refused call is a script error, never the end of the process. A broken
// invariant is an unprotected error.
constexpr const char* kBytesHelperDriver = R"(
local H = LuaFramework.BytesHelper
local names = {"GetIndex", "next_byte", "next_bool", "next_short", "next_ushort", "next_int", "next_uint",
  "next_float", "next_long", "next_int_array", "next_uint_array", "next_ushort_array", "next_bool_array",
  "next_byte_array", "next_byte_array_2x", "next_string", "next_const_length_string", "next_ip", "New",
  "NoSuchMember"}
local arrays = {next_int_array = true, next_uint_array = true, next_ushort_array = true,
  next_bool_array = true}
local function count(v) return type(v) == "number" and v == math.floor(v) and v >= 0 and v < 2^31 end
local pool = {false, 2^31, -2^31 - 1, 2^53, 0.5, -7.25, 1/0, 0/0, "", "ab", "3", true, {}, H}
function FuzzBytesHelper(data, start, ops)
  local helper = H.New(data, start)
  local at = 1
  local function byte()
    local b = ops:byte(at) or 0
    at = at + 1
    return b
  end
  while at <= #ops do
    local op = byte()
    local name = names[byte() % #names + 1]
    local argc = byte() % 4
    local args = {}
    for k = 1, argc do
      local v = byte()
      -- Mostly small counts and sizes, sometimes any other value.
      if v < 224 then args[k] = v % 20 - 3 elseif v >= 228 then args[k] = pool[v % #pool + 1] end
    end
    local self = helper
    if op >= 240 then self = pool[op % #pool + 1] end
    local before = helper:GetIndex()
    local ok, result = pcall(function() return helper[name](self, unpack(args, 1, argc)) end)
    local after = helper:GetIndex()
    if not ok then
      if after ~= before then error("invariant: a refused read moved the cursor") end
    elseif name == "New" then
      -- A second cursor over the given bytes reads like the first.
      pcall(function() return result:next_byte() end)
    else
      if after < before or (after > before and after > #data) then
        error("invariant: the cursor left the data")
      end
      if name == "GetIndex" and result ~= before then error("invariant: GetIndex is the cursor") end
      if count(args[1]) then
        if arrays[name] and result.Length ~= args[1] then error("invariant: an array of the count") end
        if name == "next_byte_array" and #result ~= args[1] then error("invariant: a byte run of the count") end
        if name == "next_byte_array_2x" and count(args[2]) and result.Length ~= args[2] then
          error("invariant: the rows asked")
        end
      end
      if arrays[name] or name == "next_byte_array_2x" then FuzzReadArray(result, op) end
    end
  end
end
)";

void DriveScript(int start, const Input& script, const Input& data) {
    // One runtime for every input; closed at exit, so that nothing it holds counts as a leak.
    static binding::State state;
    static const bool opened = [] {
        OpenBytesHelper(state);
        state.Start();
        state.DoString(kScriptArrayReader, "=fuzz arrays");
        state.DoString(kBytesHelperDriver, "=fuzz");
        return true;
    }();
    (void)opened;
    const binding::Value args[] = {std::string(AsText(data.Here(), data.Left())), start,
                                   std::string(AsText(script.Here(), script.Left()))};
    try {
        state.CallFunction("FuzzBytesHelper", args);
    } catch (const binding::ScriptError& error) {
        std::fprintf(stderr, "%s\n", error.Message().c_str());
        Require(false, "every script call is protected and every invariant holds");
    }
    // The objects of this input go now, not at some later input (the leak check counts per input).
    state.Collect();
}

} // namespace

int BytesHelperOps(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const int start = static_cast<std::int8_t>(in.Byte());
    const std::size_t wanted = in.Byte(); // before Left(): it takes a byte
    const std::size_t scriptSize = std::min(wanted, in.Left());
    Input script(in.Here(), scriptSize);
    in.Skip(scriptSize);
    DriveScript(start, script, in);
    BytesHelper reader(std::vector<std::uint8_t>(in.Here(), in.Here() + in.Left()), start);
    const std::int64_t length = static_cast<std::int64_t>(in.Left());

    while (!script.Empty()) {
        const std::uint8_t op = script.Byte();
        const int a = static_cast<std::int8_t>(script.Byte());
        const int b = static_cast<std::int8_t>(script.Byte());
        const std::int32_t before = reader.GetIndex();
        try {
            switch (op % 18) {
            case 0:
                reader.next_byte();
                break;
            case 1:
                reader.next_bool();
                break;
            case 2:
                reader.next_short();
                break;
            case 3:
                reader.next_ushort();
                break;
            case 4:
                reader.next_int();
                break;
            case 5:
                reader.next_uint();
                break;
            case 6:
                reader.next_float();
                break;
            case 7:
                reader.next_long();
                break;
            case 8:
                Require(reader.next_int_array(a).size() == static_cast<std::size_t>(a), "count");
                break;
            case 9:
                reader.next_uint_array(a);
                break;
            case 10:
                reader.next_ushort_array(a);
                break;
            case 11:
                reader.next_bool_array(a);
                break;
            case 12:
                reader.next_byte_array(a);
                break;
            case 13: {
                const auto rows = reader.next_byte_array_2x(a, b);
                Require(rows.size() == static_cast<std::size_t>(b), "rows");
                break;
            }
            case 14:
                reader.next_string(a % 6);
                break;
            case 15:
                reader.next_const_length_string(a);
                break;
            case 16:
                reader.next_ip(a % 6);
                break;
            default:
                reader.next_string(1);
                break;
            }
            Require(reader.GetIndex() >= before && reader.GetIndex() <= length,
                    "cursor moves forward within the data");
        } catch (const EndOfDataError&) {
            Require(reader.GetIndex() == before, "a failed read does not move");
        } catch (const std::invalid_argument&) {
            Require(reader.GetIndex() == before, "a refused read does not move");
        }
    }
    return 0;
}

} // namespace hall::fuzz
