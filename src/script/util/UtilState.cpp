/*
 * Answers questions about network, scene and platform by asking the device, the engine and the
 * application anew on each call, and forwards log lines. The setters write to state shared by the
 * process, in AppConst and DaTingVariable, so a change is seen by every reader of those.
 */
#include "script/util/UtilState.h"

#include "core/AppConst.h"
#include "device/DeviceCalls.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "script/LuaManager.h"

namespace hall {

namespace {

// Without a current engine the answer is false, so isLogin, isMain and isFight can all be false at
// once. The name must match exactly, including case.
bool ActiveSceneIs(std::string_view name) {
    engine::Engine* current = engine::Engine::Current();
    return current && current->Scenes().GetActiveScene().Name() == name;
}

} // namespace

bool UtilState::NetAvailable() {
    return DeviceCalls().Reachability() != NetworkReachability::NotReachable;
}

bool UtilState::IsWifi() {
    return DeviceCalls().Reachability() == NetworkReachability::ViaLocalAreaNetwork;
}

bool UtilState::isLogin() {
    return ActiveSceneIs("login");
}

bool UtilState::isMain() {
    return ActiveSceneIs("main");
}

bool UtilState::isFight() {
    return ActiveSceneIs("fight");
}

bool UtilState::isApplePlatform() {
    return engine::Application::Platform() == engine::RuntimePlatform::IPhonePlayer;
}

bool UtilState::isAndroidPlatform() {
    return engine::Application::Platform() == engine::RuntimePlatform::Android;
}

bool UtilState::isEditor() {
    return engine::Application::IsEditor();
}

bool UtilState::GetIsDelovep() {
    return AppConst::isDelovep;
}

void UtilState::SetIsDelovep(bool value) {
    AppConst::isDelovep = value;
}

void UtilState::SetSceneName(const std::string& name) {
    DaTingVariable::getRef().SceneName = name;
}

void UtilState::SetUpdateGameResourceState(bool need) {
    DaTingVariable::getRef().needUpdateGameResource = need;
}

void UtilState::ClearMemory() {
    LuaManager* manager = FindLuaManager();
    // Both the manager and its Lua state must exist before a collection can run; otherwise the
    // call does nothing.
    if (manager && manager->lua())
        manager->LuaGC();
}

void UtilState::Log(std::string_view str) {
    engine::log::Info(str);
}

void UtilState::LogWarning(std::string_view str) {
    engine::log::Warning(str);
}

void UtilState::LogError(std::string_view str) {
    engine::log::Error(str);
}

} // namespace hall
