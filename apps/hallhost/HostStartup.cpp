#include "HostStartup.h"

#include "core/ManagerName.h"
#include "core/StartupComponents.h"
#include "device/SDKTool.h"
#include "engine/ComponentRegistry.h"
#include "engine/animation/RegisterAnimation.h"
#include "engine/physics/RegisterPhysics.h"
#include "engine/ui/UiRegistration.h"
#include "gamenet/ServerNet.h"
#include "resources/ResourceManager.h"
#include "resources/ResourceScript.h"
#include "script/LuaManager.h"
#include "script/ScriptModules.h"
#include "script/listeners/RegisterListeners.h"
#include "script/timers/ThreadManager.h"
#include "script/timers/TimerManager.h"
#include "script/timers/wrap_Timers.h"
#include "update/GameManager.h"
#include "update/HttpRequest.h"
#include "update/wrap_GameManager.h"

namespace hall {

namespace {

ScriptModules HostScriptModules() {
    ScriptModules modules = DefaultScriptModules();
    modules.classes.push_back(OpenListeners);
    modules.classes.push_back(OpenThreadManager);
    modules.classes.push_back(OpenTimerManager);
    modules.classes.push_back(OpenGameManager);
    modules.classes.push_back(OpenResourceManager);
    return modules;
}

} // namespace

std::shared_ptr<const StartupPlan> MakeHostStartupPlan() {
    auto plan = std::make_shared<StartupPlan>();
    // The fixed order: LuaManager, HttpRequest, PanelManager, MusicManager, TimerManager
    // ("TimeManager"), NetworkManager, ResourceManager, ThreadManager, ObjectPoolManager, GameManager,
    // then the engine's audio listener. Managers join at their place as they are built.
    plan->managers.push_back(LuaManagerStep(HostScriptModules()));
    plan->managers.push_back(ManagerStepOf<HttpRequest>(ManagerName::HttpRequest));
    plan->managers.push_back(ManagerStepOf<TimerManager>(ManagerName::Timer));
    plan->managers.push_back(ManagerStepOf<ResourceManager>(ManagerName::Resource));
    plan->managers.push_back(ManagerStepOf<ThreadManager>(ManagerName::Thread));
    plan->managers.push_back(ManagerStepOf<GameManager>(ManagerName::Game));
    return plan;
}

void RegisterHostComponents(engine::ComponentRegistry& registry, std::shared_ptr<const StartupPlan> plan) {
    RegisterStartupComponents(registry, std::move(plan));
    RegisterDeviceComponents(registry);
    engine::RegisterUiComponents(registry);
    engine::RegisterAnimationComponents(registry);
    engine::RegisterPhysicsComponents(registry);
    RegisterListenerComponents(registry);
    RegisterServerNetComponent(registry);
}

} // namespace hall
