#pragma once
// BaseFramework: the component a game derives from. It implements the game interface with handlers
// that do nothing (the table-change and activity questions answer true), so a game overrides only
// what it needs.

#include "engine/Component.h"
#include "protocol/GameObservers.h"

#include <any>
#include <cstdint>
#include <string>

namespace hall {

class BaseFramework : public engine::Component, public IGameMethod, public IObesever {
public:
    void OnHandleGameInfo(const std::any& /*Date*/) override {}
    void OnHandleScenInfo(const std::any& /*Date*/) override {}
    void OnHandleFrameInfo(const std::any& /*Date*/) override {}
    void OnHandleSystemInfo(const std::any& /*Date*/) override {}
    void OnHandleUserInfo(const std::any& /*Date*/) override {}
    void OnGameLogonSuccess() override {}
    void OnGameLogonError() override {}
    void OnGameLogonOver() override {}
    virtual void OnGameServerError(std::int32_t /*errorCode*/, const std::string& /*errorText*/) {}
    virtual void OnGameStart() {}
    void OnGameQuit() override {}
    void OnSitFailed() override {}
    void OnSitSuccess() override {}
    void OnUserStatus(const std::any& /*Data*/) override {}
    void OnUserLeave(const std::any& /*Data*/) override {}
    void OnUserEnter(const std::any& /*Data*/) override {}
    void OnUserScore(const std::any& /*Data*/) override {}
    void PlyerOver() override {}
    void OnSetAudio(float /*soundVolume*/, float /*musicVolume*/) override {}
    bool OnChangTable() override { return true; }
    bool OnSendActiv() override { return true; }
    void JiHeBtnOnClick() override {}
};

} // namespace hall
