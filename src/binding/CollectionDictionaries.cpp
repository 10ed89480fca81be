/*
 * Implements the dictionary, key-value pair and enumerator objects that scripts use. A dictionary
 * keeps its entries in the environment table of its userdata, while the C++ object holds the entry
 * count and a version. A nil value is stored as a marker, because a Lua table would drop the
 * entry. Changes to a dictionary raise its version; Each loops and enumerators compare it with the
 * one they started from and throw when it differs. The member tables at the end expose these
 * functions for class registration.
 */
#include "binding/CollectionObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace binding::collections {

/// Pushes the stored value of key (at keyIdx), translating g_nilSlot; false (nothing pushed) when
/// the key is absent.
bool PushEntry(lua_State* L, int dictIdx, int keyIdx) {
    // keyIdx must be absolute, because the environment is pushed before the key is copied.
    lua_getfenv(L, dictIdx);
    lua_pushvalue(L, keyIdx);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    // The key exists with a stored nil, so a real nil is pushed and the answer stays true.
    if (lua_touserdata(L, -1) == &g_nilSlot) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    return true;
}

// Adds or overwrites an entry and leaves the stack as it was. keyIdx and valueIdx must be
// absolute, as the pushes shift relative ones, and the key must be neither nil nor NaN, which a
// raw set rejects. The old entry is looked up first so that the count grows only for a new key;
// the version rises on overwriting too.
void StoreEntry(lua_State* L, int dictIdx, DictionaryObject& d, int keyIdx, int valueIdx) {
    lua_getfenv(L, dictIdx);
    lua_pushvalue(L, keyIdx);
    lua_rawget(L, -2);
    const bool existed = !lua_isnil(L, -1);
    lua_pop(L, 1);
    lua_pushvalue(L, keyIdx);
    // A plain nil would delete the key from the environment.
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

// Pushes a new pair with the key in slot 1 of its environment and the value in slot 2, where
// PairPart reads them.
void PushPair(lua_State* L, State& s, int keyIdx, int valueIdx) {
    // Relative indices would point elsewhere once the new object is on the stack.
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

namespace {

// Dictionaries.

/// Checks the key at idx (nil and NaN cannot be keys).
void CheckKey(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx))
        throw ArgError(idx, "key must not be nil");
    // The type test keeps strings out, which lua_tonumber would convert.
    if (lua_type(L, idx) == LUA_TNUMBER && std::isnan(lua_tonumber(L, idx)))
        throw ArgError(idx, "key must not be NaN");
}

[[noreturn]] void ThrowMissingKey(lua_State* L, int keyIdx) {
    std::string key;
    if (lua_type(L, keyIdx) == LUA_TSTRING || lua_type(L, keyIdx) == LUA_TNUMBER) {
        // lua_tostring converts a number in place, so it works on a copy. The number 5 gives "the
        // key '5' is not in the Dictionary".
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
            // Both indices are computed as absolute ones, as StoreEntry requires. Popping the
            // value afterwards leaves the key from which lua_next continues.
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
    // A missing key argument becomes nil here, so CheckKey rejects it.
    lua_settop(L, 2);
    CheckKey(L, 2);
    if (!PushEntry(L, 1, 2))
        ThrowMissingKey(L, 2);
    return 1;
}

int DictSetItem(lua_State* L, State&) {
    DictionaryObject& d = SelfDictionary(L);
    // A missing value becomes nil: set_Item("a") stores "a" with a nil value and still counts it.
    lua_settop(L, 3);
    CheckKey(L, 2);
    StoreEntry(L, 1, d, 2, 3);
    return 0;
}

int DictAdd(lua_State* L, State&) {
    DictionaryObject& d = SelfDictionary(L);
    lua_settop(L, 3);
    CheckKey(L, 2);
    // A key stored with nil counts as present, so adding it again throws as well.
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
        // The nil goes straight into the raw set to delete the entry; StoreEntry would store the
        // marker instead. Removing an absent key leaves count and version alone, so running loops
        // continue.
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
        // The second test covers a search for nil. A hit pops key and value to end the walk, a
        // miss only the value, since the next step needs the key.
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
        // The flag goes below the value, so scripts receive it first. A stored nil gives true, nil
        // and an absent key false, nil.
        lua_insert(L, -2);
    } else {
        lua_pushboolean(L, 0);
        lua_pushnil(L);
    }
    return 2;
}

int DictClear(lua_State* L, State&) {
    DictionaryObject& d = SelfDictionary(L);
    // Swapping in an empty environment drops all entries at once. The version rises even if the
    // dictionary was already empty.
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
        // Key and value are the top two stack slots here, so the class of the new sequence decides
        // which one is copied.
        lua_pushvalue(L, c == SeqClass::Keys ? -2 : -1);
        lua_rawseti(L, out, static_cast<int>(++n));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // The count comes from the steps taken, not from the table's length, which nil values would
    // make unreliable.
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
    // The size is only a preallocation hint, capped at 1048576; larger dictionaries still copy
    // completely.
    lua_createtable(L, 0, static_cast<int>(std::min<long long>(d.count, 1 << 20)));
    lua_pushnil(L);
    while (detail::HostDictionaryNext(L, 1) > 0) {
        // Turns key, value into key, key, value, so that the raw set consumes two and leaves a key
        // for the next step. Entries with a nil value are absent from the result.
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, 2);
    }
    return 1;
}

