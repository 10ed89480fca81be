/*
 * Implements the script methods of arrays, lists and read-only collections as functions working
 * directly on the Lua stack. Apart from the constructors, they take the collection from index 1
 * through SelfSequence and leave the choice of storage mostly to the element functions. Many first
 * fix the stack height with lua_settop, so that missing arguments read as nil and pushed values
 * land on known indices. Methods that call a script function note the version beforehand and throw
 * if the callback changed the collection. The member tables at the end tie the functions to their
 * script names and decide which class offers which method.
 */
#include "binding/CollectionObjects.h"
#include "binding/StackGuard.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace binding::collections {

namespace {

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
    // SelfSequence lets all five sequence classes through, so the read-only ones are turned away
    // here, before the index is looked at.
    CheckWritable(c);
    long long i = IndexArg(L, 2, c, q.Length());
    lua_settop(L, 3);
    SetElement(L, 1, q, i, 3, 3);
    // Raising the version is enough: neither the length nor the vector's buffer has changed, so
    // `numbers` and `count` still hold. An Each loop under way fails at its next step.
    ++q.version;
    return 0;
}

int SeqContains(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    // Pads a missing argument with nil, so Contains() without one searches for a nil element.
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
        // The stack ends in result, environment table, value here, which puts the result at -3.
        lua_rawseti(L, -3, static_cast<int>(i));
    }
    lua_pop(L, 1);
    return 1;
}

/// The iterator of Each: (self, i) -> i + 1, element; upvalue 2 is the version it started with.
int SeqEachStep(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    // A 32-bit version fits a Lua number exactly, so the comparison loses nothing. A loop body
    // that alters the list is caught here, before another element is read.
    if (static_cast<std::uint32_t>(lua_tonumber(L, lua_upvalueindex(2))) != q.version)
        ThrowModified();
    // The control value comes back from the script (a caller may pass anything): checked like an index.
    if (lua_type(L, 2) != LUA_TNUMBER)
        throw ArgError(2, Expected(L, 2, "number"));
    const long long next = CheckedInteger<long long>(lua_tonumber(L, 2), 2) + 1;
    // Returning no values hands the `for` loop a nil control value, which ends it.
    if (next < 0 || next >= q.Length())
        return 0;
    lua_pushnumber(L, static_cast<double>(next));
    PushElement(L, 1, q, next);
    return 2;
}

// Returns the three values a generic `for` expects: the step function, the collection and the
// start value. Starting at -1 makes the first step answer index 0, so scripts see 0-based indices.
int SeqEach(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    lua_pushvalue(L, lua_upvalueindex(1)); // the call site serves the iterator too
    lua_pushnumber(L, q.version);
    lua_pushcclosure(L, &Wrapped<&SeqEachStep>, 2);
    lua_pushvalue(L, 1);
    lua_pushnumber(L, -1);
    return 3;
}

int SeqGetEnumerator(lua_State* L, State& s) {
    Sequence& q = SelfSequence(L);
    PushEnumerator(L, s, 1, false, q.version);
    return 1;
}

// Arrays.

int ArrayNew(lua_State* L, State& s) {
    // Engine.Array.New(n): n nil elements; Engine.Array.New(t): the elements of a Lua sequence.
    const int arg = FirstArgument(L);
    if (lua_type(L, arg) == LUA_TTABLE) {
        CopyLuaSequence(L, arg, *NewSequence(L, s, SeqClass::Array));
        return 1;
    }
    if (lua_type(L, arg) != LUA_TNUMBER)
        throw ArgError(arg, Expected(L, arg, "number or table"));
    const int n = CheckedInteger<int>(lua_tonumber(L, arg), arg);
    if (n < 0)
        throw ArgError(arg, "length must not be negative");
    // Nothing has to be stored for the elements: the environment table is empty and an unset slot
    // reads as nil, so New(3) has Length 3 and three nil elements.
    Sequence* q = NewSequence(L, s, SeqClass::Array);
    q->count = n;
    q->Changed();
    return 1;
}

// Lists.

