/*
 * Assembles the host from its subsystems: the list of Lua module openers, the start-up plan and
 * the component registrations. MakeHostStartupPlan calls HostScriptModules and gives the result to
 * the Lua manager's step; RegisterHostComponents takes a finished plan and passes it on to the
 * start-up components. The order of entries in the lists is part of the result, so a new subsystem
 * has to be added at the right place.
 */
#include "HostStartup.h"

#include "audio/AudioScript.h"
#include "audio/MusicManager.h"
#include "audio/SoundManager.h"
#include "core/ManagerName.h"
#include "core/NotiConst.h"
#include "core/StartupComponents.h"
#include "device/SDKTool.h"
#include "engine/ComponentRegistry.h"
#include "engine/GameObject.h"
#include "engine/animation/RegisterAnimation.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/RegisterPhysics.h"
#include "engine/ui/UiRegistration.h"
#include "gameframework/GameFrameworkScript.h"
#include "gamenet/ServerNet.h"
#include "presentation/RegisterPresentation.h"
#include "resources/ObjectPoolManager.h"
#include "resources/PanelManager.h"
#include "resources/ResourceManager.h"
#include "resources/ResourceScript.h"
#include "resources/SceneLoading.h"
#include "script/LuaManager.h"
#include "script/ScriptModules.h"
#include "script/behaviour/RegisterBehaviour.h"
#include "script/device/DeviceScript.h"
#include "script/enginetypes/EngineTypes.h"
#include "script/listeners/RegisterListeners.h"
#include "script/timers/ThreadManager.h"
#include "script/timers/TimerManager.h"
#include "script/timers/wrap_Timers.h"
#include "scriptnet/NetworkManager.h"
#include "scriptnet/ScriptNetModules.h"
#include "scriptnet/SocketCommand.h"
#include "scriptnet/servernet/ServerNetScript.h"
#include "update/AppView.h"
#include "update/GameManager.h"
#include "update/HttpRequest.h"
#include "update/wrap_GameManager.h"

namespace hall {

ScriptModules HostScriptModules() {
    // Both insertions below count positions from the front, so their order matters. With N global
    // openers at the head of the default list, OpenEngineTypes takes index 0 and moves them to
    // 1..N, and OpenGameFramework then lands at 1 + N, just behind them; with N = 4 that is index
    // 5. A module put in front of either one shifts this arithmetic.
    ScriptModules modules = DefaultScriptModules();
    // Engine types first, so the host bases (Base, the listeners) can name Engine.Component.
    modules.classes.insert(modules.classes.begin(), OpenEngineTypes);
    // "GameFramework" comes after the engine and global modules and before "LuaFramework".
    modules.classes.insert(modules.classes.begin() + 1 +
                               static_cast<std::ptrdiff_t>(GlobalModuleOpeners().size()),
                           OpenGameFramework);
    // From here on openers are appended, so they come after the default class openers and keep the
    // order written.
    modules.classes.push_back(OpenPackage);
    modules.classes.push_back(OpenByteBuffer);
    modules.classes.push_back(OpenBytesHelper);
    modules.classes.push_back(OpenNetworkManager);
    modules.classes.push_back(OpenServerNet);
    modules.classes.push_back(OpenUtilServerNet);
    modules.classes.push_back(OpenPresentation);
    modules.classes.push_back(OpenUtilPresentation);
    modules.classes.push_back(OpenListeners);
    modules.classes.push_back(OpenLuaBehaviour);
    modules.classes.push_back(OpenThreadManager);
    modules.classes.push_back(OpenTimerManager);
    modules.classes.push_back(OpenGameManager);
    modules.classes.push_back(OpenResourceManager);
    modules.classes.push_back(OpenMusicManager);
    modules.classes.push_back(OpenPanelManager);
    modules.classes.push_back(OpenGlobeScen);
    modules.classes.push_back(OpenDeviceClasses);
    // The skeletal-animation package's module follows "LuaFramework"; the base library's types join
    // "System" after its delegate adapters.
    modules.classes.push_back(OpenSkeletalTypes);
    modules.delegates.push_back(OpenBaseLibraryTypes);
    // The same opener already stands in classes; atStart is a separate list, so a change to this
    // module concerns both entries.
    modules.atStart.push_back(OpenResourceManager);
    return modules;
}

std::shared_ptr<const StartupPlan> MakeHostStartupPlan(UpdateOptions update) {
    auto plan = std::make_shared<StartupPlan>();
    // Looks for an AppView first, so calling this again for the same object does not add a second
    // one. The lambda captures nothing and can outlive this function.
    plan->addProgressView = [](engine::GameObject& generator) {
        if (!generator.GetComponent<AppView>())
            generator.AddComponent<AppView>();
    };
    // The fixed order: LuaManager, HttpRequest, PanelManager, MusicManager, TimerManager
    // ("TimeManager"), NetworkManager, ResourceManager, ThreadManager, ObjectPoolManager, GameManager,
    // then the engine's audio listener. Managers join at their place as they are built.
    plan->commands.push_back({NotiConst::DISPATCH_MESSAGE, CommandType<SocketCommand>()});
    // Each push_back adds the next step in line, so moving one of these statements changes the
    // start order. The complete module list is built here and handed to the Lua step.
    plan->managers.push_back(LuaManagerStep(HostScriptModules()));
    plan->managers.push_back(ManagerStepOf<HttpRequest>(ManagerName::HttpRequest));
    plan->managers.push_back(ManagerStepOf<PanelManager>(ManagerName::Panel));
    // The registered name can differ from the class: MusicManager goes under ManagerName::Sound.
    plan->managers.push_back(ManagerStepOf<MusicManager>(ManagerName::Sound));
    plan->managers.push_back(ManagerStepOf<TimerManager>(ManagerName::Timer));
    plan->managers.push_back(ManagerStepOf<NetworkManager>(ManagerName::Network));
    plan->managers.push_back(ManagerStepOf<ResourceManager>(ManagerName::Resource));
    plan->managers.push_back(ManagerStepOf<ThreadManager>(ManagerName::Thread));
    plan->managers.push_back(ManagerStepOf<ObjectPoolManager>(ManagerName::ObjectPool));
    // update is moved into this step and must not be read afterwards.
    plan->managers.push_back(GameManagerStep(ManagerName::Game, std::move(update)));
    plan->managers.push_back(ManagerStepOf<engine::AudioListener>(ManagerName::AudioListener));
    // Returned as a pointer to const, so holders can share the plan but not alter it.
    return plan;
}

void RegisterHostComponents(engine::ComponentRegistry& registry, std::shared_ptr<const StartupPlan> plan) {
    // Of the registrations here only this one takes the plan; it is moved there, so later lines
    // cannot use it.
    RegisterStartupComponents(registry, std::move(plan));
    RegisterDeviceComponents(registry);
    engine::RegisterUiComponents(registry);
    engine::RegisterAnimationComponents(registry);
    engine::RegisterPhysicsComponents(registry);
    engine::RegisterAudioComponents(registry);
    RegisterAudioManagerComponents(registry);
    RegisterListenerComponents(registry);
    RegisterBehaviourComponents(registry);
    RegisterServerNetComponent(registry);
    RegisterGameFrameworkComponents(registry);
    RegisterPresentationComponents(registry);
    RegisterSceneLoadingComponent(registry);
}

} // namespace hall
