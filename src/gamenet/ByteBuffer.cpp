/*
 * Writes and reads binary messages through one class whose mode decides which half of its
 * operations works. Writes append to m_written after a mode check and a size check, so a write
 * that fails adds nothing. Reads move m_position over one of three sources: shared bytes in
 * m_data, bytes behind the object at m_tail, or the buffer's own m_written; ReadData and Remaining
 * choose between them and must agree. Fixed-width reads and arrays throw when the data runs out,
 * whereas strings and byte runs are cut to what is left. ReadOver and ReadOverTail point the same
 * object at new bytes, and Close drops them.
 */
#include "gamenet/ByteBuffer.h"

#include "gamenet/BufferErrors.h"
#include "gamenet/ByteOrder.h"
#include "gamenet/Utf16.h"

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace hall {

template <bool B>
BasicByteBuffer<B>::BasicByteBuffer() : m_mode(Mode::Write) {}

template <bool B>
BasicByteBuffer<B>::BasicByteBuffer(Bytes data) : m_mode(Mode::Read), m_written(std::move(data)) {}

// Relies on the members' declaration order: m_mode tests data before m_data moves it away, and
// m_size reads m_data after that. Reordering the fields in the class would break this.
template <bool B>
BasicByteBuffer<B>::BasicByteBuffer(std::shared_ptr<const Bytes> data)
    : m_mode(data ? Mode::Read : Mode::Write), m_data(std::move(data)), m_size(m_data ? m_data->size() : 0) {}

template <bool B>
void BasicByteBuffer<B>::ReadOverTail(std::span<const std::uint8_t> bytes) {
    // Drops the previous source and resets the position first. The tail is set afterwards because
    // ReadOver clears m_tail.
    ReadOver(nullptr, 0, 0);
    m_tail = bytes.data();
    m_size = bytes.size();
}

// Tail bytes are copied into m_written, and m_size becomes 0 because Remaining uses
// m_written.size() when there is neither m_data nor m_tail. Shared bytes stay shared, and the read
// position is kept. The script slot is not copied, so a copy starts without the original's
// userdata.
template <bool B>
BasicByteBuffer<B>::BasicByteBuffer(const BasicByteBuffer& other)
    : m_mode(other.m_mode), m_written(other.m_tail ? Bytes(other.m_tail, other.m_tail + other.m_size) : other.m_written),
      m_data(other.m_data), m_offset(other.m_offset), m_size(other.m_tail ? 0 : other.m_size),
      m_position(other.m_position) {}

template <bool B>
BasicByteBuffer<B>& BasicByteBuffer<B>::operator=(const BasicByteBuffer& other) {
    if (this != &other) {
        // The copy is made before any field changes, so a failed allocation leaves this buffer as
        // it was. The copy never has a tail, which is why m_tail is simply set to null.
        BasicByteBuffer copy(other);
        m_mode = copy.m_mode;
        m_written = std::move(copy.m_written);
        m_data = std::move(copy.m_data);
        m_tail = nullptr;
        m_offset = copy.m_offset;
        m_size = copy.m_size;
        m_position = copy.m_position;
    }
    return *this;
}

template <bool B>
BasicByteBuffer<B>::BasicByteBuffer(BasicByteBuffer&& other) : m_mode(Mode::Write) {
    *this = std::move(other);
}

template <bool B>
BasicByteBuffer<B>& BasicByteBuffer<B>::operator=(BasicByteBuffer&& other) {
    if (this == &other) {
        return *this;
    }
    // A tail lies in the block of the other buffer and cannot be handed over, so the const cast
    // selects the copying assignment. This path can allocate and throw, in which case other is
    // still intact.
    if (other.m_tail) {
        *this = static_cast<const BasicByteBuffer&>(other);
    } else {
        m_mode = other.m_mode;
        m_written = std::move(other.m_written);
        m_data = std::move(other.m_data);
        m_tail = nullptr;
        m_offset = other.m_offset;
        m_size = other.m_size;
        m_position = other.m_position;
    }
    other.m_mode = Mode::Write;
    other.m_written = Bytes();
    other.m_data.reset();
    other.m_tail = nullptr;
    other.m_offset = 0;
    other.m_size = 0;
    other.m_position = 0;
    return *this;
}

// The first test catches Expired and the second Closed, so otherMode is used only when the buffer
// is open but in the opposite mode.
template <bool B>
void BasicByteBuffer<B>::ThrowMode(const char* operation, const char* otherMode) const {
    if (m_mode == Mode::Expired) {
        throw BufferModeError(std::string(operation) +
                              ": this buffer of a received message was valid only during the call that "
                              "delivered it; read what is to be kept there (ReadBytes copies)");
    }
    throw BufferModeError(std::string(operation) +
                          (m_mode == Mode::Closed ? ": the buffer is closed" : otherMode));
}

template <bool B>
void BasicByteBuffer<B>::RequireWrite(const char* operation) const {
    if (m_mode != Mode::Write) {
        ThrowMode(operation, ": the buffer is in read mode");
    }
}

template <bool B>
void BasicByteBuffer<B>::RequireRead(const char* operation) const {
    if (m_mode != Mode::Read) {
        ThrowMode(operation, ": the buffer is in write mode");
    }
}

template <bool B>
void BasicByteBuffer<B>::Append(const void* bytes, std::size_t count, const char* operation) {
    RequireWrite(operation);
    // The subtraction cannot wrap, because every write path keeps m_written within the limit. With
    // 67108860 bytes written, 4 more fit and 5 throw.
    if (count > kMaxWriteSize - m_written.size()) {
        throw std::length_error(std::string(operation) + ": the buffer would exceed " +
                                std::to_string(kMaxWriteSize) + " bytes");
    }
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    m_written.insert(m_written.end(), first, first + count);
}

// The value is laid out on the stack and appended in one call, so a number is never half written.
// 0x1234 as a 16-bit value goes out as 34 12.
template <bool B>
template <typename T>
void BasicByteBuffer<B>::WriteLe(T v, const char* operation) {
    std::uint8_t bytes[sizeof(T)];
    byteorder::StoreLe(bytes, v);
    Append(bytes, sizeof bytes, operation);
}

template <bool B>
template <typename T>
T BasicByteBuffer<B>::ReadLe(const char* operation) {
    // Remaining checks the mode as well, but would report its own name; checking here names the
    // operation the caller used.
    RequireRead(operation);
    // Tested before the position moves, so after a failed read the same bytes can still be read in
    // a smaller unit.
    if (Remaining() < sizeof(T)) {
        throw EndOfDataError(std::string(operation) + ": end of data");
    }
    const T value = byteorder::LoadLe<T>(ReadData() + m_position);
    m_position += sizeof(T);
    return value;
}

template <bool B>
template <typename T>
std::vector<T> BasicByteBuffer<B>::ReadArray(int len, const char* operation) {
    RequireRead(operation);
    if (len < 0) {
        throw EndOfDataError(std::string(operation) + ": negative count");
    }
    // 64-bit arithmetic: len × 8 cannot overflow, and nothing is allocated before the check.
    const std::uint64_t bytes = static_cast<std::uint64_t>(len) * sizeof(T);
    // All or nothing: three 32-bit values need 12 bytes, so with 10 left this throws and the
    // position stays. A count of 0 gives an empty vector.
    if (bytes > Remaining()) {
        throw EndOfDataError(std::string(operation) + ": end of data");
    }
    std::vector<T> values(static_cast<std::size_t>(len));
    for (T& value : values) {
        value = byteorder::LoadLe<T>(ReadData() + m_position);
        m_position += sizeof(T);
    }
    return values;
}

// Never fails for lack of data: asked for 10 bytes with 6 left, it returns 6 and stands at the
// end. The span points into the buffer's source, so callers must copy or decode it before the
// buffer changes.
template <bool B>
std::span<const std::uint8_t> BasicByteBuffer<B>::TakeRun(std::size_t wanted) {
    const std::size_t count = std::min(wanted, Remaining());
    const std::span<const std::uint8_t> run(ReadData() + m_position, count);
    m_position += count;
    return run;
}

template <bool B>
void BasicByteBuffer<B>::WriteByte(int v) {
    // Only the low 8 bits are kept: -1 is written as FF and 256 as 00.
    const auto byte = static_cast<std::uint8_t>(v & 0xFF);
    Append(&byte, 1, "WriteByte");
}

template <bool B>
void BasicByteBuffer<B>::WriteShort(std::uint16_t v) {
    WriteLe(v, "WriteShort");
}

template <bool B>
void BasicByteBuffer<B>::WriteUInt16(std::uint16_t v) {
    WriteLe(v, "WriteUInt16");
}

template <bool B>
void BasicByteBuffer<B>::WriteInt(std::int32_t v) {
    WriteLe(v, "WriteInt");
}

template <bool B>
void BasicByteBuffer<B>::WriteUInt32(std::uint32_t v) {
    WriteLe(v, "WriteUInt32");
}

template <bool B>
void BasicByteBuffer<B>::WriteLong(std::int64_t v) {
    WriteLe(v, "WriteLong");
}

template <bool B>
void BasicByteBuffer<B>::WriteFloat(float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    // WriteLe stores the low byte first, so swapping the bits beforehand yields big-endian output.
    // 1.0f has the bits 3F800000; ByteBuffer writes 00 00 80 3F and ByteBuffer2 writes 3F 80 00
    // 00.
    WriteLe(B ? byteorder::Swap(bits) : bits, "WriteFloat");
}

template <bool B>
void BasicByteBuffer<B>::WriteDouble(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    WriteLe(B ? byteorder::Swap(bits) : bits, "WriteDouble");
}

template <bool B>
void BasicByteBuffer<B>::WriteBytes(std::span<const std::uint8_t> v) {
    Append(v.data(), v.size(), "WriteBytes");
}

template <bool B>
void BasicByteBuffer<B>::WriteString(std::string_view v) {
    // Checked here because the text goes into m_written directly, without Append and its mode
    // check.
    RequireWrite("WriteString");
    const std::vector<std::uint8_t> text = utf16::EncodeLe(v);
    // The count has 16 bits; a longer text would go out with a count that lies about it.
    if (text.size() > 0xFFFF) {
        throw std::invalid_argument("WriteString: text of " + std::to_string(text.size()) +
                                    " UTF-16 bytes exceeds 65535");
    }
    // Prefix and text are checked together before the first insert, so a count can never be left
    // without its text. "Hi" takes 6 bytes: 04 00 48 00 69 00.
    if (text.size() + 2 > kMaxWriteSize - m_written.size()) {
        throw std::length_error("WriteString: the buffer would exceed " + std::to_string(kMaxWriteSize) +
                                " bytes");
    }
    std::uint8_t count[2];
    byteorder::StoreLe(count, static_cast<std::uint16_t>(text.size()));
    m_written.insert(m_written.end(), count, count + 2);
    m_written.insert(m_written.end(), text.begin(), text.end());
}

template <bool B>
void BasicByteBuffer<B>::WriteBytes(std::uint32_t len, std::string_view str) {
    RequireWrite("WriteBytes");
    // Widened before doubling, since a len of 0x80000000 would wrap to 0 in 32 bits and pass the
    // limit check.
    const std::uint64_t field = std::uint64_t{len} * 2;
    if (field > kMaxWriteSize - m_written.size()) {
        throw std::length_error("WriteBytes: the buffer would exceed " + std::to_string(kMaxWriteSize) +
                                " bytes");
    }
    const std::vector<std::uint8_t> text = utf16::EncodeLe(str);
    if (text.size() > field) {
        throw std::invalid_argument("WriteBytes: text of " + std::to_string(text.size()) +
                                    " UTF-16 bytes does not fit a field of " + std::to_string(len) +
                                    " characters");
    }
    m_written.insert(m_written.end(), text.begin(), text.end());
    // m_written already includes the text here, so only the rest of the field is added. For len 4
    // and "Hi", 4 text bytes are followed by 4 zero bytes. A text that fills the field exactly has
    // no terminating zero.
    m_written.resize(m_written.size() + static_cast<std::size_t>(field) - text.size(), 0);
}

template <bool B>
std::uint8_t BasicByteBuffer<B>::ReadByte() {
    return ReadLe<std::uint8_t>("ReadByte");
}

template <bool B>
std::uint16_t BasicByteBuffer<B>::ReadShort() {
    return ReadLe<std::uint16_t>("ReadShort");
}

template <bool B>
std::uint16_t BasicByteBuffer<B>::ReadUInt16() {
    return ReadLe<std::uint16_t>("ReadUInt16");
}

template <bool B>
std::int32_t BasicByteBuffer<B>::ReadInt() {
    return ReadLe<std::int32_t>("ReadInt");
}

template <bool B>
std::int32_t BasicByteBuffer<B>::ReadInt32() {
    return ReadLe<std::int32_t>("ReadInt32");
}

template <bool B>
std::uint32_t BasicByteBuffer<B>::ReadUInt32() {
    return ReadLe<std::uint32_t>("ReadUInt32");
}

template <bool B>
std::int64_t BasicByteBuffer<B>::ReadInt64() {
    return ReadLe<std::int64_t>("ReadInt64");
}

template <bool B>
std::int64_t BasicByteBuffer<B>::ReadLong() {
    return ReadLe<std::int64_t>("ReadLong");
}

template <bool B>
std::int64_t BasicByteBuffer<B>::ReadUInt64() {
    // Reads the same 8 bytes as ReadInt64; values from 2^63 upwards come out negative.
    return ReadLe<std::int64_t>("ReadUInt64");
}

template <bool B>
float BasicByteBuffer<B>::ReadFloat() {
    const auto bits = ReadLe<std::uint32_t>("ReadFloat");
    return std::bit_cast<float>(B ? byteorder::Swap(bits) : bits);
}

// No swap is needed, because the constraint leaves this method out of the big-endian class.
template <bool B>
float BasicByteBuffer<B>::ReadFloat32() requires(!B) {
    return std::bit_cast<float>(ReadLe<std::uint32_t>("ReadFloat32"));
}

template <bool B>
double BasicByteBuffer<B>::ReadDouble() {
    const auto bits = ReadLe<std::uint64_t>("ReadDouble");
    return std::bit_cast<double>(B ? byteorder::Swap(bits) : bits);
}

template <bool B>
std::string BasicByteBuffer<B>::ReadString() {
    // The count is in bytes, not characters. A missing prefix throws, but a count larger than the
    // remaining data only shortens the text.
    const std::uint16_t count = ReadLe<std::uint16_t>("ReadString");
    return utf16::DecodeLe(TakeRun(count));
}

template <bool B>
std::string BasicByteBuffer<B>::ReadString(int len) {
    RequireRead("ReadString");
    if (len < 0) {
        throw EndOfDataError("ReadString: negative length");
    }
    // The length is in bytes, while the fixed-field WriteBytes counts characters: a field written
    // with len 4 is read with ReadString(8), and its zero padding comes back as part of the text.
    return utf16::DecodeLe(TakeRun(static_cast<std::size_t>(len)));
}

template <bool B>
typename BasicByteBuffer<B>::Bytes BasicByteBuffer<B>::ReadBytes() {
    const std::uint16_t count = ReadLe<std::uint16_t>("ReadBytes");
    const auto run = TakeRun(count);
    // The run is copied, so the result stays valid after the buffer is closed or pointed at
    // another message.
    return Bytes(run.begin(), run.end());
}

template <bool B>
typename BasicByteBuffer<B>::Bytes BasicByteBuffer<B>::ReadBytes(std::uint16_t len) {
    RequireRead("ReadBytes");
    const auto run = TakeRun(len);
    return Bytes(run.begin(), run.end());
}

template <bool B>
std::vector<std::int32_t> BasicByteBuffer<B>::ReadInts(int len) {
    return ReadArray<std::int32_t>(len, "ReadInts");
}

template <bool B>
std::vector<std::int32_t> BasicByteBuffer<B>::ReadInt32s(int len) {
    return ReadArray<std::int32_t>(len, "ReadInt32s");
}

template <bool B>
std::vector<std::uint32_t> BasicByteBuffer<B>::ReadUInt32s(int len) {
    return ReadArray<std::uint32_t>(len, "ReadUInt32s");
}

template <bool B>
std::vector<std::int64_t> BasicByteBuffer<B>::ReadInt64s(int len) {
    return ReadArray<std::int64_t>(len, "ReadInt64s");
}

template <bool B>
typename BasicByteBuffer<B>::Bytes BasicByteBuffer<B>::ToBytes() const {
    RequireWrite("ToBytes");
    return m_written;
}

template <bool B>
std::span<const std::uint8_t> BasicByteBuffer<B>::WrittenBytes() const {
    RequireWrite("WrittenBytes");
    return m_written;
}

// Bytes are in m_written as soon as they are written, so there is nothing to push out; only the
// mode is checked.
template <bool B>
void BasicByteBuffer<B>::Flush() {
    RequireWrite("Flush");
}

template <bool B>
void BasicByteBuffer<B>::ReadOver(std::shared_ptr<const Bytes> data) {
    // The size is taken before data is moved into the call below, as it could not be read reliably
    // from the moved pointer.
    const std::size_t size = data ? data->size() : 0;
    ReadOver(std::move(data), 0, size);
}

template <bool B>
void BasicByteBuffer<B>::ReadOver(std::shared_ptr<const Bytes> data, std::size_t offset, std::size_t size) {
    const std::size_t available = data ? data->size() : 0;
    // The first test guards the subtraction in the second, and offset + size is never formed, so
    // huge values cannot wrap. With 10 bytes available and offset 4, a size of 6 passes and 7
    // throws.
    if (offset > available || size > available - offset) {
        throw std::out_of_range("ReadOver: " + std::to_string(size) + " bytes from " + std::to_string(offset) +
                                " are not inside " + std::to_string(available));
    }
    m_mode = Mode::Read;
    // Necessary even when data is given: with null data, reads fall back to m_written, and old
    // contents would show up as message bytes.
    m_written.clear();
    m_tail = nullptr;
    // Moved, not copied: a reference count changed per message is a locked instruction. No bytes:
    // read mode over the buffer's own, which are none.
    m_data = std::move(data);
    m_offset = offset;
    m_size = size;
    m_position = 0;
}

template <bool B>
BasicByteBuffer<B>& BasicByteBuffer<B>::Expired() {
    // Never changes after construction: Close leaves it as it is and every other operation throws.
    static BasicByteBuffer expired{ExpiredTag{}};
    return expired;
}

template <bool B>
void BasicByteBuffer<B>::Close() {
    // The expired buffer is one shared object. Marking it Closed would replace its explanatory
    // error for everyone who holds it.
    if (m_mode == Mode::Expired) {
        return;
    }
    m_mode = Mode::Closed;
    // Assigning an empty vector gives up the storage, which clear() would keep allocated.
    m_written = Bytes();
    m_data.reset();
    m_tail = nullptr;
    m_offset = 0;
    m_size = 0;
    m_position = 0;
}

template <bool B>
std::size_t BasicByteBuffer<B>::Position() const {
    if (m_mode == Mode::Closed || m_mode == Mode::Expired) {
        ThrowMode("Position", "");
    }
    // In read mode this counts from the start of the message, not from the start of the shared
    // block; m_offset is not included.
    return m_mode == Mode::Write ? m_written.size() : m_position;
}

template <bool B>
std::size_t BasicByteBuffer<B>::Remaining() const {
    RequireRead("Remaining");
    // m_size describes only shared or tail bytes; a buffer over its own bytes leaves it at 0 and
    // is measured by m_written. Reads never move m_position past that end, so the difference
    // cannot wrap.
    return (m_data || m_tail ? m_size : m_written.size()) - m_position;
}

// The member definitions are in this source file and the header declares both instantiations
// extern, so these two lines supply the code that other files link against.
template class BasicByteBuffer<false>;
template class BasicByteBuffer<true>;

} // namespace hall
