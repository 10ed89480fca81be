#pragma once
// GameManager's run-time services: the main-thread event queue drained every frame, the log flush,
// the back key, focus changes and forwarding calls into the scripts, the address-family answer for
// socket clients, and the shutdown of the script world at destruction.
//
// The update driver (creation, check, passes, bootstrap) builds on this class.

#include "binding/Value.h"
#include "core/Base.h"
#include "engine/Object.h"
#include "update/GameScripts.h"

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace hall {

/// Address families as the scripts see them (the socket code maps them to the system's constants).
enum class AddressFamily : int { InterNetwork = 2, InterNetworkV6 = 23 };

/// The manager "GameManager", the host's per-frame hub. It becomes a script-bound behaviour once
/// that base exists; until then it is a plain manager whose script side is an IGameScripts.
class GameManager : public Manager {
public:
    GameManager();
    ~GameManager() override;

    /// The one instance: set at creation, cleared at destruction (reads null once it is gone).
    static GameManager* instance() { return s_instance.Get(); }

    /// Queues (name, data) for the main thread; sent as a facade message in the next per-frame step.
    /// Any thread, also scripts.
    static void AddEvent(std::string _event, std::any data);

    void GameQuit();
    void SetActiovPlay(bool bl);
    void SetSignPlay(bool bl);
    void GameScenIntEnd();

    /// mHost + "&&ipv4": the host does no IPv6 detection; the port is not used.
    static std::string GetIPv6(const std::string& mHost, const std::string& mPort);
    /// IPv4 with serverIp unless the IPv6 answer is "HOST&&ipv6" (then HOST and IPv6).
    void getIPType(const std::string& serverIp, const std::string& serverPorts, std::string& newServerIp,
                   AddressFamily& mIPType) const;

    /// Replaces the script side (null: no scripts).
    void SetScripts(std::shared_ptr<IGameScripts> scripts);
    IGameScripts& Scripts() { return *m_scripts; }

    /// Calls GameManager.<function> in the scripts through the gate; dropped while it is closed. A
    /// script error is logged and the caller goes on.
    void CallMethod(const std::string& function, const std::vector<binding::Value>& args = {});

protected:
    void Awake() override;
    void Update() override;
    void OnApplicationFocus(bool hasFocus) override;
    void OnDestroy() override;

    /// The per-frame step: event queue, log flush, back key.
    void RunFrameServices();
    /// The answer getIPType parses; GetIPv6 unless a platform knows better.
    virtual std::string AskIPv6(const std::string& host, const std::string& port) const;
    /// Connects the download handler to the worker ("ThreadManager") if it has none yet.
    void InstallDownloadHandler();

private:
    static inline engine::Handle<GameManager> s_instance;
    std::shared_ptr<IGameScripts> m_scripts;
};

} // namespace hall
