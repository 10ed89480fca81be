#pragma once
// Small animation and lifetime components of the hall and game scenes: a named curve library, curve
// fades and scalings, constant rotation, sprite-sheet and texture-list animation, a card face with a
// flash effect, timed removal and hiding, a per-object text tag and a copy-to-clipboard button.

#include "binding/Value.h"
#include "engine/Component.h"
#include "engine/ComponentRegistry.h"
#include "engine/GameObject.h"
#include "engine/Routine.h"
#include "engine/animation/AnimationCurve.h"
#include "engine/graphics/Material.h"
#include "engine/graphics/RendererComponent.h"
#include "engine/ui/Graphic.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Texture2D;
}

namespace hall {

using CurvePtr = std::shared_ptr<engine::AnimationCurve>;

struct CurveInfo {
    std::string name;
    CurvePtr curve;
};

class AnimationCurveManager : public engine::Component {
public:
    std::vector<CurveInfo> curveInfoList;
    std::map<std::string, CurvePtr> curveInfoListMap;

    /// The curve of that name, or null.
    CurvePtr GetAnimationCurve(const std::string& name) const;
    /// Every list entry in list order (duplicates included).
    void Traverse(const std::function<void(const std::string&, const CurvePtr&)>& visit) const;

protected:
    void Awake() override;
};

/// Fades the renderer's "_Alpha" from `form` to `to` along the curve over `duration`.
class AphaAnimation : public engine::Component {
public:
    engine::AnimationCurve curve;
    float duration = 0;
    bool ingoreTimeScale = true;
    float form = 0;
    float to = 0;
    float lifeTime = 0;
    engine::Handle<engine::RendererComponent> ren;
    bool bFinish = false;

protected:
    void Start() override;
    void LateUpdate() override;
};

class ScaleAnimation : public engine::Component {
public:
    engine::AnimationCurve curve;
    float duration = 0;
    bool ingoreTimeScale = true;
    glm::vec3 from{1.0f};
    glm::vec3 to{1.0f};
    float lifeTime = 0;
    bool bFinish = false;

protected:
    void Start() override;
    void LateUpdate() override;
};

/// Turns the object by direction x speed degrees every frame (not scaled by the frame time).
class RotationAnimation : public engine::Component {
public:
    glm::vec3 direction{0.0f};
    float speed = 0;

protected:
    void Update() override;
};

class FrameSprite : public engine::Component {
public:
    float FPS = 10;
    int SpriteFrames = 0;
    int row = 1;  // cells across
    int line = 1; // cells down
    engine::MaterialPtr material;
    float mDelta = 0;
    int mCurFrame = 1;
    int mCurRow = 0;
    int mCurLine = 0;

    /// The texture offset of cell (column r, row l); row 0 is the top row.
    glm::vec2 CellOffset(int r, int l) const;

protected:
    void Start() override;
    void Update() override;

private:
    void ShowCell(int r, int l);
    bool Usable() const { return material && row > 0 && line > 0; }
};

class MmTextureList : public engine::Component {
public:
    float speed = 1.0f;
    std::vector<std::shared_ptr<engine::Texture2D>> textures;
    float time = 0;
    float realTime = 0;
    int count = 0;

protected:
    void Start() override;
    void Update() override;
};

/// A card face: its texture and a looping flash effect.
class GBPai : public engine::Component {
public:
    engine::Handle<engine::RendererComponent> paiRenderer;
    std::shared_ptr<engine::Shader> paiShader;
    engine::Handle<engine::GameObject> effectObject;
    CurvePtr flashAnim = std::make_shared<engine::AnimationCurve>();
    bool bFlash = false;
    float flashT = 0;
    float inTime = 3.0f;
    glm::vec3 oriScale{1.0f};

    /// A new material from paiShader showing tex; the renderer's previous one is released.
    void SetTexture(std::shared_ptr<engine::Object> tex);
    void DoFlash();
    void HideFlash();

protected:
    void Start() override;
    void Update() override;
};

class NcAutoDstroy : public engine::Component {
public:
    float surTime = 5.0f;

protected:
    void Start() override;
};

class CloseVideoAV : public engine::Component {
public:
    engine::Handle<engine::GameObject> vio;

protected:
    void Start() override;
};

class RunVisible : public engine::Component {
public:
    engine::Handle<engine::GameObject> controlObj;

protected:
    void Awake() override;
};

/// A text tag on an object.
class CustomParas : public engine::Component {
public:
    std::string custom;
    std::string showStr;

    static void AddCustomParas(engine::GameObject* go, const std::string* str);
    static std::string GetCustomParas(engine::GameObject* go);
};

class DoCopy : public engine::Component {
public:
    engine::Handle<engine::Text> IDtext;
    /// Puts the text of IDtext on the clipboard (nothing without it).
    void Copy();
};

} // namespace hall
