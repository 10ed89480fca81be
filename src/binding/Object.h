#pragma once
// Host objects as userdata: one userdata per live object (identity cache), ownership per push, and
// checked access that reports destroyed engine objects instead of touching freed memory.

#include "binding/ClassInfo.h"
#include "binding/Error.h"
#include "binding/State.h"

#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace binding {

/// The registered class of T in this state; throws BindingError when T was never registered.
const ClassInfo& ClassOfType(const State& state, int typeId, const std::type_info& type);
template <class T>
const ClassInfo& ClassOf(const State& state) {
    // Looked up on every object push: the hit is an inline index, the miss throws out of line.
    if (const ClassInfo* cls = state.FindClass(TypeId<std::remove_cv_t<T>>()))
        return *cls;
    return ClassOfType(state, TypeId<std::remove_cv_t<T>>(), typeid(T));
}

namespace detail {

/// Pushes the cached userdata for an object, or returns false (nothing pushed). A cached userdata of
/// a less derived class is upgraded to `cls`; one of an unrelated class is not reused.
bool PushCached(lua_State* L, const State& state, const ClassInfo* cls, void* ptr, const void* addr,
                std::uint64_t engineId);
/// Whether `box`, read from the engine slot that `life` names, is that object's userdata: the slots
/// hold engine boxes only, but a slot named by a record of a closed state may belong to another
/// object now.
inline bool IsSlotBoxOf(Box* box, const engine::ObjectLife* life) {
    return box && box->magic == Box::kMagic && box->Life().get() == life;
}
/// The engine box of `life`'s slot, seen as `cls` or a class derived from it, for code that runs in a
/// bound function of this state (its results): every such function has the state's object slots
/// table as its environment (PushClosure, PushHostFunction), so the slot is read in one call instead
/// of three. Anything else is PushCachedEngine's (nothing pushed).
inline bool PushFromEngineSlotInThunk(lua_State* L, const State& state, const ClassInfo* cls,
                                      engine::ObjectLife* life) {
    if (life->script.owner != &state)
        return false;
    lua_rawgeti(L, LUA_ENVIRONINDEX, life->script.slot);
    auto* box = static_cast<Box*>(lua_touserdata(L, -1));
    if (IsSlotBoxOf(box, life) && box->cls->IsA(cls))
        return true;
    lua_pop(L, 1);
    return false;
}
/// PushCached for an engine object: first through the slot its liveness record names.
bool PushCachedEngine(lua_State* L, const State& state, const ClassInfo* cls, void* ptr,
                      engine::ObjectLife* life, std::uint64_t engineId);
/// Enters the new engine box on top of the stack in the state's object slots, unless another state
/// holds the object's slot.
void ClaimEngineSlot(lua_State* L, State& state, Box* box);
/// Pushes a new userdata for ptr, caches it and returns its box with the given kind (holder empty).
Box* PushNewBox(lua_State* L, State& state, const ClassInfo* cls, void* ptr, const void* addr,
                std::uint64_t engineId, Box::Kind kind);
/// Fills a new box (userdata on top of the stack), sets its metatable and caches it.
void InitBox(lua_State* L, State& state, Box* box, const ClassInfo* cls, void* ptr, const void* addr,
             std::uint64_t engineId, Box::Kind kind);
/// The userdata of the shared object that embeds `slot`, read from the state's object slots, seen
/// as `cls`; false (nothing pushed) when the slot names no live userdata of that object here.
bool PushFromObjectSlot(lua_State* L, const State& state, const ClassInfo* cls, void* ptr,
                        const engine::ScriptSlot& slot);
/// Pushes a new Shared userdata for ptr (holder empty) and enters it in the object slots under a
/// fresh slot that `slot` then names.
Box* PushNewSlotBox(lua_State* L, State& state, const ClassInfo* cls, void* ptr, engine::ScriptSlot& slot);
/// Pushes a userdata with room for an object of `size` after the box; returns that storage. The box
/// becomes valid in FinishInlineBox once the object is constructed.
void* PushInlineBox(lua_State* L, State& state, const ClassInfo* cls, std::size_t size, std::size_t align,
                    void (*destroy)(void*));
void FinishInlineBox(lua_State* L, State& state, void* storage, std::uint64_t engineId);
/// FinishInlineBox for an object with a trivial destructor: the userdata gets no finaliser.
void FinishPlainInlineBox(lua_State* L, State& state, void* storage);
/// The object pointer at idx converted to `target`, or throws ArgError (idx) / BindingError (destroyed).
void* CheckedTarget(lua_State* L, int idx, const ClassInfo* target);
/// Same for a box already known (self of a method).
void* BoxTarget(Box* box, const ClassInfo* target);
[[noreturn]] void ThrowDestroyed(const ClassInfo* cls);

template <class T>
void Resolve(const State& state, T* p, const ClassInfo*& cls, void*& ptr) {
    ptr = const_cast<std::remove_cv_t<T>*>(p);
    if constexpr (std::is_polymorphic_v<T>) {
        const ClassInfo* dynamicClass = state.FindClass(typeid(*p));
        if (dynamicClass && dynamicClass != cls && dynamicClass->IsA(cls)) {
            cls = dynamicClass;
            ptr = const_cast<void*>(dynamic_cast<const void*>(p));
        }
    }
}

template <class T>
const void* AddressKey(T* p) {
    if constexpr (std::is_polymorphic_v<T>)
        return dynamic_cast<const void*>(p);
    else
        return p;
}

} // namespace detail

