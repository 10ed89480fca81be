#pragma once
// Declarative byte layouts of protocol records. A record lists its fields once, with the offsets of its
// wire table, and both directions of the conversion are driven by that list:
//
//     struct CMD_GR_LogonSuccess {
//         std::uint32_t dwUserID = 0;
//         std::int32_t lConsecration = 0;
//         HALL_RECORD(CMD_GR_LogonSuccess, Packed, 8, HALL_FIELD(dwUserID, 0), HALL_FIELD(lConsecration, 4))
//     };
//
// Wire rules: little-endian integers and float32; bool and enumerations take 4 bytes; a fixed array of
// N elements takes N element widths; a fixed text field of N bytes holds UTF-8 ending in a zero byte;
// a nested record sits inline. Every byte no field covers is zero.
//
// The list is checked at compile time against the packing rule: Packed records have no gaps, Aligned
// records place every field on its natural alignment and round the size up to the largest one, and
// Explicit records only need fields in order without overlap. A table offset typed wrong therefore
// fails the build instead of producing a wrong byte.

#include "gamenet/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace hall::record {

/// A record that cannot be converted (an array shorter than its field, a slice outside the record).
class RecordError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

enum class Packing { Packed, Aligned, Explicit };

/// Scalars the wire knows: integers, float32/float64, bool (4 bytes) and enumerations (int32).
template <typename M>
concept WireScalar = std::is_arithmetic_v<M> || std::is_enum_v<M>;

template <WireScalar M>
constexpr std::size_t ScalarWireSize() {
    if constexpr (std::is_same_v<M, bool> || std::is_enum_v<M>) {
        return 4;
    } else {
        return sizeof(M);
    }
}

/// A scalar or nested-record member.
template <typename T, typename M>
struct ValueField {
    M T::*member;
    std::size_t offset;
    const char* name;
};

/// A fixed array of N scalars or nested records held in a vector: empty means absent (written as
/// zeros), fewer than N elements is an error, more than N writes the first N. Reading yields exactly N
/// elements.
template <typename T, typename E, std::size_t N>
struct ArrayField {
    std::vector<E> T::*member;
    std::size_t offset;
    const char* name;
};

/// A fixed UTF-8 text field of N bytes, zero-terminated.
template <typename T, std::size_t N>
struct TextField {
    std::string T::*member;
    std::size_t offset;
    const char* name;
};

template <Packing P, std::size_t Size, typename... Fields>
struct Layout {
    static constexpr Packing packing = P;
    static constexpr std::size_t size = Size;
    std::tuple<Fields...> fields;
};

/// Where a type's layout comes from: its static Layout() by default; types we do not own (the packet
/// heads) specialise this.
template <typename T>
struct LayoutTraits {
    static constexpr auto Get() requires requires { T::Layout(); }
    { return T::Layout(); }
};

template <typename T>
concept Record = requires {
    LayoutTraits<T>::Get();
};

template <Packing P, std::size_t Size, typename... Fields>
constexpr auto MakeLayout(Fields... fields) {
    return Layout<P, Size, Fields...>{{fields...}};
}

template <typename T, typename M>
constexpr auto Field(M T::*member, std::size_t offset, const char* name) {
    static_assert(WireScalar<M> || Record<M>, "a field is a wire scalar or a nested record");
    return ValueField<T, M>{member, offset, name};
}

template <std::size_t N, typename T, typename E>
constexpr auto Array(std::vector<E> T::*member, std::size_t offset, const char* name) {
    static_assert((WireScalar<E> && !std::is_same_v<E, bool>) || Record<E>,
                  "array elements are wire scalars or nested records");
    return ArrayField<T, E, N>{member, offset, name};
}

template <std::size_t N, typename T>
constexpr auto Text(std::string T::*member, std::size_t offset, const char* name) {
    static_assert(N > 0, "a text field holds at least its terminator");
    return TextField<T, N>{member, offset, name};
}

