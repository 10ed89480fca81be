// Script registration of scene management (Engine.SceneManager): loading a scene by name, which
// replaces the active scene at the end of the frame.

#include "binding/Binding.h"
#include "engine/SceneManager.h"
#include "script/enginetypes/EngineTypeOpeners.h"

#include <stdexcept>
#include <string_view>

namespace hall::enginetypes {

namespace {

/// The scene manager has no script-side state: its functions are static.
struct SceneManagement {};

bool LoadScene(std::string_view name) {
    engine::SceneManager* scenes = engine::CurrentScenes();
    if (!scenes)
        throw std::runtime_error("no engine is running");
    return scenes->LoadScene(name);
}

using B = binding::ClassBuilder<SceneManagement>;
const binding::Member kMembers[] = {
    B::Static<&LoadScene>("LoadScene"),
};

} // namespace

void OpenSceneManagement(binding::State& state) {
    state.Register(B::Describe(kModule, "SceneManager", kMembers));
}

} // namespace hall::enginetypes