/// Pushes an object the host keeps (engine objects through their liveness record); nullptr is nil.
template <class T>
void PushBorrowed(lua_State* L, State& state, T* p);

/// PushBorrowed for a result of a bound function, in its frame (see PushFromEngineSlotInThunk).
template <class T>
void PushBorrowedResult(lua_State* L, State& state, T* p) {
    if constexpr (std::is_base_of_v<engine::Object, T>) {
        if (p && detail::PushFromEngineSlotInThunk(L, state, &ClassOf<T>(state),
                                                   static_cast<const engine::Object*>(p)->Life().get()))
            return;
    }
    PushBorrowed(L, state, p);
}

template <class T>
void PushBorrowed(lua_State* L, State& state, T* p) {
    if (!p) {
        lua_pushnil(L);
        return;
    }
    const ClassInfo* cls = &ClassOf<T>(state);
    if constexpr (std::is_base_of_v<engine::Object, T>) {
        const engine::Object* object = p;
        std::uint64_t id = object->InstanceId();
        if (detail::PushCachedEngine(L, state, cls, const_cast<std::remove_cv_t<T>*>(p), object->Life().get(),
                                     id))
            return;
        void* ptr;
        detail::Resolve(state, p, cls, ptr);
        Box* box = detail::PushNewBox(L, state, cls, ptr, nullptr, id, Box::Engine);
        new (box->holder) std::shared_ptr<engine::ObjectLife>(object->Life());
        detail::ClaimEngineSlot(L, state, box);
    } else {
        if constexpr (HasScriptSlot<std::remove_cv_t<T>>) {
            // Its shared userdata, if it has one here (those are not in the address cache).
            if (detail::PushFromObjectSlot(L, state, cls, const_cast<std::remove_cv_t<T>*>(p),
                                           const_cast<std::remove_cv_t<T>*>(p)->scriptSlot))
                return;
        }
        const void* addr = detail::AddressKey(p);
        if (detail::PushCached(L, state, cls, const_cast<std::remove_cv_t<T>*>(p), addr, 0))
            return;
        void* ptr;
        detail::Resolve(state, p, cls, ptr);
        detail::PushNewBox(L, state, cls, ptr, addr, 0, Box::Raw);
    }
}

/// Hands an object to Lua: the garbage collector deletes it.
template <class T>
void PushOwned(lua_State* L, State& state, std::unique_ptr<T> p) {
    if (!p) {
        lua_pushnil(L);
        return;
    }
    const ClassInfo* cls = &ClassOf<T>(state);
    void* ptr;
    detail::Resolve(state, p.get(), cls, ptr);
    if (!cls->hooks.destroy) {
        // The dynamic class cannot delete itself: keep the static class, deleted through T.
        cls = &ClassOf<T>(state);
        ptr = p.get();
    }
    std::uint64_t id = 0;
    const void* addr = nullptr;
    if constexpr (std::is_base_of_v<engine::Object, T>)
        id = static_cast<const engine::Object*>(p.get())->InstanceId();
    else
        addr = detail::AddressKey(p.get());
    Box* box = detail::PushNewBox(L, state, cls, ptr, addr, id, Box::Owned);
    box->deleter = cls->hooks.destroy;
    if (!box->deleter)
        box->deleter = [](void* q) { delete static_cast<T*>(q); };
    p.release();
}

