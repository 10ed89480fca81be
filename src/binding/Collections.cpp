#include "binding/Collections.h"

#include "binding/Class.h"
#include "binding/StackGuard.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace binding {

using detail::NumberKind;

namespace {

/// Elements of an array, a list or a read-only collection. A sequence typed as numbers by the host
/// keeps them here, where the indexer written in Lua reads them through the FFI; any other sequence
/// keeps its elements in the userdata's environment table (1-based), which the collector traverses,
/// so an element referring back to its collection is no leak.
struct Sequence {
    // Read by kIndexerSource: keep these first, in this order.
    const double* numbers = nullptr;
    double count = 0;
    std::int32_t numeric = 0;
    std::uint32_t version = 0;
    // Host side only.
    NumberKind kind = NumberKind::None;
    std::vector<double> values;

    long long Length() const { return static_cast<long long>(count); }
    /// After every change: republish the numbers and invalidate enumerators.
    void Changed() {
        if (numeric) {
            numbers = values.data();
            count = static_cast<double>(values.size());
        }
        ++version;
    }
};
static_assert(std::is_standard_layout_v<Sequence> && offsetof(Sequence, numbers) == 0 &&
                  offsetof(Sequence, count) == 8 && offsetof(Sequence, numeric) == 16 &&
                  offsetof(Sequence, version) == 20,
              "the FFI declaration in kIndexerSource must match Sequence");
static_assert(offsetof(Box, ptr) == 8, "the FFI declaration in kIndexerSource must match Box");

struct ArrayObject {
    Sequence seq;
};
struct ListObject {
    Sequence seq;
};
struct ReadOnlyObject {
    Sequence seq;
};
struct KeysObject {
    Sequence seq;
};
struct ValuesObject {
    Sequence seq;
};
/// Entries live in the environment table, key -> value (kNilSlot standing for nil).
struct DictionaryObject {
    long long count = 0;
    std::uint32_t version = 0;
};
/// Key and value live in the environment table (slots 1 and 2).
struct PairObject {
    char unused = 0;
};
/// The collection (slot 1) and, over a dictionary, the current key (slot 2) live in the
/// environment table.
struct EnumeratorObject {
    long long index = -1;
    std::uint32_t version = 0;
    bool dictionary = false;
    bool done = false;
};

char g_nilSlot; // stands for a nil value inside a dictionary's table

enum class SeqClass { Array, List, ReadOnly, Keys, Values };

const char* ClassName(SeqClass c) {
    switch (c) {
    case SeqClass::Array:
        return "Array";
    case SeqClass::List:
        return "List";
    case SeqClass::ReadOnly:
        return "ReadOnlyCollection";
    case SeqClass::Keys:
        return "KeyCollection";
    case SeqClass::Values:
        return "ValueCollection";
    }
    return "";
}

/// The sequence at idx and its class, or null.
Sequence* SequenceAt(lua_State* L, int idx, SeqClass* which = nullptr) {
    Box* box = ToBox(L, idx);
    if (!box)
        return nullptr;
    const int id = box->cls->hooks.typeId;
    SeqClass c;
    if (id == TypeId<ArrayObject>())
        c = SeqClass::Array;
    else if (id == TypeId<ListObject>())
        c = SeqClass::List;
    else if (id == TypeId<ReadOnlyObject>())
        c = SeqClass::ReadOnly;
    else if (id == TypeId<KeysObject>())
        c = SeqClass::Keys;
    else if (id == TypeId<ValuesObject>())
        c = SeqClass::Values;
    else
        return nullptr;
    if (which)
        *which = c;
    // Each wrapper holds nothing but its Sequence, so the pointers are interconvertible.
    return static_cast<Sequence*>(box->ptr);
}

DictionaryObject* DictionaryAt(lua_State* L, int idx) {
    Box* box = ToBox(L, idx);
    if (!box || box->cls->hooks.typeId != TypeId<DictionaryObject>())
        return nullptr;
    return static_cast<DictionaryObject*>(box->ptr);
}

Sequence& SelfSequence(lua_State* L, SeqClass* which = nullptr) {
    Sequence* q = SequenceAt(L, 1, which);
    if (!q)
        throw ArgError(0, Expected(L, 1, "collection"));
    return *q;
}

DictionaryObject& SelfDictionary(lua_State* L) {
    DictionaryObject* d = DictionaryAt(L, 1);
    if (!d)
        throw ArgError(0, Expected(L, 1, "Dictionary"));
    return *d;
}

/// A new collection object with an empty environment table, on top of the stack.
template <class T>
T* NewObject(lua_State* L, State& s) {
    PushNewInline<T>(L, s);
    T* object = static_cast<T*>(ToBox(L, -1)->ptr);
    lua_newtable(L);
    lua_setfenv(L, -2);
    return object;
}

Sequence* NewSequence(lua_State* L, State& s, SeqClass c) {
    switch (c) {
    case SeqClass::Array:
        return &NewObject<ArrayObject>(L, s)->seq;
    case SeqClass::List:
        return &NewObject<ListObject>(L, s)->seq;
    case SeqClass::ReadOnly:
        return &NewObject<ReadOnlyObject>(L, s)->seq;
    case SeqClass::Keys:
        return &NewObject<KeysObject>(L, s)->seq;
    case SeqClass::Values:
        return &NewObject<ValuesObject>(L, s)->seq;
    }
    return nullptr;
}

// --- elements ---

/// The number at idx converted to the sequence's element type (integers by the one checked rule).
double ToElement(NumberKind kind, lua_State* L, int idx, int argIndex) {
    if (lua_type(L, idx) != LUA_TNUMBER)
        throw ArgError(argIndex, Expected(L, idx, "number"));
    const double v = lua_tonumber(L, idx);
    switch (kind) {
    case NumberKind::Int8:
        return CheckedInteger<std::int8_t>(v, argIndex);
    case NumberKind::UInt8:
        return CheckedInteger<std::uint8_t>(v, argIndex);
    case NumberKind::Int16:
        return CheckedInteger<std::int16_t>(v, argIndex);
    case NumberKind::UInt16:
        return CheckedInteger<std::uint16_t>(v, argIndex);
    case NumberKind::Int32:
        return CheckedInteger<std::int32_t>(v, argIndex);
    case NumberKind::UInt32:
        return CheckedInteger<std::uint32_t>(v, argIndex);
    case NumberKind::Int64:
        return static_cast<double>(CheckedInteger<std::int64_t>(v, argIndex));
    case NumberKind::UInt64:
        return static_cast<double>(CheckedInteger<std::uint64_t>(v, argIndex));
    case NumberKind::Float:
        if (std::isfinite(v) && std::fabs(v) > FLT_MAX)
            return v < 0 ? -HUGE_VAL : HUGE_VAL;
        return static_cast<float>(v);
    case NumberKind::Double:
    case NumberKind::None:
        break;
    }
    return v;
}

void PushElement(lua_State* L, int self, const Sequence& q, long long i) {
    if (q.numeric) {
        lua_pushnumber(L, q.values[static_cast<std::size_t>(i)]);
        return;
    }
    lua_getfenv(L, self);
    lua_rawgeti(L, -1, static_cast<int>(i + 1));
    lua_remove(L, -2);
}

void SetElement(lua_State* L, int self, Sequence& q, long long i, int valueIdx, int argIndex) {
    if (q.numeric) {
        q.values[static_cast<std::size_t>(i)] = ToElement(q.kind, L, valueIdx, argIndex);
        return;
    }
    lua_getfenv(L, self);
    lua_pushvalue(L, valueIdx);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
    lua_pop(L, 1);
}

void InsertElement(lua_State* L, int self, Sequence& q, long long at, int valueIdx, int argIndex) {
    if (q.numeric) {
        double v = ToElement(q.kind, L, valueIdx, argIndex);
        q.values.insert(q.values.begin() + at, v);
    } else {
        const long long n = q.Length();
        if (n >= INT32_MAX - 1)
            throw BindingError("List: too many elements");
        lua_getfenv(L, self);
        const int env = lua_gettop(L);
        for (long long k = n; k > at; --k) {
            lua_rawgeti(L, env, static_cast<int>(k));
            lua_rawseti(L, env, static_cast<int>(k + 1));
        }
        lua_pushvalue(L, valueIdx);
        lua_rawseti(L, env, static_cast<int>(at + 1));
        lua_pop(L, 1);
        q.count = static_cast<double>(n + 1);
    }
    q.Changed();
}

void RemoveElement(lua_State* L, int self, Sequence& q, long long at) {
    if (q.numeric) {
        q.values.erase(q.values.begin() + at);
    } else {
        const long long n = q.Length();
        lua_getfenv(L, self);
        const int env = lua_gettop(L);
        for (long long k = at + 1; k < n; ++k) {
            lua_rawgeti(L, env, static_cast<int>(k + 1));
            lua_rawseti(L, env, static_cast<int>(k));
        }
        lua_pushnil(L);
        lua_rawseti(L, env, static_cast<int>(n));
        lua_pop(L, 1);
        q.count = static_cast<double>(n - 1);
    }
    q.Changed();
}

/// Copies the elements of `from` (at fromIdx) into the new sequence `to` on top of the stack.
void CopyElements(lua_State* L, int fromIdx, const Sequence& from, Sequence& to) {
    to.numeric = from.numeric;
    to.kind = from.kind;
    if (from.numeric) {
        to.values = from.values;
    } else {
        const int dest = lua_gettop(L);
        lua_getfenv(L, dest);
        for (long long i = 0; i < from.Length(); ++i) {
            PushElement(L, fromIdx, from, i);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
        lua_pop(L, 1);
        to.count = from.count;
    }
    to.Changed();
}

[[noreturn]] void ThrowOutOfRange(SeqClass c, double index, long long length) {
    char text[160];
    std::snprintf(text, sizeof text, "%s index %.17g is out of range (%s %lld)", ClassName(c), index,
                  c == SeqClass::Array ? "Length" : "Count", length);
    throw BindingError(text);
}

/// The 0-based index at idx, checked against [0, limit) (limit is the length, or one more where
/// the end itself is a place, as for Insert).
long long IndexArg(lua_State* L, int idx, SeqClass c, long long limit, long long length = -1) {
    if (lua_type(L, idx) != LUA_TNUMBER)
        throw ArgError(idx, Expected(L, idx, "number"));
    const double v = lua_tonumber(L, idx);
    const long long i = CheckedInteger<long long>(v, idx);
    if (i < 0 || i >= limit)
        ThrowOutOfRange(c, v, length < 0 ? limit : length);
    return i;
}

void CheckWritable(SeqClass c) {
    if (c != SeqClass::Array && c != SeqClass::List)
        throw BindingError(std::string(ClassName(c)) + " is read-only");
}

[[noreturn]] void ThrowModified() {
    throw BindingError("Collection was modified; enumeration operation may not execute");
}

bool EqualAt(lua_State* L, int a, int b) {
    return lua_equal(L, a, b) != 0;
}

long long IndexOfValue(lua_State* L, int self, const Sequence& q, int valueIdx) {
    for (long long i = 0; i < q.Length(); ++i) {
        PushElement(L, self, q, i);
        bool same = EqualAt(L, -1, valueIdx);
        lua_pop(L, 1);
        if (same)
            return i;
    }
    return -1;
}

void CheckFunction(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TFUNCTION)
        throw ArgError(idx, Expected(L, idx, "function"));
}

/// Calls the function at fn with element i; leaves one result. A script error passes through.
void CallWithElement(lua_State* L, int fn, int self, const Sequence& q, long long i) {
    lua_pushvalue(L, fn);
    PushElement(L, self, q, i);
    lua_call(L, 1, 1);
}

// --- raw functions: run inside the exception wrapper with the call site of upvalue 1 ---

using Body = int (*)(lua_State* L, State& s);
template <Body F>
int Wrapped(lua_State* L) {
    const CallSite* site = detail::Site(L);
    return detail::Guarded(L, site, [L, site]() -> int { return F(L, *site->state); });
}

// Sequences.

int SeqLength(lua_State* L, State&) {
    lua_pushnumber(L, SelfSequence(L).count);
    return 1;
}

int SeqGetItem(lua_State* L, State&) {
    SeqClass c;
    Sequence& q = SelfSequence(L, &c);
    long long i = IndexArg(L, 2, c, q.Length());
    PushElement(L, 1, q, i);
    return 1;
}

int SeqSetItem(lua_State* L, State&) {
    SeqClass c;
    Sequence& q = SelfSequence(L, &c);
    CheckWritable(c);
    long long i = IndexArg(L, 2, c, q.Length());
    lua_settop(L, 3);
    SetElement(L, 1, q, i, 3, 3);
    ++q.version;
    return 0;
}

int SeqContains(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    lua_settop(L, 2);
    lua_pushboolean(L, IndexOfValue(L, 1, q, 2) >= 0);
    return 1;
}

int SeqIndexOf(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    lua_settop(L, 2);
    lua_pushnumber(L, static_cast<double>(IndexOfValue(L, 1, q, 2)));
    return 1;
}

int SeqToTable(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    const long long n = q.Length();
    lua_createtable(L, static_cast<int>(n), 0);
    if (q.numeric) {
        for (long long i = 0; i < n; ++i) {
            lua_pushnumber(L, q.values[static_cast<std::size_t>(i)]);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
        return 1;
    }
    lua_getfenv(L, 1);
    for (long long i = 1; i <= n; ++i) {
        lua_rawgeti(L, -1, static_cast<int>(i));
        lua_rawseti(L, -3, static_cast<int>(i));
    }
    lua_pop(L, 1);
    return 1;
}

/// The iterator of Each: (self, i) -> i + 1, element; upvalue 2 is the version it started with.
int SeqEachStep(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    if (static_cast<std::uint32_t>(lua_tonumber(L, lua_upvalueindex(2))) != q.version)
        ThrowModified();
    const long long next = static_cast<long long>(lua_tonumber(L, 2)) + 1;
    if (next >= q.Length())
        return 0;
    lua_pushnumber(L, static_cast<double>(next));
    PushElement(L, 1, q, next);
    return 2;
}

int SeqEach(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    lua_pushvalue(L, lua_upvalueindex(1)); // the call site serves the iterator too
    lua_pushnumber(L, q.version);
    lua_pushcclosure(L, &Wrapped<&SeqEachStep>, 2);
    lua_pushvalue(L, 1);
    lua_pushnumber(L, -1);
    return 3;
}

void PushEnumerator(lua_State* L, State& s, int collection, bool dictionary, std::uint32_t version) {
    EnumeratorObject* e = NewObject<EnumeratorObject>(L, s);
    e->dictionary = dictionary;
    e->version = version;
    lua_getfenv(L, -1);
    lua_pushvalue(L, collection);
    lua_rawseti(L, -2, 1);
    lua_pop(L, 1);
}

int SeqGetEnumerator(lua_State* L, State& s) {
    Sequence& q = SelfSequence(L);
    PushEnumerator(L, s, 1, false, q.version);
    return 1;
}

/// Index of a constructor's first argument: 2 when called as Class:New(...), else 1.
int FirstArgument(lua_State* L) {
    const CallSite* site = detail::Site(L);
    if (lua_gettop(L) < 1 || !site->cls)
        return 1;
    lua_rawgeti(L, LUA_REGISTRYINDEX, site->cls->classTableRef);
    const bool classTable = lua_rawequal(L, 1, -1) != 0;
    lua_pop(L, 1);
    return classTable ? 2 : 1;
}

// Arrays.

int ArrayNew(lua_State* L, State& s) {
    // Engine.Array.New(n): n nil elements; Engine.Array.New(t): the elements of a Lua sequence.
    const int arg = FirstArgument(L);
    if (lua_type(L, arg) == LUA_TTABLE) {
        const long long n = static_cast<long long>(lua_objlen(L, arg));
        Sequence* q = NewSequence(L, s, SeqClass::Array);
        lua_getfenv(L, -1);
        for (long long i = 1; i <= n; ++i) {
            lua_rawgeti(L, arg, static_cast<int>(i));
            lua_rawseti(L, -2, static_cast<int>(i));
        }
        lua_pop(L, 1);
        q->count = static_cast<double>(n);
        q->Changed();
        return 1;
    }
    if (lua_type(L, arg) != LUA_TNUMBER)
        throw ArgError(arg, Expected(L, arg, "number or table"));
    const int n = CheckedInteger<int>(lua_tonumber(L, arg), arg);
    if (n < 0)
        throw ArgError(arg, "length must not be negative");
    Sequence* q = NewSequence(L, s, SeqClass::Array);
    q->count = n;
    q->Changed();
    return 1;
}

// Lists.

int ListNew(lua_State* L, State& s) {
    // Engine.List.New(), or New(collection or Lua sequence) for a copy; a number is a capacity.
    const int arg = FirstArgument(L);
    const long long hostLength = detail::HostSequenceLength(L, arg);
    Sequence* q = NewSequence(L, s, SeqClass::List);
    if (hostLength >= 0) {
        CopyElements(L, arg, *SequenceAt(L, arg), *q);
    } else if (lua_type(L, arg) == LUA_TTABLE) {
        const long long n = static_cast<long long>(lua_objlen(L, arg));
        lua_getfenv(L, -1);
        for (long long i = 1; i <= n; ++i) {
            lua_rawgeti(L, arg, static_cast<int>(i));
            lua_rawseti(L, -2, static_cast<int>(i));
        }
        lua_pop(L, 1);
        q->count = static_cast<double>(n);
        q->Changed();
    }
    return 1;
}

int ListAdd(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    lua_settop(L, 2);
    InsertElement(L, 1, q, q.Length(), 2, 2);
    return 0;
}

int ListAddRange(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    lua_settop(L, 2);
    const long long hostLength = detail::HostSequenceLength(L, 2);
    if (hostLength < 0 && lua_type(L, 2) != LUA_TTABLE)
        throw ArgError(2, Expected(L, 2, "collection or table"));
    const long long n = hostLength >= 0 ? hostLength : static_cast<long long>(lua_objlen(L, 2));
    for (long long i = 0; i < n; ++i) {
        if (hostLength >= 0)
            detail::PushHostSequenceElement(L, 2, i);
        else
            lua_rawgeti(L, 2, static_cast<int>(i + 1));
        InsertElement(L, 1, q, q.Length(), 3, 2);
        lua_pop(L, 1);
    }
    return 0;
}

int ListInsert(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    lua_settop(L, 3);
    long long at = IndexArg(L, 2, SeqClass::List, q.Length() + 1, q.Length());
    InsertElement(L, 1, q, at, 3, 3);
    return 0;
}

int ListRemove(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    lua_settop(L, 2);
    long long i = IndexOfValue(L, 1, q, 2);
    if (i >= 0)
        RemoveElement(L, 1, q, i);
    lua_pushboolean(L, i >= 0);
    return 1;
}

int ListRemoveAt(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    RemoveElement(L, 1, q, IndexArg(L, 2, SeqClass::List, q.Length()));
    return 0;
}

int ListClear(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    if (q.numeric) {
        q.values.clear();
    } else {
        lua_newtable(L);
        lua_setfenv(L, 1);
        q.count = 0;
    }
    q.Changed();
    return 0;
}

int ListToArray(lua_State* L, State& s) {
    Sequence& q = SelfSequence(L);
    CopyElements(L, 1, q, *NewSequence(L, s, SeqClass::Array));
    return 1;
}

int ListAsReadOnly(lua_State* L, State& s) {
    Sequence& q = SelfSequence(L);
    CopyElements(L, 1, q, *NewSequence(L, s, SeqClass::ReadOnly));
    return 1;
}

int ListReverse(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    const long long n = q.Length();
    lua_settop(L, 1);
    for (long long i = 0, j = n - 1; i < j; ++i, --j) {
        PushElement(L, 1, q, i);
        PushElement(L, 1, q, j);
        SetElement(L, 1, q, i, 3, 1);
        SetElement(L, 1, q, j, 2, 1);
        lua_pop(L, 2);
    }
    q.Changed();
    return 0;
}

/// Whether the element at b must come before the one at a: comparison(a, b) > 0, or b < a without
/// one. A script error passes through.
bool Before(lua_State* L, int comparison, int a, int b) {
    if (comparison == 0)
        return lua_lessthan(L, b, a) != 0;
    lua_pushvalue(L, comparison);
    lua_pushvalue(L, a);
    lua_pushvalue(L, b);
    lua_call(L, 2, 1);
    if (lua_type(L, -1) != LUA_TNUMBER)
        throw BindingError("Sort: the comparison must answer a number, got " +
                           std::string(TypeNameAt(L, -1)));
    bool after = lua_tonumber(L, -1) > 0;
    lua_pop(L, 1);
    return after;
}

int ListSort(lua_State* L, State&) {
    // A stable bottom-up merge sort between two Lua tables: whatever the comparison answers, it
    // never reads outside the list (unlike an introsort given an inconsistent order).
    Sequence& q = SelfSequence(L);
    lua_settop(L, 2);
    int comparison = 0;
    if (!lua_isnil(L, 2)) {
        CheckFunction(L, 2);
        comparison = 2;
    }
    const long long n = q.Length();
    const std::uint32_t version = q.version;
    lua_createtable(L, static_cast<int>(n), 0);
    int from = lua_gettop(L);
    for (long long i = 0; i < n; ++i) {
        PushElement(L, 1, q, i);
        lua_rawseti(L, from, static_cast<int>(i + 1));
    }
    lua_createtable(L, static_cast<int>(n), 0);
    int to = lua_gettop(L);
    for (long long width = 1; width < n; width *= 2) {
        for (long long lo = 0; lo < n; lo += 2 * width) {
            long long mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            long long i = lo, j = mid, k = lo;
            while (i < mid || j < hi) {
                bool takeRight = i >= mid;
                if (i < mid && j < hi) {
                    lua_rawgeti(L, from, static_cast<int>(i + 1));
                    lua_rawgeti(L, from, static_cast<int>(j + 1));
                    takeRight = Before(L, comparison, lua_gettop(L) - 1, lua_gettop(L));
                    lua_pop(L, 2);
                }
                lua_rawgeti(L, from, static_cast<int>((takeRight ? j++ : i++) + 1));
                lua_rawseti(L, to, static_cast<int>(++k));
            }
        }
        std::swap(from, to);
    }
    if (q.version != version)
        ThrowModified();
    for (long long i = 0; i < n; ++i) {
        lua_rawgeti(L, from, static_cast<int>(i + 1));
        SetElement(L, 1, q, i, lua_gettop(L), 1);
        lua_pop(L, 1);
    }
    q.Changed();
    return 0;
}

/// Walks the list calling fn (argument 2) with each element; stops at the first element for which
/// stop(result) holds and answers its index, or -1. A change to the list during the walk is an error.
template <class Stop>
long long Walk(lua_State* L, Sequence& q, Stop stop) {
    CheckFunction(L, 2);
    lua_settop(L, 2);
    const std::uint32_t version = q.version;
    for (long long i = 0; i < q.Length(); ++i) {
        CallWithElement(L, 2, 1, q, i);
        if (q.version != version)
            ThrowModified();
        bool found = stop(lua_toboolean(L, -1) != 0);
        lua_pop(L, 1);
        if (found)
            return i;
    }
    return -1;
}

int ListFind(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    long long i = Walk(L, q, [](bool r) { return r; });
    if (i < 0)
        lua_pushnil(L);
    else
        PushElement(L, 1, q, i);
    return 1;
}

int ListFindIndex(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    lua_pushnumber(L, static_cast<double>(Walk(L, q, [](bool r) { return r; })));
    return 1;
}

int ListExists(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    lua_pushboolean(L, Walk(L, q, [](bool r) { return r; }) >= 0);
    return 1;
}

int ListTrueForAll(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    lua_pushboolean(L, Walk(L, q, [](bool r) { return !r; }) < 0);
    return 1;
}

int ListForEach(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    Walk(L, q, [](bool) { return false; });
    return 0;
}

int ListFindAll(lua_State* L, State& s) {
    Sequence& q = SelfSequence(L);
    CheckFunction(L, 2);
    lua_settop(L, 2);
    Sequence* out = NewSequence(L, s, SeqClass::List);
    out->numeric = q.numeric;
    out->kind = q.kind;
    const int result = lua_gettop(L);
    const std::uint32_t version = q.version;
    for (long long i = 0; i < q.Length(); ++i) {
        CallWithElement(L, 2, 1, q, i);
        if (q.version != version)
            ThrowModified();
        bool keep = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        if (keep) {
            PushElement(L, 1, q, i);
            InsertElement(L, result, *out, out->Length(), lua_gettop(L), 2);
            lua_pop(L, 1);
        }
    }
    return 1;
}

int ListConvertAll(lua_State* L, State& s) {
    Sequence& q = SelfSequence(L);
    CheckFunction(L, 2);
    lua_settop(L, 2);
    Sequence* out = NewSequence(L, s, SeqClass::List);
    const int result = lua_gettop(L);
    const std::uint32_t version = q.version;
    for (long long i = 0; i < q.Length(); ++i) {
        CallWithElement(L, 2, 1, q, i);
        if (q.version != version)
            ThrowModified();
        InsertElement(L, result, *out, out->Length(), lua_gettop(L), 2);
        lua_pop(L, 1);
    }
    return 1;
}

int ListRemoveAll(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    CheckFunction(L, 2);
    lua_settop(L, 2);
    const std::uint32_t version = q.version;
    // Decide for every element first (the predicate sees the list unchanged), then compact.
    const long long n = q.Length();
    lua_createtable(L, static_cast<int>(n), 0);
    const int marks = lua_gettop(L);
    for (long long i = 0; i < n; ++i) {
        CallWithElement(L, 2, 1, q, i);
        if (q.version != version)
            ThrowModified();
        lua_pushboolean(L, lua_toboolean(L, -1));
        lua_rawseti(L, marks, static_cast<int>(i + 1));
        lua_pop(L, 1);
    }
    long long kept = 0;
    for (long long i = 0; i < n; ++i) {
        lua_rawgeti(L, marks, static_cast<int>(i + 1));
        bool remove = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        if (remove)
            continue;
        if (kept != i) {
            PushElement(L, 1, q, i);
            SetElement(L, 1, q, kept, lua_gettop(L), 1);
            lua_pop(L, 1);
        }
        ++kept;
    }
    if (q.numeric) {
        q.values.resize(static_cast<std::size_t>(kept));
    } else {
        lua_getfenv(L, 1);
        for (long long i = kept; i < n; ++i) {
            lua_pushnil(L);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
        lua_pop(L, 1);
        q.count = static_cast<double>(kept);
    }
    q.Changed();
    lua_pushnumber(L, static_cast<double>(n - kept));
    return 1;
}

// Dictionaries.

/// Checks the key at idx (nil and NaN cannot be keys).
void CheckKey(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx))
        throw ArgError(idx, "key must not be nil");
    if (lua_type(L, idx) == LUA_TNUMBER && std::isnan(lua_tonumber(L, idx)))
        throw ArgError(idx, "key must not be NaN");
}

/// Pushes the stored value of key (at keyIdx), translating kNilSlot; false (nothing pushed) when
/// the key is absent.
bool PushEntry(lua_State* L, int dictIdx, int keyIdx) {
    lua_getfenv(L, dictIdx);
    lua_pushvalue(L, keyIdx);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    if (lua_touserdata(L, -1) == &g_nilSlot) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    return true;
}

void StoreEntry(lua_State* L, int dictIdx, DictionaryObject& d, int keyIdx, int valueIdx) {
    lua_getfenv(L, dictIdx);
    lua_pushvalue(L, keyIdx);
    lua_rawget(L, -2);
    const bool existed = !lua_isnil(L, -1);
    lua_pop(L, 1);
    lua_pushvalue(L, keyIdx);
    if (lua_isnil(L, valueIdx))
        lua_pushlightuserdata(L, &g_nilSlot);
    else
        lua_pushvalue(L, valueIdx);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    if (!existed)
        ++d.count;
    ++d.version;
}

[[noreturn]] void ThrowMissingKey(lua_State* L, int keyIdx) {
    std::string key;
    if (lua_type(L, keyIdx) == LUA_TSTRING || lua_type(L, keyIdx) == LUA_TNUMBER) {
        lua_pushvalue(L, keyIdx);
        key = std::string("'") + lua_tostring(L, -1) + "'";
        lua_pop(L, 1);
    } else {
        key = std::string("(a ") + TypeNameAt(L, keyIdx) + ")";
    }
    throw BindingError("the key " + key + " is not in the Dictionary");
}

int DictNew(lua_State* L, State& s) {
    // Engine.Dictionary.New(), or New(t) with the entries of a Lua table.
    const int arg = FirstArgument(L);
    DictionaryObject* d = NewObject<DictionaryObject>(L, s);
    const int dict = lua_gettop(L);
    if (lua_type(L, arg) == LUA_TTABLE) {
        lua_pushnil(L);
        while (lua_next(L, arg) != 0) {
            StoreEntry(L, dict, *d, lua_gettop(L) - 1, lua_gettop(L));
            lua_pop(L, 1);
        }
    }
    return 1;
}

int DictCount(lua_State* L, State&) {
    lua_pushnumber(L, static_cast<double>(SelfDictionary(L).count));
    return 1;
}

int DictGetItem(lua_State* L, State&) {
    SelfDictionary(L);
    lua_settop(L, 2);
    CheckKey(L, 2);
    if (!PushEntry(L, 1, 2))
        ThrowMissingKey(L, 2);
    return 1;
}

int DictSetItem(lua_State* L, State&) {
    DictionaryObject& d = SelfDictionary(L);
    lua_settop(L, 3);
    CheckKey(L, 2);
    StoreEntry(L, 1, d, 2, 3);
    return 0;
}

int DictAdd(lua_State* L, State&) {
    DictionaryObject& d = SelfDictionary(L);
    lua_settop(L, 3);
    CheckKey(L, 2);
    if (PushEntry(L, 1, 2))
        throw BindingError("an item with the same key has already been added to the Dictionary");
    StoreEntry(L, 1, d, 2, 3);
    return 0;
}

int DictRemove(lua_State* L, State&) {
    DictionaryObject& d = SelfDictionary(L);
    lua_settop(L, 2);
    CheckKey(L, 2);
    const bool found = PushEntry(L, 1, 2);
    if (found) {
        lua_pop(L, 1);
        lua_getfenv(L, 1);
        lua_pushvalue(L, 2);
        lua_pushnil(L);
        lua_rawset(L, -3);
        lua_pop(L, 1);
        --d.count;
        ++d.version;
    }
    lua_pushboolean(L, found);
    return 1;
}

int DictContainsKey(lua_State* L, State&) {
    SelfDictionary(L);
    lua_settop(L, 2);
    CheckKey(L, 2);
    const bool found = PushEntry(L, 1, 2);
    if (found)
        lua_pop(L, 1);
    lua_pushboolean(L, found);
    return 1;
}

int DictContainsValue(lua_State* L, State&) {
    SelfDictionary(L);
    lua_settop(L, 2);
    bool found = false;
    lua_pushnil(L);
    while (!found && detail::HostDictionaryNext(L, 1) > 0) {
        found = EqualAt(L, -1, 2) || (lua_isnil(L, -1) && lua_isnil(L, 2));
        lua_pop(L, found ? 2 : 1);
    }
    lua_pushboolean(L, found);
    return 1;
}

int DictTryGetValue(lua_State* L, State&) {
    SelfDictionary(L);
    lua_settop(L, 2);
    CheckKey(L, 2);
    if (PushEntry(L, 1, 2)) {
        lua_pushboolean(L, 1);
        lua_insert(L, -2);
    } else {
        lua_pushboolean(L, 0);
        lua_pushnil(L);
    }
    return 2;
}

int DictClear(lua_State* L, State&) {
    DictionaryObject& d = SelfDictionary(L);
    lua_newtable(L);
    lua_setfenv(L, 1);
    d.count = 0;
    ++d.version;
    return 0;
}

/// Keys (part 1) or values (part 2) as a new snapshot collection.
int DictPart(lua_State* L, State& s, SeqClass c) {
    SelfDictionary(L);
    lua_settop(L, 1);
    Sequence* q = NewSequence(L, s, c);
    lua_getfenv(L, 2);
    const int out = lua_gettop(L);
    long long n = 0;
    lua_pushnil(L);
    while (detail::HostDictionaryNext(L, 1) > 0) {
        lua_pushvalue(L, c == SeqClass::Keys ? -2 : -1);
        lua_rawseti(L, out, static_cast<int>(++n));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    q->count = static_cast<double>(n);
    q->Changed();
    return 1;
}
int DictKeys(lua_State* L, State& s) {
    return DictPart(L, s, SeqClass::Keys);
}
int DictValues(lua_State* L, State& s) {
    return DictPart(L, s, SeqClass::Values);
}

int DictToTable(lua_State* L, State&) {
    DictionaryObject& d = SelfDictionary(L);
    lua_settop(L, 1);
    lua_createtable(L, 0, static_cast<int>(std::min<long long>(d.count, 1 << 20)));
    lua_pushnil(L);
    while (detail::HostDictionaryNext(L, 1) > 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, 2);
    }
    return 1;
}

int DictEachStep(lua_State* L, State&) {
    DictionaryObject& d = SelfDictionary(L);
    if (static_cast<std::uint32_t>(lua_tonumber(L, lua_upvalueindex(2))) != d.version)
        ThrowModified();
    lua_settop(L, 2);
    return detail::HostDictionaryNext(L, 1) > 0 ? 2 : 0;
}

int DictEach(lua_State* L, State&) {
    DictionaryObject& d = SelfDictionary(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushnumber(L, d.version);
    lua_pushcclosure(L, &Wrapped<&DictEachStep>, 2);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

int DictGetEnumerator(lua_State* L, State& s) {
    DictionaryObject& d = SelfDictionary(L);
    PushEnumerator(L, s, 1, true, d.version);
    return 1;
}

// Key-value pairs.

void PushPair(lua_State* L, State& s, int keyIdx, int valueIdx) {
    keyIdx = AbsIndex(L, keyIdx);
    valueIdx = AbsIndex(L, valueIdx);
    NewObject<PairObject>(L, s);
    lua_getfenv(L, -1);
    lua_pushvalue(L, keyIdx);
    lua_rawseti(L, -2, 1);
    lua_pushvalue(L, valueIdx);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 1);
}

void SelfPair(lua_State* L) {
    Box* box = ToBox(L, 1);
    if (!box || box->cls->hooks.typeId != TypeId<PairObject>())
        throw ArgError(0, Expected(L, 1, "KeyValuePair"));
}

int PairNew(lua_State* L, State& s) {
    const int arg = FirstArgument(L);
    lua_settop(L, arg + 1);
    PushPair(L, s, arg, arg + 1);
    return 1;
}

int PairPart(lua_State* L, int slot) {
    SelfPair(L);
    lua_getfenv(L, 1);
    lua_rawgeti(L, -1, slot);
    lua_remove(L, -2);
    return 1;
}
int PairKey(lua_State* L, State&) {
    return PairPart(L, 1);
}
int PairValue(lua_State* L, State&) {
    return PairPart(L, 2);
}

int PairToTable(lua_State* L, State&) {
    SelfPair(L);
    lua_createtable(L, 0, 2);
    PairPart(L, 1);
    lua_setfield(L, -2, "Key");
    PairPart(L, 2);
    lua_setfield(L, -2, "Value");
    return 1;
}

// Enumerators.

EnumeratorObject& SelfEnumerator(lua_State* L) {
    Box* box = ToBox(L, 1);
    if (!box || box->cls->hooks.typeId != TypeId<EnumeratorObject>())
        throw ArgError(0, Expected(L, 1, "Enumerator"));
    return *static_cast<EnumeratorObject*>(box->ptr);
}

/// Pushes the enumerated collection (slot 1 of the environment) and answers its current version.
std::uint32_t PushEnumerated(lua_State* L, const EnumeratorObject& e) {
    lua_getfenv(L, 1);
    lua_rawgeti(L, -1, 1);
    lua_remove(L, -2);
    if (e.dictionary) {
        DictionaryObject* d = DictionaryAt(L, -1);
        return d ? d->version : 0;
    }
    Sequence* q = SequenceAt(L, -1);
    return q ? q->version : 0;
}

int EnumMoveNext(lua_State* L, State&) {
    EnumeratorObject& e = SelfEnumerator(L);
    lua_settop(L, 1);
    if (PushEnumerated(L, e) != e.version)
        ThrowModified();
    if (e.done) {
        lua_pushboolean(L, 0);
        return 1;
    }
    if (e.dictionary) {
        lua_getfenv(L, 1);
        lua_rawgeti(L, -1, 2); // the current key (nil before the first step)
        if (detail::HostDictionaryNext(L, 2) > 0) {
            lua_pop(L, 1);
            lua_rawseti(L, 3, 2);
            ++e.index;
        } else {
            e.done = true;
            lua_pushnil(L);
            lua_rawseti(L, 3, 2);
        }
    } else {
        const Sequence* q = SequenceAt(L, 2);
        if (e.index + 1 < q->Length())
            ++e.index;
        else
            e.done = true;
    }
    lua_pushboolean(L, !e.done);
    return 1;
}

int EnumCurrent(lua_State* L, State& s) {
    EnumeratorObject& e = SelfEnumerator(L);
    lua_settop(L, 1);
    PushEnumerated(L, e);
    if (e.index < 0 || e.done) {
        lua_pushnil(L);
        return 1;
    }
    if (e.dictionary) {
        lua_getfenv(L, 1);
        lua_rawgeti(L, -1, 2);
        if (!PushEntry(L, 2, 4))
            lua_pushnil(L);
        PushPair(L, s, 4, 5);
        return 1;
    }
    const Sequence* q = SequenceAt(L, 2);
    if (e.index >= q->Length())
        lua_pushnil(L);
    else
        PushElement(L, 2, *q, e.index);
    return 1;
}

int EnumReset(lua_State* L, State&) {
    EnumeratorObject& e = SelfEnumerator(L);
    lua_settop(L, 1);
    if (PushEnumerated(L, e) != e.version)
        ThrowModified();
    e.index = -1;
    e.done = false;
    lua_getfenv(L, 1);
    lua_pushnil(L);
    lua_rawseti(L, -2, 2);
    return 0;
}

int Nothing(lua_State*, State&) {
    return 0;
}

// --- registration ---

Member RawMethod(const char* name, lua_CFunction fn) {
    Member m;
    m.kind = MemberKind::Method;
    m.name = name;
    m.function = fn;
    m.minArgs = 0;
    m.maxArgs = -1;
    return m;
}
Member RawProperty(const char* name, lua_CFunction fn) {
    Member m;
    m.kind = MemberKind::Property;
    m.name = name;
    m.function = fn;
    return m;
}
Member RawConstructor(lua_CFunction fn) {
    Member m;
    m.kind = MemberKind::Constructor;
    m.name = "New";
    m.function = fn;
    m.minArgs = 0;
    m.maxArgs = -1;
    return m;
}

#define SEQUENCE_READ_MEMBERS                                                                                \
    RawMethod("get_Item", &Wrapped<&SeqGetItem>), RawMethod("Contains", &Wrapped<&SeqContains>),             \
        RawMethod("IndexOf", &Wrapped<&SeqIndexOf>), RawMethod("ToTable", &Wrapped<&SeqToTable>),            \
        RawMethod("GetEnumerator", &Wrapped<&SeqGetEnumerator>), RawMethod("Each", &Wrapped<&SeqEach>)

const Member kArrayMembers[] = {
    RawConstructor(&Wrapped<&ArrayNew>),
    RawProperty("Length", &Wrapped<&SeqLength>),
    RawMethod("set_Item", &Wrapped<&SeqSetItem>),
    SEQUENCE_READ_MEMBERS,
};

const Member kListMembers[] = {
    RawConstructor(&Wrapped<&ListNew>),
    RawProperty("Count", &Wrapped<&SeqLength>),
    RawMethod("set_Item", &Wrapped<&SeqSetItem>),
    SEQUENCE_READ_MEMBERS,
    RawMethod("Add", &Wrapped<&ListAdd>),
    RawMethod("AddRange", &Wrapped<&ListAddRange>),
    RawMethod("Insert", &Wrapped<&ListInsert>),
    RawMethod("Remove", &Wrapped<&ListRemove>),
    RawMethod("RemoveAt", &Wrapped<&ListRemoveAt>),
    RawMethod("Clear", &Wrapped<&ListClear>),
    RawMethod("ToArray", &Wrapped<&ListToArray>),
    RawMethod("AsReadOnly", &Wrapped<&ListAsReadOnly>),
    RawMethod("Reverse", &Wrapped<&ListReverse>),
    RawMethod("Sort", &Wrapped<&ListSort>),
    RawMethod("Find", &Wrapped<&ListFind>),
    RawMethod("FindAll", &Wrapped<&ListFindAll>),
    RawMethod("FindIndex", &Wrapped<&ListFindIndex>),
    RawMethod("Exists", &Wrapped<&ListExists>),
    RawMethod("TrueForAll", &Wrapped<&ListTrueForAll>),
    RawMethod("RemoveAll", &Wrapped<&ListRemoveAll>),
    RawMethod("ConvertAll", &Wrapped<&ListConvertAll>),
    RawMethod("ForEach", &Wrapped<&ListForEach>),
};

const Member kReadOnlyMembers[] = {
    RawProperty("Count", &Wrapped<&SeqLength>),
    SEQUENCE_READ_MEMBERS,
};

#undef SEQUENCE_READ_MEMBERS

const Member kDictionaryMembers[] = {
    RawConstructor(&Wrapped<&DictNew>),
    RawProperty("Count", &Wrapped<&DictCount>),
    RawProperty("Keys", &Wrapped<&DictKeys>),
    RawProperty("Values", &Wrapped<&DictValues>),
    RawMethod("get_Item", &Wrapped<&DictGetItem>),
    RawMethod("set_Item", &Wrapped<&DictSetItem>),
    RawMethod("Add", &Wrapped<&DictAdd>),
    RawMethod("Remove", &Wrapped<&DictRemove>),
    RawMethod("ContainsKey", &Wrapped<&DictContainsKey>),
    RawMethod("ContainsValue", &Wrapped<&DictContainsValue>),
    RawMethod("TryGetValue", &Wrapped<&DictTryGetValue>),
    RawMethod("Clear", &Wrapped<&DictClear>),
    RawMethod("ToTable", &Wrapped<&DictToTable>),
    RawMethod("GetEnumerator", &Wrapped<&DictGetEnumerator>),
    RawMethod("Each", &Wrapped<&DictEach>),
};

const Member kPairMembers[] = {
    RawConstructor(&Wrapped<&PairNew>),
    RawProperty("Key", &Wrapped<&PairKey>),
    RawProperty("Value", &Wrapped<&PairValue>),
    RawMethod("ToTable", &Wrapped<&PairToTable>),
};

const Member kEnumeratorMembers[] = {
    RawProperty("Current", &Wrapped<&EnumCurrent>),
    RawMethod("MoveNext", &Wrapped<&EnumMoveNext>),
    RawMethod("Reset", &Wrapped<&EnumReset>),
    RawMethod("Dispose", &Wrapped<&Nothing>),
};

// The indexers of sequences and dictionaries. A number key of a sequence of numbers is answered
// here, through the FFI, without leaving the trace; everything else goes to the host functions
// (get_Item and set_Item, which raise the index errors) or to the class's own members.
const char kIndexerSource[] = R"lua(
local ffi, type, floor, getmetatable = ...
ffi.cdef[[
typedef struct { uint64_t magic; void *ptr; } binding_collection_box;
typedef struct { const double *numbers; double count; int32_t numeric; uint32_t version; } binding_collection_seq;
]]
local boxp = ffi.typeof("binding_collection_box *")
local seqp = ffi.typeof("binding_collection_seq *")
local cast = ffi.cast
local function sequence(mt, methods, getters, newindex, getItem, setItem)
  return function(self, k)
    if type(k) == "number" then
      if getmetatable(self) == mt then
        local q = cast(seqp, cast(boxp, self).ptr)
        if q.numeric ~= 0 and k >= 0 and k < q.count and floor(k) == k then
          return q.numbers[k]
        end
      end
      return getItem(self, k)
    end
    local m = methods[k]
    if m ~= nil then return m end
    local g = getters[k]
    if g ~= nil then return g(self) end
    return nil
  end, function(self, k, v)
    if type(k) == "number" then return setItem(self, k, v) end
    return newindex(self, k, v)
  end
end
local function keyed(mt, methods, getters, newindex, getItem, setItem)
  return function(self, k)
    local m = methods[k]
    if m ~= nil then return m end
    local g = getters[k]
    if g ~= nil then return g(self) end
    return getItem(self, k)
  end, function(self, k, v)
    if methods[k] ~= nil or getters[k] ~= nil then return newindex(self, k, v) end
    return setItem(self, k, v)
  end
end
return sequence, keyed
)lua";

/// Replaces the indexers of a registered class (on both of its metatables) with those made by
/// generator (at stack index gen) and adds __len from lengthMethod.
void InstallIndexers(lua_State* L, const ClassInfo& info, int gen, const char* lengthGetter) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.metatableRef);
    const int mt = lua_gettop(L);
    lua_pushvalue(L, gen);
    lua_pushvalue(L, mt);
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.methodsRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.gettersRef);
    lua_getfield(L, mt, "__newindex");
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.methodsRef);
    lua_getfield(L, -1, "get_Item");
    lua_getfield(L, -2, "set_Item");
    lua_remove(L, -3);
    lua_call(L, 6, 2);
    const int newindex = lua_gettop(L);
    const int index = newindex - 1;
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.gettersRef);
    lua_getfield(L, -1, lengthGetter);
    lua_remove(L, -2);
    const int len = lua_gettop(L);
    for (int ref : {info.metatableRef, info.plainMetatableRef}) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushvalue(L, index);
        lua_setfield(L, -2, "__index");
        lua_pushvalue(L, newindex);
        lua_setfield(L, -2, "__newindex");
        lua_pushvalue(L, len);
        lua_setfield(L, -2, "__len");
        lua_pop(L, 1);
    }
    lua_settop(L, mt - 1);
}

} // namespace

