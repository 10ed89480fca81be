#pragma once
// ServerNet: the game-server connection manager component. Each frame it delivers the messages the
// receive threads queued to Network.OnSocket (in arrival order, on the main thread), watches for
// silent connections and long pauses and reports them to GameManager.offlineHall/offlineGame, and
// clears the failure code of the frame before. The connections themselves live in ServerNetShared.

#include "engine/Component.h"
#include "gamenet/ServerNetShared.h"

#include <functional>
#include <memory>
#include <mutex>

namespace engine {
class ComponentRegistry;
}

namespace hall {

/// The connection manager on a scene object that survives scene changes.
class ServerNet : public engine::Component {
public:
    using NetCheckCallback = std::function<void(bool chkState)>;

    /// Seconds of silence (or of pause) after which a connection counts as lost.
    static constexpr double kOfflineSeconds = 30.0;

    explicit ServerNet(std::shared_ptr<ServerNetShared> shared = ServerNetShared::Process());
    ~ServerNet() override;

    /// The live component (`instance`), or null.
    static ServerNet* instance();

    ServerNetShared& Shared() const { return *m_shared; }
    const std::shared_ptr<ServerNetShared>& SharedPtr() const { return m_shared; }

    bool SocketState(int idx) const { return m_shared->SocketState(idx); }
    /// Raises the close event for socketIdx.
    void Disconnect(int socketIdx);
    void DisconnectAll() { m_shared->DisconnectAll(); }
    /// plazaTimer = gameTimer = 0 (scripts: Util.ResetTime).
    void ResetTime();
    /// Delivers every queued message to Network.OnSocket, also those queued meanwhile.
    void SendRequestMessage();

    /// Called with false whenever an offline report is made.
    NetCheckCallback OnNetStateChecked;

    double plazaTimer() const;
    double gameTimer() const;
    bool state() const { return m_state; }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    struct Timers {
        std::mutex lock; // reset by receive threads, advanced by the main thread
        double plaza = 0;
        double game = 0;
    };

    void DetectOffline(double frameSeconds);
    void ReportOffline(const char* function);
    /// The clock of the pause check: the engine's clock, except that the steady system clock (which
    /// stops while the device sleeps) is replaced by one that counts sleep.
    double PauseClockNow() const;

    std::shared_ptr<ServerNetShared> m_shared;
    std::shared_ptr<Timers> m_timers = std::make_shared<Timers>();
    double m_pauseTime = 0;
    bool m_state = true;
    bool m_warnedNoScripts = false;
};

/// Registers ServerNet under "ServerNet" for scene content; instances use `shared`.
void RegisterServerNetComponent(engine::ComponentRegistry& registry,
                                std::shared_ptr<ServerNetShared> shared = ServerNetShared::Process());

} // namespace hall
