#pragma once
// Writing a class binding: ClassBuilder<T> turns member pointers into checked Lua C functions and
// collects them in one registration table per class:
//
//   using B = binding::ClassBuilder<ByteBuffer>;
//   const binding::Member kMembers[] = {
//       B::Constructor<>(),                         // ByteBuffer.New()
//       B::Method<&ByteBuffer::WriteInt>("WriteInt"), // buf:WriteInt(1) or buf.WriteInt(buf, 1)
//       B::Property<&ByteBuffer::Length>("Length"),   // read-only: a getter only
//       B::Static<&ByteBuffer::Create>("Create"),
//       B::Constant("MaxSize", 8192),
//   };
//   const binding::ClassDesc kDesc = B::Describe("LuaFramework", "ByteBuffer", kMembers);
//   void OpenByteBuffer(binding::State& state) { state.Register(kDesc); }
//
// Entries sharing a name are overloads, chosen by argument count and then by argument types.

#include "binding/ClassInfo.h"
#include "binding/Error.h"
#include "binding/Object.h"
#include "binding/Stack.h"
#include "binding/State.h"

#include <cassert>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

namespace binding {

namespace detail {

// --- error reporting (Class.cpp); each pushes the complete message for lua_error ---
void PushArgError(lua_State* L, const CallSite* site, const ArgError& error);
void PushFailure(lua_State* L, const CallSite* site, const char* what, bool prefixName);
/// Pushes the message for an exception a bound function threw: an argument error names the
/// argument, script and binding errors keep their text, others are prefixed with the member's name.
void PushCaught(lua_State* L, const CallSite* site, const std::exception& error);

inline const CallSite* Site(lua_State* L) {
    return static_cast<const CallSite*>(lua_touserdata(L, lua_upvalueindex(1)));
}

/// The one place where C++ exceptions of bound functions turn into Lua errors. The body runs in its
/// own frame, so no object with a destructor is alive when lua_error unwinds. A null site is read
/// from the first upvalue, and only when an error has to be reported (thunks whose success path
/// never needs it).
template <class Body>
int Guarded(lua_State* L, const CallSite* site, const Body& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        PushCaught(L, site ? site : Site(L), e);
    }
    return lua_error(L);
}

template <class Body>
int GuardedLazy(lua_State* L, const Body& body) {
    return Guarded(L, nullptr, body);
}

// --- function traits ---
template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
    static constexpr bool kMember = false;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...)> {
    using Ret = R;
    using Class = C;
    using Args = std::tuple<A...>;
    static constexpr bool kMember = true;
};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (C::*)(A...)> {};

// --- parameters ---
/// How one parameter of type P is read: object references are read as pointers, the rest by value.
template <class P>
struct ArgOf {
    using D = std::remove_cvref_t<P>;
    static constexpr bool kRef = std::is_reference_v<P> && IsObjectType<D>();
    using Stored = std::conditional_t<kRef, D*, D>;

    static Stored Get(lua_State* L, int idx, State& s) {
        if constexpr (kRef) {
            D* p = GetObject<D>(L, idx, s);
            if (!p)
                throw ArgError(idx, Expected(L, idx, ClassOf<D>(s).name.c_str()));
            return p;
        } else {
            return Stack<D>::Get(L, idx, s);
        }
    }
    static decltype(auto) Pass(Stored& v) {
        if constexpr (kRef)
            return static_cast<P>(*v);
        else if constexpr (std::is_lvalue_reference_v<P>)
            return static_cast<P>(v);
        else
            return std::move(v);
    }
    static bool Is(lua_State* L, int idx, const State& s) {
        if constexpr (kRef)
            return !lua_isnoneornil(L, idx) && IsObjectOf(L, idx, &ClassOf<D>(s));
        else
            return Stack<D>::Is(L, idx, s);
    }
    static int Tag() {
        if constexpr (kRef)
            return kTagObjectBase + TypeId<D>();
        else
            return Stack<D>::Tag();
    }
    static constexpr bool Optional() {
        if constexpr (kRef)
            return false;
        else
            return Stack<D>::kOptional;
    }
};