void PushValueList(lua_State* L, State& state, std::size_t n) {
    Sequence* q = NewSequence(L, state, SeqClass::List);
    q->count = static_cast<double>(n);
    q->Changed();
    lua_getfenv(L, -1);
}

void RegisterCollections(State& state) {
    using ArrayB = ClassBuilder<ArrayObject>;
    lua_State* L = state.L();
    BINDING_STACK_GUARD(L, 0);
    const ClassInfo& array = state.Register(ArrayB::Describe("Engine", "Array", kArrayMembers));
    const ClassInfo& list =
        state.Register(ClassBuilder<ListObject>::Describe("Engine", "List", kListMembers));
    const ClassInfo& readOnly = state.Register(
        ClassBuilder<ReadOnlyObject>::Describe("Engine", "ReadOnlyCollection", kReadOnlyMembers));
    const ClassInfo& keys =
        state.Register(ClassBuilder<KeysObject>::Describe("Engine", "KeyCollection", kReadOnlyMembers));
    const ClassInfo& values =
        state.Register(ClassBuilder<ValuesObject>::Describe("Engine", "ValueCollection", kReadOnlyMembers));
    const ClassInfo& dictionary =
        state.Register(ClassBuilder<DictionaryObject>::Describe("Engine", "Dictionary", kDictionaryMembers));
    state.Register(ClassBuilder<PairObject>::Describe("Engine", "KeyValuePair", kPairMembers));
    state.Register(ClassBuilder<EnumeratorObject>::Describe("Engine", "Enumerator", kEnumeratorMembers));

    StackRestore restore(L);
    if (luaL_loadbuffer(L, kIndexerSource, sizeof(kIndexerSource) - 1, "=collections") != 0)
        throw std::logic_error(std::string("collections: ") + lua_tostring(L, -1));
    lua_getglobal(L, "require");
    lua_pushliteral(L, "ffi");
    lua_call(L, 1, 1);
    lua_getglobal(L, "type");
    lua_getglobal(L, "math");
    lua_getfield(L, -1, "floor");
    lua_remove(L, -2);
    lua_getglobal(L, "getmetatable");
    lua_call(L, 4, 2);
    const int keyed = lua_gettop(L);
    const int sequence = keyed - 1;
    InstallIndexers(L, array, sequence, "Length");
    InstallIndexers(L, list, sequence, "Count");
    InstallIndexers(L, readOnly, sequence, "Count");
    InstallIndexers(L, keys, sequence, "Count");
    InstallIndexers(L, values, sequence, "Count");
    InstallIndexers(L, dictionary, keyed, "Count");
}

