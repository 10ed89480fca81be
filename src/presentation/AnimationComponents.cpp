/*
 * Runs small scene effects from the engine's Awake, Start and per-frame callbacks. The animated
 * components keep their progress in their own fields, add the frame's time to it and write the
 * result to a transform or a renderer's material. Timed removal and hiding run as routines that
 * wait and then act once. Most targets are looked up or resolved when used, and a missing one is
 * skipped.
 */
#include "presentation/AnimationComponents.h"

#include "device/Clipboard.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/assets/Texture2D.h"
#include "presentation/Lerp.h"

#include <cmath>

namespace hall {

using presentation::Lerp;
using presentation::Ratio;

namespace {

// The curve animations pass ingoreTimeScale, which is true by default, so unless it is cleared
// they advance by the unscaled time.
double FrameTime(bool unscaled) {
    const engine::TimeState& t = engine::Time::Get();
    return unscaled ? t.unscaledDeltaTime : t.deltaTime;
}

engine::RendererComponent* RendererOf(const engine::Component& c) {
    return c.gameObject()->GetComponent<engine::RendererComponent>();
}

engine::Routine DestroyAfter(engine::GameObject* object, float seconds) {
    co_await engine::WaitForSeconds{seconds};
    engine::Destroy(object);
}

// Takes a handle and resolves it only after the wait, so a target that has gone by then is
// skipped.
engine::Routine DeactivateAfter(engine::Handle<engine::GameObject> target, float seconds) {
    co_await engine::WaitForSeconds{seconds};
    if (engine::GameObject* object = target.Get()) {
        object->SetActive(false);
    }
}

} // namespace

// --- AnimationCurveManager ---

void AnimationCurveManager::Awake() {
    engine::log::Info("初始化 AnimationCurveManager");
    for (const CurveInfo& info : curveInfoList) {
        // The first entry of a name wins. A later duplicate is logged and left out of the map but
        // stays in the list, where Traverse still visits it.
        if (curveInfoListMap.contains(info.name)) {
            engine::log::Error("有重复的动画文件名");
            continue;
        }
        curveInfoListMap.emplace(info.name, info.curve);
    }
    engine::log::Info("初始化 AnimationCurveManager   end");
}

CurvePtr AnimationCurveManager::GetAnimationCurve(const std::string& name) const {
    // Searches the map, not the list: an entry appended to curveInfoList after Awake is not found
    // unless it is put into the map too.
    auto it = curveInfoListMap.find(name);
    return it == curveInfoListMap.end() ? nullptr : it->second;
}

void AnimationCurveManager::Traverse(
    const std::function<void(const std::string&, const CurvePtr&)>& visit) const {
    // Calling an empty std::function would throw.
    if (!visit) {
        return;
    }
    const std::vector<CurveInfo> entries = curveInfoList; // the visitor may change the list
    for (const CurveInfo& info : entries) {
        visit(info.name, info.curve);
    }
}

// --- AphaAnimation / ScaleAnimation ---

void AphaAnimation::Start() {
    lifeTime = 0;
    bFinish = false;
    ren = RendererOf(*this);
}

void AphaAnimation::LateUpdate() {
    if (bFinish) {
        return;
    }
    lifeTime += static_cast<float>(FrameTime(ingoreTimeScale));
    const float u = Ratio(lifeTime, duration);
    // The flag stops the next frame, not this one, so the value for the end of the curve is still
    // written below.
    if (u >= 1.0f) {
        bFinish = true;
    }
    const float c = curve.Evaluate(u);
    if (engine::RendererComponent* renderer = ren.Get()) {
        renderer->material()->SetFloat("_Alpha", Lerp(form, to, c));
    }
}

void ScaleAnimation::Start() {
    lifeTime = 0;
    bFinish = false;
}

void ScaleAnimation::LateUpdate() {
    if (bFinish) {
        return;
    }
    lifeTime += static_cast<float>(FrameTime(ingoreTimeScale));
    const float u = Ratio(lifeTime, duration);
    if (u >= 1.0f) {
        bFinish = true;
    }
    const float c = curve.Evaluate(u);
    // The curve value is the weight of `to` and is not clamped here: from 1 to 3, a value of 0.5
    // gives 2 and an overshoot of 1.2 gives 3.4.
    transform()->SetLocalScale(from * (1.0f - c) + to * c);
}

// --- RotationAnimation ---

void RotationAnimation::Update() {
    transform()->Rotate(direction * speed);
}

// --- FrameSprite ---

glm::vec2 FrameSprite::CellOffset(int r, int l) const {
    if (row <= 0 || line <= 0) {
        return glm::vec2(0.0f);
    }
    // Texture offsets count from the bottom, so the vertical part is turned round to make l = 0
    // the top. With row = 4 and line = 2, cell (1, 0) lies at (0.25, 0.5).
    return {static_cast<float>(r) / static_cast<float>(row),
            1.0f - static_cast<float>(l + 1) / static_cast<float>(line)};
}

// Needs a material; both callers check Usable() first.
void FrameSprite::ShowCell(int r, int l) {
    material->SetTextureOffset(engine::Material::kMainTex, CellOffset(r, l));
}

void FrameSprite::Start() {
    if (engine::RendererComponent* renderer = RendererOf(*this)) {
        material = renderer->material();
    }
    if (!Usable()) {
        return;
    }
    material->SetTextureScale(engine::Material::kMainTex,
                              {1.0f / static_cast<float>(row), 1.0f / static_cast<float>(line)});
    ShowCell(6, 0);
}

void FrameSprite::Update() {
    // Written as a negation so that a NaN rate is refused along with zero and negative ones,
    // before the division below.
    if (!Usable() || !(FPS > 0)) {
        return;
    }
    mDelta += static_cast<float>(engine::Time::Get().deltaTime);
    if (mDelta <= 1.0f / FPS) {
        return;
    }
    // Shown before the counters move, so between steps mCurRow and mCurLine name the cell that
    // comes next.
    ShowCell(mCurRow, mCurLine);
    mDelta = 0;
    if (++mCurRow >= row) {
        mCurRow = 0;
        if (++mCurLine >= line) {
            mCurLine = 0;
            mCurRow = 0;
        }
    }
    if (++mCurFrame > SpriteFrames) {
        mCurFrame = 0;
        mCurRow = 0;
        mCurLine = 0;
    }
}

// --- MmTextureList ---

void MmTextureList::Start() {
    count = static_cast<int>(textures.size());
}

void MmTextureList::Update() {
    if (textures.empty()) {
        return;
    }
    const int available = static_cast<int>(textures.size());
    // The list may have shrunk since Start took count; the smaller number keeps the index inside
    // it. If count is 0 because textures came later, index 0 is used, which exists here.
    const int limit = std::min(count, available);
    int index = static_cast<int>(realTime);
    if (index > limit - 1 || index < 0) {
        time = 0;
        realTime = 0;
        index = 0;
    }
    if (engine::RendererComponent* renderer = RendererOf(*this)) {
        renderer->material()->SetMainTexture(textures[static_cast<std::size_t>(index)]);
    }
    time += static_cast<float>(engine::Time::Get().deltaTime);
    // speed is in textures per second: after 1.5 seconds at speed 2, realTime is 3 and the next
    // frame shows textures[3]. A realTime of exactly count passes the test below and is caught by
    // the index check of the next Update.
    realTime = time * speed;
    if (realTime > static_cast<float>(count)) {
        time = 0;
        realTime = 0;
    }
}

// --- GBPai ---

void GBPai::Start() {
    oriScale = transform()->LocalScale();
    if (engine::GameObject* effect = effectObject.Get()) {
        effect->SetActive(false);
    }
}

void GBPai::SetTexture(std::shared_ptr<engine::Object> tex) {
    engine::RendererComponent* renderer = paiRenderer.Get();
    if (!renderer) {
        engine::log::Warning("GBPai.SetTexture: no card renderer (paiRenderer)");
        return;
    }
    // Each call makes its own material, so changing this card's texture does not touch a material
    // that other renderers share.
    auto material = std::make_shared<engine::Material>(paiShader);
    material->SetMainTexture(std::move(tex));
    renderer->SetMaterial(std::move(material));
}

void GBPai::DoFlash() {
    bFlash = true;
    if (engine::GameObject* effect = effectObject.Get()) {
        effect->SetActive(true);
    }
}

void GBPai::HideFlash() {
    engine::log::Info("I am HideFlash");
    bFlash = false;
    if (engine::GameObject* effect = effectObject.Get()) {
        effect->SetActive(false);
    }
}

void GBPai::Update() {
    if (!bFlash) {
        return;
    }
    flashT += static_cast<float>(engine::Time::Get().deltaTime);
    // Starts again from 0 and drops the time beyond inTime. HideFlash leaves flashT as it is, so a
    // later DoFlash goes on from there.
    if (flashT > inTime) {
        flashT = 0;
    }
}

// --- lifetime ---

void NcAutoDstroy::Start() {
    // surTime is copied into the routine here; changing it afterwards does not move the removal.
    StartRoutine(DestroyAfter(gameObject(), surTime));
}

void CloseVideoAV::Start() {
    StartRoutine(DeactivateAfter(vio, 8.0f));
}

void RunVisible::Awake() {
    if (engine::GameObject* target = controlObj.Get()) {
        target->SetActive(true);
    }
}

// --- CustomParas / DoCopy ---

void CustomParas::AddCustomParas(engine::GameObject* go, const std::string* str) {
    // A null text leaves an existing tag unchanged, while an empty string overwrites it.
    if (!go || !str) {
        return;
    }
    // Reuses a tag already on the object, so a second call replaces the text rather than adding
    // another component.
    CustomParas* tag = go->GetComponent<CustomParas>();
    if (!tag) {
        tag = go->AddComponent<CustomParas>();
    }
    if (tag) {
        tag->custom = *str;
        tag->showStr = *str;
    }
}

std::string CustomParas::GetCustomParas(engine::GameObject* go) {
    CustomParas* tag = go ? go->GetComponent<CustomParas>() : nullptr;
    // A null object, an object without a tag and an empty tag all give the same empty string, so
    // callers cannot tell them apart.
    return tag ? tag->custom : std::string();
}

void DoCopy::Copy() {
    if (engine::Text* text = IDtext.Get()) {
        NativeClipboard::CopyToClipboard(text->text);
    }
}

} // namespace hall
