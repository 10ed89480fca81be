#pragma once
// The engine: owns the scene manager, the component registry, the routines, time and the clock, and
// runs the frame loop. One frame:
//   time advances -> main-thread posts -> web completions -> FrameStart hooks -> Start calls -> fixed steps
//   (FixedUpdate, FixedStep hooks) -> Update -> AfterUpdate hooks -> routines waiting for the next
//   frame / seconds / conditions -> LateUpdate -> AfterLateUpdate hooks -> routines waiting for the end
//   of the frame -> deferred destruction -> scene loads -> FrameEnd hooks.
// Every call into a component, a routine or a hook is wrapped: an exception is logged with
// engine::log::Exception and the frame goes on.
// The most recently constructed engine that is still alive is Engine::Current(); the static helpers
// (GameObject::Create, Time::Get, Destroy, ...) use it. Run one engine per process at a time.

#include "engine/Clock.h"
#include "engine/MainThreadQueue.h"
#include "engine/Object.h"
#include "engine/RoutineScheduler.h"
#include "engine/Time.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Component;
class ComponentRegistry;
class GameObject;
class Object;
class Prefab;
class RoutineScheduler;
class Scene;
class SceneManager;
class Transform;
class WebService;

/// Points in the frame where hooks run (see the frame order above).
enum class FramePhase { FrameStart, FixedStep, AfterUpdate, AfterLateUpdate, FrameEnd };

enum class RunResult { QuitRequested, FrameLimit, TimeLimit };

class Engine {
public:
    /// Uses a SteadyClock when no clock is given.
    explicit Engine(std::unique_ptr<Clock> clock = nullptr);
    /// Destroys every object (OnDisable, OnDestroy) and stops every routine.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* Current();

    Clock& GetClock() { return *m_clock; }
    const TimeState& GetTime() const { return m_time; }
    void SetTimeScale(double scale);
    void SetFixedDeltaTime(double seconds);
    void SetMaximumDeltaTime(double seconds);
    double RealtimeSinceStartup() const;

    ComponentRegistry& Registry() { return *m_registry; }
    SceneManager& Scenes() { return *m_scenes; }
    RoutineScheduler& Routines() { return *m_routines; }
    /// The engine's web fetches; created on first use, its completions delivered at each frame start.
    WebService& Web();

    /// A new active root object in the active scene.
    GameObject* CreateGameObject(std::string name = "GameObject");
    /// Destroys a GameObject (with its children and components) or a component at the end of the
    /// frame, or once delaySeconds of scaled time have passed. Handles read null afterwards.
    void Destroy(Object* object, double delaySeconds = 0);
    /// Builds the template's object tree; the root is named after the template plus "(Clone)".
    GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);
    /// Copies a live object tree; components are copied through the registry's fields.
    GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);

    void RunFrame();
    /// Runs frames paced to Application::TargetFrameRate() (0 or less: unpaced) until Application::Quit()
    /// is requested, maxFrames frames have run or maxSeconds have passed on the clock (0: no limit).
    RunResult Run(std::uint64_t maxFrames = 0, double maxSeconds = 0);
    bool InFrame() const { return m_time.stage != FrameStage::Idle; }

    /// Hooks run in the order added; one may add or remove hooks (also itself) while running.
    int AddFrameHook(FramePhase phase, std::function<void()> hook);
    void RemoveFrameHook(int id);
    /// Thread-safe: runs the function on the main thread at the start of the next frame.
    void Post(std::function<void()> task);

    void SendApplicationFocus(bool hasFocus);
    void SendApplicationPause(bool paused);
    void SendApplicationQuit();
    /// Destroys every scene object now (also DontDestroyOnLoad ones) and stops all routines.
    void Shutdown();

private:
    friend class Component;
    friend class GameObject;
    friend class Transform;
    friend class SceneManager;
    friend class SceneBuilder;

    struct Hook {
        int id;
        FramePhase phase;
        std::shared_ptr<std::function<void()>> fn; // shared: a hook may add hooks while it runs
        bool removed = false;
    };
    struct PendingDestroy {
        std::shared_ptr<ObjectLife> life;
        double due; // scaled time
    };

    // Lifecycle (EngineObjects.cpp).
    GameObject* NewObject(std::string name, Scene* scene, bool rootInScene);
    void AddToFrameList(Component* component);
    void RemoveFromFrameList(Component* component);
    /// Brings every component of the tree to its due state: Awake once active, OnEnable/OnDisable as
    /// active-and-enabled changes, routines stopped on deactivation.
    void RefreshTree(GameObject* root);
    void RefreshComponent(Component* component);
    void QueueStart(Component* component);
    void DestroyObjectNow(GameObject* object);
    void DestroyComponentNow(Component* component);
    void RunDeferredDestruction();
    void StartPending();
    void CallEach(void (Component::*method)(), const char* name);
    void CompactFrameList();
    void CollectTree(GameObject* root, std::vector<GameObject*>& out) const;

    template <class Fn>
    void Guarded(const Component* component, const char* what, Fn&& fn) {
        ++m_callbackDepth;
        try {
            fn();
        } catch (...) {
            ReportException(component, what, std::current_exception());
        }
        --m_callbackDepth;
    }
    /// Marks "inside an engine callback" for code that calls out without Guarded (routine starts).
    struct CallbackScope {
        explicit CallbackScope(Engine& e) : engine(e) { ++engine.m_callbackDepth; }
        ~CallbackScope() { --engine.m_callbackDepth; }
        Engine& engine;
    };
    void ReportException(const Component* component, const char* what, std::exception_ptr error);
    void RunHooks(FramePhase phase);
    /// True when no engine callback is on the stack and no frame runs: structural changes
    /// (unloading a scene) may then happen at once instead of at the end of the frame.
    bool CanChangeStructureNow() const { return m_callbackDepth == 0 && !InFrame(); }

    std::unique_ptr<Clock> m_clock;
    TimeState m_time;
    double m_startTime = 0;
    double m_lastFrameTime = 0;
    double m_fixedAccumulator = 0;
    Engine* m_previous = nullptr;

    std::unique_ptr<ComponentRegistry> m_registry;
    std::unique_ptr<RoutineScheduler> m_routines;
    std::unique_ptr<SceneManager> m_scenes;
    std::unique_ptr<WebService> m_web;

    std::unordered_map<const GameObject*, std::unique_ptr<GameObject>> m_objects; // ownership
    std::vector<Component*> m_frameList; // components taking per-frame calls
    std::size_t m_frameListHoles = 0;
    std::vector<Handle<Component>> m_startQueue;
    std::vector<PendingDestroy> m_pendingDestroy;
    std::vector<Hook> m_hooks;
    int m_nextHookId = 1;
    int m_hookWalkDepth = 0;
    int m_callbackDepth = 0;
    int m_lifecycleSuspended = 0; // > 0 while a scene or template is being built
    MainThreadQueue<std::function<void()>> m_posted;
};

/// Destroy through the current engine (see Engine::Destroy).
void Destroy(Object* object, double delaySeconds = 0);
GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);

} // namespace engine