template <class... P>
struct Params {
    static constexpr int kCount = sizeof...(P);
    static constexpr int MinArgs() {
        constexpr bool optional[] = {ArgOf<P>::Optional()..., false};
        int min = kCount;
        while (min > 0 && optional[min - 1])
            --min;
        return min;
    }
    static const int* Tags() {
        static const int tags[] = {ArgOf<P>::Tag()..., 0};
        return tags;
    }
    // With no parameters the pack expansions are empty and leave L, first and s unused.
    template <std::size_t... I>
    static bool MatchImpl([[maybe_unused]] lua_State* L, [[maybe_unused]] int first,
                          [[maybe_unused]] State& s, std::index_sequence<I...>) {
        return (ArgOf<P>::Is(L, first + static_cast<int>(I), s) && ...);
    }
    static bool Match(lua_State* L, int first, State& s) {
        return MatchImpl(L, first, s, std::index_sequence_for<P...>{});
    }
    /// Reads every argument (left to right) and calls fn with them.
    template <class Fn, std::size_t... I>
    static decltype(auto) ApplyImpl([[maybe_unused]] lua_State* L, [[maybe_unused]] int first,
                                    [[maybe_unused]] State& s, Fn&& fn, std::index_sequence<I...>) {
        std::tuple<typename ArgOf<P>::Stored...> args{ArgOf<P>::Get(L, first + static_cast<int>(I), s)...};
        return fn(ArgOf<P>::Pass(std::get<I>(args))...);
    }
    template <class Fn>
    static decltype(auto) Apply(lua_State* L, int first, State& s, Fn&& fn) {
        return ApplyImpl(L, first, s, std::forward<Fn>(fn), std::index_sequence_for<P...>{});
    }
};

template <class Tuple>
struct ParamsOf;
template <class... P>
struct ParamsOf<std::tuple<P...>> {
    using Type = Params<P...>;
};
template <class Tuple>
struct DropFirst;
template <class First, class... Rest>
struct DropFirst<std::tuple<First, Rest...>> {
    using Type = std::tuple<Rest...>;
    using Head = First;
};

// --- results ---
template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

template <class R>
int PushResult(lua_State* L, State& s, R&& r) {
    using D = std::remove_cvref_t<R>;
    if constexpr (IsTuple<D>::value) {
        std::apply([&](auto&&... parts) { (PushResult(L, s, std::forward<decltype(parts)>(parts)), ...); },
                   std::forward<R>(r));
        return static_cast<int>(std::tuple_size_v<D>);
    } else if constexpr (std::is_lvalue_reference_v<R> && IsObjectType<D>()) {
        PushBorrowedResult(L, s, &r); // a reference to an object the host keeps
        return 1;
    } else if constexpr (std::is_pointer_v<D> &&
                         std::is_base_of_v<engine::Object, std::remove_cv_t<std::remove_pointer_t<D>>>) {
        PushBorrowedResult(L, s, r); // an engine object: found through its slot in one call
        return 1;
    } else {
        Push(L, s, std::forward<R>(r));
        return 1;
    }
}

/// Calls fn and pushes its result; checks the stack balance in debug builds.
template <class Fn>
int CallAndPush(lua_State* L, State& s, Fn&& fn) {
#ifndef NDEBUG
    const int top = lua_gettop(L);
#endif
    using R = decltype(fn());
    int n = 0;
    if constexpr (std::is_void_v<R>)
        fn();
    else
        n = PushResult(L, s, fn());
#ifndef NDEBUG
    assert(lua_gettop(L) == top + n && "bound function left the Lua stack unbalanced");
#endif
    return n;
}

/// Self of a method: the box at index 1, converted to T.
template <class T>
T* Self(lua_State* L, const CallSite* site) {
    Box* box = ToBox(L, 1);
    if (!box)
        throw ArgError(0, Expected(L, 1, site->cls->name.c_str()));
    return static_cast<T*>(BoxTarget(box, site->cls));
}

