#pragma once
// Number displays: a row of textured quads showing a number in the scene (GB3DNumber), a UI label
// that grows, fades and rises for its life (GBUiCoinNumber), and a UI item flying along an arc
// (GBUiItem). Curves, textures and the character template are authored.

#include "engine/Component.h"
#include "engine/ComponentRegistry.h"
#include "engine/GameObject.h"
#include "engine/animation/AnimationCurve.h"
#include "engine/graphics/Material.h"
#include "engine/ui/Graphic.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Texture2D;
}

namespace hall {

/// One character of a GB3DNumber: its object and the material instance made for it.
struct GB3DNumInfo {
    engine::Handle<engine::GameObject> go;
    engine::MaterialPtr mat;
    /// Destroys the object (at the end of the frame) and lets go of the material.
    void Destroy();
};

class GB3DNumber : public engine::Component {
public:
    engine::PrefabPtr quad;
    /// Index = digit value; a digit without a texture here stays untextured.
    std::vector<std::shared_ptr<engine::Texture2D>> numberImage;
    std::shared_ptr<engine::Shader> numShader; // kept for content; not used
    float size = 1.0f;
    std::vector<GB3DNumInfo> numberGos;
    std::string TheNumber;
    engine::Handle<engine::GameObject> parentObject;

    const std::string& Number() const { return m_number; }
    /// A different value rebuilds the row; the same value does nothing.
    void SetNumber(const std::string& number);
    /// The holder of the characters, made on first use as a child at the origin.
    engine::GameObject* GetParent();
    void CreateNumber(const std::string& number);
    void DestroyNumber();

protected:
    void Start() override;
    void OnDestroy() override;

private:
    std::string m_number;
    bool m_reportedNoQuad = false;
};

class GBUiCoinNumber : public engine::Component {
public:
    engine::AnimationCurve sizeCruve;
    engine::AnimationCurve opacityCruve;
    engine::AnimationCurve adjustY;
    engine::Color labelColor{1, 1, 1, 1};
    float yDelay = 1.0f;
    float maxLife = 3.0f;
    float lifeTime = 3.0f;
    glm::vec3 startPostion{0.0f};
    engine::Handle<engine::Text> labelScript;

protected:
    void Start() override;
    void Update() override;

private:
    bool m_reportedNoLabel = false;
};

class GBUiItem : public engine::Component {
public:
    engine::AnimationCurve mTimeSpeedCruve;
    glm::vec3 mFrom{0.0f};
    glm::vec3 mTo{0.0f};
    float mDelay = 0.0f;
    float mInTime = 2.0f;
    float mTimer = 0.0f;

    /// Sets the flight; the timer keeps running from the component's creation.
    void Init(const glm::vec3& from, const glm::vec3& to, float inTime, float delay);

protected:
    void Update() override;
};

} // namespace hall
