/*
 * Connects a game's observer to the hub and sends its sit-down and ready requests through the
 * shared ServerNetShared process. The observer is held in one class-level slot, so constructing
 * another BaseServer replaces it for all of them, whereas the connection index belongs to each
 * object.
 */
#include "gameframework/BaseServer.h"

#include "engine/Md5.h"
#include "gamenet/ServerNetShared.h"
#include "protocol/CMD_Game.h"
#include "protocol/CommonFunctions.h"
#include "update/GameManager.h"

#include <cctype>

namespace hall {

BaseServer::BaseServer(engine::Object* obj) {
    // The kind is checked first, so a refused object leaves the hub and `_object` as they were.
    if (!obj || !dynamic_cast<IObesever*>(obj))
        throw GameObserverError("BaseServer: \"" + (obj ? obj->Name() : std::string("nil")) +
                                "\" is not a game observer (IObesever)");
    BaseServerObjectSlot() = obj;
    SubjectBase::instance().Register(obj);
    // Comes last, so whoever reacts to the notice already finds the new observer in place.
    if (GameManager* manager = GameManager::instance())
        manager->GameScenIntEnd();
}

BaseServer& BaseServer::instance() {
    static BaseServer server;
    return server;
}

// The slot itself is not cleared, so _object() can still return the observer afterwards.
void BaseServer::UnRegister() {
    SubjectBase::instance().UnRegister(_object());
}

bool BaseServer::SitAuto() {
    return ServerNetShared::Process()->SendMessg(CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_USER_SIT_AUTO, {},
                                                 idx, -1, 0);
}

bool BaseServer::ClitReady() {
    CMD_Game::CMD_GF_Info info;
    info.bAllowLookon = 0;
    const std::vector<std::uint8_t> body = CommonFunctions::ObjectToBytes(info);
    return ServerNetShared::Process()->SendMessg(CMD_Game::MDM_GF_FRAME, CMD_Game::SUB_GF_INFO, body, idx, -1,
                                                 0);
}

// Empty text gives an empty result, not the digest of zero bytes.
std::string BaseServer::GetMd5String(const std::string& str) {
    if (str.empty())
        return {};
    std::string digest = engine::Md5Hex(str);
    for (char& c : digest)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return digest;
}

} // namespace hall
