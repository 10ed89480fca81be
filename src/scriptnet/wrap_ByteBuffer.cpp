// Script registration of ByteBuffer (LuaFramework.ByteBuffer) and of its twin with big-endian
// floating-point values, which scripts reach by its type name (LuaFramework.ByteBuffer2). Byte arrays
// travel as Lua strings.

#include "binding/Class.h"
#include "gamenet/ByteBuffer.h"
#include "scriptnet/ScriptNetModules.h"

#include <optional>
#include <vector>

namespace hall {

namespace {

// One template serves both buffer types, so a member listed here must exist in ByteBuffer and in
// ByteBuffer2, or sit behind a type check as ReadFloat32 does. Entries written as &Buffer::X bind
// the class's own method; the others go through the wrappers below.
template <class Buffer>
struct BufferRegistration {
    using B = binding::ClassBuilder<Buffer>;
    using Bytes = typename Buffer::Bytes;

    /// New() writes; New(bytes) reads them; New(nil) writes, as a null array does.
    static std::shared_ptr<Buffer> New(std::optional<Bytes> data) {
        // The test is on presence, not on length: a zero-length array that was passed still goes
        // to the reading constructor below.
        if (!data)
            return std::make_shared<Buffer>();
        // The optional is this call's own copy, so its bytes can be moved into the buffer instead
        // of being copied a second time.
        return std::make_shared<Buffer>(std::move(*data));
    }
    // WriteBytes, ReadString and ReadBytes are each called in two shapes, and a template argument
    // must name exactly one signature. Each wrapper therefore fixes one parameter list, which the
    // member table can then take by address.
    static void WriteBytes(Buffer& self, const Bytes& v) { self.WriteBytes(std::span<const std::uint8_t>(v)); }
    static void WriteBytesField(Buffer& self, std::uint32_t len, std::string_view str) { self.WriteBytes(len, str); }
    static std::string ReadString(Buffer& self) { return self.ReadString(); }
    static std::string ReadStringOf(Buffer& self, int len) { return self.ReadString(len); }
    static Bytes ReadBytes(Buffer& self) { return self.ReadBytes(); }
    // The length is 16 bits wide here, so one call can ask for at most 65535 bytes, while
    // ReadStringOf takes an int.
    static Bytes ReadBytesOf(Buffer& self, std::uint16_t len) { return self.ReadBytes(len); }
    // Compiles for ByteBuffer2 as well, because a member of a class template is instantiated when
    // it is used, and Members() names this one for ByteBuffer alone.
    static float ReadFloat32(Buffer& self) { return self.ReadFloat32(); }

    static std::vector<binding::Member> Members() {
        // A name listed twice, such as WriteBytes, is an overload: one entry takes the bytes, the
        // other a length and a string.
        std::vector<binding::Member> members{
            B::template Static<&New>("New"),
            B::template Method<&Buffer::Close>("Close"),
            B::template Method<&Buffer::WriteByte>("WriteByte"),
            B::template Method<&Buffer::WriteInt>("WriteInt"),
            B::template Method<&Buffer::WriteUInt16>("WriteUInt16"),
            B::template Method<&Buffer::WriteUInt32>("WriteUInt32"),
            B::template Method<&Buffer::WriteShort>("WriteShort"),
            B::template Method<&Buffer::WriteLong>("WriteLong"),
            B::template Method<&Buffer::WriteFloat>("WriteFloat"),
            B::template Method<&Buffer::WriteDouble>("WriteDouble"),
            B::template Method<&WriteBytes>("WriteBytes"),
            B::template Method<&WriteBytesField>("WriteBytes"),
            B::template Method<&Buffer::WriteString>("WriteString"),
            B::template Method<&Buffer::ReadByte>("ReadByte"),
            B::template Method<&Buffer::ReadUInt32s>("ReadUInt32s"),
            B::template Method<&Buffer::ReadInts>("ReadInts"),
            B::template Method<&Buffer::ReadInt32s>("ReadInt32s"),
            B::template Method<&Buffer::ReadInt64s>("ReadInt64s"),
            B::template Method<&Buffer::ReadInt>("ReadInt"),
            B::template Method<&Buffer::ReadInt32>("ReadInt32"),
            B::template Method<&Buffer::ReadUInt16>("ReadUInt16"),
            B::template Method<&Buffer::ReadUInt32>("ReadUInt32"),
            B::template Method<&Buffer::ReadInt64>("ReadInt64"),
            B::template Method<&Buffer::ReadUInt64>("ReadUInt64"),
            B::template Method<&Buffer::ReadShort>("ReadShort"),
            B::template Method<&Buffer::ReadLong>("ReadLong"),
            B::template Method<&Buffer::ReadFloat>("ReadFloat"),
        };
        // ByteBuffer2 has no ReadFloat32.
        if constexpr (std::is_same_v<Buffer, ByteBuffer>)
            members.push_back(B::template Method<&ReadFloat32>("ReadFloat32"));
        // Appended in a second step so that the optional ReadFloat32 lands between ReadFloat and
        // ReadDouble.
        members.insert(members.end(), {
                                          B::template Method<&Buffer::ReadDouble>("ReadDouble"),
                                          B::template Method<&ReadString>("ReadString"),
                                          B::template Method<&ReadStringOf>("ReadString"),
                                          B::template Method<&ReadBytes>("ReadBytes"),
                                          B::template Method<&ReadBytesOf>("ReadBytes"),
                                          B::template Method<&Buffer::ToBytes>("ToBytes"),
                                          B::template Method<&Buffer::Flush>("Flush"),
                                      });
        return members;
    }

    static void Open(binding::State& state, const char* name) {
        // Each instantiation of the template has its own table, built at the first Open and reused
        // by later ones. It is static because the span passed to Describe points into it, and a
        // local vector would be gone once Open returns.
        static const std::vector<binding::Member> members = Members();
        // Shared, so that a buffer made by a script can become a Package's buffer.
        state.Register(B::Describe("LuaFramework", name, std::span<const binding::Member>(members),
                                   binding::Ownership::Shared));
    }
};

} // namespace

// Must run before OpenServerNet, whose SendMessg has an overload that takes a ByteBuffer.
void OpenByteBuffer(binding::State& state) {
    BufferRegistration<ByteBuffer>::Open(state, "ByteBuffer");
    BufferRegistration<ByteBuffer2>::Open(state, "ByteBuffer2");
}

} // namespace hall
