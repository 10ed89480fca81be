#pragma once
// The observer hub of the games: one registered game observer receives the framework's events.
//
//   SubjectBase::instance().Notice(data, InfoType::OnSitSuccess);        // host code with an event
//   SubjectBase::instance().Notice(InfoType::OnSetAudio, sound, music, 0); // the audio manager
//   CurrentGameMethod().OnGameQuit();                                      // NetworkManager's forwarders
//
// Header-only on purpose: the audio and script-network libraries sit below the game framework's
// library (which needs the update driver and the connection manager), so they reach the hub and the
// current game through this header alone, without linking the framework.
//
// Observers are engine objects held by weak handles: a destroyed observer reads as none.

#include "engine/Object.h"

#include <any>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace hall {

/// Marker interface: a registered observer must implement it.
class IObesever {
public:
    virtual ~IObesever() = default;
};

/// The operations the host calls on the running game, in slot order. Event data is whatever the
/// notifying code hands over (an empty std::any for none).
class IGameMethod {
public:
    virtual ~IGameMethod() = default;

    virtual void OnHandleGameInfo(const std::any& Date) = 0;           // slot 0
    virtual void OnHandleScenInfo(const std::any& Date) = 0;           // slot 1
    virtual void OnHandleFrameInfo(const std::any& Date) = 0;          // slot 2
    virtual void OnHandleSystemInfo(const std::any& Date) = 0;         // slot 3
    virtual void OnHandleUserInfo(const std::any& Date) = 0;           // slot 4
    virtual void OnGameLogonError() = 0;                               // slot 5
    virtual void OnGameLogonSuccess() = 0;                             // slot 6
    virtual void OnGameLogonOver() = 0;                                // slot 7
    virtual void OnSitFailed() = 0;                                    // slot 8
    virtual void OnSitSuccess() = 0;                                   // slot 9
    virtual void OnUserStatus(const std::any& Data) = 0;               // slot 10
    virtual void OnUserLeave(const std::any& Data) = 0;                // slot 11
    virtual void OnUserEnter(const std::any& Data) = 0;                // slot 12
    virtual void OnUserScore(const std::any& Data) = 0;                // slot 13
    virtual void OnGameQuit() = 0;                                     // slot 14
    virtual void PlyerOver() = 0;                                      // slot 15
    virtual void OnSetAudio(float soundVolume, float musicVolume) = 0; // slot 16
    virtual bool OnChangTable() = 0;                                   // slot 17
    virtual bool OnSendActiv() = 0;                                    // slot 18
    virtual void JiHeBtnOnClick() = 0;                                 // slot 19
};

/// Kinds of framework events (int32 values).
enum class InfoType : std::int32_t {
    LoginInfo = 0,
    UserInfo = 1,
    SystemInfo = 2,
    ScenInfo = 3,
    GameInfo = 4,
    FrameInfo = 5,
    GameLogonSuccess = 6,
    GameLogonError = 7,
    GameLogonOver = 8,
    OnGameQuit = 9,
    OnUserEnter = 10,
    OnUserLeave = 11,
    OnUserStatus = 12,
    OnSitFailed = 13,
    OnSitSuccess = 14,
    OnUserScore = 15,
    OnSetAudio = 16,
};

/// A game observer call that cannot be made: none registered, or one that is not a game.
class GameObserverError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

/// Holds the one registered observer and maps event kinds to its operations. Main thread only.
class SubjectBase {
public:
    /// The class-level instance, made on first use with no observer.
    static SubjectBase& instance() {
        static SubjectBase subject;
        return subject;
    }

    /// `obsever` = obj (a null obj registers none).
    void Register(engine::Object* obj) { m_obsever = obj; }
    /// Clears the observer, whatever obj is.
    void UnRegister(engine::Object* /*obj*/) { m_obsever.Reset(); }
    /// True while a live observer is registered.
    bool CheckGameObj() const { return m_obsever.Get() != nullptr; }
    /// The registered observer; null when none or destroyed.
    engine::Object* obsever() const { return m_obsever.Get(); }

    /// Forwards an event with its data to the observer (table below). Nothing without an observer;
    /// LoginInfo, OnGameQuit, OnSetAudio and unknown kinds call nothing. An observer that is no
    /// IGameMethod throws GameObserverError.
    void Notice(const std::any& e, InfoType infoType) {
        IGameMethod* game = Game();
        if (!game)
            return;
        switch (infoType) {
        case InfoType::UserInfo:
            game->OnHandleUserInfo(e);
            break;
        case InfoType::SystemInfo:
            game->OnHandleSystemInfo(e);
            break;
        case InfoType::ScenInfo:
            game->OnHandleScenInfo(e);
            break;
        case InfoType::GameInfo:
            game->OnHandleGameInfo(e);
            break;
        case InfoType::FrameInfo:
            game->OnHandleFrameInfo(e);
            break;
        case InfoType::GameLogonSuccess:
            game->OnGameLogonSuccess();
            break;
        case InfoType::GameLogonError:
            game->OnGameLogonError();
            break;
        case InfoType::GameLogonOver:
            game->OnGameLogonOver();
            break;
        case InfoType::OnUserEnter:
            game->OnUserEnter(e);
            break;
        case InfoType::OnUserLeave:
            game->OnUserLeave(e);
            break;
        case InfoType::OnUserStatus:
            game->OnUserStatus(e);
            break;
        case InfoType::OnSitFailed:
            game->OnSitFailed();
            break;
        case InfoType::OnSitSuccess:
            game->OnSitSuccess();
            break;
        case InfoType::OnUserScore:
            game->OnUserScore(e);
            break;
        default:
            break; // LoginInfo, OnGameQuit, OnSetAudio, and values no kind has
        }
    }

    /// The audio form: OnSetAudio calls the observer's OnSetAudio(v1, v2) (v3 unused); every other
    /// kind is ignored. Nothing without an observer.
    void Notice(InfoType infoType, float v1, float v2, float /*v3*/) {
        if (infoType != InfoType::OnSetAudio)
            return;
        if (IGameMethod* game = Game())
            game->OnSetAudio(v1, v2);
    }

private:
    SubjectBase() = default;

    IGameMethod* Game() const {
        engine::Object* observer = m_obsever.Get();
        if (!observer)
            return nullptr;
        auto* game = dynamic_cast<IGameMethod*>(observer);
        if (!game)
            throw GameObserverError("SubjectBase.Notice: the registered observer \"" + observer->Name() +
                                    "\" is not a game (IGameMethod)");
        return game;
    }

    engine::Handle<engine::Object> m_obsever;
};

/// The class-level `_object` of BaseServer: the observer its constructor was given last. Kept here so
/// code below the framework can forward to the running game.
inline engine::Handle<engine::Object>& BaseServerObjectSlot() {
    static engine::Handle<engine::Object> object;
    return object;
}

/// The running game behind BaseServer._object, for the direct calls (quit, table change, activity,
/// button). Throws GameObserverError when no live observer is registered or it is no IGameMethod; the
/// script binding turns that into a script error.
inline IGameMethod& CurrentGameMethod(const char* caller = "BaseServer._object") {
    engine::Object* object = BaseServerObjectSlot().Get();
    if (!object)
        throw GameObserverError(std::string(caller) + ": no game observer is registered");
    auto* game = dynamic_cast<IGameMethod*>(object);
    if (!game)
        throw GameObserverError(std::string(caller) + ": the registered observer \"" + object->Name() +
                                "\" is not a game (IGameMethod)");
    return *game;
}

} // namespace hall
