#pragma once
// Base-library collections as script objects, with the base library's conventions:
//   Engine.Array               Length, a[i] (0-based, writable), Contains, IndexOf
//   Engine.List                Count, l[i], Add, AddRange, Insert, Remove, RemoveAt, Clear, Contains,
//                              IndexOf, ToArray, AsReadOnly, Reverse, Sort([comparison]), Find,
//                              FindAll, FindIndex, Exists, TrueForAll, RemoveAll, ConvertAll, ForEach
//   Engine.ReadOnlyCollection, Engine.KeyCollection, Engine.ValueCollection   Count, c[i], Contains, IndexOf
//   Engine.Dictionary          Count, d[key], Add, Remove, ContainsKey, ContainsValue, TryGetValue
//                              (answers found, value), Clear, Keys, Values
//   Engine.KeyValuePair        Key, Value (read-only)
//   Engine.Enumerator          MoveNext, Current, Reset
// Every collection also has get_Item/set_Item (the indexer as methods), GetEnumerator, ToTable() (a
// 1-based Lua table; key -> value for a dictionary) and Each() for a generic for loop, since the
// runtime ignores __pairs:
//   for i, v in list:Each() do ... end   -- i counts from 0
//   for k, v in dict:Each() do ... end
// An index outside the collection, a missing dictionary key and a collection changed under an
// enumerator are errors, as in the base library. Member names win over dictionary keys in d.name;
// d:get_Item("Count") reads such a key. Arrays of numbers are read by scripts without a call into C.
//
// Host code hands collections over as std::vector / std::map (Stack.h); these classes are registered
// by every runtime state that opens the standard libraries.

#include "binding/Lua.h"

#include <cstddef>

namespace binding {

class State;

/// Registers the collection classes into module "Engine" (State::Open calls it).
void RegisterCollections(State& state);

/// Pushes a new Engine.List of n elements and, above it, the 1-based table that holds them; the
/// caller fills the table and pops it.
void PushValueList(lua_State* L, State& state, std::size_t n);

} // namespace binding
