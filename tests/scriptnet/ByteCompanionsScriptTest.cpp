// The companions of ByteBuffer as scripts reach them by type name: LuaFramework.BytesHelper (readers
// over a byte string from a start index, arrays as host arrays, a refused read as a script error that
// leaves the cursor in place) and LuaFramework.ByteBuffer2 (floating-point values big-endian).

#include "binding/Binding.h"
#include "scriptnet/ScriptNetModules.h"
#include "support/ScriptRunner.h"

#include <gmock/gmock.h>

namespace hall {
namespace {

class ByteCompanionsScriptTest : public testsupport::ScriptRunner<> {
protected:
    ByteCompanionsScriptTest() {
        OpenByteBuffer(m_state);
        OpenBytesHelper(m_state);
        m_state.Start();
    }
    binding::State& ScriptState() override { return m_state; }

private:
    binding::State m_state;
};

TEST_F(ByteCompanionsScriptTest, BytesHelperReadsEachWidthFromTheStartIndex) {
    Run(R"(h = LuaFramework.BytesHelper.New("\170\255\255\1\0\0\0\0\0\0\0\128\63\192\168\1\10\4\0A\0B\0", 1))");
    EXPECT_EQ(Number("h:next_short()"), -1);
    EXPECT_EQ(Number("h:next_int()"), 1);
    EXPECT_EQ(Number("h:next_ushort()"), 0);
    EXPECT_EQ(Number("h:next_float()"), 1.0);
    EXPECT_EQ(Text("h:next_ip(4)"), "192.168.1.10");
    EXPECT_EQ(Text("h:next_string(2)"), "AB");
    EXPECT_EQ(Number("h:GetIndex()"), 23);
}

TEST_F(ByteCompanionsScriptTest, BytesHelperArraysComeBackAsHostArraysAndByteRunsAsStrings) {
    Run(R"(h = LuaFramework.BytesHelper.New("\1\0\0\0\2\0\0\0\0\3\7\8\9\10", 0))");
    Run("ints = h:next_int_array(2) flags = h:next_bool_array(2) rows = h:next_byte_array_2x(2, 2)");
    EXPECT_EQ(Number("ints.Length"), 2);
    EXPECT_EQ(Number("ints[0] + ints[1]"), 3);
    EXPECT_FALSE(Bool("flags[0]"));
    EXPECT_TRUE(Bool("flags[1]"));
    EXPECT_EQ(Text("rows[1]"), "\x09\x0A");
    EXPECT_EQ(Number("h:GetIndex()"), 14);
}

TEST_F(ByteCompanionsScriptTest, BytesHelperARefusedReadIsAScriptErrorAndTheCursorStays) {
    Run(R"(h = LuaFramework.BytesHelper.New("\1\2\3", 1))");
    EXPECT_THAT(ErrorOf("h:next_int()"), ::testing::HasSubstr("next_int"));
    EXPECT_THAT(ErrorOf("h:next_string(5)"), ::testing::Not(::testing::IsEmpty()));
    EXPECT_EQ(Number("h:GetIndex()"), 1);
    EXPECT_EQ(Number("h:next_ushort()"), 0x0302);
}

TEST_F(ByteCompanionsScriptTest, ByteBuffer2WritesAndReadsFloatsBigEndianAndIntegersLittleEndian) {
    Run("w = LuaFramework.ByteBuffer2.New() w:WriteFloat(1.0) w:WriteInt(1) w:WriteDouble(-2.5)");
    EXPECT_EQ(Text("w:ToBytes()"), std::string("\x3F\x80\0\0\x01\0\0\0\xC0\x04\0\0\0\0\0\0", 16));
    Run("r = LuaFramework.ByteBuffer2.New(w:ToBytes())");
    EXPECT_EQ(Number("r:ReadFloat()"), 1.0);
    EXPECT_EQ(Number("r:ReadInt()"), 1);
    EXPECT_EQ(Number("r:ReadDouble()"), -2.5);
    // The little-endian twin reads the same bytes as another float.
    EXPECT_NE(Number("LuaFramework.ByteBuffer.New(w:ToBytes()):ReadFloat()"), 1.0);
    EXPECT_THAT(ErrorOf("r:ReadFloat32()"), ::testing::HasSubstr("ReadFloat32"));
}

} // namespace
} // namespace hall
