#pragma once
// BaseServer: registers a game's observer with the hub and sends the two framework requests of a game
// (sit down anywhere, client ready) on the game connection. It keeps no scene state, so it is a plain
// host object; the class-level `_object` is the observer it was constructed with last.

#include "engine/Object.h"
#include "protocol/CommonType.h"
#include "protocol/GameObservers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hall {

class BaseServer {
public:
    /// No observer (the class-level instance).
    BaseServer() = default;
    /// Registers obj: checks it is an observer (IObesever) before storing anything, else throws
    /// GameObserverError; then `_object` and the hub's observer become obj, and the scripts hear
    /// GameManager.GameScenIntEnd when a GameManager exists.
    explicit BaseServer(engine::Object* obj);

    /// The class-level instance, made on first use without an observer.
    static BaseServer& instance();
    /// The observer last given to a constructor; null when none or destroyed.
    static engine::Object* _object() { return BaseServerObjectSlot().Get(); }

    /// Connection index of the sends: 2, the game connection.
    std::int32_t idx = 2;

    /// Clears the hub's observer (whatever it holds).
    void UnRegister();
    /// MDM_GR_USER / SUB_GR_USER_SIT_AUTO, no body, on connection idx (connecting first if needed).
    bool SitAuto();
    /// MDM_GF_FRAME / SUB_GF_INFO with a CMD_GF_Info that refuses onlookers, on connection idx.
    bool ClitReady();

    // Present for games that override them; they send nothing.
    void Logon() {}
    void SendUserReady() {}
    void SendQuit() {}
    void SendGameData(const CommonType::SendStructData& /*data*/) {}
    void SendGameData(std::uint16_t /*Cmd*/, const std::vector<std::uint8_t>& /*Data*/, int /*iStartIndex*/,
                      int /*iLen*/) {}

    /// MD5 of the UTF-8 bytes as 32 upper-case hexadecimal digits; empty for an empty text.
    static std::string GetMd5String(const std::string& str);
};

} // namespace hall
