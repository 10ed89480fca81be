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
/// Animator (when missing) with its infos and modes, Animation, AnimationState, AnimationClip,
/// AnimationEvent, AnimationCurve (when missing), Keyframe, WrapMode.
void OpenAnimatorTypes(binding::State& state);
/// Engine.Vector2, Engine.Vector3 and Engine.Vector4: table constructors and constants.
void OpenVectors(binding::State& state);
/// Engine.SceneManager, Scene and the asynchronous operations.
void OpenSceneManagement(binding::State& state);
/// Time, Screen, ScreenOrientation, Application, RuntimePlatform, QualitySettings, SystemInfo.
void OpenPlatformTypes(binding::State& state);
/// Input, KeyCode, Touch, TouchPhase.
void OpenInputTypes(binding::State& state);
/// Physics, Ray, Bounds, RaycastHit, the colliders and Rigidbody (after the scene types).
void OpenPhysicsTypes(binding::State& state);
/// The control events (UIEvent, UIEvent_bool, ...).
void OpenUiEvents(binding::State& state);
/// Canvas and its helpers, RawImage, ToggleGroup, EventSystem, EventTrigger, RectTransformUtility
/// (after the UI types).
void OpenUiExtras(binding::State& state);
/// AssetBundle and Resources.
void OpenAssetAccess(binding::State& state);
/// WWW, WWWForm and WebRequest.
void OpenWebTypes(binding::State& state);
/// RenderSettings, FogMode and LightType.
void OpenRenderingTypes(binding::State& state);

/// The "Skeletal" module.
void OpenSkeletalTypes(binding::State& state);
/// System.Object, String, Type, Delegate, Enum and the global typeof.
void OpenBaseLibraryTypes(binding::State& state);

/// True when the class of T is registered in the state.
template <class T>
bool IsRegistered(const binding::State& state) {
    return state.FindClass(binding::TypeId<T>()) != nullptr;
}

} // namespace hall::enginetypes
