#pragma once
// Run-time description of a registered host class and the userdata box that carries a host object
// into Lua. Descriptors (Member, ClassDesc) are plain static data built by ClassBuilder (Class.h).

#include "binding/Lua.h"
#include "engine/Object.h"

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace binding {

class State;
struct ClassInfo;

/// Dense id per C++ type, shared by every runtime state (index into a state's class table).
int NewTypeId();
template <class T>
int TypeId() {
    static const int id = NewTypeId();
    return id;
}

/// Who frees the object behind a userdata.
enum class Ownership : std::uint8_t {
    Borrowed, ///< the host owns it; engine objects are checked for liveness on every use
    Lua,      ///< created for the script, freed by the garbage collector
    Shared,   ///< std::shared_ptr; the userdata keeps one reference
};

/// How a bound C function reads its arguments, for error messages.
enum class SiteKind : std::uint8_t {
    Method,
    Function,
    Constructor,
    Getter,
    Setter,
    StaticGetter,
    StaticSetter
};

/// What a bound C function knows about itself (upvalue 1 of every binding closure).
struct CallSite {
    virtual ~CallSite() = default;
    std::string name;      ///< short name, as in "bad argument #1 to 'WriteInt'"
    std::string qualified; ///< "ByteBuffer.WriteInt"
    const ClassInfo* cls = nullptr;
    State* state = nullptr;
    SiteKind kind = SiteKind::Method;
};

/// Type tags used to tell overloads apart. Object tags are kObjectTag + type id.
enum TypeTag : int {
    kTagAny = 0,
    kTagNumber,
    kTagBoolean,
    kTagString,
    kTagTable,
    kTagFunction,
    kTagObjectBase = 1000,
};

/// Checks whether the arguments from stack index `first` match one overload's parameter types.
using MatchFn = bool (*)(lua_State* L, int first, State& state);

enum class MemberKind : std::uint8_t { Method, Static, Constructor, Property, StaticProperty, Constant };

/// A constant value of a class (numbers, booleans, texts).
struct ConstantValue {
    enum Type : std::uint8_t { Nil, Boolean, Number, Text } type = Nil;
    bool boolean = false;
    double number = 0;
    const char* text = nullptr;
};

/// One entry of a class's registration table. Several entries of one name form an overload set.
struct Member {
    MemberKind kind = MemberKind::Method;
    const char* name = "";
    lua_CFunction function = nullptr; ///< method, static, constructor; getter for properties
    lua_CFunction setter = nullptr;   ///< properties: null when read-only
    int minArgs = 0;                  ///< script arguments, self not counted
    int maxArgs = 0;                  ///< -1: any number
    const int* signature = nullptr;   ///< type tags of the parameters
    int signatureSize = 0;
    MatchFn match = nullptr;
    ConstantValue constant{};
    const int* results = nullptr; ///< type tags of the results (callables), for the API reference
    int resultCount = 0;
    int valueTag = kTagAny; ///< properties: type tag of the value
};

/// How a member looks to scripts: the kinds of the API reference.
enum class MemberSurface : std::uint8_t { Function, Constructor, Property, ReadOnlyProperty, Constant };

/// One way to call a function: parameter and result type tags (TypeTag), argument counts.
struct OverloadInfo {
    std::vector<int> params;
    std::vector<int> results;
    int minArgs = 0;
    int maxArgs = 0; ///< -1: any number (hand-written functions)
};

/// One script-visible member of a registered class, recorded when the class is registered.
struct MemberInfo {
    std::string name;
    MemberSurface surface = MemberSurface::Function;
    bool isStatic = false;               ///< reached through the class table, not an instance
    std::vector<OverloadInfo> overloads; ///< functions and constructors
    int valueTag = kTagAny;              ///< properties: the value's type tag
    ConstantValue constant{};            ///< constants (text in `text`)
    std::string text;
};

/// The C++ type hooks of a class, filled in by ClassBuilder<T>.
struct TypeHooks {
    int typeId = -1;
    const std::type_info* type = nullptr;
    bool engineObject = false;                    ///< derives from engine::Object
    engine::Object* (*asEngine)(void*) = nullptr; ///< for engine objects
    void (*destroy)(void*) = nullptr;             ///< delete for Lua-owned objects
    int baseTypeId = -1;                          ///< registered base, -1 for none
    void* (*toBase)(void*) = nullptr;             ///< upcast to the base
    /// Types that embed a ScriptSlot (HasScriptSlot): where it is in an object of the class.
    engine::ScriptSlot* (*scriptSlot)(void*) = nullptr;
};

/// A host type whose shared objects keep their userdata's slot in a member `engine::ScriptSlot
/// scriptSlot`: pushing such an object again reads that slot instead of the address-keyed identity
/// cache, whose weak hash entries are costly for the many short-lived objects of a message stream.
template <class T>
concept HasScriptSlot = requires(T& t) {
    { t.scriptSlot } -> std::same_as<engine::ScriptSlot&>;
};

/// Everything needed to register one class: its script-visible name and its registration table.
struct ClassDesc {
    const char* module = ""; ///< dotted module ("LuaFramework"), "" for the global module
    const char* name = "";   ///< script-visible class name
    Ownership ownership = Ownership::Lua;
    TypeHooks hooks;
    const Member* members = nullptr;
    std::size_t memberCount = 0;
};

/// A registered class inside one runtime state.
struct ClassInfo {
    std::string name;
    std::string qualified; ///< "LuaFramework.ByteBuffer"
    std::string module;    ///< "LuaFramework", "" for the global module
    /// The class's own members in registration order (a later registration of the class appends);
    /// inherited ones are found through `base`.
    std::vector<MemberInfo> members;
    std::string destroyedMessage;
    Ownership ownership = Ownership::Lua;
    TypeHooks hooks;
    const ClassInfo* base = nullptr;
    /// Some registered class names this one as its base: only then can an object of another class
    /// be one of this class (lets type tests of leaf classes skip the ancestry walk).
    bool hasDerived = false;
    State* state = nullptr;
    int metatableRef = LUA_NOREF;
    /// Same metatable without __gc, for objects held by value that need no destructor: LuaJIT frees
    /// such a userdata in the cycle that finds it dead instead of finalising it first.
    int plainMetatableRef = LUA_NOREF;
    int classTableRef = LUA_NOREF;
    int methodsRef = LUA_NOREF; ///< instance methods, inherited ones included
    int gettersRef = LUA_NOREF;
    int settersRef = LUA_NOREF;
    int staticSettersRef = LUA_NOREF; ///< static property setters, inherited ones included
    int constantsRef = LUA_NOREF;
    int staticGettersRef = LUA_NOREF;
    std::vector<std::unique_ptr<CallSite>> sites; ///< stable addresses for closure upvalues

    bool IsA(const ClassInfo* other) const {
        for (const ClassInfo* c = this; c; c = c->base)
            if (c == other)
                return true;
        return false;
    }
    /// Converts a pointer to this class into a pointer to `target` (an ancestor).
    void* CastTo(void* ptr, const ClassInfo* target) const {
        for (const ClassInfo* c = this; c != target; c = c->base)
            ptr = c->hooks.toBase(ptr);
        return ptr;
    }
};

/// The userdata payload for a host object.
struct Box {
    static constexpr std::uint64_t kMagic = 0x68616c6c2d626f78ULL;
    /// Transient: a borrowed object valid only while its pusher says so; not in the identity cache.
    enum Kind : std::uint8_t { Raw, Engine, Owned, Shared, Inline, Transient };

    std::uint64_t magic;
    void* ptr; ///< points to an object of class `cls`
    const ClassInfo* cls;
    void (*deleter)(void*); ///< Owned: delete; Inline: destructor only
    Kind kind;
    std::int32_t slot; ///< Engine, Shared: its entry in the state's object slots, 0 for none
    alignas(std::shared_ptr<void>) unsigned char holder[sizeof(std::shared_ptr<void>)];

    std::shared_ptr<engine::ObjectLife>& Life() {
        return *reinterpret_cast<std::shared_ptr<engine::ObjectLife>*>(holder);
    }
    std::shared_ptr<void>& SharedHolder() { return *reinterpret_cast<std::shared_ptr<void>*>(holder); }
    bool Alive() { return kind != Engine || Life()->object != nullptr; }
};
static_assert(sizeof(std::shared_ptr<void>) == sizeof(std::shared_ptr<engine::ObjectLife>));

/// The box at idx, or null when the value is not a host object of this binding layer.
inline Box* ToBox(lua_State* L, int idx) {
    // Objects held by value sit right after the box, so the size is at least a box. lua_touserdata
    // answers only for full and light userdata, and lua_objlen of a light userdata is 0 (it converts
    // numbers in place, which cannot reach it here).
    void* p = lua_touserdata(L, idx);
    if (!p || lua_objlen(L, idx) < sizeof(Box))
        return nullptr;
    Box* box = static_cast<Box*>(p);
    return box->magic == Box::kMagic ? box : nullptr;
}

} // namespace binding
