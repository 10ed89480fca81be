/*
 * Registers the script classes for sequences, dictionaries, pairs and enumerators, and gives host
 * code helpers to build and read them on the Lua stack. Registration first goes through the class
 * builder, then runs a Lua chunk that returns two generators; InstallIndexers puts the index
 * functions they make over the builder's own. Value collections hold their elements in the
 * environment table of the userdata, while a number array keeps them in a native vector. The
 * helpers pass values on the stack, so what each one pops and leaves is part of its contract.
 */
#include "binding/Collections.h"

#include "binding/CollectionObjects.h"
#include "binding/StackGuard.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace binding {

using namespace collections;

namespace {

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
    // The generator takes metatable, methods, getters, the old __newindex, get_Item and set_Item
    // in that order. The old __newindex must be read before the loop below overwrites it, because
    // the new function still hands it the keys that are not elements.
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
    // Takes the methods table out from under the two functions, so that exactly six arguments sit
    // above the generator.
    lua_remove(L, -3);
    lua_call(L, 6, 2);
    const int newindex = lua_gettop(L);
    const int index = newindex - 1;
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.gettersRef);
    lua_getfield(L, -1, lengthGetter);
    lua_remove(L, -2);
    const int len = lua_gettop(L);
    // Both metatables share the same closures, but the generator was given only the first as mt. A
    // sequence carrying the plain one fails the getmetatable test, so its number keys are answered
    // by get_Item.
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

// The count is n before any element is stored, so the caller has to fill slots 1 to n. The stack
// ends as list, table; popping the table leaves the list.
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
    const ClassInfo& array = state.Register(ArrayB::Describe("Engine", "Array", ArrayMembers()));
    const ClassInfo& list =
        state.Register(ClassBuilder<ListObject>::Describe("Engine", "List", ListMembers()));
    const ClassInfo& readOnly = state.Register(
        ClassBuilder<ReadOnlyObject>::Describe("Engine", "ReadOnlyCollection", ReadOnlyMembers()));
    const ClassInfo& keys =
        state.Register(ClassBuilder<KeysObject>::Describe("Engine", "KeyCollection", ReadOnlyMembers()));
    const ClassInfo& values =
        state.Register(ClassBuilder<ValuesObject>::Describe("Engine", "ValueCollection", ReadOnlyMembers()));
    const ClassInfo& dictionary =
        state.Register(ClassBuilder<DictionaryObject>::Describe("Engine", "Dictionary", DictionaryMembers()));
    // Pairs and enumerators keep the index functions they were registered with.
    state.Register(ClassBuilder<PairObject>::Describe("Engine", "KeyValuePair", PairMembers()));
    state.Register(ClassBuilder<EnumeratorObject>::Describe("Engine", "Enumerator", EnumeratorMembers()));

    // The two generators are still on the stack when the function ends, and nothing below pops
    // them; that is left to this object.
    StackRestore restore(L);
    // The chunk's cdef reads the box and the sequence as raw memory, so its structs must change
    // together with the native fields they mirror. The size leaves out the literal's terminating
    // zero.
    if (luaL_loadbuffer(L, kIndexerSource, sizeof(kIndexerSource) - 1, "=collections") != 0)
        throw std::logic_error(std::string("collections: ") + lua_tostring(L, -1));
    // Pushes the arguments in the order of the chunk's first line: ffi, type, floor, getmetatable.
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
    // The last argument must name a getter of that class. Any other name would push nil and leave
    // the class without __len.
    InstallIndexers(L, array, sequence, "Length");
    InstallIndexers(L, list, sequence, "Count");
    InstallIndexers(L, readOnly, sequence, "Count");
    InstallIndexers(L, keys, sequence, "Count");
    InstallIndexers(L, values, sequence, "Count");
    InstallIndexers(L, dictionary, keyed, "Count");
}

namespace detail {

// Changed runs after the vector has moved in, so it works on the final storage. With three
// numbers, a[2] is read through the FFI, while a[3] and a[1.5] fail the range or floor test and go
// to get_Item.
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

// Returns -1 for a value that is no sequence, which keeps it apart from an empty one of length 0.
long long HostSequenceLength(lua_State* L, int idx) {
    const Sequence* q = SequenceAt(L, idx);
    return q ? q->Length() : -1;
}

// The value must be a sequence, as the pointer is used unchecked; HostSequenceLength tells
// beforehand.
void PushHostSequenceElement(lua_State* L, int idx, long long i) {
    idx = AbsIndex(L, idx);
    PushElement(L, idx, *SequenceAt(L, idx), i);
}

void PushNewDictionary(lua_State* L, State& s) {
    NewObject<DictionaryObject>(L, s);
}

// Expects the key below the value on top and pops both in every case. A nil or NaN key is dropped
// silently, since a Lua table cannot be indexed with either for storing.
void DictionarySetTop(lua_State* L, int dictIdx) {
    DictionaryObject* d = DictionaryAt(L, dictIdx);
    const int top = lua_gettop(L);
    if (!lua_isnil(L, top - 1) &&
        !(lua_type(L, top - 1) == LUA_TNUMBER && std::isnan(lua_tonumber(L, top - 1))))
        StoreEntry(L, dictIdx, *d, top - 1, top);
    lua_pop(L, 2);
}

// Turns key, value into one pair: the push gives key, value, pair; the replace gives pair, value;
// the pop leaves the pair.
void MakePairFromTop(lua_State* L, State& s) {
    PushPair(L, s, -2, -1);
    lua_replace(L, -3);
    lua_pop(L, 1);
}

// Pushes key, then value, and returns true; on false the stack is unchanged. A pair object holds
// them in slots 1 and 2 of its environment, a plain table in its Key and Value fields, where a
// missing field arrives as nil.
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

// One step of a traversal, with the previous key on top (nil to start). The key is consumed in
// every case: 1 leaves the next key and value, 0 means the end and -1 means no dictionary, both
// leaving nothing. To go on, the caller pops the value and keeps the key.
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
    // A Lua table cannot hold nil, so a stored nil is kept as the address of g_nilSlot and turned
    // back here.
    if (lua_touserdata(L, -1) == &g_nilSlot) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    lua_remove(L, -3);
    return 1;
}

} // namespace detail

} // namespace binding