/// Self of a thunk registered for T, and the state it lives in. The common case (a live object of
/// exactly class T) is decided from the box alone; anything else (derived objects, destroyed engine
/// objects, wrong values) goes through Self with the call site, which raises the usual errors.
template <class T>
inline T* FastSelf(lua_State* L, State*& state, Box** checked = nullptr) {
    if (Box* box = ToBox(L, 1)) {
        const ClassInfo* cls = box->cls;
        if (cls->hooks.typeId == TypeId<T>() && (box->kind != Box::Engine || box->Life()->object)) {
            state = cls->state;
            if (checked)
                *checked = box;
            return static_cast<T*>(box->ptr);
        }
    }
    const CallSite* site = Site(L);
    state = site->state;
    return Self<T>(L, site);
}

// --- thunks ---
template <class T, auto F>
int MethodThunk(lua_State* L) {
    return GuardedLazy(L, [L]() -> int {
        using Tr = FnTraits<decltype(F)>;
        State* state;
        Box* checked = nullptr;
        T* self = FastSelf<T>(L, state, &checked);
        State& s = *state;
        // An object returned as self is then recognised without checking index 1 again.
        SelfScope scope(s, checked);
        if constexpr (Tr::kMember) {
            using P = typename ParamsOf<typename Tr::Args>::Type;
            return CallAndPush(L, s, [&]() -> decltype(auto) {
                return P::Apply(L, 2, s, [self](auto&&... a) -> decltype(auto) {
                    return (self->*F)(std::forward<decltype(a)>(a)...);
                });
            });
        } else {
            using Rest = DropFirst<typename Tr::Args>;
            using P = typename ParamsOf<typename Rest::Type>::Type;
            return CallAndPush(L, s, [&]() -> decltype(auto) {
                return P::Apply(L, 2, s, [self](auto&&... a) -> decltype(auto) {
                    if constexpr (std::is_pointer_v<typename Rest::Head>)
                        return F(self, std::forward<decltype(a)>(a)...);
                    else
                        return F(*self, std::forward<decltype(a)>(a)...);
                });
            });
        }
    });
}

template <auto F>
int StaticThunk(lua_State* L) {
    const CallSite* site = Site(L);
    return Guarded(L, site, [L, site]() -> int {
        using Tr = FnTraits<decltype(F)>;
        using P = typename ParamsOf<typename Tr::Args>::Type;
        State& s = *site->state;
        return CallAndPush(L, s, [&]() -> decltype(auto) {
            return P::Apply(L, 1, s,
                            [](auto&&... a) -> decltype(auto) { return F(std::forward<decltype(a)>(a)...); });
        });
    });
}

template <class T, class... A>
int ConstructorThunk(lua_State* L) {
    const CallSite* site = Site(L);
    return Guarded(L, site, [L, site]() -> int {
        State& s = *site->state;
        Params<A...>::Apply(L, 1, s, [&](auto&&... a) {
            if (site->cls->ownership == Ownership::Shared)
                PushShared(L, s, std::make_shared<T>(std::forward<decltype(a)>(a)...));
            else
                PushNewInline<T>(L, s, std::forward<decltype(a)>(a)...);
        });
        return 1;
    });
}

/// Getter kinds: data member, const member function, free function of self, free function, variable.
template <auto G>
constexpr bool IsStaticAccessor() {
    using F = decltype(G);
    if constexpr (std::is_member_pointer_v<F>)
        return false;
    else if constexpr (std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>)
        return std::tuple_size_v<typename FnTraits<F>::Args> == 0;
    else
        return true; // pointer to a variable
}

