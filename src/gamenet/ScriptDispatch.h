#pragma once
// IScriptDispatch: how the game-server connection manager reaches the scripts. The script host
// implements it; ServerNet calls it on the main thread only, with no lock held.

#include "gamenet/ReceivedBody.h"
#include "gamenet/RequestData.h"

#include <utility>

#include <cstdint>

namespace hall {

/// The two script entry points of the game-server connections.
class IScriptDispatch {
public:
    virtual ~IScriptDispatch() = default;

    /// Network.OnSocket(main, sub, buffer, size, idx). `body` is the message body after inflating;
    /// the script host wraps it in a read-mode ByteBuffer over these shared bytes (no copy). A
    /// receiver that keeps the body keeps `body.bytes`, the bytes of its whole read, for as long.
    /// A script error may be thrown; the caller logs it and goes on.
    virtual void OnSocket(std::uint16_t main, std::uint16_t sub, ReceivedBody body, std::uint16_t size,
                          std::int32_t idx) = 0;

    /// Delivers the messages of one drain in order, taking each with batch.Next(), as OnSocket
    /// would one by one (the default does just that); a host overrides it to do what is the same
    /// for every message once per batch. It returns when the batch is done. An exception ends the
    /// call: the caller logs it and calls again for the messages not yet taken (a failure before the
    /// call took a message costs that message, so a host that always fails cannot stall the frame).
    virtual void OnSocketBatch(RequestBatch& batch) {
        while (RequestData* item = batch.Next()) {
            OnSocket(item->wMainCmdID, item->wSubCmdID, std::move(item->byData), item->wSize, item->idx);
        }
    }

    /// Calls the global script function of that dotted name without arguments
    /// ("GameManager.offlineHall", "GameManager.offlineGame").
    virtual void CallOffline(const char* function) = 0;
};

} // namespace hall
