// Script registration of GlobeScen (GameFramework.GlobeScen): the name of the scene the loading scene
// loads next, nil until set.

#include "binding/Class.h"
#include "resources/ResourceScript.h"
#include "resources/SceneLoading.h"

namespace hall {

namespace {

using B = binding::ClassBuilder<GlobeScen>;

const binding::Member kMembers[] = {
    B::Constructor<>(),
    B::Property<&GlobeScen::LoadName>("LoadName"),
};

} // namespace

void OpenGlobeScen(binding::State& state) {
    state.Register(B::Describe("GameFramework", "GlobeScen", kMembers));
}

} // namespace hall
