/*
 * Runs the openers of the single areas on one shared binding state; the scene types go first,
 * since classes opened later, such as Animator, name Engine.Component as their base.
 */
#include "script/enginetypes/EngineTypes.h"

#include "script/enginetypes/EngineTypeOpeners.h"

namespace hall {

void OpenEngineTypes(binding::State& state) {
    enginetypes::OpenSceneTypes(state);
    enginetypes::OpenUiTypes(state);
    enginetypes::OpenUiEvents(state);
    enginetypes::OpenUiExtras(state);
    enginetypes::OpenAnimatorTypes(state);
    enginetypes::OpenVectors(state);
    enginetypes::OpenSceneManagement(state);
    enginetypes::OpenPlatformTypes(state);
    enginetypes::OpenInputTypes(state);
    enginetypes::OpenPhysicsTypes(state);
    enginetypes::OpenAssetAccess(state);
    enginetypes::OpenWebTypes(state);
    enginetypes::OpenRenderingTypes(state);
}

void OpenSkeletalTypes(binding::State& state) {
    // The qualifier matters: unqualified, the name would find this very function and recurse.
    enginetypes::OpenSkeletalTypes(state);
}

void OpenBaseLibraryTypes(binding::State& state) {
    enginetypes::OpenBaseLibraryTypes(state);
}

} // namespace hall