namespace detail {

template <typename T>
inline constexpr auto kLayout = LayoutTraits<T>::Get();

template <typename T, typename M>
constexpr std::size_t FieldSize(const ValueField<T, M>&);
template <typename T, typename M>
constexpr std::size_t FieldAlign(const ValueField<T, M>&);

template <typename T, typename E, std::size_t N>
constexpr std::size_t FieldSize(const ArrayField<T, E, N>&);
template <typename T, typename E, std::size_t N>
constexpr std::size_t FieldAlign(const ArrayField<T, E, N>&);
template <typename T, std::size_t N>
constexpr std::size_t FieldSize(const TextField<T, N>&) {
    return N;
}
template <typename T, std::size_t N>
constexpr std::size_t FieldAlign(const TextField<T, N>&) {
    return 1;
}

template <typename L>
constexpr std::size_t LayoutAlign(const L& layout) {
    if constexpr (L::packing != Packing::Aligned) {
        return 1;
    } else {
        std::size_t align = 1;
        std::apply([&](const auto&... f) { ((align = std::max(align, FieldAlign(f))), ...); }, layout.fields);
        return align;
    }
}

template <typename T, typename M>
constexpr std::size_t FieldSize(const ValueField<T, M>&) {
    if constexpr (Record<M>) {
        return kLayout<M>.size;
    } else {
        return ScalarWireSize<M>();
    }
}
template <typename T, typename M>
constexpr std::size_t FieldAlign(const ValueField<T, M>&) {
    if constexpr (Record<M>) {
        return LayoutAlign(kLayout<M>);
    } else {
        return ScalarWireSize<M>();
    }
}

template <typename E>
constexpr std::size_t ElementSize() {
    if constexpr (Record<E>) {
        return kLayout<E>.size;
    } else {
        return ScalarWireSize<E>();
    }
}
template <typename T, typename E, std::size_t N>
constexpr std::size_t FieldSize(const ArrayField<T, E, N>&) {
    return N * ElementSize<E>();
}
template <typename T, typename E, std::size_t N>
constexpr std::size_t FieldAlign(const ArrayField<T, E, N>&) {
    if constexpr (Record<E>) {
        return LayoutAlign(kLayout<E>);
    } else {
        return ScalarWireSize<E>();
    }
}

constexpr std::size_t AlignUp(std::size_t value, std::size_t align) {
    return (value + align - 1) / align * align;
}

// Not constexpr on purpose: reaching one of these while checking a layout stops the build, and the
// compiler's note names the broken rule.
inline void FieldOffsetBreaksPackingRule() {}
inline void FieldOverlapsPreviousOrLeavesRecord() {}
inline void RecordSizeBreaksPackingRule() {}

template <typename L>
consteval bool CheckLayout(const L& layout) {
    std::size_t end = 0;
    const auto check = [&](const auto& f) {
        const std::size_t size = FieldSize(f);
        if (f.offset < end || f.offset + size > L::size) {
            FieldOverlapsPreviousOrLeavesRecord();
        }
        if constexpr (L::packing == Packing::Packed) {
            if (f.offset != end) {
                FieldOffsetBreaksPackingRule();
            }
        } else if constexpr (L::packing == Packing::Aligned) {
            if (f.offset != AlignUp(end, FieldAlign(f))) {
                FieldOffsetBreaksPackingRule();
            }
        }
        end = f.offset + size;
    };
    std::apply([&](const auto&... f) { (check(f), ...); }, layout.fields);
    if constexpr (L::packing == Packing::Packed) {
        if (end != L::size) {
            RecordSizeBreaksPackingRule();
        }
    } else if constexpr (L::packing == Packing::Aligned) {
        if (AlignUp(end, LayoutAlign(layout)) != L::size) {
            RecordSizeBreaksPackingRule();
        }
    }
    return true;
}

template <WireScalar M>
void PutScalar(std::uint8_t* out, M value) {
    using byteorder::StoreLe;
    if constexpr (std::is_same_v<M, bool>) {
        StoreLe<std::uint32_t>(out, value ? 1u : 0u);
    } else if constexpr (std::is_enum_v<M>) {
        StoreLe<std::int32_t>(out, static_cast<std::int32_t>(value));
    } else if constexpr (std::is_same_v<M, float>) {
        StoreLe<std::uint32_t>(out, std::bit_cast<std::uint32_t>(value));
    } else if constexpr (std::is_same_v<M, double>) {
        StoreLe<std::uint64_t>(out, std::bit_cast<std::uint64_t>(value));
    } else {
        StoreLe<M>(out, value);
    }
}

template <WireScalar M>
M GetScalar(const std::uint8_t* in) {
    using byteorder::LoadLe;
    if constexpr (std::is_same_v<M, bool>) {
        return LoadLe<std::uint32_t>(in) != 0;
    } else if constexpr (std::is_enum_v<M>) {
        return static_cast<M>(LoadLe<std::int32_t>(in));
    } else if constexpr (std::is_same_v<M, float>) {
        return std::bit_cast<float>(LoadLe<std::uint32_t>(in));
    } else if constexpr (std::is_same_v<M, double>) {
        return std::bit_cast<double>(LoadLe<std::uint64_t>(in));
    } else {
        return LoadLe<M>(in);
    }
}

/// Length of the longest prefix of `text` that fits `limit` bytes without splitting a UTF-8 sequence.
std::size_t Utf8PrefixLength(const std::string& text, std::size_t limit);
[[noreturn]] void ThrowShortArray(const char* name, std::size_t have, std::size_t want);

template <typename T>
void Encode(const T& object, std::uint8_t* out);
template <typename T>
void Decode(T& object, const std::uint8_t* in);

template <typename O, typename T, typename M>
void EncodeField(const O& object, const ValueField<T, M>& f, std::uint8_t* out) {
    if constexpr (Record<M>) {
        Encode(object.*f.member, out + f.offset);
    } else {
        PutScalar(out + f.offset, object.*f.member);
    }
}
template <typename O, typename T, typename E, std::size_t N>
void EncodeField(const O& object, const ArrayField<T, E, N>& f, std::uint8_t* out) {
    const std::vector<E>& values = object.*f.member;
    if (values.empty()) {
        return; // absent: stays zero
    }
    if (values.size() < N) {
        ThrowShortArray(f.name, values.size(), N);
    }
    for (std::size_t i = 0; i < N; ++i) {
        if constexpr (Record<E>) {
            Encode(values[i], out + f.offset + i * ElementSize<E>());
        } else {
            PutScalar(out + f.offset + i * ScalarWireSize<E>(), values[i]);
        }
    }
}
template <typename O, typename T, std::size_t N>
void EncodeField(const O& object, const TextField<T, N>& f, std::uint8_t* out) {
    const std::string& text = object.*f.member;
    const std::size_t length = Utf8PrefixLength(text, N - 1);
    std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), length, out + f.offset);
}

