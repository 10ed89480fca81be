/*
 * Starts the application from components placed in a scene. GlobalGenerator and Main both end in
 * StartManagerHost, where the host object doubles as the marker that start-up has already run. The
 * template copier works apart from them: the first component to awake makes the persistent copies,
 * and later ones get the existing instance. The registry factories capture the plan, so components
 * made through them share it.
 */
#include "core/StartupComponents.h"

#include "core/AppConst.h"
#include "core/Facade.h"
#include "device/SDKTool.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"

namespace hall {

bool StartManagerHost(const std::shared_ptr<const StartupPlan>& plan) {
    if (engine::GameObject::Find("GameManager"))
        return false;
    // Created before the facade starts, so a further entry made while start-up is still running
    // already finds the host and returns false.
    engine::GameObject::Create("GameManager");
    AppFacade::Instance().StartUp(plan);
    return true;
}

void GlobalGenerator::Start() {
    sdk = SDKTool::Instance();
    if (sdk)
        sdk->InitSDK();
    else
        engine::log::Warning("GlobalGenerator: no SDKTool in the scene; the SDK is not initialised");
    AppConst::UpdateURLReqCount = 1;
    StartManagerHost(m_plan);
}

void Main::InitGameMangager() {
    engine::log::Info("开始GameManager1111111");
    StartManagerHost(m_plan);
}

InitSingletion& InitSingletion::getRef(const std::vector<engine::PrefabPtr>& templates) {
    // Only the first caller's list has an effect. A later component with different templates gets
    // the existing instance and its own list is ignored.
    if (!__ref)
        __ref = new InitSingletion(templates); // process-wide, never freed (like the facade)
    return *__ref;
}

InitSingletion::InitSingletion(const std::vector<engine::PrefabPtr>& templates) {
    for (const engine::PrefabPtr& prefab : templates) {
        if (!prefab) {
            engine::log::Warning("DontDestoryObject: an empty template entry is skipped");
            continue;
        }
        engine::GameObject* copy = engine::Instantiate(*prefab);
        if (!copy)
            continue;
        copy->SetName(prefab->Name());
        engine::Engine::Current()->Scenes().DontDestroyOnLoad(copy);
    }
}

void DontDestoryObject::Awake() {
    InitSingletion::getRef(templates);
}

void RegisterStartupComponents(engine::ComponentRegistry& registry, std::shared_ptr<const StartupPlan> plan) {
    registry.Register<GlobalGenerator>("GlobalGenerator",
                                       [plan] { return std::make_unique<GlobalGenerator>(plan); });
    registry.Register<Main>("Main", [plan] { return std::make_unique<Main>(plan); });
    registry.Register<DontDestoryObject>("DontDestoryObject")
        .Field("templates", &DontDestoryObject::templates);
}

} // namespace hall
