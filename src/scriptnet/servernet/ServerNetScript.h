#pragma once
// The script side of the game-server connection manager: the dispatch that carries received
// messages and offline reports to the scripts, and the script registrations of ServerNet's public
// operations (global module "ServerNet") and of Util.ResetTime.

#include "gamenet/ByteBuffer.h"
#include "gamenet/ScriptDispatch.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace binding {
class State;
}

namespace hall {

class ServerNetShared;

/// Calls Network.OnSocket(main, sub, buffer, size, idx) and the offline functions in the runtime
/// of the facade's LuaManager (or of a given state). A script error is logged with its traceback to
/// the engine error log and the call returns normally, so dispatch goes on. Main thread only.
///
/// The buffer a script receives is valid during that call of Network.OnSocket. One read-mode
/// ByteBuffer per message slot serves message after message (no buffer object is created per
/// message); what a script receives is a userdata of its own for each message, which is turned
/// into a stand-in when the call returns. A script that keeps the buffer and reads it later gets
/// a clear Lua error ("... was valid only during the call that delivered it ..."), never the bytes
/// of another message; it keeps data by reading it during the call (ReadBytes copies). The buffer
/// cannot become a Package's buffer (it is not a shared object).
class ServerNetScriptDispatch final : public IScriptDispatch {
public:
    /// Where the runtime is found at each call; null: nothing runs.
    using StateSource = std::function<binding::State*()>;

    /// The facade's LuaManager's runtime.
    ServerNetScriptDispatch();
    explicit ServerNetScriptDispatch(StateSource source);

    /// The body travels as a read-mode LuaFramework.ByteBuffer over `body` (no copy).
    void OnSocket(std::uint16_t main, std::uint16_t sub, ReceivedBody body, std::uint16_t size,
                  std::int32_t idx) override;
    /// As OnSocket for each message, with the runtime, its error handler and the message slot found
    /// once per batch; Network.OnSocket is looked up for each message, so one reassigned by a
    /// message's call receives the next, and a script error in one message is logged and the
    /// rest of the batch still goes out.
    void OnSocketBatch(RequestBatch& batch) override;
    void CallOffline(const char* function) override;

private:
    /// Logs once per function name that the scripts do not define it.
    void WarnMissing(const char* function);

    struct Slot {
        ByteBuffer buffer;
        bool busy = false;
    };
    Slot& TakeSlot();
    /// One call of Network.OnSocket with `item` through `slot`; the error handler is at stack index
    /// `handler`, the top of the stack. Leaves the stack as it found it unless it throws.
    void Deliver(binding::State& state, int handler, Slot& slot, RequestData& item);
    /// Delivers each message `next()` gives until it gives null, with what is the same for all of
    /// them (runtime, error handler, slot) set up once; takes them all when no runtime is open.
    template <class Next>
    void DeliverEach(Next&& next);

    StateSource m_source;
    ByteBuffer* m_expired = &ByteBuffer::Expired();
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::set<std::string> m_warnedMissing;
};

/// Makes the scripts of the facade's LuaManager the receivers of `shared` (the process-wide
/// manager by default). Called once at start-up; calling again replaces the dispatch.
void InstallServerNetScriptDispatch();
void InstallServerNetScriptDispatch(const std::shared_ptr<ServerNetShared>& shared);

/// Global module "ServerNet": SendMessg, SetServerIp, SocketState, Disconnect, DisconnectAll,
/// ResetTime, OnException, PushMsgFilter, UninstallMsgFilter, SendMsg2Filters, and the properties
/// ExceptionInfoCode, MessageOne and instance (the live component: plazaTimer, gameTimer, state).
/// Needs LuaFramework.ByteBuffer registered first (SendMessg takes a buffer).
void OpenServerNet(binding::State& state);

/// Adds ResetTime(obj) to LuaFramework.Util, which must be registered first: resets the offline
/// timers of the ServerNet on the scene object obj (or on the object of a component given).
void OpenUtilServerNet(binding::State& state);

} // namespace hall
