#include "binding/Object.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace binding {

int NewTypeId() {
    static std::atomic<int> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

const ClassInfo& ClassOfType(const State& state, int typeId, const std::type_info& type) {
    if (const ClassInfo* cls = state.FindClass(typeId))
        return *cls;
    throw BindingError(std::string("class not registered with the Lua runtime: ") + type.name());
}

namespace detail {

namespace {
/// Fills the header of `box`, the new userdata on top of the stack, and sets its metatable.
void FillBox(lua_State* L, Box* box, const ClassInfo* cls, void* ptr, Box::Kind kind, int metatableRef) {
    box->magic = Box::kMagic;
    box->ptr = ptr;
    box->cls = cls;
    box->deleter = nullptr;
    box->kind = kind;
    box->slot = 0;
    lua_rawgeti(L, LUA_REGISTRYINDEX, metatableRef);
    lua_setmetatable(L, -2);
}

void PushCacheKey(lua_State* L, const void* addr, std::uint64_t engineId) {
    if (engineId)
        lua_pushnumber(L, static_cast<lua_Number>(engineId));
    else
        lua_pushlightuserdata(L, const_cast<void*>(addr));
}
} // namespace

namespace {
/// Whether the value at stack index 1 is the userdata of this very object, seen as `cls` or a class
/// derived from it. Index 1 is self of a running method: returning self, or an object handed in,
/// is the common case of returning an object that is bound already.
bool FirstIsSame(lua_State* L, const State& state, const ClassInfo* cls, void* ptr, std::uint64_t engineId) {
    // The running method's self was checked as a box already; the same address is that box.
    void* first = lua_touserdata(L, 1);
    Box* box = first && first == state.RunningSelf() ? static_cast<Box*>(first) : ToBox(L, 1);
    if (!box || box->kind == Box::Transient)
        return false;
    if (engineId) {
        if (box->kind != Box::Engine)
            return false;
        const engine::Object* object = box->Life()->object;
        return object && object->InstanceId() == engineId && box->cls->IsA(cls);
    }
    // Without an engine id only an exact match is sure to be the same object.
    return box->kind != Box::Engine && box->cls == cls && box->ptr == ptr;
}
} // namespace

namespace {
/// The cached box on top (above its cache table) serves as `cls`: takes it, dropping the table.
bool UseFound(lua_State* L, Box* box, const ClassInfo* cls, void* ptr) {
    if (box->cls->IsA(cls)) {
        lua_remove(L, -2);
        return true;
    }
    if (cls->IsA(box->cls)) {
        // Known now as a more derived class: the same userdata serves, with the richer metatable.
        box->cls = cls;
        box->ptr = ptr;
        lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatableRef);
        lua_setmetatable(L, -2);
        lua_remove(L, -2);
        return true;
    }
    return false;
}

bool PushFromCache(lua_State* L, const State& state, const ClassInfo* cls, void* ptr, const void* addr,
                   std::uint64_t engineId) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, engineId ? state.EngineCacheRef() : state.ObjectCacheRef());
    PushCacheKey(L, addr, engineId);
    lua_rawget(L, -2);
    // The caches hold nothing but boxes (or nil), so the size check of ToBox is not needed here.
    auto* box = static_cast<Box*>(lua_touserdata(L, -1));
    if (box && box->magic == Box::kMagic && box->Alive() && UseFound(L, box, cls, ptr))
        return true;
    lua_pop(L, 2);
    return false;
}
} // namespace

bool PushCached(lua_State* L, const State& state, const ClassInfo* cls, void* ptr, const void* addr,
                std::uint64_t engineId) {
    if (FirstIsSame(L, state, cls, ptr, engineId)) {
        lua_pushvalue(L, 1);
        return true;
    }
    return PushFromCache(L, state, cls, ptr, addr, engineId);
}

bool PushCachedEngine(lua_State* L, const State& state, const ClassInfo* cls, void* ptr,
                      engine::ObjectLife* life, std::uint64_t engineId) {
    // The slot first: two table reads by integer, cheaper than comparing with self first.
    if (life->script.owner == &state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, state.ObjectSlotsRef());
        lua_rawgeti(L, -1, life->script.slot);
        auto* box = static_cast<Box*>(lua_touserdata(L, -1));
        if (IsSlotBoxOf(box, life) && UseFound(L, box, cls, ptr))
            return true;
        lua_pop(L, 2);
    }
    if (FirstIsSame(L, state, cls, ptr, engineId)) {
        lua_pushvalue(L, 1);
        return true;
    }
    return PushFromCache(L, state, cls, ptr, nullptr, engineId);
}

void ClaimEngineSlot(lua_State* L, State& state, Box* box) {
    engine::ObjectLife* life = box->Life().get();
    if (life->script.owner && life->script.owner != &state)
        return; // the object's slot is another state's; this one finds it by id
    // A record that names this state keeps its slot: no other object was given it.
    const int slot = life->script.owner ? life->script.slot : state.TakeObjectSlot();
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.ObjectSlotsRef());
    lua_pushvalue(L, -2);
    lua_rawseti(L, -2, slot);
    lua_pop(L, 1);
    life->script.owner = &state;
    life->script.slot = slot;
    box->slot = slot;
}