int DictEachStep(lua_State* L, State&) {
    DictionaryObject& d = SelfDictionary(L);
    // Upvalue 2 holds the version from the start of the loop, so even overwriting an existing key
    // in the loop body makes the next step throw.
    if (static_cast<std::uint32_t>(lua_tonumber(L, lua_upvalueindex(2))) != d.version)
        ThrowModified();
    lua_settop(L, 2);
    return detail::HostDictionaryNext(L, 1) > 0 ? 2 : 0;
}

int DictEach(lua_State* L, State&) {
    DictionaryObject& d = SelfDictionary(L);
    // The step function is a binding closure too and needs the call site in upvalue 1, so it
    // shares that of Each. The three results are what a generic for expects: step function,
    // dictionary and initial nil key.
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

void SelfPair(lua_State* L) {
    Box* box = ToBox(L, 1);
    if (!box || box->cls->hooks.typeId != TypeId<PairObject>())
        throw ArgError(0, Expected(L, 1, "KeyValuePair"));
}

int PairNew(lua_State* L, State& s) {
    const int arg = FirstArgument(L);
    // Missing arguments become nil. Unlike a dictionary, a pair accepts a nil key.
    lua_settop(L, arg + 1);
    PushPair(L, s, arg, arg + 1);
    return 1;
}

// Leaves exactly one value on the stack, so PairToTable can follow it directly with lua_setfield.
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
    // The collection stays on the stack for the caller, at index 2 after lua_settop(L, 1).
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
    // This comes before the done test, so a change throws even after the end was reached.
    if (PushEnumerated(L, e) != e.version)
        ThrowModified();
    if (e.done) {
        lua_pushboolean(L, 0);
        return 1;
    }
    if (e.dictionary) {
        lua_getfenv(L, 1);
        lua_rawgeti(L, -1, 2); // the current key (nil before the first step)
        // The stack holds the enumerator, collection, environment and current key at 1 to 4. The
        // step replaces the key with the next key and value; the value is dropped and the key
        // saved in slot 2 as the new position.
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
        // With length 2 the index goes from -1 to 0 and 1, then done is set, so the calls answer
        // true, true, false.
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
    // The version is ignored here: reading Current after a change does not throw but looks at the
    // collection as it is now.
    PushEnumerated(L, e);
    if (e.index < 0 || e.done) {
        lua_pushnil(L);
        return 1;
    }
    if (e.dictionary) {
        lua_getfenv(L, 1);
        lua_rawgeti(L, -1, 2);
        // If the key has been removed since, nil fills index 5, so PushPair still finds a value
        // there.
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
    // Clearing the saved key makes a dictionary walk start over from its first entry.
    lua_getfenv(L, 1);
    lua_pushnil(L);
    lua_rawseti(L, -2, 2);
    return 0;
}

// Serves as Dispose and changes nothing, so the enumerator stays usable afterwards.
int Nothing(lua_State*, State&) {
    return 0;
}

// Keys and Values build a new collection on each read, so their cost grows with the dictionary.
const Member kDictionaryMembers[] = {
    RawConstructor(&Wrapped<&DictNew>),
    RawProperty("Count", &Wrapped<&DictCount>, kTagNumber),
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

// There is no constructor entry; dictionaries hand out enumerators through GetEnumerator.
const Member kEnumeratorMembers[] = {
    RawProperty("Current", &Wrapped<&EnumCurrent>),
    RawMethod("MoveNext", &Wrapped<&EnumMoveNext>),
    RawMethod("Reset", &Wrapped<&EnumReset>),
    RawMethod("Dispose", &Wrapped<&Nothing>),
};

} // namespace

// The spans refer to static arrays and stay valid for the whole run.
std::span<const Member> DictionaryMembers() {
    return kDictionaryMembers;
}
std::span<const Member> PairMembers() {
    return kPairMembers;
}
std::span<const Member> EnumeratorMembers() {
    return kEnumeratorMembers;
}

} // namespace binding::collections
