#pragma once
// Script functions as host callbacks (std::function) and host callbacks as script functions.
//
// Any bound parameter of type std::function<R(A...)> accepts a script function (nil gives an empty
// callback). The callback shares the function reference: once it is released or the runtime is
// closed the callback is inert and returns R{} (false for predicates). A script error inside it
// reaches the host caller as ScriptError. A std::function pushed to Lua becomes a callable function.

#include "binding/Class.h"
#include "binding/Function.h"
#include "binding/Stack.h"

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

namespace binding {

namespace detail {
/// Runs a delegate call posted from another thread; nobody waits for it, so a script error goes to
/// the script error sink.
void ReportPostedError(const std::exception& error);
} // namespace detail

/// Wraps a script function as a host callback. The script always runs on the runtime's thread: a
/// callback without a result that is called on another thread (a worker's report) is posted and
/// runs at the next beat; one with a result cannot wait for that and refuses (std::logic_error).
template <class R, class... A>
std::function<R(A...)> MakeDelegate(FunctionRef function) {
    return [function = std::move(function)](A... args) -> R {
        if constexpr (std::is_void_v<R>) {
            const auto& core = function.Core();
            if (core && core->life && !core->life->OnOwnerThread()) {
                std::function<void()> task = [function, saved = std::make_tuple(args...)]() {
                    try {
                        std::apply([&](const auto&... a) { function.CallIfLive(a...); }, saved);
                    } catch (const std::exception& e) {
                        detail::ReportPostedError(e);
                    }
                };
                core->life->Post(task);
                return;
            }
            function.CallIfLive(args...);
        } else if constexpr (std::is_same_v<R, bool>) {
            std::vector<Value> results = function.CallIfLive(args...);
            return !results.empty() && results.front().Truthy();
        } else {
            if (!function.Live())
                return R{};
            return function.template CallAs<R>(args...);
        }
    };
}

// The delegate kinds of the scripts' "System" module.
using Action = std::function<void()>;
using ActionInt = std::function<void(int)>;
using ActionBool = std::function<void(bool)>;
using ActionString = std::function<void(std::string)>;
/// An action of a host object (asynchronous-operation handles, worker reports): T is any bound class.
template <class T>
using ActionOf = std::function<void(T*)>;
using PredicateInt = std::function<bool(int)>;
using ComparisonInt = std::function<int(int, int)>;
using FuncIntInt = std::function<int(int)>;
using FuncBool = std::function<bool()>;
using FuncStringBool = std::function<bool(std::string)>;

/// Registers the "System" module: one constructor per delegate kind (System.Action(f),
/// System.Action_int(f), ...; also callable as .New(f)) that checks and returns the script function.
void RegisterSystemDelegates(State& state);

namespace detail {

/// Pushes a C closure owning a copy of a host callback (its upvalue is a userdata with __gc).
void PushHostFunction(lua_State* L, State& s, lua_CFunction thunk, void* storage, void (*destroy)(void*));
/// The storage of the closure being run.
void* HostFunctionStorage(lua_State* L);

template <class R, class... A>
int HostFunctionThunk(lua_State* L) {
    const CallSite* site = Site(L);
    return Guarded(L, site, [L, site]() -> int {
        auto* fn = static_cast<std::function<R(A...)>*>(HostFunctionStorage(L));
        State& s = *site->state;
        return CallAndPush(L, s, [&]() -> decltype(auto) {
            return Params<A...>::Apply(L, 1, s, [fn](auto&&... a) -> decltype(auto) {
                return (*fn)(std::forward<decltype(a)>(a)...);
            });
        });
    });
}

} // namespace detail

template <class R, class... A>
struct Stack<std::function<R(A...)>> {
    static constexpr bool kOptional = true;
    static int Tag() { return kTagFunction; }
    static bool Is(lua_State* L, int idx, const State&) {
        return lua_isnoneornil(L, idx) || lua_type(L, idx) == LUA_TFUNCTION;
    }
    static std::function<R(A...)> Get(lua_State* L, int idx, State& s) {
        if (lua_isnoneornil(L, idx))
            return {};
        if (lua_type(L, idx) != LUA_TFUNCTION)
            throw ArgError(idx, Expected(L, idx, "function"));
        return MakeDelegate<R, A...>(FunctionRef(L, idx, s.Life()));
    }
    static void Push(lua_State* L, State& s, std::function<R(A...)> fn) {
        if (!fn) {
            lua_pushnil(L);
            return;
        }
        auto* copy = new std::function<R(A...)>(std::move(fn));
        detail::PushHostFunction(L, s, &detail::HostFunctionThunk<R, A...>, copy,
                                 [](void* p) { delete static_cast<std::function<R(A...)>*>(p); });
    }
};

} // namespace binding
