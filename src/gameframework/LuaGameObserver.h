#pragma once
// LuaGameObserver: a game observer written in Lua. Each framework operation calls the function of the
// same name on the observer's script table, with the table first (method syntax), when the table has
// one; a missing function is skipped, and a script error is logged and the host goes on. The
// table-change and activity questions answer the function's result, true without one. Register it
// through BaseServer like any observer: GameFramework.BaseServer.New(observer).
//
// Game messages do not come this way: they reach the scripts through Network.OnSocket.

#include "binding/Value.h"
#include "protocol/BaseFramework.h"

#include <any>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hall {

class LuaGameObserver : public BaseFramework {
public:
    /// The script table whose functions receive the operations (nil: none).
    binding::Value luaTable;

    void OnHandleGameInfo(const std::any& Date) override { CallWithData("OnHandleGameInfo", Date); }
    void OnHandleScenInfo(const std::any& Date) override { CallWithData("OnHandleScenInfo", Date); }
    void OnHandleFrameInfo(const std::any& Date) override { CallWithData("OnHandleFrameInfo", Date); }
    void OnHandleSystemInfo(const std::any& Date) override { CallWithData("OnHandleSystemInfo", Date); }
    void OnHandleUserInfo(const std::any& Date) override { CallWithData("OnHandleUserInfo", Date); }
    void OnGameLogonSuccess() override { Call("OnGameLogonSuccess"); }
    void OnGameLogonError() override { Call("OnGameLogonError"); }
    void OnGameLogonOver() override { Call("OnGameLogonOver"); }
    void OnGameServerError(std::int32_t errorCode, const std::string& errorText) override {
        Call("OnGameServerError", {binding::Value(errorCode), binding::Value(errorText)});
    }
    void OnGameStart() override { Call("OnGameStart"); }
    void OnGameQuit() override { Call("OnGameQuit"); }
    void OnSitFailed() override { Call("OnSitFailed"); }
    void OnSitSuccess() override { Call("OnSitSuccess"); }
    void OnUserStatus(const std::any& Data) override { CallWithData("OnUserStatus", Data); }
    void OnUserLeave(const std::any& Data) override { CallWithData("OnUserLeave", Data); }
    void OnUserEnter(const std::any& Data) override { CallWithData("OnUserEnter", Data); }
    void OnUserScore(const std::any& Data) override { CallWithData("OnUserScore", Data); }
    void PlyerOver() override { Call("PlyerOver"); }
    void OnSetAudio(float soundVolume, float musicVolume) override {
        Call("OnSetAudio", {binding::Value(soundVolume), binding::Value(musicVolume)});
    }
    bool OnChangTable() override { return Answer("OnChangTable"); }
    bool OnSendActiv() override { return Answer("OnSendActiv"); }
    void JiHeBtnOnClick() override { Call("JiHeBtnOnClick"); }

    /// Event data as a script value: empty is nil; binding values, booleans, numbers, texts and byte
    /// arrays (as strings) pass; any other type is nil, with a warning naming the operation.
    static binding::Value ToScript(const std::any& data, std::string_view operation);

protected:
    void OnDestroy() override;

private:
    /// table.func(table, args...); nullopt when there is no table, no such function, or it failed.
    std::optional<binding::Values> Call(std::string_view func, std::vector<binding::Value> args = {});
    void CallWithData(std::string_view func, const std::any& data) { Call(func, {ToScript(data, func)}); }
    bool Answer(std::string_view func);
};

} // namespace hall
