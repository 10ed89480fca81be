#include "binding/Error.h"
#include "binding/Object.h"
#include "binding/ScriptGuard.h"
#include "binding/StackGuard.h"
#include "binding/State.h"
#include "engine/Log.h"
#include "gamenet/ByteBuffer.h"
#include "gamenet/ServerNetShared.h"
#include "script/LuaManager.h"
#include "script/ScriptErrors.h"
#include "scriptnet/servernet/ServerNetScript.h"

#include <utility>

namespace hall {

namespace {

constexpr const char* kOnSocket = "Network.OnSocket";

binding::State* FacadeState() {
    LuaManager* manager = FindLuaManager();
    return manager ? manager->lua() : nullptr;
}

} // namespace

ServerNetScriptDispatch::ServerNetScriptDispatch() : m_source(&FacadeState) {}

ServerNetScriptDispatch::ServerNetScriptDispatch(StateSource source) : m_source(std::move(source)) {}

namespace {

/// A taken slot lets its body go and serves the next message, also when something below throws.
struct SlotRelease {
    bool& busy;
    ~SlotRelease() { busy = false; }
};

} // namespace

template <class Next>
void ServerNetScriptDispatch::DeliverEach(Next&& next) {
    binding::State* state = m_source ? m_source() : nullptr;
    if (!state || !state->IsOpen()) {
        while (next()) {
        }
        return;
    }
    lua_State* L = state->L();
    binding::StackRestore restore(L);
    state->DrainPendingReleases();
    lua_rawgeti(L, LUA_REGISTRYINDEX, state->HandlerRef());
    const int handler = lua_gettop(L);
    Slot& slot = TakeSlot();
    SlotRelease release{slot.busy};
    while (RequestData* item = next()) {
        Deliver(*state, handler, slot, *item);
    }
}

void ServerNetScriptDispatch::OnSocket(std::uint16_t main, std::uint16_t sub, ReceivedBody body,
                                       std::uint16_t size, std::int32_t idx) {
    RequestData item{main, sub, std::move(body), size, idx};
    RequestData* pending = &item;
    DeliverEach([&pending] { return std::exchange(pending, nullptr); });
}

void ServerNetScriptDispatch::OnSocketBatch(RequestBatch& batch) {
    DeliverEach([&batch] { return batch.Next(); });
}

void ServerNetScriptDispatch::Deliver(binding::State& state, int handler, Slot& slot, RequestData& item) {
    // Called for every message, so the call is made here on the stack rather than through the
    // generic call path, which builds argument and result vectors.
    lua_State* L = state.L();
    // The buffer: the slot re-armed over the body, reached through a userdata of its own that is
    // pointed at the expired stand-in when the call is over (see the class comment). It is pushed
    // first and stays below the function, so that it outlives the call even if the script drops it.
    struct Close {
        ByteBuffer& buffer;
        ~Close() { buffer.Close(); }
    } close{slot.buffer};
    slot.buffer.ReadOver(std::move(item.byData.bytes), item.byData.offset, item.byData.size);
    binding::Box* box = binding::PushTransient(L, state, &slot.buffer);
    // Looked up for each message through the state's cache of dotted names, so a reassigned
    // function receives the next message.
    if (!state.PushFunction(kOnSocket)) {
        binding::RetargetTransient(box, m_expired);
        lua_settop(L, handler);
        WarnMissing(kOnSocket);
        return;
    }
    lua_pushinteger(L, item.wMainCmdID);
    lua_pushinteger(L, item.wSubCmdID);
    lua_pushvalue(L, handler + 1);
    lua_pushinteger(L, item.wSize);
    lua_pushinteger(L, item.idx);
    const int status = lua_pcall(L, 5, 0, handler);
    binding::RetargetTransient(box, m_expired);
    if (status != 0) {
        ReportScriptError(binding::TakeScriptError(L, status), kOnSocket);
    }
    lua_settop(L, handler);
}

ServerNetScriptDispatch::Slot& ServerNetScriptDispatch::TakeSlot() {
    // A script that makes the manager dispatch again from inside Network.OnSocket gets a second slot.
    for (const std::unique_ptr<Slot>& slot : m_slots) {
        if (!slot->busy) {
            slot->busy = true;
            return *slot;
        }
    }
    m_slots.push_back(std::make_unique<Slot>());
    m_slots.back()->busy = true;
    return *m_slots.back();
}

void ServerNetScriptDispatch::CallOffline(const char* function) {
    binding::State* state = m_source ? m_source() : nullptr;
    if (!state || !state->IsOpen()) {
        return;
    }
    binding::GuardScriptCall(function, [&] {
        if (!state->CallFunction(function, {})) {
            WarnMissing(function);
        }
    });
}

void ServerNetScriptDispatch::WarnMissing(const char* function) {
    if (m_warnedMissing.insert(function).second) {
        engine::log::Warning(std::string("ServerNet: the scripts define no ") + function +
                             "; what it would receive is dropped");
    }
}

void InstallServerNetScriptDispatch(const std::shared_ptr<ServerNetShared>& shared) {
    shared->SetScriptDispatch(std::make_shared<ServerNetScriptDispatch>());
}

void InstallServerNetScriptDispatch() {
    InstallServerNetScriptDispatch(ServerNetShared::Process());
}

} // namespace hall