namespace {
/// The engine box at index 1 is being finalised: gives its slot back unless a newer box of the same
/// object took it over meanwhile.
void ReleaseEngineSlot(lua_State* L, Box* box) {
    engine::ObjectLife* life = box->Life().get();
    State* state = box->cls->state;
    if (!state || life->script.owner != state || life->script.slot != box->slot)
        return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, state->ObjectSlotsRef());
    lua_rawgeti(L, -1, box->slot);
    const void* current = lua_touserdata(L, -1);
    lua_pop(L, 1);
    if (current && current != box) {
        lua_pop(L, 1);
        return;
    }
    lua_pushnil(L);
    lua_rawseti(L, -2, box->slot);
    lua_pop(L, 1);
    state->GiveObjectSlot(box->slot);
    life->script.owner = nullptr;
    life->script.slot = 0;
}

/// The Shared box at index 1, entered in the object slots, is being finalised (its object still
/// alive): gives its slot back, and clears the object's record if the record still names it.
void ReleaseSharedSlot(lua_State* L, Box* box) {
    State* state = box->cls->state;
    if (!state)
        return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, state->ObjectSlotsRef());
    lua_rawgeti(L, -1, box->slot);
    const void* current = lua_touserdata(L, -1);
    lua_pop(L, 1);
    // The collector cleared the entry before finalising the box; the slot was this box's alone.
    if (!current || current == box) {
        lua_pushnil(L);
        lua_rawseti(L, -2, box->slot);
        state->GiveObjectSlot(box->slot);
    }
    lua_pop(L, 1);
    engine::ScriptSlot* slot = box->cls->hooks.scriptSlot(box->ptr);
    if (slot->owner == state && slot->slot == box->slot) {
        slot->owner = nullptr;
        slot->slot = 0;
    }
}
} // namespace

bool PushFromObjectSlot(lua_State* L, const State& state, const ClassInfo* cls, void* ptr,
                        const engine::ScriptSlot& slot) {
    if (slot.owner != &state)
        return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.ObjectSlotsRef());
    lua_rawgeti(L, -1, slot.slot);
    // The slots hold boxes only; a record of a closed state at the same address may name another
    // object's slot, so the box must embed this very record.
    auto* box = static_cast<Box*>(lua_touserdata(L, -1));
    if (box && box->magic == Box::kMagic && box->kind == Box::Shared && box->cls->hooks.scriptSlot &&
        box->cls->hooks.scriptSlot(box->ptr) == &slot && UseFound(L, box, cls, ptr))
        return true;
    lua_pop(L, 2);
    return false;
}

Box* PushNewSlotBox(lua_State* L, State& state, const ClassInfo* cls, void* ptr, engine::ScriptSlot& slot) {
    Box* box = static_cast<Box*>(lua_newuserdata(L, sizeof(Box)));
    FillBox(L, box, cls, ptr, Box::Shared, cls->metatableRef);
    // Always a fresh slot: the one the record names may still hold a box being finalised, which
    // gives its own slot back.
    box->slot = state.TakeObjectSlot();
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.ObjectSlotsRef());
    lua_pushvalue(L, -2);
    lua_rawseti(L, -2, box->slot);
    lua_pop(L, 1);
    slot.owner = &state;
    slot.slot = box->slot;
    return box;
}

Box* PushNewBox(lua_State* L, State& state, const ClassInfo* cls, void* ptr, const void* addr,
                std::uint64_t engineId, Box::Kind kind) {
    Box* box = static_cast<Box*>(lua_newuserdata(L, sizeof(Box)));
    InitBox(L, state, box, cls, ptr, addr, engineId, kind);
    return box;
}

// The state is the finishing step's business (FinishInlineBox caches and sets the metatable).
void* PushInlineBox(lua_State* L, State& /*state*/, const ClassInfo* cls, std::size_t size, std::size_t align,
                    void (*destroy)(void*)) {
    std::size_t offset = (sizeof(Box) + align - 1) / align * align;
    auto* raw = static_cast<unsigned char*>(lua_newuserdata(L, offset + size));
    Box* box = reinterpret_cast<Box*>(raw);
    void* storage = raw + offset;
    box->magic = 0; // not a usable object until constructed
    box->kind = Box::Raw;
    box->slot = 0;
    box->deleter = destroy;
    box->ptr = storage;
    box->cls = cls;
    return storage;
}

void FinishInlineBox(lua_State* L, State& state, void* storage, std::uint64_t engineId) {
    Box* box = static_cast<Box*>(lua_touserdata(L, -1));
    void (*destroy)(void*) = box->deleter;
    InitBox(L, state, box, box->cls, storage, engineId ? nullptr : storage, engineId, Box::Inline);
    box->deleter = destroy;
}

