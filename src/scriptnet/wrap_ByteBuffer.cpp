// Script registration of ByteBuffer (LuaFramework.ByteBuffer). Byte arrays travel as Lua strings.

#include "binding/Class.h"
#include "gamenet/ByteBuffer.h"
#include "scriptnet/ScriptNetModules.h"

#include <optional>

namespace hall {

namespace {

using B = binding::ClassBuilder<ByteBuffer>;
using Bytes = ByteBuffer::Bytes;

/// ByteBuffer.New() writes; ByteBuffer.New(bytes) reads them; New(nil) writes, as a null array does.
std::shared_ptr<ByteBuffer> New(std::optional<Bytes> data) {
    if (!data)
        return std::make_shared<ByteBuffer>();
    return std::make_shared<ByteBuffer>(std::move(*data));
}

void WriteBytes(ByteBuffer& self, const Bytes& v) {
    self.WriteBytes(std::span<const std::uint8_t>(v));
}
void WriteBytesField(ByteBuffer& self, std::uint32_t len, std::string_view str) {
    self.WriteBytes(len, str);
}
std::string ReadString(ByteBuffer& self) {
    return self.ReadString();
}
std::string ReadStringOf(ByteBuffer& self, int len) {
    return self.ReadString(len);
}
Bytes ReadBytes(ByteBuffer& self) {
    return self.ReadBytes();
}
Bytes ReadBytesOf(ByteBuffer& self, std::uint16_t len) {
    return self.ReadBytes(len);
}
float ReadFloat32(ByteBuffer& self) {
    return self.ReadFloat32();
}

const binding::Member kMembers[] = {
    B::Static<&New>("New"),
    B::Method<&ByteBuffer::Close>("Close"),
    B::Method<&ByteBuffer::WriteByte>("WriteByte"),
    B::Method<&ByteBuffer::WriteInt>("WriteInt"),
    B::Method<&ByteBuffer::WriteUInt16>("WriteUInt16"),
    B::Method<&ByteBuffer::WriteUInt32>("WriteUInt32"),
    B::Method<&ByteBuffer::WriteShort>("WriteShort"),
    B::Method<&ByteBuffer::WriteLong>("WriteLong"),
    B::Method<&ByteBuffer::WriteFloat>("WriteFloat"),
    B::Method<&ByteBuffer::WriteDouble>("WriteDouble"),
    B::Method<&WriteBytes>("WriteBytes"),
    B::Method<&WriteBytesField>("WriteBytes"),
    B::Method<&ByteBuffer::WriteString>("WriteString"),
    B::Method<&ByteBuffer::ReadByte>("ReadByte"),
    B::Method<&ByteBuffer::ReadUInt32s>("ReadUInt32s"),
    B::Method<&ByteBuffer::ReadInts>("ReadInts"),
    B::Method<&ByteBuffer::ReadInt32s>("ReadInt32s"),
    B::Method<&ByteBuffer::ReadInt64s>("ReadInt64s"),
    B::Method<&ByteBuffer::ReadInt>("ReadInt"),
    B::Method<&ByteBuffer::ReadInt32>("ReadInt32"),
    B::Method<&ByteBuffer::ReadUInt16>("ReadUInt16"),
    B::Method<&ByteBuffer::ReadUInt32>("ReadUInt32"),
    B::Method<&ByteBuffer::ReadInt64>("ReadInt64"),
    B::Method<&ByteBuffer::ReadUInt64>("ReadUInt64"),
    B::Method<&ByteBuffer::ReadShort>("ReadShort"),
    B::Method<&ByteBuffer::ReadLong>("ReadLong"),
    B::Method<&ByteBuffer::ReadFloat>("ReadFloat"),
    B::Method<&ReadFloat32>("ReadFloat32"),
    B::Method<&ByteBuffer::ReadDouble>("ReadDouble"),
    B::Method<&ReadString>("ReadString"),
    B::Method<&ReadStringOf>("ReadString"),
    B::Method<&ReadBytes>("ReadBytes"),
    B::Method<&ReadBytesOf>("ReadBytes"),
    B::Method<&ByteBuffer::ToBytes>("ToBytes"),
    B::Method<&ByteBuffer::Flush>("Flush"),
};

} // namespace

void OpenByteBuffer(binding::State& state) {
    // Shared, so that a buffer made by a script can become a Package's buffer.
    state.Register(B::Describe("LuaFramework", "ByteBuffer", kMembers, binding::Ownership::Shared));
}

} // namespace hall
