/*
 * Carries Lua values between the stack and host-side handles. Plain data is copied into a Value,
 * while tables, functions, userdata and threads are held by a registry slot inside a shared
 * RefCore. MakeRef takes the slot, and Release gives it back, either directly or through the
 * pending list when it runs off the owner thread. Pushing goes the other way and checks first that
 * the reference is still live.
 */
#include "binding/Value.h"

#include "binding/Error.h"
#include "binding/Function.h"

namespace binding {

void RefCore::Release() {
    if (ref == LUA_NOREF || ref == LUA_REFNIL)
        return;
    // The slot number is moved out and cleared first, so a second Release, or the destructor after
    // an explicit one, returns at the test above and never gives the slot back twice.
    int slot = ref;
    ref = LUA_NOREF;
    if (!life)
        return;
    if (life->OnOwnerThread()) {
        if (lua_State* L = life->Get())
            life->GiveSlot(L, slot);
        return;
    }
    // Dropped on a worker thread: the main thread frees the slot at its next call into Lua.
    std::lock_guard lock(life->pendingMutex);
    life->pending.push_back(slot);
    life->hasPending.store(true, std::memory_order_relaxed);
}

bool RefCore::Push(lua_State* L) const {
    if (!Live())
        return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    return true;
}

std::shared_ptr<RefCore> MakeRef(lua_State* L, const std::shared_ptr<StateLife>& life) {
    int ref = life ? life->TakeSlot(L) : luaL_ref(L, LUA_REGISTRYINDEX);
    return std::make_shared<RefCore>(life, ref);
}

FunctionRef::FunctionRef(lua_State* L, int idx, const std::shared_ptr<StateLife>& life) {
    // MakeRef pops what it references, so a copy is pushed and the caller's stack stays as it was.
    lua_pushvalue(L, idx);
    m_core = MakeRef(L, life);
}

bool FunctionRef::SameFunction(const FunctionRef& other) const {
    if (!Live() || !other.Live() || StateL() != other.StateL())
        return false;
    lua_State* L = StateL();
    // Two references to one function can sit in different slots, so the objects are compared, not
    // the slot numbers.
    m_core->Push(L);
    other.m_core->Push(L);
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

void FunctionRef::Push(lua_State* L) const {
    // RefCore::Push returns false for both failures; testing for release first picks the right
    // message.
    if (!m_core || m_core->ref == LUA_NOREF)
        throw ReferenceError("the function reference was released");
    if (!m_core->Push(L))
        throw ReferenceError("the function reference belongs to a closed Lua runtime");
}

std::vector<Value> FunctionRef::CallValues(std::span<const Value> args) const {
    lua_State* L = detail::BeginCall(m_core, true);
    if (!L)
        return {};
    State& s = *m_core->life->state;
    StackRestore restore(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_core->life->handlerRef);
    // Index of the handler. If it is 5, the function lands at 6 and two arguments at 7 and 8.
    int base = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_core->ref);
    CheckStackRoom(L, args.size(), "call of a script function");
    for (const Value& arg : args)
        arg.Push(L, s);
    return detail::FinishCall(L, base, static_cast<int>(args.size()), s);
}

Value Value::FromStack(lua_State* L, int idx, const std::shared_ptr<StateLife>& life) {
    Value v;
    switch (lua_type(L, idx)) {
    case LUA_TBOOLEAN:
        v.m_type = Type::Boolean;
        v.m_bool = lua_toboolean(L, idx) != 0;
        break;
    case LUA_TNUMBER:
        v.m_type = Type::Number;
        v.m_number = lua_tonumber(L, idx);
        break;
    // Numbers were taken by the case above, so lua_tolstring converts nothing in place here; the
    // explicit length keeps embedded zero bytes.
    case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L, idx, &len);
        v.m_type = Type::String;
        v.m_string.assign(s, len);
        break;
    }
    case LUA_TLIGHTUSERDATA:
        v.m_type = Type::LightUserdata;
        v.m_light = lua_touserdata(L, idx);
        break;
    case LUA_TTABLE:
    case LUA_TFUNCTION:
    case LUA_TUSERDATA:
    case LUA_TTHREAD: {
        int type = lua_type(L, idx);
        v.m_type = type == LUA_TTABLE      ? Type::Table
                   : type == LUA_TFUNCTION ? Type::Function
                   : type == LUA_TUSERDATA ? Type::Userdata
                                           : Type::Thread;
        lua_pushvalue(L, idx);
        v.m_ref = MakeRef(L, life);
        break;
    }
    default:
        break;
    }
    return v;
}

void Value::Push(lua_State* L, State& state) const {
    switch (m_type) {
    case Type::Nil:
        lua_pushnil(L);
        break;
    case Type::Boolean:
        lua_pushboolean(L, m_bool);
        break;
    case Type::Number:
        lua_pushnumber(L, m_number);
        break;
    case Type::String:
        lua_pushlstring(L, m_string.data(), m_string.size());
        break;
    case Type::LightUserdata:
        lua_pushlightuserdata(L, m_light);
        break;
    case Type::HostObject:
        m_hostPush(L, state, m_light, m_keep);
        break;
    default:
        // A slot number means something only in the registry it came from, so a reference from
        // another state is pushed as nil, like a released one.
        if (!m_ref || m_ref->life.get() != state.Life().get() || !m_ref->Push(L))
            lua_pushnil(L);
        break;
    }
}

std::string Value::AsString() const {
    if (m_type == Type::String)
        return m_string;
    if (m_type == Type::Number) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), LUA_NUMBER_FMT, m_number);
        return buf;
    }
    return {};
}

} // namespace binding
