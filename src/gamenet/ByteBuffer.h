#pragma once
// ByteBuffer and ByteBuffer2: the byte-level writer and reader of binary messages. Integers are
// little-endian, text is UTF-16LE with a 2-byte byte-count prefix or in fixed-width fields; the two
// differ only in the byte order of floating-point values (ByteBuffer2 sends them big-endian).
//
// A buffer is in write mode (growable, empty at first) or read mode (over bytes it owns or shares),
// fixed at construction; Close ends its use. Errors: EndOfDataError, BufferModeError,
// std::invalid_argument for texts that do not fit their field.

#include "engine/ScriptSlot.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hall {

/// The shared implementation of ByteBuffer (floats little-endian) and ByteBuffer2 (floats big-endian).
template <bool FloatsBigEndian>
class BasicByteBuffer {
public:
    using Bytes = std::vector<std::uint8_t>;

    /// Write mode, empty.
    BasicByteBuffer();
    /// Read mode over `data`, which the buffer then owns, positioned at its first byte.
    explicit BasicByteBuffer(Bytes data);
    /// Read mode over shared bytes; write mode, empty, when `data` is null.
    explicit BasicByteBuffer(std::shared_ptr<const Bytes> data);
    /// A copy (or a moved-from buffer's successor) holds its own bytes: those of a buffer that reads
    /// over its tail (ReadOverTail) live in that buffer's block.
    BasicByteBuffer(const BasicByteBuffer& other);
    BasicByteBuffer& operator=(const BasicByteBuffer& other);
    /// A move takes the bytes without copying them (those of a tail buffer excepted, which stay in
    /// its block) and leaves `other` an empty write buffer.
    BasicByteBuffer(BasicByteBuffer&& other);
    BasicByteBuffer& operator=(BasicByteBuffer&& other);

    /// A write buffer never grows past this; a larger write fails and writes nothing.
    static constexpr std::size_t kMaxWriteSize = std::size_t{64} << 20;

    // Writing (write mode).
    void WriteByte(int v);
    void WriteShort(std::uint16_t v);
    void WriteUInt16(std::uint16_t v);
    void WriteInt(std::int32_t v);
    void WriteUInt32(std::uint32_t v);
    void WriteLong(std::int64_t v);
    void WriteFloat(float v);
    void WriteDouble(double v);
    /// The bytes as they are, no length.
    void WriteBytes(std::span<const std::uint8_t> v);
    /// 2-byte count of the text's UTF-16LE bytes, then those bytes. A text of more than 65535 bytes
    /// fails with std::invalid_argument and writes nothing.
    void WriteString(std::string_view v);
    /// A field of `len` characters (2 × len bytes): the text's UTF-16LE bytes, the rest zero. A text
    /// longer than the field fails with std::invalid_argument and writes nothing.
    void WriteBytes(std::uint32_t len, std::string_view str);

    // Reading (read mode). Fixed-width values past the end are EndOfDataError.
    std::uint8_t ReadByte();
    std::uint16_t ReadShort();
    std::uint16_t ReadUInt16();
    std::int32_t ReadInt();
    std::int32_t ReadInt32();
    std::uint32_t ReadUInt32();
    std::int64_t ReadInt64();
    std::int64_t ReadLong();
    /// The 64 bits as a signed value.
    std::int64_t ReadUInt64();
    float ReadFloat();
    float ReadFloat32() requires(!FloatsBigEndian);
    double ReadDouble();
    /// 2-byte count n, then n bytes as UTF-16LE text (only the bytes that remain, if fewer).
    std::string ReadString();
    /// `len` bytes (or those that remain) as UTF-16LE text; zero characters stay in the text.
    std::string ReadString(int len);
    /// 2-byte count n, then n bytes (or those that remain).
    Bytes ReadBytes();
    Bytes ReadBytes(std::uint16_t len);
    std::vector<std::int32_t> ReadInts(int len);
    std::vector<std::int32_t> ReadInt32s(int len);
    std::vector<std::uint32_t> ReadUInt32s(int len);
    std::vector<std::int64_t> ReadInt64s(int len);

