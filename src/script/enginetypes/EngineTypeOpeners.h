#pragma once
// The parts of OpenEngineTypes, in the order it runs them (each after the bases it needs).

#include "binding/ClassInfo.h"
#include "binding/State.h"

namespace hall::enginetypes {

inline constexpr const char* kModule = "Engine";

/// Engine.Object (when missing), GameObject, Component, Transform, RectTransform, Prefab (when missing).
void OpenSceneTypes(binding::State& state);
/// Event data and the UI controls and graphics (after the scene types).
void OpenUiTypes(binding::State& state);
/// Engine.Animator (when missing) and Engine.AnimatorStateInfo.
void OpenAnimatorTypes(binding::State& state);
/// Engine.Vector2, Engine.Vector3 and Engine.Vector4: table constructors and constants.
void OpenVectors(binding::State& state);
/// Engine.SceneManager.LoadScene(name).
void OpenSceneManagement(binding::State& state);

/// True when the class of T is registered in the state.
template <class T>
bool IsRegistered(const binding::State& state) {
    return state.FindClass(binding::TypeId<T>()) != nullptr;
}

} // namespace hall::enginetypes
