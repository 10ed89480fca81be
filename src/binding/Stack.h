#pragma once
// Moving values between C++ and the Lua stack. Stack<T> knows, for one C++ type, how to test a Lua
// value (Is, used to choose overloads), read it (Get, throws ArgError) and push it (Push).
//
// Mapping: arithmetic types <-> numbers (integers by CheckedInteger: range-checked, fractions
// truncate); bool <-> boolean; std::string, std::string_view, const char* <-> strings (numbers are
// accepted as text); std::vector<std::uint8_t> <-> byte blocks as Lua strings (NUL bytes kept);
// std::vector/std::list -> Engine.Array (0-based), read from an Engine.Array, Engine.List or a 1-based
// Lua sequence; std::map/std::unordered_map -> Engine.Dictionary, read from one or from a Lua table
// (Collections.h); std::pair <-> Engine.KeyValuePair; glm::vec2/vec3/vec4 <-> tables
// {x=, y=, z=, w=} (arrays {1, 2, 3} are read too); registered enums <-> numbers (names are read too);
// std::optional<T> <-> T or nil; registered classes: T* (nil is nullptr), T& , T by value (a copy owned
// by Lua), std::shared_ptr<T>, std::unique_ptr<T> (pushed, owned by Lua), engine::Handle<T>.

#include "binding/Error.h"
#include "binding/Object.h"
#include "binding/StackGuard.h"
#include "binding/State.h"
#include "binding/Value.h"

