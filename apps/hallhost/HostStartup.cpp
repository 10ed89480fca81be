#include "HostStartup.h"

#include "core/ManagerName.h"
#include "core/StartupComponents.h"
#include "device/SDKTool.h"
#include "engine/ComponentRegistry.h"

namespace hall {

std::shared_ptr<const StartupPlan> MakeHostStartupPlan() {
    auto plan = std::make_shared<StartupPlan>();
    // Managers join here, in the fixed order: LuaManager, HttpRequest, PanelManager, MusicManager,
    // TimerManager ("TimeManager"), NetworkManager, ResourceManager, ThreadManager, ObjectPoolManager,
    // GameManager, then the engine's audio listener.
    return plan;
}

void RegisterHostComponents(engine::ComponentRegistry& registry, std::shared_ptr<const StartupPlan> plan) {
    RegisterStartupComponents(registry, std::move(plan));
    RegisterDeviceComponents(registry);
}

} // namespace hall
