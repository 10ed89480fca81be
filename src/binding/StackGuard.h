#pragma once
// Stack-balance checks. Every binding entry point that must leave the Lua stack as it found it (plus a
// known number of results) holds a StackGuard; in debug builds an imbalance is reported and asserts.

#include "binding/Lua.h"

#include <cassert>
#include <exception>
#include <string>

namespace binding {

/// Remembers the stack top; Delta() is the change since construction.
class StackGuard {
public:
    explicit StackGuard(lua_State* L, int expectedDelta = 0)
        : m_L(L), m_top(lua_gettop(L)), m_expected(expectedDelta), m_uncaught(std::uncaught_exceptions()) {}
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;
    ~StackGuard() {
#ifndef NDEBUG
        // While an exception unwinds, the code that throws has already restored what it owns.
        if (std::uncaught_exceptions() == m_uncaught)
            assert(Delta() == m_expected && "Lua stack imbalance");
#endif
    }

    int Delta() const {
        return lua_gettop(m_L) - m_top;
    }
    bool Balanced() const {
        return Delta() == m_expected;
    }
    /// Changes the expected delta (for a path that returns a different number of values).
    void Expect(int delta) {
        m_expected = delta;
    }

private:
    lua_State* m_L;
    int m_top;
    int m_expected;
    [[maybe_unused]] int m_uncaught; // read by the debug check only
};

/// Makes room for `count` more values on the stack; a call with more values than Lua can hold fails as
/// a script error naming `what` instead of overflowing the stack (which would end in a Lua panic).
void CheckStackRoom(lua_State* L, std::size_t count, const char* what);

/// Restores the stack top on scope exit: host-side operations that may throw leave no garbage.
class StackRestore {
public:
    explicit StackRestore(lua_State* L) : m_L(L), m_top(lua_gettop(L)) {}
    StackRestore(const StackRestore&) = delete;
    StackRestore& operator=(const StackRestore&) = delete;
    ~StackRestore() { lua_settop(m_L, m_top); }
    int Top() const { return m_top; }

private:
    lua_State* m_L;
    int m_top;
};

} // namespace binding

#ifndef NDEBUG
#define BINDING_STACK_GUARD(L, delta) ::binding::StackGuard bindingStackGuard_((L), (delta))
#else
#define BINDING_STACK_GUARD(L, delta) ((void)0)
#endif