/// Constructs a T owned by Lua inside its userdata (no separate allocation).
template <class T, class... A>
void PushNewInline(lua_State* L, State& state, A&&... args) {
    const ClassInfo* cls = &ClassOf<T>(state);
    void* storage = detail::PushInlineBox(L, state, cls, sizeof(T), alignof(T),
                                          [](void* p) { static_cast<T*>(p)->~T(); });
    // If the constructor throws, the userdata stays unmarked (magic 0) and its __gc does nothing.
    T* object = new (storage) T(std::forward<A>(args)...);
    if constexpr (std::is_trivially_destructible_v<T> && !std::is_base_of_v<engine::Object, T>) {
        detail::FinishPlainInlineBox(L, state, object);
    } else {
        std::uint64_t id = 0;
        if constexpr (std::is_base_of_v<engine::Object, T>)
            id = static_cast<const engine::Object*>(object)->InstanceId();
        detail::FinishInlineBox(L, state, object, id);
    }
}

/// Pushes a shared object; the userdata holds one reference. An object that embeds a ScriptSlot
/// (HasScriptSlot) is found through it and a new userdata is entered there, not in the address
/// cache, unless another state holds the object's slot.
template <class T>
void PushShared(lua_State* L, State& state, std::shared_ptr<T> p) {
    if (!p) {
        lua_pushnil(L);
        return;
    }
    const ClassInfo* cls = &ClassOf<T>(state);
    if constexpr (HasScriptSlot<std::remove_cv_t<T>> && !std::is_base_of_v<engine::Object, T>) {
        engine::ScriptSlot& slot = const_cast<std::remove_cv_t<T>*>(p.get())->scriptSlot;
        void* ptr;
        detail::Resolve(state, p.get(), cls, ptr);
        if (detail::PushFromObjectSlot(L, state, cls, ptr, slot))
            return;
        if (!slot.owner || slot.owner == &state) { // else the slot is another state's (or a closed one's)
            Box* box = detail::PushNewSlotBox(L, state, cls, ptr, slot);
            new (box->holder) std::shared_ptr<void>(std::const_pointer_cast<std::remove_cv_t<T>>(p));
            return;
        }
    }
    std::uint64_t id = 0;
    const void* addr = nullptr;
    if constexpr (std::is_base_of_v<engine::Object, T>)
        id = static_cast<const engine::Object*>(p.get())->InstanceId();
    else
        addr = detail::AddressKey(p.get());
    if (detail::PushCached(L, state, cls, const_cast<std::remove_cv_t<T>*>(p.get()), addr, id))
        return;
    void* ptr;
    detail::Resolve(state, p.get(), cls, ptr);
    Box* box = detail::PushNewBox(L, state, cls, ptr, addr, id, Box::Shared);
    new (box->holder) std::shared_ptr<void>(std::const_pointer_cast<std::remove_cv_t<T>>(p));
}

/// Pushes a userdata for a borrowed object that scripts may use only for as long as the caller
/// says: it is not entered in the identity cache and has no finaliser. The caller keeps the
/// userdata alive (on the stack) while it needs the box, and points the box at a stand-in that
/// fails clearly (RetargetTransient) when the object stops being valid for scripts.
Box* PushTransientBox(lua_State* L, const ClassInfo* cls, void* ptr);
template <class T>
Box* PushTransient(lua_State* L, State& state, T* p) {
    return PushTransientBox(L, &ClassOf<T>(state), p);
}
/// Makes a transient box refer to `p`, an object of the box's class.
template <class T>
void RetargetTransient(Box* box, T* p) {
    box->ptr = p;
}

/// The object at idx as T*; nil gives nullptr. Throws ArgError for other values.
template <class T>
T* GetObject(lua_State* L, int idx, const State& state) {
    if (lua_isnil(L, idx))
        return nullptr;
    return static_cast<T*>(detail::CheckedTarget(L, idx, &ClassOf<T>(state)));
}

/// True when idx holds nil or an object of class T (or derived).
bool IsObjectOf(lua_State* L, int idx, const ClassInfo* cls);

/// Pushes a table of the metamethods every class shares (__eq, __tostring, __gc). Made once per
/// state: LuaJIT compares with __eq only when both metatables hold the very same function object.
void PushSharedMetamethods(lua_State* L);
/// Copies the shared metamethods (table at registry ref) into the metatable on top of the stack.
void SetObjectMetamethods(lua_State* L, int sharedRef);

} // namespace binding
