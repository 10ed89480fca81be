#include "script/enginetypes/EngineTypes.h"

#include "script/enginetypes/EngineTypeOpeners.h"

namespace hall {

void OpenEngineTypes(binding::State& state) {
    enginetypes::OpenSceneTypes(state);
    enginetypes::OpenUiTypes(state);
    enginetypes::OpenAnimatorTypes(state);
    enginetypes::OpenVectors(state);
    enginetypes::OpenSceneManagement(state);
}

} // namespace hall