template <class T, auto G>
int GetterThunk(lua_State* L) {
    return GuardedLazy(L, [L]() -> int {
        using F = decltype(G);
        State* state;
        T* self = FastSelf<T>(L, state);
        State& s = *state;
        if constexpr (std::is_member_object_pointer_v<F>) {
            using V = std::remove_cvref_t<decltype(self->*G)>;
            return CallAndPush(L, s, [&]() -> V { return self->*G; });
        } else if constexpr (std::is_member_function_pointer_v<F>) {
            return CallAndPush(L, s, [&]() -> decltype(auto) { return (self->*G)(); });
        } else {
            using Head = typename DropFirst<typename FnTraits<F>::Args>::Head;
            if constexpr (std::is_pointer_v<Head>)
                return CallAndPush(L, s, [&]() -> decltype(auto) { return G(self); });
            else
                return CallAndPush(L, s, [&]() -> decltype(auto) { return G(*self); });
        }
    });
}

template <class T, auto S>
int SetterThunk(lua_State* L) {
    return GuardedLazy(L, [L]() -> int {
        using F = decltype(S);
        State* state;
        T* self = FastSelf<T>(L, state);
        State& s = *state;
        if constexpr (std::is_member_object_pointer_v<F>) {
            using V = std::remove_cvref_t<decltype(self->*S)>;
            self->*S = ArgOf<V>::Get(L, 2, s);
        } else if constexpr (std::is_member_function_pointer_v<F>) {
            using P = typename ParamsOf<typename FnTraits<F>::Args>::Type;
            P::Apply(L, 2, s, [self](auto&& v) { (self->*S)(std::forward<decltype(v)>(v)); });
        } else {
            using Rest = DropFirst<typename FnTraits<F>::Args>;
            using P = typename ParamsOf<typename Rest::Type>::Type;
            P::Apply(L, 2, s, [self](auto&& v) {
                if constexpr (std::is_pointer_v<typename Rest::Head>)
                    S(self, std::forward<decltype(v)>(v));
                else
                    S(*self, std::forward<decltype(v)>(v));
            });
        }
        return 0;
    });
}

template <auto G>
int StaticGetterThunk(lua_State* L) {
    const CallSite* site = Site(L);
    return Guarded(L, site, [L, site]() -> int {
        using F = decltype(G);
        State& s = *site->state;
        if constexpr (std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>)
            return CallAndPush(L, s, [&]() -> decltype(auto) { return G(); });
        else
            return CallAndPush(L, s, [&]() -> std::remove_cvref_t<decltype(*G)> { return *G; });
    });
}

template <auto S>
int StaticSetterThunk(lua_State* L) {
    const CallSite* site = Site(L);
    return Guarded(L, site, [L, site]() -> int {
        using F = decltype(S);
        State& s = *site->state;
        if constexpr (std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>) {
            using P = typename ParamsOf<typename FnTraits<F>::Args>::Type;
            P::Apply(L, 1, s, [](auto&& v) { S(std::forward<decltype(v)>(v)); });
        } else {
            using V = std::remove_cvref_t<decltype(*S)>;
            *S = ArgOf<V>::Get(L, 1, s);
        }
        return 0;
    });
}

/// Type tag of a value of type V as scripts see it (for the API reference).
template <class V>
int ValueTag() {
    using D = std::remove_cvref_t<V>;
    if constexpr (std::is_void_v<D>)
        return kTagAny;
    else if constexpr (
        requires { typename D::element_type; } && requires { Stack<D>::Tag(); })
        return Stack<D>::Tag();
    else if constexpr (requires { typename D::element_type; })
        return kTagObjectBase + TypeId<std::remove_cv_t<typename D::element_type>>(); // push-only owners
    else if constexpr (requires { Stack<D>::Tag(); })
        return Stack<D>::Tag();
    else
        return kTagAny;
}

/// Type tags of what a function returning R gives back: none, one, or one per tuple part.
template <class R>
struct ResultsOf {
    using D = std::remove_cvref_t<R>;
    static constexpr int kCount = std::is_void_v<D> ? 0 : 1;
    static const int* Tags() {
        static const int tags[] = {ValueTag<D>(), 0};
        return tags;
    }
};
template <class... T>
struct ResultsOf<std::tuple<T...>> {
    static constexpr int kCount = sizeof...(T);
    static const int* Tags() {
        static const int tags[] = {ValueTag<T>()..., 0};
        return tags;
    }
};