    /// A copy of all bytes written so far (write mode; a read-mode buffer is a BufferModeError).
    Bytes ToBytes() const;
    /// The bytes written so far, without a copy; valid until the next write (write mode).
    std::span<const std::uint8_t> WrittenBytes() const;
    void Flush();
    /// Ends the buffer's use; later calls fail with BufferModeError. Closing twice is harmless.
    void Close();
    /// Makes this buffer a read-mode buffer over `data` (null: empty) from its first byte, whatever
    /// its mode was: one buffer object serves message after message.
    void ReadOver(std::shared_ptr<const Bytes> data);
    /// The same over `size` bytes of `data` from `offset` (the body of one message among the bytes
    /// several share). Throws std::out_of_range, changing nothing, when the range is not inside `data`.
    void ReadOver(std::shared_ptr<const Bytes> data, std::size_t offset, std::size_t size);
    /// Read mode over bytes that lie after this buffer in the allocation that holds it (a
    /// TailAllocator's tail), so live exactly as long as it; a copy of the buffer copies them.
    void ReadOverTail(std::span<const std::uint8_t> bytes);
    /// The buffer every operation of which fails with BufferModeError saying that the buffer of a
    /// received message was kept past the call that delivered it. Immutable; shared by every thread.
    static BasicByteBuffer& Expired();

    /// Where the script runtime keeps this buffer's userdata (each received message has a buffer).
    engine::ScriptSlot scriptSlot;

    bool IsReadMode() const { return m_mode == Mode::Read; }
    bool IsClosed() const { return m_mode == Mode::Closed; }
    /// Read position in read mode; bytes written in write mode.
    std::size_t Position() const;
    /// Bytes left to read (read mode).
    std::size_t Remaining() const;

private:
    enum class Mode { Write, Read, Closed, Expired };
    struct ExpiredTag {};
    explicit BasicByteBuffer(ExpiredTag) : m_mode(Mode::Expired) {}
    [[noreturn]] void ThrowMode(const char* operation, const char* otherMode) const;

    void RequireWrite(const char* operation) const;
    void RequireRead(const char* operation) const;
    void Append(const void* bytes, std::size_t count, const char* operation);
    template <typename T>
    void WriteLe(T v, const char* operation);
    template <typename T>
    T ReadLe(const char* operation);
    template <typename T>
    std::vector<T> ReadArray(int len, const char* operation);
    std::span<const std::uint8_t> TakeRun(std::size_t wanted);
    /// The bytes read mode reads: shared ones, those after the buffer in its block, or else the
    /// buffer's own (kept in m_written).
    const std::uint8_t* ReadData() const {
        return m_data ? m_data->data() + m_offset : m_tail ? m_tail : m_written.data();
    }

    Mode m_mode;
    // Write mode: what was written. Read mode over bytes given by value: those bytes (one
    // allocation per received message instead of two), m_data empty.
    Bytes m_written;
    std::shared_ptr<const Bytes> m_data; ///< read mode over shared bytes
    std::size_t m_offset = 0;            ///< where in m_data the bytes read start
    std::size_t m_size = 0;              ///< how many of m_data's (or m_tail's) bytes are read
    /// ReadOverTail: the bytes that follow the buffer in the block that holds it (never freed alone).
    const std::uint8_t* m_tail = nullptr;

    std::size_t m_position = 0;
};

extern template class BasicByteBuffer<false>;
extern template class BasicByteBuffer<true>;

/// The message writer and reader of scripts and records.
using ByteBuffer = BasicByteBuffer<false>;
/// ByteBuffer with big-endian floating-point values; it has no ReadFloat32.
using ByteBuffer2 = BasicByteBuffer<true>;

} // namespace hall
