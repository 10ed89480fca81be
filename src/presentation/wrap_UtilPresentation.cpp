// The presentation forwarders of LuaFramework.Util. They are added to the Util class that the
// script host registers (a second registration), since the components they reach belong to this
// library. Each does nothing
// when the object or its component is missing.

#include "binding/Binding.h"
#include "core/Util.h"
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

using B = binding::ClassBuilder<Util>;
const binding::Member kMembers[] = {
    B::Static<&Set3DNumber>("Set3DNumber"),         B::Static<&SetUIUIItem>("SetUIUIItem"),
    B::Static<&SetGoodsFlyTo>("SetGoodsFlyTo"),     B::Static<&AddTargetDis>("AddTargetDis"),
    B::Static<&DoSmallShake>("DoSmallShake"),       B::Static<&AddCustomString>("AddCustomString"),
    B::Static<&GetCustomString>("GetCustomString"), B::Static<&SetRenderImager>("SetRenderImager"),
};
} // namespace

void OpenPresentation(binding::State& state) {
    presentation::OpenGraphicsTypes(state);
    presentation::OpenPresentationComponents(state);
    OpenEnhanceScrollView(state);
}

void OpenUtilPresentation(binding::State& state) {
    // A second registration of Util: adds these members to the class the script host registered.
    state.Register(B::Describe("LuaFramework", "Util", kMembers));
}

} // namespace hall