int ListNew(lua_State* L, State& s) {
    // Engine.List.New(), or New(collection or Lua sequence) for a copy; a number is a capacity.
    const int arg = FirstArgument(L);
    // Asked before the list is created: for New() without arguments the new list itself lands at
    // index `arg` and would be taken for the argument.
    const long long hostLength = detail::HostSequenceLength(L, arg);
    Sequence* q = NewSequence(L, s, SeqClass::List);
    if (hostLength >= 0) {
        CopyElements(L, arg, *SequenceAt(L, arg), *q);
    } else if (lua_type(L, arg) == LUA_TTABLE) {
        CopyLuaSequence(L, arg, *q);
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
    // The length is taken once, so adding a list to itself ends: a, b becomes a, b, a, b. If a
    // numeric list refuses an element midway, those added before it stay.
    const long long n = hostLength >= 0 ? hostLength : static_cast<long long>(lua_objlen(L, 2));
    for (long long i = 0; i < n; ++i) {
        if (hostLength >= 0)
            detail::PushHostSequenceElement(L, 2, i);
        else
            lua_rawgeti(L, 2, static_cast<int>(i + 1));
        // The stack was cut to 2, so the element just pushed is at index 3.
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
    // Only the first equal element is removed; without a match the list and its version stay as
    // they are and the answer is false.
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
        // A fresh environment table drops all elements at once, without clearing slot by slot; the
        // old table is left to the collector.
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

// The result is a copy and not a view: elements added to the list later do not appear in it.
int ListAsReadOnly(lua_State* L, State& s) {
    Sequence& q = SelfSequence(L);
    CopyElements(L, 1, q, *NewSequence(L, s, SeqClass::ReadOnly));
    return 1;
}

int ListReverse(lua_State* L, State&) {
    Sequence& q = SelfSequence(L);
    const long long n = q.Length();
    // The loop relies on this height: index 2 holds element i and index 3 element j. With 5
    // elements, 0 and 4 trade places, then 1 and 3, and the middle one stays.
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
    // 0 is not a valid stack index, so it can mean that no comparison was given. lua_lessthan
    // raises a script error for values without an order, such as a number against a string.
    if (comparison == 0)
        return lua_lessthan(L, b, a) != 0;
    // a and b must be absolute indices, since each push shifts the relative ones.
    lua_pushvalue(L, comparison);
    lua_pushvalue(L, a);
    lua_pushvalue(L, b);
    lua_call(L, 2, 1);
    if (lua_type(L, -1) != LUA_TNUMBER)
        throw BindingError("Sort: the comparison must answer a number, got " +
                           std::string(TypeNameAt(L, -1)));
    // A result of 0 counts as "not after", which is what keeps equal elements in their original
    // order.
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
    // The merge works on this copy and the list is not written until the last comparison is done,
    // so a script error on the way leaves it as it was.
    for (long long i = 0; i < n; ++i) {
        PushElement(L, 1, q, i);
        lua_rawseti(L, from, static_cast<int>(i + 1));
    }
    lua_createtable(L, static_cast<int>(n), 0);
    int to = lua_gettop(L);
    // Each pass merges neighbouring sorted runs of `width` elements into runs twice as long. 5
    // elements take three passes, with widths 1, 2 and 4.
    for (long long width = 1; width < n; width *= 2) {
        for (long long lo = 0; lo < n; lo += 2 * width) {
            // Clipping to n handles incomplete runs. With 5 elements and width 2, lo = 4 gives mid
            // = hi = 5: the right run is empty and the last element is just copied.
            long long mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            long long i = lo, j = mid, k = lo;
            while (i < mid || j < hi) {
                // The default decides when one run is used up: the right one is taken if the left
                // is empty, else the left. The comparison is asked only while both have elements.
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
        // Exchanges the two stack indices, not the tables' contents. Afterwards `from` names the
        // newest result, and with fewer than 2 elements it still names the initial copy.
        std::swap(from, to);
    }
    // One check after the merge is enough, because the passes read only the two tables. It must
    // precede the write-back, which relies on the list still having n elements.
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
        // Has to follow the call directly: the callback may have shortened the list, and the index
        // found would no longer fit.
        if (q.version != version)
            ThrowModified();
        // By Lua's rules only nil and false count as false, so a callback that answers 0 has
        // matched.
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
    // A matching element that is itself nil gives the same answer as no match; FindIndex tells the
    // two apart.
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
    // Looks for a counterexample: the walk stops at the first element the function rejects, and -1
    // means there was none. An empty list therefore answers true.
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
    // The result takes over the element type, so matches from a numeric list are stored as numbers
    // again.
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
    // Stays non-numeric whatever the source is, since the function may answer values of any type.
    // A nil answer still takes a place: 3 elements give Count 3 even if one converts to nil.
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
    // The verdicts are collected in a table of their own, so an error or a forbidden change in the
    // predicate ends the call before any element has been moved.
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
    // `kept` never runs ahead of i, so a write cannot hit an element still to be read. Removing
    // values above 6 from 5, 8, 3, 9 keeps 5 in place, moves 3 from index 2 to 1 and ends with
    // kept = 2.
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
    // Cuts off the leftover tail. In the table, slots kept + 1 to n are set to nil so that they do
    // not keep removed values alive; the vector's new size reaches `count` through Changed().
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

// Expands to plain initialisers without a final comma; the table that uses it adds the comma.
#define SEQUENCE_READ_MEMBERS                                                                                \
    RawMethod("get_Item", &Wrapped<&SeqGetItem>), RawMethod("Contains", &Wrapped<&SeqContains>),             \
        RawMethod("IndexOf", &Wrapped<&SeqIndexOf>), RawMethod("ToTable", &Wrapped<&SeqToTable>),            \
        RawMethod("GetEnumerator", &Wrapped<&SeqGetEnumerator>), RawMethod("Each", &Wrapped<&SeqEach>)

const Member kArrayMembers[] = {
    RawConstructor(&Wrapped<&ArrayNew>),
    RawProperty("Length", &Wrapped<&SeqLength>, kTagNumber),
    RawMethod("set_Item", &Wrapped<&SeqSetItem>),
    SEQUENCE_READ_MEMBERS,
};

const Member kListMembers[] = {
    RawConstructor(&Wrapped<&ListNew>),
    RawProperty("Count", &Wrapped<&SeqLength>, kTagNumber),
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

// Has neither a constructor nor set_Item; a script can get such a collection from a list's
// AsReadOnly.
const Member kReadOnlyMembers[] = {
    RawProperty("Count", &Wrapped<&SeqLength>, kTagNumber),
    SEQUENCE_READ_MEMBERS,
};

#undef SEQUENCE_READ_MEMBERS

} // namespace

// The span refers to an array with static storage, so it stays valid for the whole run; the same
// goes for the two functions below.
std::span<const Member> ArrayMembers() {
    return kArrayMembers;
}
std::span<const Member> ListMembers() {
    return kListMembers;
}
std::span<const Member> ReadOnlyMembers() {
    return kReadOnlyMembers;
}

} // namespace binding::collections
