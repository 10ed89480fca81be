#pragma once
// The objects behind the collection classes (Collections.h), shared by their parts:
// CollectionObjects.cpp (lookups and element storage), CollectionSequences.cpp (arrays, lists,
// read-only collections), CollectionDictionaries.cpp (dictionaries, pairs, enumerators) and
// Collections.cpp (registration, indexers, the conversions of Stack.h).

#include "binding/Class.h"
#include "binding/Collections.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace binding::collections {

using detail::NumberKind;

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
/// Entries live in the environment table, key -> value (g_nilSlot standing for nil).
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

/// Stands for a nil value inside a dictionary's table.
extern char g_nilSlot;

enum class SeqClass { Array, List, ReadOnly, Keys, Values };

const char* ClassName(SeqClass c);
/// The sequence at idx and its class, or null.
Sequence* SequenceAt(lua_State* L, int idx, SeqClass* which = nullptr);
DictionaryObject* DictionaryAt(lua_State* L, int idx);
/// The collection at argument 1, or an error naming it.
Sequence& SelfSequence(lua_State* L, SeqClass* which = nullptr);
DictionaryObject& SelfDictionary(lua_State* L);

/// A new collection object with an empty environment table, on top of the stack.
template <class T>
T* NewObject(lua_State* L, State& s) {
    PushNewInline<T>(L, s);
    T* object = static_cast<T*>(ToBox(L, -1)->ptr);
    lua_newtable(L);
    lua_setfenv(L, -2);
    return object;
}

Sequence* NewSequence(lua_State* L, State& s, SeqClass c);

// --- elements ---
/// The number at idx converted to the sequence's element type (integers by the one checked rule).
double ToElement(NumberKind kind, lua_State* L, int idx, int argIndex);
void PushElement(lua_State* L, int self, const Sequence& q, long long i);
void SetElement(lua_State* L, int self, Sequence& q, long long i, int valueIdx, int argIndex);
void InsertElement(lua_State* L, int self, Sequence& q, long long at, int valueIdx, int argIndex);
void RemoveElement(lua_State* L, int self, Sequence& q, long long at);
/// Copies the elements of `from` (at fromIdx) into the new sequence `to` on top of the stack.
void CopyElements(lua_State* L, int fromIdx, const Sequence& from, Sequence& to);
/// Copies the elements of the Lua sequence at tableIdx into the new sequence `to` on top of the stack.
void CopyLuaSequence(lua_State* L, int tableIdx, Sequence& to);
[[noreturn]] void ThrowOutOfRange(SeqClass c, double index, long long length);
/// The 0-based index at idx, checked against [0, limit) (limit is the length, or one more where
/// the end itself is a place, as for Insert).
long long IndexArg(lua_State* L, int idx, SeqClass c, long long limit, long long length = -1);
void CheckWritable(SeqClass c);
[[noreturn]] void ThrowModified();
bool EqualAt(lua_State* L, int a, int b);
long long IndexOfValue(lua_State* L, int self, const Sequence& q, int valueIdx);
void CheckFunction(lua_State* L, int idx);
/// Calls the function at fn with element i; leaves one result. A script error passes through.
void CallWithElement(lua_State* L, int fn, int self, const Sequence& q, long long i);

// --- raw functions: run inside the exception wrapper with the call site of upvalue 1 ---

using Body = int (*)(lua_State* L, State& s);
template <Body F>
int Wrapped(lua_State* L) {
    const CallSite* site = detail::Site(L);
    return detail::Guarded(L, site, [L, site]() -> int { return F(L, *site->state); });
}

/// Index of a constructor's first argument: 2 when called as Class:New(...), else 1.
int FirstArgument(lua_State* L);
void PushEnumerator(lua_State* L, State& s, int collection, bool dictionary, std::uint32_t version);
/// Pushes the stored value of key (at keyIdx), translating g_nilSlot; false (nothing pushed) when
/// the key is absent.
bool PushEntry(lua_State* L, int dictIdx, int keyIdx);
void StoreEntry(lua_State* L, int dictIdx, DictionaryObject& d, int keyIdx, int valueIdx);
void PushPair(lua_State* L, State& s, int keyIdx, int valueIdx);

// --- registration ---
Member RawMethod(const char* name, lua_CFunction fn);
/// A property with a hand-written getter; valueTag is its type for the API reference.
Member RawProperty(const char* name, lua_CFunction fn, int valueTag = kTagAny);
Member RawConstructor(lua_CFunction fn);

std::span<const Member> ArrayMembers();
std::span<const Member> ListMembers();
std::span<const Member> ReadOnlyMembers();
std::span<const Member> DictionaryMembers();
std::span<const Member> PairMembers();
std::span<const Member> EnumeratorMembers();

} // namespace binding::collections
