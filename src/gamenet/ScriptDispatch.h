#pragma once
// IScriptDispatch: how the game-server connection manager reaches the scripts. The script host
// implements it; ServerNet calls it on the main thread only, with no lock held.

#include "gamenet/ReceivedBody.h"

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

    /// Calls the global script function of that dotted name without arguments
    /// ("GameManager.offlineHall", "GameManager.offlineGame").
    virtual void CallOffline(const char* function) = 0;
};

} // namespace hall
