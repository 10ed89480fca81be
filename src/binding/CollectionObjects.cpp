/*
 * Finds the C++ object behind a script value, creates such objects, and reads, writes, shifts and
 * copies their elements. A numeric sequence works on the vector `values`; any other keeps 0-based
 * element i in slot i + 1 of the userdata's environment table, and the element functions hide that
 * difference from their callers. They do no range check of their own, so an index from a script
 * goes through IndexArg first. Insertion, removal and copying finish with Changed(), while
 * SetElement leaves raising the version to its caller. Bad arguments and refused operations leave
 * as C++ exceptions.
 */
#include "binding/CollectionObjects.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

namespace binding::collections {

char g_nilSlot;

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
Sequence* SequenceAt(lua_State* L, int idx, SeqClass* which) {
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
    // Written only on success, so a caller that gets null must not read its `which`.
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

Sequence& SelfSequence(lua_State* L, SeqClass* which) {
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

// The new object is left on top of the stack, empty and non-numeric. A caller that wants number
// storage sets `numeric` and `kind` before the first element goes in, because InsertElement picks
// the storage by them.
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
    // lua_tonumber alone would also accept a string such as "12", hence the test of the actual
    // type.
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
        // Converting a finite double beyond the float range is undefined in C++, so 1e39 is turned
        // into infinity by hand, and -1e39 into minus infinity. NaN and the infinities go through
        // the cast below, which also cuts 0.1 to float precision.
        if (std::isfinite(v) && std::fabs(v) > FLT_MAX)
            return v < 0 ? -HUGE_VAL : HUGE_VAL;
        return static_cast<float>(v);
    case NumberKind::Double:
    case NumberKind::None:
        break;
    }
    return v;
}

// i must already lie in [0, Length()): the vector access is unchecked, and an unset table slot
// would simply answer nil.
void PushElement(lua_State* L, int self, const Sequence& q, long long i) {
    if (q.numeric) {
        lua_pushnumber(L, q.values[static_cast<std::size_t>(i)]);
        return;
    }
    lua_getfenv(L, self);
    lua_rawgeti(L, -1, static_cast<int>(i + 1));
    lua_remove(L, -2);
}

// For a non-numeric sequence valueIdx must be an absolute index: once the environment table is
// pushed, -1 would name that table and not the value.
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
        // Converted before the vector is touched, so a value of the wrong type throws with the
        // list unchanged.
        double v = ToElement(q.kind, L, valueIdx, argIndex);
        q.values.insert(q.values.begin() + at, v);
    } else {
        const long long n = q.Length();
        // lua_rawseti takes its slot as an int, so n + 1 has to fit before anything is moved.
        if (n >= INT32_MAX - 1)
            throw BindingError("List: too many elements");
        lua_getfenv(L, self);
        const int env = lua_gettop(L);
        // Goes from the end downwards so that no slot is overwritten before it has been moved.
        // Inserting at 1 into a, b, c moves slot 3 to 4 and slot 2 to 3; the new value then goes
        // into slot 2.
        for (long long k = n; k > at; --k) {
            lua_rawgeti(L, env, static_cast<int>(k));
            lua_rawseti(L, env, static_cast<int>(k + 1));
        }
        lua_pushvalue(L, valueIdx);
        lua_rawseti(L, env, static_cast<int>(at + 1));
        lua_pop(L, 1);
        q.count = static_cast<double>(n + 1);
    }
    // Insertion may reallocate the vector, and `numbers` would point at freed memory until this
    // republishes it.
    q.Changed();
}

void RemoveElement(lua_State* L, int self, Sequence& q, long long at) {
    if (q.numeric) {
        q.values.erase(q.values.begin() + at);
    } else {
        const long long n = q.Length();
        lua_getfenv(L, self);
        const int env = lua_gettop(L);
        // Removing at 1 from a, b, c, d copies slot 3 to 2 and slot 4 to 3. Slot 4, now a
        // duplicate, is then set to nil; left in place, it would keep its value alive after a
        // later removal.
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

// tableIdx must be an absolute index, since values are pushed while it is in use. Raw access
// bypasses metamethods, and for a table with holes lua_objlen may answer any border, so elements
// behind a nil may be left out.
void CopyLuaSequence(lua_State* L, int tableIdx, Sequence& to) {
    const long long n = static_cast<long long>(lua_objlen(L, tableIdx));
    lua_getfenv(L, -1);
    for (long long i = 1; i <= n; ++i) {
        lua_rawgeti(L, tableIdx, static_cast<int>(i));
        lua_rawseti(L, -2, static_cast<int>(i));
    }
    lua_pop(L, 1);
    to.count = static_cast<double>(n);
    to.Changed();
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
            // Tables and userdata are copied by reference: both sequences then hold the same
            // objects.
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
long long IndexArg(lua_State* L, int idx, SeqClass c, long long limit, long long length) {
    if (lua_type(L, idx) != LUA_TNUMBER)
        throw ArgError(idx, Expected(L, idx, "number"));
    const double v = lua_tonumber(L, idx);
    const long long i = CheckedInteger<long long>(v, idx);
    // A list of 3 gives Insert a limit of 4 and a length of 3: index 3 passes, index 4 fails, and
    // the message still says Count 3. A negative length means that the limit is the length.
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
    // The length is read again on each pass, because lua_equal can run an __eq metamethod that
    // shortens the list. A NaN is never found, as it differs even from itself.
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

/// Index of a constructor's first argument: 2 when called as Class:New(...), else 1.
int FirstArgument(lua_State* L) {
    const CallSite* site = detail::Site(L);
    // On an empty stack the class table pushed below would itself be index 1 and compare equal to
    // itself, giving 2; the height is therefore tested first.
    if (lua_gettop(L) < 1 || !site->cls)
        return 1;
    lua_rawgeti(L, LUA_REGISTRYINDEX, site->cls->classTableRef);
    const bool classTable = lua_rawequal(L, 1, -1) != 0;
    lua_pop(L, 1);
    return classTable ? 2 : 1;
}

// Slot 1 of the enumerator's environment table refers to the collection, so the collector keeps it
// as long as the enumerator lives. `collection` must be an absolute index, because the enumerator
// is pushed before it is read.
void PushEnumerator(lua_State* L, State& s, int collection, bool dictionary, std::uint32_t version) {
    EnumeratorObject* e = NewObject<EnumeratorObject>(L, s);
    e->dictionary = dictionary;
    e->version = version;
    lua_getfenv(L, -1);
    lua_pushvalue(L, collection);
    lua_rawseti(L, -2, 1);
    lua_pop(L, 1);
}

Member RawMethod(const char* name, lua_CFunction fn) {
    Member m;
    m.kind = MemberKind::Method;
    m.name = name;
    m.function = fn;
    // The functions registered this way read and check their arguments on the stack themselves.
    m.minArgs = 0;
    m.maxArgs = -1;
    return m;
}
Member RawProperty(const char* name, lua_CFunction fn, int valueTag) {
    Member m;
    m.kind = MemberKind::Property;
    m.name = name;
    m.function = fn;
    m.valueTag = valueTag;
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

} // namespace binding::collections