void FinishPlainInlineBox(lua_State* L, State& state, void* storage) {
    Box* box = static_cast<Box*>(lua_touserdata(L, -1));
    const ClassInfo* cls = box->cls;
    box->magic = Box::kMagic;
    box->ptr = storage;
    box->deleter = nullptr; // nothing to destroy
    box->kind = Box::Inline;
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->plainMetatableRef);
    lua_setmetatable(L, -2);
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.ObjectCacheRef());
    lua_pushlightuserdata(L, storage);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void InitBox(lua_State* L, State& state, Box* box, const ClassInfo* cls, void* ptr, const void* addr,
             std::uint64_t engineId, Box::Kind kind) {
    FillBox(L, box, cls, ptr, kind, cls->metatableRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, engineId ? state.EngineCacheRef() : state.ObjectCacheRef());
    PushCacheKey(L, addr, engineId);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void ThrowDestroyed(const ClassInfo* cls) {
    throw BindingError(cls->destroyedMessage);
}

void* BoxTarget(Box* box, const ClassInfo* target) {
    if (box->kind == Box::Engine && !box->Life()->object)
        ThrowDestroyed(box->cls);
    if (box->cls == target)
        return box->ptr;
    if (!box->cls->IsA(target))
        throw ArgError(0, target->name + " expected, got " + box->cls->name);
    return box->cls->CastTo(box->ptr, target);
}

void* CheckedTarget(lua_State* L, int idx, const ClassInfo* target) {
    Box* box = ToBox(L, idx);
    if (!box)
        throw ArgError(idx, Expected(L, idx, target->name.c_str()));
    if (box->kind == Box::Engine && !box->Life()->object)
        ThrowDestroyed(box->cls);
    if (box->cls == target)
        return box->ptr;
    if (!box->cls->IsA(target))
        throw ArgError(idx, target->name + " expected, got " + box->cls->name);
    return box->cls->CastTo(box->ptr, target);
}

} // namespace detail

Box* PushTransientBox(lua_State* L, const ClassInfo* cls, void* ptr) {
    Box* box = static_cast<Box*>(lua_newuserdata(L, sizeof(Box)));
    detail::FillBox(L, box, cls, ptr, Box::Transient, cls->plainMetatableRef);
    return box;
}

bool IsObjectOf(lua_State* L, int idx, const ClassInfo* cls) {
    if (lua_isnoneornil(L, idx))
        return true;
    Box* box = ToBox(L, idx);
    return box && box->cls->IsA(cls);
}

namespace {

/// Identity of the object behind a box, independent of the class it is seen as.
const void* Identity(Box* box) {
    if (box->kind == Box::Engine)
        return box->Life().get();
    void* p = box->ptr;
    const ClassInfo* c = box->cls;
    while (c->base) {
        p = c->hooks.toBase(p);
        c = c->base;
    }
    return p;
}

// Shared by every class: LuaJIT calls __eq only when both operands carry the same function.
int ObjectEq(lua_State* L) {
    Box* a = ToBox(L, 1);
    Box* b = ToBox(L, 2);
    lua_pushboolean(L, a && b && Identity(a) == Identity(b));
    return 1;
}

int ObjectToString(lua_State* L) {
    Box* box = ToBox(L, 1);
    if (!box) {
        lua_pushstring(L, "(not a host object)");
        return 1;
    }
    if (box->kind == Box::Engine) {
        engine::ObjectLife* life = box->Life().get();
        if (!life->object) {
            lua_pushfstring(L, "%s (destroyed)", box->cls->name.c_str());
            return 1;
        }
        lua_pushfstring(L, "%s (%s)", life->object->Name().c_str(), box->cls->name.c_str());
        return 1;
    }
    lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->ptr);
    return 1;
}

int ObjectGc(lua_State* L) {
    Box* box = ToBox(L, 1);
    if (!box)
        return 0;
    switch (box->kind) {
    case Box::Owned:
        if (box->deleter)
            box->deleter(box->ptr);
        break;
    case Box::Shared:
        if (box->slot)
            detail::ReleaseSharedSlot(L, box);
        box->SharedHolder().~shared_ptr();
        break;
    case Box::Engine:
        if (box->slot)
            detail::ReleaseEngineSlot(L, box);
        box->Life().~shared_ptr();
        break;
    case Box::Inline:
        if (box->deleter)
            box->deleter(box->ptr);
        break;
    case Box::Raw:
    case Box::Transient:
        break;
    }
    box->magic = 0; // a resurrected userdata no longer passes as a host object
    return 0;
}

} // namespace

void PushSharedMetamethods(lua_State* L) {
    lua_createtable(L, 0, 3);
    lua_pushcfunction(L, &ObjectEq);
    lua_setfield(L, -2, "__eq");
    lua_pushcfunction(L, &ObjectToString);
    lua_setfield(L, -2, "__tostring");
    lua_pushcfunction(L, &ObjectGc);
    lua_setfield(L, -2, "__gc");
}

void SetObjectMetamethods(lua_State* L, int sharedRef) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, sharedRef);
    for (const char* name : {"__eq", "__tostring", "__gc"}) {
        lua_getfield(L, -1, name);
        lua_setfield(L, -3, name);
    }
    lua_pop(L, 1);
}

} // namespace binding
