// The presentation forwarders of LuaFramework.Util. They are added to the Util table that the
// script host registers, since the components they reach belong to this library. Each does nothing
// when the object or its component is missing.

#include "binding/Binding.h"
#include "engine/GameObject.h"
#include "engine/graphics/Material.h"
#include "presentation/AnimationComponents.h"
#include "presentation/GoodFlyTo.h"
#include "presentation/NumberDisplays.h"
#include "presentation/RegisterPresentation.h"
#include "presentation/RenderSetup.h"
#include "presentation/SceneInput.h"
#include "presentation/WrapPresentation.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace hall {

namespace {

void Set3DNumber(engine::GameObject* go, int num) {
    if (GB3DNumber* number = go ? go->GetComponent<GB3DNumber>() : nullptr)
        number->SetNumber(std::to_string(num));
}

void SetUIUIItem(engine::GameObject* go, const glm::vec3& from, const glm::vec3& to) {
    if (GBUiItem* item = go ? go->GetComponent<GBUiItem>() : nullptr)
        item->Init(from, to, 0.8f, 0.5f);
}

void SetGoodsFlyTo(engine::GameObject* go, const glm::vec3& form, const glm::vec3& to, float delay) {
    if (GoodFlyTo* fly = go ? go->GetComponent<GoodFlyTo>() : nullptr)
        fly->GoodsFlyTo(form, to, delay);
}

void AddTargetDis(const glm::vec3& dis) {
    GameRayCast::AddTargetDis(dis);
}

void DoSmallShake() {
    if (CameraShakeSingleton* shake = CameraShakeSingleton::instance())
        shake->DoSmallShake();
}

void AddCustomString(engine::GameObject* go, std::optional<std::string> custom) {
    CustomParas::AddCustomParas(go, custom ? &*custom : nullptr);
}

std::string GetCustomString(engine::GameObject* go) {
    return CustomParas::GetCustomParas(go);
}

void SetRenderImager(engine::MaterialPtr material) {
    const auto& image = ZXEnvirmentSystemInit::SceneImage();
    if (material && image)
        material->SetMainTexture(image);
}

/// The forwarders are typed functions of a helper class; their closures move to Util afterwards.
struct UtilForwarders {};
using B = binding::ClassBuilder<UtilForwarders>;
const binding::Member kMembers[] = {
    B::Static<&Set3DNumber>("Set3DNumber"),         B::Static<&SetUIUIItem>("SetUIUIItem"),
    B::Static<&SetGoodsFlyTo>("SetGoodsFlyTo"),     B::Static<&AddTargetDis>("AddTargetDis"),
    B::Static<&DoSmallShake>("DoSmallShake"),       B::Static<&AddCustomString>("AddCustomString"),
    B::Static<&GetCustomString>("GetCustomString"), B::Static<&SetRenderImager>("SetRenderImager"),
};
constexpr const char* kHelperModule = "__UtilPresentation";

} // namespace

void OpenPresentation(binding::State& state) {
    presentation::OpenGraphicsTypes(state);
    presentation::OpenPresentationComponents(state);
}

void OpenUtilPresentation(binding::State& state) {
    lua_State* L = state.L();
    if (!L)
        throw std::logic_error("OpenUtilPresentation: the Lua runtime is closed");
    const binding::ClassInfo& info = state.Register(B::Describe(kHelperModule, "Util", kMembers));
    for (const auto& site : info.sites) {
        site->qualified = "Util." + site->name; // errors name the script-visible function
    }
    binding::StackRestore restore(L);
    state.PushModule("LuaFramework");
    lua_getfield(L, -1, "Util");
    if (!lua_istable(L, -1))
        throw std::logic_error("OpenUtilPresentation: LuaFramework.Util must be registered first");
    const int util = lua_gettop(L);
    state.PushModule(kHelperModule);
    lua_getfield(L, -1, "Util");
    const int helper = lua_gettop(L);
    for (const binding::Member& m : kMembers) {
        lua_pushstring(L, m.name);
        lua_getfield(L, helper, m.name);
        lua_rawset(L, util);
    }
    lua_pushnil(L);
    lua_setglobal(L, kHelperModule); // the helper table served only to build the closures
}

} // namespace hall
