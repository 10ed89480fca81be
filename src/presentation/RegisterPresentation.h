#pragma once
// Registers the presentation components with their scene-data fields, and their script classes.

namespace binding {
class State;
}
namespace engine {
class ComponentRegistry;
}

namespace hall {

void RegisterPresentationComponents(engine::ComponentRegistry& registry);

/// The presentation classes for scripts (global module) and the engine rendering types (module
/// "Engine"). Run it after OpenEngineTypes.
void OpenPresentation(binding::State& state);
/// EnhancelScrollView, EnhanceItem and HollowOutMask (part of OpenPresentation).
void OpenEnhanceScrollView(binding::State& state);

/// Adds the presentation forwarders to LuaFramework.Util (Set3DNumber, SetUIUIItem, SetGoodsFlyTo,
/// AddTargetDis, DoSmallShake, AddCustomString, GetCustomString, SetRenderImager). Run it after the
/// script host registered Util.
void OpenUtilPresentation(binding::State& state);

} // namespace hall
