#include "gamenet/ServerNet.h"

#include "core/AppConst.h"
#include "engine/Clock.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "gamenet/ScriptDispatch.h"

#include <ctime>
#include <deque>

namespace hall {

namespace {

engine::Handle<ServerNet> g_instance;

constexpr const char* kOfflineHall = "GameManager.offlineHall";
constexpr const char* kOfflineGame = "GameManager.offlineGame";

double BootTimeSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

ServerNet::ServerNet(std::shared_ptr<ServerNetShared> shared)
    : m_shared(shared ? std::move(shared) : ServerNetShared::Process()) {}

ServerNet::~ServerNet() = default;

ServerNet* ServerNet::instance() {
    return g_instance.Get();
}

void ServerNet::Awake() {
    if (gameObject()->transform()->Parent() == nullptr) {
        engine().Scenes().DontDestroyOnLoad(gameObject());
    } else {
        engine::log::Warning(
            "ServerNet: its object is not a root object, so it does not survive scene changes");
    }
    g_instance = engine::Handle<ServerNet>(this);
    m_shared->Requests().Clear();
    if (AppConst::UseApplicationPause) {
        m_pauseTime = PauseClockNow();
    }
}

void ServerNet::Start() {
    // Runs on the receive threads; captures the timers, not the component, which may go first.
    std::weak_ptr<Timers> timers = m_timers;
    m_shared->SetNetStateResultCallback(
        [timers](bool isOK, int idx) {
            auto live = timers.lock();
            if (!isOK || !live) {
                return;
            }
            std::lock_guard lock(live->lock);
            if (idx == 2) {
                live->game = 0;
            } else if (idx == 1) {
                live->plaza = 0;
            }
        },
        this);
}

void ServerNet::Update() {
    if (AppConst::UseSocketTimeoutDetect) {
        DetectOffline(engine().GetTime().unscaledDeltaTime);
    }
    SendRequestMessage();
    if (!m_shared->ExceptionInfoCode().empty()) {
        m_shared->OnException();
    }
}

void ServerNet::OnDestroy() {
    m_shared->ClearNetStateResultCallback(this);
    DisconnectAll();
    if (g_instance.Get() == this) {
        g_instance.Reset();
    }
}

void ServerNet::Disconnect(int socketIdx) {
    if (m_shared->HasCloseSubscribers()) {
        m_shared->RaiseClose(socketIdx);
    }
}

void ServerNet::ResetTime() {
    std::lock_guard lock(m_timers->lock);
    m_timers->plaza = 0;
    m_timers->game = 0;
}

double ServerNet::plazaTimer() const {
    std::lock_guard lock(m_timers->lock);
    return m_timers->plaza;
}

double ServerNet::gameTimer() const {
    std::lock_guard lock(m_timers->lock);
    return m_timers->game;
}

void ServerNet::ReportOffline(const char* function) {
    if (OnNetStateChecked) {
        try {
            OnNetStateChecked(false);
        } catch (const std::exception& error) {
            engine::log::Exception(std::string("ServerNet.OnNetStateChecked failed: ") + error.what());
        }
    }
    const std::shared_ptr<IScriptDispatch> dispatch = m_shared->ScriptDispatch();
    if (!dispatch) {
        engine::log::Warning(std::string("ServerNet: no script host to call ") + function);
        return;
    }
    try {
        dispatch->CallOffline(function);
    } catch (const std::exception& error) {
        engine::log::Exception(std::string(function) + " failed: " + error.what());
    }
}

void ServerNet::DetectOffline(double frameSeconds) {
    const bool hallConnected = SocketState(1);
    const bool gameConnected = SocketState(2);
    double plaza = 0;
    double game = 0;
    {
        // Counting only while connected: a late connect does not start out already silent.
        std::lock_guard lock(m_timers->lock);
        m_timers->plaza = hallConnected ? m_timers->plaza + frameSeconds : 0;
        m_timers->game = gameConnected ? m_timers->game + frameSeconds : 0;
        plaza = m_timers->plaza;
        game = m_timers->game;
    }
    // The timers are not reset by a report: it repeats every frame until a packet head arrives,
    // ResetTime is called or the connection stops counting as connected.
    if ((plaza >= kOfflineSeconds && hallConnected) || !m_state) {
        m_state = true;
        ReportOffline(kOfflineHall);
    }
    if ((game >= kOfflineSeconds && gameConnected) || !m_state) {
        ReportOffline(kOfflineGame);
    }
}

void ServerNet::SendRequestMessage() {
    const std::shared_ptr<IScriptDispatch> dispatch = m_shared->ScriptDispatch();
    if (!dispatch && !m_warnedNoScripts && !m_shared->Requests().Empty()) {
        m_warnedNoScripts = true;
        engine::log::Warning("ServerNet: no script host; received messages are dropped");
    }
    // The drain takes the queued messages out under the lock and delivers them without it, so a
    // receive thread never waits for a script, and messages queued meanwhile go out this frame too.
    // Each round's messages go to the script host as one batch. Taking an item out allocates
    // nothing, so it cannot fail (_95007 is not raised here).
    m_shared->Requests().DrainBatches([&](std::deque<RequestData>& items) {
        if (!dispatch) {
            return;
        }
        RequestBatch batch(items, *m_shared);
        while (!batch.Done()) {
            const std::size_t taken = batch.Taken();
            try {
                dispatch->OnSocketBatch(batch);
                return;
            } catch (const std::exception& error) {
                engine::log::Exception(std::string("Network.OnSocket failed: ") + error.what());
            } catch (...) {
                engine::log::Exception("Network.OnSocket failed with an unknown exception");
            }
            if (batch.Taken() == taken) {
                // It failed before taking a message: that message counts as the one that failed.
                batch.Next();
            }
        }
    });
}

double ServerNet::PauseClockNow() const {
    engine::Clock& clock = engine().GetClock();
    if (dynamic_cast<engine::SteadyClock*>(&clock)) {
        return BootTimeSeconds();
    }
    return clock.Now();
}

void ServerNet::OnApplicationPause(bool paused) {
    if (!AppConst::UseApplicationPause) {
        return;
    }
    m_state = true;
    const double now = PauseClockNow();
    if (paused) {
        m_pauseTime = now;
        return;
    }
    if (now - m_pauseTime <= kOfflineSeconds) {
        return;
    }
    m_state = false;
    const bool hallConnected = SocketState(1);
    const bool gameConnected = SocketState(2);
    if (hallConnected && !gameConnected) {
        m_state = true;
        ReportOffline(kOfflineHall);
    } else if (gameConnected) {
        m_state = true;
        ReportOffline(kOfflineGame);
    }
    // Neither connected: `state` stays false and the next per-frame step reports offlineHall.
}

void RegisterServerNetComponent(engine::ComponentRegistry& registry,
                                std::shared_ptr<ServerNetShared> shared) {
    registry.Register<ServerNet>("ServerNet", [shared] { return std::make_unique<ServerNet>(shared); });
}

} // namespace hall