template <class R>
Member WithResults(Member m) {
    m.results = ResultsOf<R>::Tags();
    m.resultCount = ResultsOf<R>::kCount;
    return m;
}

template <class P>
Member Callable(MemberKind kind, const char* name, lua_CFunction fn) {
    Member m;
    m.kind = kind;
    m.name = name;
    m.function = fn;
    m.minArgs = P::MinArgs();
    m.maxArgs = P::kCount;
    m.signature = P::Tags();
    m.signatureSize = P::kCount;
    m.match = &P::Match;
    return m;
}

} // namespace detail

/// Builds registration-table entries for class T.
template <class T>
class ClassBuilder {
public:
    /// An instance method: a member function of T (or a base), or a free function whose first
    /// parameter is T&, const T& or T*.
    template <auto F>
    static Member Method(const char* name) {
        using Tr = detail::FnTraits<decltype(F)>;
        if constexpr (Tr::kMember) {
            using P = typename detail::ParamsOf<typename Tr::Args>::Type;
            return detail::WithResults<typename Tr::Ret>(
                detail::Callable<P>(MemberKind::Method, name, &detail::MethodThunk<T, F>));
        } else {
            using P = typename detail::ParamsOf<typename detail::DropFirst<typename Tr::Args>::Type>::Type;
            return detail::WithResults<typename Tr::Ret>(
                detail::Callable<P>(MemberKind::Method, name, &detail::MethodThunk<T, F>));
        }
    }

    /// A static function (free function or static member function).
    template <auto F>
    static Member Static(const char* name) {
        using Tr = detail::FnTraits<decltype(F)>;
        using P = typename detail::ParamsOf<typename Tr::Args>::Type;
        return detail::WithResults<typename Tr::Ret>(
            detail::Callable<P>(MemberKind::Static, name, &detail::StaticThunk<F>));
    }

    /// The constructor "New" taking A...; creates an object owned by Lua (or shared, per class).
    template <class... A>
    static Member Constructor() {
        using P = detail::Params<A...>;
        return detail::WithResults<T>(
            detail::Callable<P>(MemberKind::Constructor, "New", &detail::ConstructorThunk<T, A...>));
    }

    /// A hand-written function with full control of its arguments (any count, no type choice).
    /// It runs outside the exception wrapper: raise errors with luaL_error only.
    static Member Raw(const char* name, lua_CFunction fn, bool method = true) {
        Member m;
        m.kind = method ? MemberKind::Method : MemberKind::Static;
        m.name = name;
        m.function = fn;
        m.minArgs = 0;
        m.maxArgs = -1;
        return m;
    }

    /// A property read and written as a field. Data members (not const) and variables are
    /// writable; a getter function alone makes it read-only.
    template <auto G>
    static Member Property(const char* name) {
        Member m = Getter<G>(name);
        using F = decltype(G);
        if constexpr (std::is_member_object_pointer_v<F>) {
            using V = std::remove_reference_t<decltype(std::declval<T&>().*G)>;
            if constexpr (!std::is_const_v<V>)
                m.setter = &detail::SetterThunk<T, G>;
        } else if constexpr (detail::IsStaticAccessor<G>() && !std::is_function_v<std::remove_pointer_t<F>>) {
            if constexpr (!std::is_const_v<std::remove_pointer_t<F>>)
                m.setter = &detail::StaticSetterThunk<G>;
        }
        return m;
    }
    template <auto G, auto S>
    static Member Property(const char* name) {
        Member m = Getter<G>(name);
        if constexpr (detail::IsStaticAccessor<G>())
            m.setter = &detail::StaticSetterThunk<S>;
        else
            m.setter = &detail::SetterThunk<T, S>;
        return m;
    }
    /// A property that can only be read, whatever G is.
    template <auto G>
    static Member ReadOnly(const char* name) {
        return Getter<G>(name);
    }

