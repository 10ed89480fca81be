#pragma once
// Host-side handles on Lua values: registry references, function references and a dynamic Value for
// argument and result lists whose types are known only at run time.

#include "binding/Lua.h"
#include "binding/State.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace binding {

/// One registry reference, shared by every copy of a handle; Release empties it for all copies.
struct RefCore {
    std::shared_ptr<StateLife> life;
    int ref = LUA_NOREF;

    RefCore(std::shared_ptr<StateLife> l, int r) : life(std::move(l)), ref(r) {}
    ~RefCore() { Release(); }
    RefCore(const RefCore&) = delete;
    RefCore& operator=(const RefCore&) = delete;

    bool Live() const { return ref != LUA_NOREF && life && life->Get(); }
    void Release();
    /// Pushes the referenced value; false (nothing pushed) when released or closed.
    bool Push(lua_State* L) const;
};

/// Takes the value on top of the stack (pops it) into a new shared reference.
std::shared_ptr<RefCore> MakeRef(lua_State* L, const std::shared_ptr<StateLife>& life);

class Value;

/// A script function held by the host. Copies share one reference: releasing it through any copy
/// makes all of them inert. Releasing twice is harmless.
class FunctionRef {
public:
    FunctionRef() = default;
    explicit FunctionRef(std::shared_ptr<RefCore> core) : m_core(std::move(core)) {}
    /// References the function at idx (must be a function).
    FunctionRef(lua_State* L, int idx, const std::shared_ptr<StateLife>& life);

    /// True when a function is held and its runtime is open.
    bool Live() const { return m_core && m_core->Live(); }
    explicit operator bool() const { return Live(); }
    /// True when this handle was never given a function (a script passed nil).
    bool Empty() const { return !m_core; }
    void Release() {
        if (m_core)
            m_core->Release();
    }
    /// Same function object (Lua identity), both live.
    bool SameFunction(const FunctionRef& other) const;
    /// Pushes the function; throws ReferenceError when released or closed.
    void Push(lua_State* L) const;
    lua_State* StateL() const { return m_core && m_core->life ? m_core->life->Get() : nullptr; }
    const std::shared_ptr<RefCore>& Core() const { return m_core; }

    /// Calls with any bindable arguments and returns every result. A released or closed reference
    /// throws ReferenceError; a script error throws ScriptError.
    template <class... Args>
    std::vector<Value> Call(Args&&... args) const;
    /// Like Call, but a released or closed reference is a silent no-op returning no results.
    template <class... Args>
    std::vector<Value> CallIfLive(Args&&... args) const;
    /// Calls with a dynamic argument list.
    std::vector<Value> CallValues(std::span<const Value> args) const;
    /// Calls and converts the first result (missing results read as nil).
    template <class R, class... Args>
    R CallAs(Args&&... args) const;

private:
    std::shared_ptr<RefCore> m_core;
};

/// A Lua value held by the host: plain data is copied, tables, functions, userdata and threads are
/// referenced. Host objects can be wrapped with Value::Object for argument lists.
class Value {
public:
    enum class Type : std::uint8_t {
        Nil,
        Boolean,
        Number,
        String,
        Table,
        Function,
        Userdata,
        LightUserdata,
        Thread,
        HostObject
    };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : m_type(Type::Boolean), m_bool(b) {}
    Value(int n) : m_type(Type::Number), m_number(n) {}
    Value(long n) : m_type(Type::Number), m_number(static_cast<double>(n)) {}
    Value(long long n) : m_type(Type::Number), m_number(static_cast<double>(n)) {}
    Value(unsigned n) : m_type(Type::Number), m_number(n) {}
    Value(float n) : m_type(Type::Number), m_number(n) {}
    Value(double n) : m_type(Type::Number), m_number(n) {}
    Value(std::string s) : m_type(Type::String), m_string(std::move(s)) {}
    Value(std::string_view s) : m_type(Type::String), m_string(s) {}
    Value(const char* s) : m_type(Type::String), m_string(s ? s : "") {}
    Value(const FunctionRef& f) : m_type(f.Core() ? Type::Function : Type::Nil), m_ref(f.Core()) {}

    /// A host object for an argument list; pushed through the identity cache when used.
    template <class T>
    static Value Object(T* object);

    /// Copies or references the value at idx.
    static Value FromStack(lua_State* L, int idx, const std::shared_ptr<StateLife>& life);
    /// Pushes the value; a reference into a closed state pushes nil.
    void Push(lua_State* L, State& state) const;

    Type GetType() const { return m_type; }
    bool IsNil() const { return m_type == Type::Nil; }
    /// Lua truthiness: everything but nil and false.
    bool Truthy() const { return !(m_type == Type::Nil || (m_type == Type::Boolean && !m_bool)); }
    bool AsBool() const { return m_type == Type::Boolean && m_bool; }
    double AsNumber() const { return m_type == Type::Number ? m_number : 0.0; }
    /// Text of a string (byte blocks included) or of a number; empty otherwise.
    std::string AsString() const;
    const std::string& StringRef() const { return m_string; }
    FunctionRef AsFunction() const { return m_type == Type::Function ? FunctionRef(m_ref) : FunctionRef(); }
    const std::shared_ptr<RefCore>& Ref() const { return m_ref; }
    /// Converts through the binding rules of T (a registered class pointer, a container, ...).
    template <class T>
    T As(State& state) const;

private:
    using HostPush = void (*)(lua_State* L, State& state, void* object, const std::shared_ptr<void>& keep);

    Type m_type = Type::Nil;
    bool m_bool = false;
    double m_number = 0;
    std::string m_string;
    std::shared_ptr<RefCore> m_ref;
    void* m_light = nullptr;
    HostPush m_hostPush = nullptr;
    std::shared_ptr<void> m_keep; ///< engine objects: their liveness record
};

using Values = std::vector<Value>;

} // namespace binding

// Value::Object is defined beside the pushing machinery it uses; every user of the declaration gets
// the definition too (a translation unit without it would need an out-of-line copy that optimised
// builds never emit).
#include "binding/Stack.h"
