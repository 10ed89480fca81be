// Script registration of BytesHelper (LuaFramework.BytesHelper): scripts reach it by its type name to
// walk a received body with readers of explicit widths. Byte arrays travel as Lua strings; the other
// arrays come back as Engine.Array.

#include "binding/Class.h"
#include "gamenet/BytesHelper.h"
#include "scriptnet/ScriptNetModules.h"

namespace hall {

namespace {

using B = binding::ClassBuilder<BytesHelper>;

const binding::Member kMembers[] = {
    B::Constructor<BytesHelper::Bytes, std::int32_t>(),
    B::Method<&BytesHelper::GetIndex>("GetIndex"),
    B::Method<&BytesHelper::next_byte>("next_byte"),
    B::Method<&BytesHelper::next_bool>("next_bool"),
    B::Method<&BytesHelper::next_short>("next_short"),
    B::Method<&BytesHelper::next_ushort>("next_ushort"),
    B::Method<&BytesHelper::next_int>("next_int"),
    B::Method<&BytesHelper::next_uint>("next_uint"),
    B::Method<&BytesHelper::next_float>("next_float"),
    B::Method<&BytesHelper::next_long>("next_long"),
    B::Method<&BytesHelper::next_int_array>("next_int_array"),
    B::Method<&BytesHelper::next_uint_array>("next_uint_array"),
    B::Method<&BytesHelper::next_ushort_array>("next_ushort_array"),
    B::Method<&BytesHelper::next_bool_array>("next_bool_array"),
    B::Method<&BytesHelper::next_byte_array>("next_byte_array"),
    B::Method<&BytesHelper::next_byte_array_2x>("next_byte_array_2x"),
    B::Method<&BytesHelper::next_string>("next_string"),
    B::Method<&BytesHelper::next_const_length_string>("next_const_length_string"),
    B::Method<&BytesHelper::next_ip>("next_ip"),
};

} // namespace

void OpenBytesHelper(binding::State& state) {
    state.Register(B::Describe("LuaFramework", "BytesHelper", kMembers));
}

} // namespace hall