    static Member Constant(const char* name, bool value) {
        return MakeConstant(name, ConstantValue::Boolean, value, 0, nullptr);
    }
    static Member Constant(const char* name, int value) {
        return MakeConstant(name, ConstantValue::Number, false, value, nullptr);
    }
    static Member Constant(const char* name, double value) {
        return MakeConstant(name, ConstantValue::Number, false, value, nullptr);
    }
    static Member Constant(const char* name, const char* value) {
        return MakeConstant(name, ConstantValue::Text, false, 0, value);
    }

    /// The descriptor of T: module ("" for the global module), script name, registration table.
    template <class Base = void, std::size_t N>
    static ClassDesc Describe(const char* module, const char* name, const Member (&members)[N],
                              Ownership ownership = DefaultOwnership()) {
        return Describe<Base>(module, name, std::span<const Member>(members, N), ownership);
    }
    template <class Base = void>
    static ClassDesc Describe(const char* module, const char* name, std::span<const Member> members,
                              Ownership ownership = DefaultOwnership()) {
        ClassDesc d;
        d.module = module;
        d.name = name;
        d.ownership = ownership;
        d.members = members.data();
        d.memberCount = members.size();
        d.hooks.typeId = TypeId<T>();
        d.hooks.type = &typeid(T);
        if constexpr (std::is_base_of_v<engine::Object, T>) {
            d.hooks.engineObject = true;
            d.hooks.asEngine = [](void* p) -> engine::Object* { return static_cast<T*>(p); };
        }
        if constexpr (std::is_destructible_v<T>)
            d.hooks.destroy = [](void* p) { delete static_cast<T*>(p); };
        if constexpr (!std::is_void_v<Base>) {
            static_assert(std::is_base_of_v<Base, T>, "Base must be a base class of T");
            d.hooks.baseTypeId = TypeId<Base>();
            d.hooks.toBase = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
        }
        if constexpr (HasScriptSlot<T>)
            d.hooks.scriptSlot = [](void* p) -> engine::ScriptSlot* { return &static_cast<T*>(p)->scriptSlot; };
        return d;
    }

    static constexpr Ownership DefaultOwnership() {
        return std::is_base_of_v<engine::Object, T> ? Ownership::Borrowed : Ownership::Lua;
    }

private:
    template <auto G>
    static Member Getter(const char* name) {
        Member m;
        m.name = name;
        using F = decltype(G);
        if constexpr (detail::IsStaticAccessor<G>()) {
            m.kind = MemberKind::StaticProperty;
            m.function = &detail::StaticGetterThunk<G>;
            if constexpr (std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>)
                m.valueTag = detail::ValueTag<typename detail::FnTraits<F>::Ret>();
            else
                m.valueTag = detail::ValueTag<decltype(*G)>();
        } else {
            m.kind = MemberKind::Property;
            m.function = &detail::GetterThunk<T, G>;
            if constexpr (std::is_member_object_pointer_v<F>)
                m.valueTag = detail::ValueTag<decltype(std::declval<T&>().*G)>();
            else
                m.valueTag = detail::ValueTag<typename detail::FnTraits<F>::Ret>();
        }
        return m;
    }
    static Member MakeConstant(const char* name, ConstantValue::Type type, bool b, double n,
                               const char* text) {
        Member m;
        m.kind = MemberKind::Constant;
        m.name = name;
        m.constant.type = type;
        m.constant.boolean = b;
        m.constant.number = n;
        m.constant.text = text;
        return m;
    }
};

/// Registers enumeration E under module.name with its values (script tables of constants).
template <class E>
void RegisterEnum(State& state, const char* module, const char* name,
                  std::initializer_list<std::pair<const char*, E>> values) {
    std::vector<std::pair<const char*, long long>> list;
    for (const auto& [n, v] : values)
        list.emplace_back(n, static_cast<long long>(v));
    state.RegisterEnum(TypeId<E>(), module, name, list);
}

} // namespace binding