template <typename O, typename T, typename M>
void DecodeField(O& object, const ValueField<T, M>& f, const std::uint8_t* in) {
    if constexpr (Record<M>) {
        Decode(object.*f.member, in + f.offset);
    } else {
        object.*f.member = GetScalar<M>(in + f.offset);
    }
}
template <typename O, typename T, typename E, std::size_t N>
void DecodeField(O& object, const ArrayField<T, E, N>& f, const std::uint8_t* in) {
    std::vector<E>& values = object.*f.member;
    values.resize(N);
    for (std::size_t i = 0; i < N; ++i) {
        if constexpr (Record<E>) {
            values[i] = E{};
            Decode(values[i], in + f.offset + i * ElementSize<E>());
        } else {
            values[i] = GetScalar<E>(in + f.offset + i * ScalarWireSize<E>());
        }
    }
}
template <typename O, typename T, std::size_t N>
void DecodeField(O& object, const TextField<T, N>& f, const std::uint8_t* in) {
    const std::uint8_t* begin = in + f.offset;
    const std::uint8_t* end = std::find(begin, begin + N, std::uint8_t{0});
    (object.*f.member).assign(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
}

template <typename T>
void Encode(const T& object, std::uint8_t* out) {
    std::apply([&](const auto&... f) { (EncodeField(object, f, out), ...); }, kLayout<T>.fields);
}
template <typename T>
void Decode(T& object, const std::uint8_t* in) {
    std::apply([&](const auto&... f) { (DecodeField(object, f, in), ...); }, kLayout<T>.fields);
}

} // namespace detail

/// Wire size of a record, checked against its packing rule on first use.
template <Record T>
inline constexpr std::size_t kSize = [] {
    static_assert(detail::CheckLayout(detail::kLayout<T>));
    return detail::kLayout<T>.size;
}();

/// True once every listed layout passed its compile-time check; headers assert it for their records.
template <Record... Ts>
inline constexpr bool kLayoutsChecked = ((kSize<Ts> > 0) && ...);

/// The record's bytes. Throws RecordError for an array shorter than its field.
template <Record T>
std::vector<std::uint8_t> ToBytes(const T& object) {
    std::vector<std::uint8_t> out(kSize<T>, 0);
    detail::Encode(object, out.data());
    return out;
}

/// A record read from the start of `bytes`. Missing bytes read as zero; bytes past the record are
/// ignored; nothing outside `bytes` is read.
template <Record T>
T FromBytes(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> padded(kSize<T>, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), padded.size()), padded.begin());
    T object{};
    detail::Decode(object, padded.data());
    return object;
}

} // namespace hall::record

/// Declares a record's wire layout and its member-wise equality. Use inside the record's body.
#define HALL_RECORD(Self, PackingKind, Size, ...)                                                            \
    static constexpr auto Layout() {                                                                         \
        using LayoutSelf = Self;                                                                             \
        return ::hall::record::MakeLayout<::hall::record::Packing::PackingKind, Size>(__VA_ARGS__);          \
    }                                                                                                        \
    bool operator==(const Self&) const = default;

/// A scalar or nested-record field at a table offset.
#define HALL_FIELD(member, offset) ::hall::record::Field(&LayoutSelf::member, offset, #member)
/// A fixed array of `count` elements (scalars or nested records) held in a std::vector.
#define HALL_ARRAY(member, count, offset) ::hall::record::Array<count>(&LayoutSelf::member, offset, #member)
/// A fixed UTF-8 text field of `bytes` bytes held in a std::string.
#define HALL_TEXT(member, bytes, offset) ::hall::record::Text<bytes>(&LayoutSelf::member, offset, #member)