namespace detail {

void PushNumberArray(lua_State* L, State& s, std::vector<double> values, NumberKind kind) {
    Sequence* q = NewSequence(L, s, SeqClass::Array);
    q->numeric = 1;
    q->kind = kind;
    q->values = std::move(values);
    q->Changed();
}

void PushValueArray(lua_State* L, State& s, std::size_t n) {
    Sequence* q = NewSequence(L, s, SeqClass::Array);
    q->count = static_cast<double>(n);
    q->Changed();
    lua_getfenv(L, -1);
}

long long HostSequenceLength(lua_State* L, int idx) {
    const Sequence* q = SequenceAt(L, idx);
    return q ? q->Length() : -1;
}

void PushHostSequenceElement(lua_State* L, int idx, long long i) {
    idx = AbsIndex(L, idx);
    PushElement(L, idx, *SequenceAt(L, idx), i);
}

void PushNewDictionary(lua_State* L, State& s) {
    NewObject<DictionaryObject>(L, s);
}

void DictionarySetTop(lua_State* L, int dictIdx) {
    DictionaryObject* d = DictionaryAt(L, dictIdx);
    const int top = lua_gettop(L);
    if (!lua_isnil(L, top - 1) &&
        !(lua_type(L, top - 1) == LUA_TNUMBER && std::isnan(lua_tonumber(L, top - 1))))
        StoreEntry(L, dictIdx, *d, top - 1, top);
    lua_pop(L, 2);
}

void MakePairFromTop(lua_State* L, State& s) {
    PushPair(L, s, -2, -1);
    lua_replace(L, -3);
    lua_pop(L, 1);
}

bool PushPairParts(lua_State* L, int idx) {
    idx = AbsIndex(L, idx);
    Box* box = ToBox(L, idx);
    if (box && box->cls->hooks.typeId == TypeId<PairObject>()) {
        lua_getfenv(L, idx);
        lua_rawgeti(L, -1, 1);
        lua_rawgeti(L, -2, 2);
        lua_remove(L, -3);
        return true;
    }
    if (lua_type(L, idx) != LUA_TTABLE)
        return false;
    lua_getfield(L, idx, "Key");
    lua_getfield(L, idx, "Value");
    return true;
}

bool IsHostDictionary(lua_State* L, int idx) {
    return DictionaryAt(L, idx) != nullptr;
}

int HostDictionaryNext(lua_State* L, int dictIdx) {
    dictIdx = AbsIndex(L, dictIdx);
    if (!DictionaryAt(L, dictIdx)) {
        lua_pop(L, 1);
        return -1;
    }
    lua_getfenv(L, dictIdx);
    lua_insert(L, -2);
    if (lua_next(L, -2) == 0) {
        lua_pop(L, 1);
        return 0;
    }
    if (lua_touserdata(L, -1) == &g_nilSlot) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    lua_remove(L, -3);
    return 1;
}

} // namespace detail

} // namespace binding