#include <cmath>
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace binding {

/// Absolute form of a stack index (pseudo-indices unchanged).
inline int AbsIndex(lua_State* L, int idx) {
    return (idx > 0 || idx <= LUA_REGISTRYINDEX) ? idx : lua_gettop(L) + idx + 1;
}

/// Registered classes travel by value when no other rule applies.
template <class T, class Enable = void>
struct Stack {
    static_assert(std::is_class_v<T>, "type has no Lua binding");
    static constexpr bool kObject = true;
    static constexpr bool kOptional = false;
    static int Tag() { return kTagObjectBase + TypeId<T>(); }
    static bool Is(lua_State* L, int idx, const State& s) {
        return !lua_isnil(L, idx) && IsObjectOf(L, idx, &ClassOf<T>(s));
    }
    static T Get(lua_State* L, int idx, State& s) {
        T* p = GetObject<T>(L, idx, s);
        if (!p)
            throw ArgError(idx, Expected(L, idx, ClassOf<T>(s).name.c_str()));
        return *p;
    }
    static void Push(lua_State* L, State& s, T value) { PushNewInline<T>(L, s, std::move(value)); }
};

/// True when Stack<T> is the registered-class rule (so T& and T* parameters refer to the object).
template <class T>
constexpr bool IsObjectType() {
    if constexpr (std::is_class_v<T>)
        return requires {
            Stack<T>::kObject;
        };
    else
        return false;
}

namespace detail {
/// Script name of a fixed-width integer type, for messages ("int32").
template <class T>
constexpr const char* IntegerName() {
    constexpr bool s = std::is_signed_v<T>;
    switch (sizeof(T)) {
    case 1:
        return s ? "int8" : "uint8";
    case 2:
        return s ? "int16" : "uint16";
    case 4:
        return s ? "int32" : "uint32";
    default:
        return s ? "int64" : "uint64";
    }
}
[[noreturn]] void ThrowNotInteger(int idx, double v, const char* typeName);
} // namespace detail

/// The one rule for a script number that becomes an integer of a fixed width: the fraction is
/// dropped (toward zero); NaN, infinities and values outside the type's range are an argument error
/// at idx (so the message names the parameter), never a cast with undefined behaviour.
template <class T>
requires std::is_integral_v<T> T CheckedInteger(double v, int idx) {
    // Both bounds are powers of two (or zero), so they are exact as doubles.
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = std::is_signed_v<T>
                              ? -lo
                              : -2.0 * static_cast<double>(std::numeric_limits<std::make_signed_t<T>>::min());
    const double t = std::trunc(v);
    if (!(t >= lo && t < hi))
        detail::ThrowNotInteger(idx, v, detail::IntegerName<T>());
    return static_cast<T>(t);
}

template <class T>
requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) struct Stack<T> {
    static constexpr bool kOptional = false;
    static int Tag() { return kTagNumber; }
    static bool Is(lua_State* L, int idx, const State&) { return lua_type(L, idx) == LUA_TNUMBER; }
    static T Get(lua_State* L, int idx, State&) {
        if (lua_type(L, idx) != LUA_TNUMBER)
            throw ArgError(idx, Expected(L, idx, "number"));
        double v = lua_tonumber(L, idx);
        if constexpr (std::is_integral_v<T>)
            return CheckedInteger<T>(v, idx);
        else
            return static_cast<T>(v);
    }
    static void Push(lua_State* L, State&, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

template <>
struct Stack<bool> {
    static constexpr bool kOptional = false;
    static int Tag() { return kTagBoolean; }
    static bool Is(lua_State* L, int idx, const State&) { return lua_type(L, idx) == LUA_TBOOLEAN; }
    static bool Get(lua_State* L, int idx, State&) {
        if (lua_type(L, idx) != LUA_TBOOLEAN)
            throw ArgError(idx, Expected(L, idx, "boolean"));
        return lua_toboolean(L, idx) != 0;
    }
    static void Push(lua_State* L, State&, bool v) { lua_pushboolean(L, v); }
};

namespace detail {
/// Text of a string or number at idx without converting the stack slot in place (keeps lua_next safe).
inline std::string_view TextAt(lua_State* L, int idx) {
    int type = lua_type(L, idx);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        throw ArgError(idx, Expected(L, idx, "string"));
    size_t len = 0;
    const char* s;
    if (type == LUA_TSTRING) {
        s = lua_tolstring(L, idx, &len);
    } else {
        // A number converted in place would change a table key under iteration; intern a copy.
        lua_pushvalue(L, idx);
        s = lua_tolstring(L, -1, &len);
        lua_pop(L, 1); // the interned string stays reachable long enough for an immediate copy
    }
    return {s, len};
}
} // namespace detail

template <>
struct Stack<std::string> {
    static constexpr bool kOptional = false;
    static int Tag() { return kTagString; }
    static bool Is(lua_State* L, int idx, const State&) { return lua_type(L, idx) == LUA_TSTRING; }
    static std::string Get(lua_State* L, int idx, State&) { return std::string(detail::TextAt(L, idx)); }
    static void Push(lua_State* L, State&, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Stack<std::string_view> {
    static constexpr bool kOptional = false;
    static int Tag() { return kTagString; }
    static bool Is(lua_State* L, int idx, const State&) { return lua_type(L, idx) == LUA_TSTRING; }
    static std::string_view Get(lua_State* L, int idx, State&) {
        if (lua_type(L, idx) == LUA_TNUMBER)
            lua_tolstring(L, idx, nullptr); // arguments stay on the stack, so the view stays valid
        if (lua_type(L, idx) != LUA_TSTRING)
            throw ArgError(idx, Expected(L, idx, "string"));
        size_t len = 0;
        const char* s = lua_tolstring(L, idx, &len);
        return {s, len};
    }
    static void Push(lua_State* L, State&, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Stack<const char*> {
    static constexpr bool kOptional = false;
    static int Tag() { return kTagString; }
    static bool Is(lua_State* L, int idx, const State&) { return lua_type(L, idx) == LUA_TSTRING; }
    static const char* Get(lua_State* L, int idx, State& s) {
        return Stack<std::string_view>::Get(L, idx, s).data();
    }
    static void Push(lua_State* L, State&, const char* v) {
        if (v)
            lua_pushstring(L, v);
        else
            lua_pushnil(L);
    }
};

/// Byte blocks are Lua strings.
template <>
struct Stack<std::vector<std::uint8_t>> {
    static constexpr bool kOptional = false;
    static int Tag() { return kTagString; }
    static bool Is(lua_State* L, int idx, const State&) { return lua_type(L, idx) == LUA_TSTRING; }
    static std::vector<std::uint8_t> Get(lua_State* L, int idx, State&) {
        if (lua_type(L, idx) != LUA_TSTRING)
            throw ArgError(idx, Expected(L, idx, "string"));
        size_t len = 0;
        const auto* s = reinterpret_cast<const std::uint8_t*>(lua_tolstring(L, idx, &len));
        return std::vector<std::uint8_t>(s, s + len);
    }
    static void Push(lua_State* L, State&, const std::vector<std::uint8_t>& v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
};

template <>
struct Stack<std::span<const std::uint8_t>> {
    static void Push(lua_State* L, State&, std::span<const std::uint8_t> v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
};

namespace detail {
/// Reads an enumeration value (number or name); throws ArgError listing the valid values.
long long GetEnum(lua_State* L, int idx, const State& s, int typeId);
bool IsEnum(lua_State* L, int idx, const State& s, int typeId);
} // namespace detail

template <class T>
requires std::is_enum_v<T>
struct Stack<T> {
    static constexpr bool kOptional = false;
    static int Tag() { return kTagNumber; }
    static bool Is(lua_State* L, int idx, const State& s) { return detail::IsEnum(L, idx, s, TypeId<T>()); }
    static T Get(lua_State* L, int idx, State& s) {
        return static_cast<T>(detail::GetEnum(L, idx, s, TypeId<T>()));
    }
    static void Push(lua_State* L, State&, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

template <class T>
struct Stack<std::optional<T>> {
    static constexpr bool kOptional = true;
    static int Tag() { return Stack<T>::Tag(); }
    static bool Is(lua_State* L, int idx, const State& s) {
        return lua_isnoneornil(L, idx) || Stack<T>::Is(L, idx, s);
    }
    static std::optional<T> Get(lua_State* L, int idx, State& s) {
        if (lua_isnoneornil(L, idx))
            return std::nullopt;
        return Stack<T>::Get(L, idx, s);
    }
    static void Push(lua_State* L, State& s, const std::optional<T>& v) {
        if (v)
            Stack<T>::Push(L, s, *v);
        else
            lua_pushnil(L);
    }
};

namespace detail {
// Host collections (Collections.cpp): arrays and dictionaries handed to scripts are host objects
// (Engine.Array, Engine.Dictionary) with 0-based indexing; parameters accept them or Lua tables.

/// Element type of an array held as numbers (read by scripts without a call into C).
enum class NumberKind : std::uint8_t {
    None,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Float,
    Double
};
template <class T>
constexpr NumberKind NumberKindOf() {
    if constexpr (std::is_floating_point_v<T>)
        return sizeof(T) == sizeof(float) ? NumberKind::Float : NumberKind::Double;
    else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) <= 8) {
        constexpr NumberKind s[] = {NumberKind::Int8, NumberKind::Int16, NumberKind::Int32,
                                    NumberKind::Int64};
        constexpr NumberKind u[] = {NumberKind::UInt8, NumberKind::UInt16, NumberKind::UInt32,
                                    NumberKind::UInt64};
        constexpr int i = sizeof(T) == 1 ? 0 : sizeof(T) == 2 ? 1 : sizeof(T) == 4 ? 2 : 3;
        return std::is_signed_v<T> ? s[i] : u[i];
    } else
        return NumberKind::None;
}
/// Pushes a new Engine.Array of numbers of the given kind.
void PushNumberArray(lua_State* L, State& s, std::vector<double> values, NumberKind kind);
/// Pushes a new Engine.Array of n elements and, above it, the 1-based table that holds them; the
/// caller fills the table and pops it.
void PushValueArray(lua_State* L, State& s, std::size_t n);
/// Element count of the host sequence at idx (array, list, read-only, key or value collection), or
/// -1 when idx holds none.
long long HostSequenceLength(lua_State* L, int idx);
/// Pushes element i (0-based, in range) of the host sequence at idx.
void PushHostSequenceElement(lua_State* L, int idx, long long i);
/// Pushes a new empty Engine.Dictionary.
void PushNewDictionary(lua_State* L, State& s);
/// Sets key (below the top) to value (top) in the dictionary at dictIdx and pops both.
void DictionarySetTop(lua_State* L, int dictIdx);
bool IsHostDictionary(lua_State* L, int idx);
/// lua_next over the dictionary at dictIdx (nil values included); -1 (key popped) when dictIdx holds
/// no dictionary.
int HostDictionaryNext(lua_State* L, int dictIdx);

template <class Seq>
struct SequenceStack {
    using E = typename Seq::value_type;
    static constexpr bool kOptional = false;
    static int Tag() { return kTagTable; }
    static bool Is(lua_State* L, int idx, const State&) {
        return lua_type(L, idx) == LUA_TTABLE || HostSequenceLength(L, idx) >= 0;
    }
    static Seq Get(lua_State* L, int idx, State& s) {
        idx = AbsIndex(L, idx);
        long long hostLength = HostSequenceLength(L, idx);
        if (hostLength < 0 && lua_type(L, idx) != LUA_TTABLE)
            throw ArgError(idx, Expected(L, idx, "array or table"));
        Seq out;
        // A host sequence counts from 0, a Lua sequence from 1.
        const long long n = hostLength >= 0 ? hostLength : static_cast<long long>(lua_objlen(L, idx));
        for (long long i = 0; i < n; ++i) {
            if (hostLength >= 0)
                PushHostSequenceElement(L, idx, i);
            else
                lua_rawgeti(L, idx, static_cast<int>(i + 1));
            try {
                out.push_back(Stack<E>::Get(L, -1, s));
            } catch (const ArgError& e) {
                lua_pop(L, 1);
                throw ArgError(idx,
                               "element " + std::to_string(hostLength >= 0 ? i : i + 1) + ": " + e.Detail());
            }
            lua_pop(L, 1);
        }
        return out;
    }
    static void Push(lua_State* L, State& s, const Seq& v) {
        if constexpr (NumberKindOf<E>() != NumberKind::None) {
            std::vector<double> numbers;
            numbers.reserve(v.size());
            for (const auto& e : v)
                numbers.push_back(static_cast<double>(e));
            PushNumberArray(L, s, std::move(numbers), NumberKindOf<E>());
        } else {
            PushValueArray(L, s, v.size());
            int i = 0;
            for (const auto& e : v) {
                Stack<E>::Push(L, s, e);
                lua_rawseti(L, -2, ++i);
            }
            lua_pop(L, 1);
        }
    }
};

/// Replaces the key and the value on top of the stack with an Engine.KeyValuePair.
void MakePairFromTop(lua_State* L, State& s);
/// Pushes key and value of the Engine.KeyValuePair (or {Key =, Value =} table) at idx; false, and
/// nothing pushed, for any other value.
bool PushPairParts(lua_State* L, int idx);

template <class Map>
struct MapStack {
    using K = typename Map::key_type;
    using V = typename Map::mapped_type;
    static constexpr bool kOptional = false;
    static int Tag() { return kTagTable; }
    static bool Is(lua_State* L, int idx, const State&) {
        return lua_type(L, idx) == LUA_TTABLE || IsHostDictionary(L, idx);
    }
    static Map Get(lua_State* L, int idx, State& s) {
        idx = AbsIndex(L, idx);
        const bool table = lua_type(L, idx) == LUA_TTABLE;
        Map out;
        lua_pushnil(L);
        while (true) {
            int more = table ? lua_next(L, idx) : HostDictionaryNext(L, idx);
            if (more < 0) {
                throw ArgError(idx, Expected(L, idx, "dictionary or table"));
            }
            if (more == 0)
                break;
            try {
                K key = Stack<K>::Get(L, -2, s);
                out.emplace(std::move(key), Stack<V>::Get(L, -1, s));
            } catch (const ArgError& e) {
                lua_pop(L, 2);
                throw ArgError(idx, "entry: " + e.Detail());
            }
            lua_pop(L, 1);
        }
        return out;
    }
    static void Push(lua_State* L, State& s, const Map& v) {
        PushNewDictionary(L, s);
        const int dict = lua_gettop(L);
        for (const auto& [key, value] : v) {
            Stack<K>::Push(L, s, key);
            Stack<V>::Push(L, s, value);
            DictionarySetTop(L, dict);
        }
    }
};

/// Reads component `name` (or array slot `slot`) of a vector table.
float VectorComponent(lua_State* L, int idx, const char* name, int slot);
void PushVector(lua_State* L, const float* components, int count);
/// Registry field holding the metatable given to vectors of `count` components (2..4) pushed by the
/// host, when the script side has set one.
const char* VectorMetatableKey(int count);
} // namespace detail

template <class T, class A>
struct Stack<std::vector<T, A>> : detail::SequenceStack<std::vector<T, A>> {};
/// std::pair <-> Engine.KeyValuePair (Key, Value); {Key =, Value =} tables are read too.
template <class K, class V>
struct Stack<std::pair<K, V>> {
    static constexpr bool kOptional = false;
    static int Tag() { return kTagTable; }
    static bool Is(lua_State* L, int idx, const State&) {
        if (!detail::PushPairParts(L, idx))
            return false;
        lua_pop(L, 2);
        return true;
    }
    static std::pair<K, V> Get(lua_State* L, int idx, State& s) {
        idx = AbsIndex(L, idx);
        if (!detail::PushPairParts(L, idx))
            throw ArgError(idx, Expected(L, idx, "KeyValuePair"));
        try {
            std::pair<K, V> out{Stack<K>::Get(L, -2, s), Stack<V>::Get(L, -1, s)};
            lua_pop(L, 2);
            return out;
        } catch (const ArgError& e) {
            lua_pop(L, 2);
            throw ArgError(idx, "pair: " + e.Detail());
        }
    }
    static void Push(lua_State* L, State& s, const std::pair<K, V>& p) {
        Stack<std::remove_cv_t<K>>::Push(L, s, p.first);
        Stack<V>::Push(L, s, p.second);
        detail::MakePairFromTop(L, s);
    }
};
template <class T, class A>
struct Stack<std::list<T, A>> : detail::SequenceStack<std::list<T, A>> {};
template <class K, class V, class C, class A>
struct Stack<std::map<K, V, C, A>> : detail::MapStack<std::map<K, V, C, A>> {};
template <class K, class V, class H, class E, class A>
struct Stack<std::unordered_map<K, V, H, E, A>> : detail::MapStack<std::unordered_map<K, V, H, E, A>> {};

template <int N>
struct VectorStack {
    using V = glm::vec<N, float, glm::defaultp>;
    static constexpr bool kOptional = false;
    static int Tag() { return kTagTable; }
    static bool Is(lua_State* L, int idx, const State&) { return lua_type(L, idx) == LUA_TTABLE; }
    static V Get(lua_State* L, int idx, State&) {
        static const char* const names[] = {"x", "y", "z", "w"};
        idx = AbsIndex(L, idx);
        if (lua_type(L, idx) != LUA_TTABLE)
            throw ArgError(idx, Expected(L, idx, N == 2 ? "Vector2" : N == 3 ? "Vector3" : "Vector4"));
        V v;
        for (int i = 0; i < N; ++i)
            v[i] = detail::VectorComponent(L, idx, names[i], i + 1);
        return v;
    }
    static void Push(lua_State* L, State&, const V& v) {
        float c[N];
        for (int i = 0; i < N; ++i)
            c[i] = v[i];
        detail::PushVector(L, c, N);
    }
};
template <>
struct Stack<glm::vec2> : VectorStack<2> {};
template <>
struct Stack<glm::vec3> : VectorStack<3> {};
template <>
struct Stack<glm::vec4> : VectorStack<4> {};

template <>
struct Stack<Value> {
    static constexpr bool kOptional = true;
    static int Tag() { return kTagAny; }
    static bool Is(lua_State*, int, const State&) { return true; }
    static Value Get(lua_State* L, int idx, State& s) { return Value::FromStack(L, idx, s.Life()); }
    static void Push(lua_State* L, State& s, const Value& v) { v.Push(L, s); }
};

template <>
struct Stack<FunctionRef> {
    static constexpr bool kOptional = true;
    static int Tag() { return kTagFunction; }
    static bool Is(lua_State* L, int idx, const State&) {
        return lua_isnoneornil(L, idx) || lua_type(L, idx) == LUA_TFUNCTION;
    }
    static FunctionRef Get(lua_State* L, int idx, State& s) {
        if (lua_isnoneornil(L, idx))
            return FunctionRef();
        if (lua_type(L, idx) != LUA_TFUNCTION)
            throw ArgError(idx, Expected(L, idx, "function"));
        return FunctionRef(L, idx, s.Life());
    }
    static void Push(lua_State* L, State&, const FunctionRef& f) {
        if (f.Live())
            f.Push(L);
        else
            lua_pushnil(L);
    }
};

template <class T>
requires std::is_class_v<T>
struct Stack<T*> {
    static constexpr bool kOptional = true;
    static int Tag() { return kTagObjectBase + TypeId<std::remove_cv_t<T>>(); }
    static bool Is(lua_State* L, int idx, const State& s) {
        return lua_isnoneornil(L, idx) || IsObjectOf(L, idx, &ClassOf<T>(s));
    }
    static T* Get(lua_State* L, int idx, State& s) {
        if (lua_isnoneornil(L, idx))
            return nullptr;
        return GetObject<T>(L, idx, s);
    }
    static void Push(lua_State* L, State& s, T* p) { PushBorrowed(L, s, p); }
};

template <class T>
struct Stack<std::shared_ptr<T>> {
    static constexpr bool kOptional = true;
    static int Tag() { return kTagObjectBase + TypeId<std::remove_cv_t<T>>(); }
    static bool Is(lua_State* L, int idx, const State& s) {
        if (lua_isnoneornil(L, idx))
            return true;
        Box* box = ToBox(L, idx);
        return box && box->kind == Box::Shared && box->cls->IsA(&ClassOf<T>(s));
    }
    static std::shared_ptr<T> Get(lua_State* L, int idx, State& s) {
        if (lua_isnoneornil(L, idx))
            return nullptr;
        T* p = GetObject<T>(L, idx, s);
        Box* box = ToBox(L, idx);
        if (box->kind != Box::Shared)
            throw ArgError(idx, "shared " + ClassOf<T>(s).name + " expected, got " + box->cls->name);
        return std::shared_ptr<T>(box->SharedHolder(), p);
    }
    static void Push(lua_State* L, State& s, std::shared_ptr<T> p) { PushShared(L, s, std::move(p)); }
};

template <class T, class D>
struct Stack<std::unique_ptr<T, D>> {
    static void Push(lua_State* L, State& s, std::unique_ptr<T, D> p) { PushOwned(L, s, std::move(p)); }
};

template <class T>
struct Stack<engine::Handle<T>> {
    static constexpr bool kOptional = true;
    static int Tag() { return kTagObjectBase + TypeId<std::remove_cv_t<T>>(); }
    static bool Is(lua_State* L, int idx, const State& s) { return Stack<T*>::Is(L, idx, s); }
    static engine::Handle<T> Get(lua_State* L, int idx, State& s) {
        return engine::Handle<T>(Stack<T*>::Get(L, idx, s));
    }
    static void Push(lua_State* L, State& s, const engine::Handle<T>& h) { PushBorrowed(L, s, h.Get()); }
};

/// Pushes any bindable value (a C++ value of type T).
template <class T>
void Push(lua_State* L, State& s, T&& value) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, std::nullptr_t>)
        lua_pushnil(L);
    else if constexpr (std::is_array_v<std::remove_reference_t<T>>)
        lua_pushstring(L, value); // string literals
    else
        Stack<D>::Push(L, s, std::forward<T>(value));
}

template <class T>
Value Value::Object(T* object) {
    Value v;
    if (!object)
        return v;
    v.m_type = Type::HostObject;
    v.m_light = const_cast<std::remove_cv_t<T>*>(object);
    if constexpr (std::is_base_of_v<engine::Object, T>)
        v.m_keep = static_cast<const engine::Object*>(object)->Life();
    v.m_hostPush = [](lua_State* L, State& s, void* p, const std::shared_ptr<void>& keep) {
        if constexpr (std::is_base_of_v<engine::Object, T>) {
            if (!static_cast<engine::ObjectLife*>(keep.get())->object) {
                lua_pushnil(L); // destroyed since the list was built: absent
                return;
            }
        }
        PushBorrowed(L, s, static_cast<T*>(p));
    };
    return v;
}

template <class T>
T Value::As(State& state) const {
    lua_State* L = state.L();
    if (!L)
        throw ReferenceError("Lua runtime is closed");
    StackRestore restore(L);
    Push(L, state);
    return Stack<std::remove_cvref_t<T>>::Get(L, -1, state);
}

} // namespace binding
