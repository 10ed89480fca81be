/*
 * Sets up engine rendering state from small scene components, mostly once in Start and then by
 * refreshing matrices or shader values each frame. One component owns a process-wide scene image,
 * taken from the render texture pool in Awake, which another puts on a material. Several create
 * extra cameras that draw chosen layers into a texture, and two of those copy view and projection
 * from an existing camera every Update. Others publish global shader values, set render queues,
 * merge skinned meshes or aim a camera. References to engine objects are kept as handles and
 * tested before use, so a vanished object turns the step into a no-op.
 */
#include "presentation/RenderSetup.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/graphics/MeshFilter.h"
#include "engine/graphics/RendererComponent.h"
#include "engine/graphics/Shader.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

namespace hall {

namespace {

// Written by each GBSceneImage as it starts, so with several of them the last to start is the one
// Instances() returns.
engine::Handle<GBSceneImage> g_sceneImageInstance;
engine::Handle<ZXEnvirmentSystemInit> g_sceneImageOwner; // who made the current scene image

/// A new child of parent at its origin.
engine::GameObject* MakeChild(engine::Component& owner, const std::string& name) {
    // The child's local transform is reset to identity after parenting, so it sits exactly on its
    // owner and moves with it.
    engine::GameObject* child = owner.engine().CreateGameObject(name);
    child->transform()->SetParent(owner.transform(), false);
    child->transform()->SetLocalPosition(glm::vec3(0.0f));
    child->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
    child->transform()->SetLocalScale(glm::vec3(1.0f));
    return child;
}

engine::RendererComponent* RendererOf(const engine::Component& c) {
    return c.gameObject()->GetComponent<engine::RendererComponent>();
}

void WarnMissing(const engine::Component& c, const char* what) {
    engine::log::Warning(c.TypeName() + " on \"" + c.gameObject()->Name() + "\": " + what);
}

} // namespace

// --- ZXEnvirmentSystemInit ---

std::shared_ptr<engine::RenderTexture>& ZXEnvirmentSystemInit::SceneImage() {
    static std::shared_ptr<engine::RenderTexture> image;
    return image;
}

// Picks the image size, returns any earlier image to the pool and installs a new one as the shared
// image. With screenBufAuto the configured width and height are ignored in favour of the screen
// size times the ratio, cut down to whole pixels: a 1001 x 601 screen at 0.5 gives 500 x 300.
void ZXEnvirmentSystemInit::Awake() {
    int width = screenBufWidth;
    int height = screenBufHeight;
    if (screenBufAuto) {
        width = static_cast<int>(
            std::trunc(static_cast<double>(engine::Screen::Width()) * screenBufAutoDownRatio));
        height = static_cast<int>(
            std::trunc(static_cast<double>(engine::Screen::Height()) * screenBufAutoDownRatio));
    }
    // This is a reference to the static pointer itself, so the assignment below replaces the image
    // for every later caller of SceneImage().
    auto& shared = SceneImage();
    if (shared) {
        engine::RenderTexture::ReleaseTemporary(shared); // replaced: the old image goes back to the pool
    }
    shared = engine::RenderTexture::GetTemporary(width, height, 1);
    shared->SetFilterMode(engine::FilterMode::Point);
    shared->Create();
    // Ownership passes to the newest maker. An earlier one that is still alive no longer releases
    // anything when it is destroyed.
    g_sceneImageOwner = this;
}

void ZXEnvirmentSystemInit::OnDestroy() {
    auto& shared = SceneImage();
    // Only the current owner may release. If A wakes, then B wakes, B has already returned A's
    // image, and destroying A afterwards must leave B's image alone.
    if (g_sceneImageOwner.Get() == this && shared) {
        engine::RenderTexture::ReleaseTemporary(shared);
        // Clearing the static makes SceneImage() read as null, so a ScreenSetting that starts
        // later keeps its own texture instead of picking up a released one.
        shared.reset();
    }
}

// --- ScreenSetting ---

void ScreenSetting::Start() {
    // Runs once: enables the renderer, optionally shows the scene image on it, then removes this
    // component. The image has to exist by now, because nothing looks for it again; without one
    // the renderer is still enabled with the texture it had.
    if (engine::RendererComponent* renderer = RendererOf(*this)) {
        renderer->SetEnabled(true);
        if (initSceneImage && ZXEnvirmentSystemInit::SceneImage()) {
            renderer->material()->SetMainTexture(ZXEnvirmentSystemInit::SceneImage());
        }
    } else {
        WarnMissing(*this, "no renderer");
    }
    // Destroys the component only, not its game object, so the renderer set up above stays.
    engine::Destroy(this);
}

// --- GBSceneImage ---

GBSceneImage* GBSceneImage::Instances() {
    return g_sceneImageInstance.Get();
}

// Builds a second camera on a child object, rendering into sceneImage. The child is switched off
// before the camera is configured, so whoever wants the image must activate it through
// extraCamera.
void GBSceneImage::Start() {
    g_sceneImageInstance = this;
    engine::GameObject* child = MakeChild(*this, "SceneImageCamera");
    auto* camera = child->AddComponent<engine::Camera>();
    child->SetActive(false);
    if (engine::Camera* own = gameObject()->GetComponent<engine::Camera>()) {
        // Copied once. A later change to this object's own projection does not reach the extra
        // camera.
        camera->SetProjectionMatrix(own->ProjectionMatrix());
    } else {
        WarnMissing(*this, "no camera to copy the projection from");
    }
    // A mask with only bit 30 set, so this camera draws that one layer and nothing else.
    camera->cullingMask = 1 << 30;
    camera->targetTexture = sceneImage;
    extraCamera = camera;
}

// --- RefractCamera ---

void RefractCamera::Start() {
    // Creates the camera that draws layer 23 alone into refractTexture. Its view and projection
    // are not set here; Update supplies them from the main camera.
    engine::GameObject* child = MakeChild(*this, "_refractCamera");
    auto* camera = child->AddComponent<engine::Camera>();
    camera->cullingMask = 1 << 23;
    camera->targetTexture = refractTexture;
    _refractCamera = camera;
}

void RefractCamera::Update() {
    engine::Camera* camera = _refractCamera.Get();
    engine::Camera* main = engine::Camera::main();
    if (!camera) {
        return;
    }
    if (!main) {
        // The flag limits the warning to once per component, since this branch would otherwise log
        // on every frame without a main camera.
        if (!m_reportedNoMain) {
            WarnMissing(*this, "no main camera to follow");
            m_reportedNoMain = true;
        }
        return;
    }
    // Both matrices are copied each frame so that the refraction texture lines up with what the
    // main camera sees, even when that camera moves, zooms or is replaced by another.
    camera->SetWorldToCameraMatrix(main->WorldToCameraMatrix());
    camera->SetProjectionMatrix(main->ProjectionMatrix());
}

// --- RenderLight ---

void RenderLight::Start() {
    // Unlike the other extra cameras this one is not parented to its owner, which is why OnDestroy
    // has to remove it explicitly.
    engine::GameObject* object = engine().CreateGameObject("_RTLightRenderingCamera");
    auto* camera = object->AddComponent<engine::Camera>();
    // 8192 is 1 << 13, so only layer 13 is drawn into the light texture.
    camera->cullingMask = 8192;
    camera->targetTexture = lighttingTexture;
    // Clearing to opaque black each time means that pixels no layer 13 object covers hold no
    // light.
    camera->clearFlags = engine::CameraClearFlags::SolidColor;
    camera->backgroundColor = engine::Color{0, 0, 0, 1};
    mainCamCopy = camera;
}

// Follows the camera on this same object, not the main camera. If either camera is missing the
// frame is skipped and the copy keeps its last matrices.
void RenderLight::Update() {
    engine::Camera* copy = mainCamCopy.Get();
    engine::Camera* own = gameObject()->GetComponent<engine::Camera>();
    if (!copy || !own) {
        return;
    }
    copy->SetWorldToCameraMatrix(own->WorldToCameraMatrix());
    copy->SetProjectionMatrix(own->ProjectionMatrix());
}

void RenderLight::OnDestroy() {
    // The light camera is a root object of its own: it goes with its owner.
    if (engine::Camera* copy = mainCamCopy.Get()) {
        // Destroys the whole game object, since removing only the camera component would leave an
        // empty root object behind.
        engine::Destroy(copy->gameObject());
    }
}

// --- global values ---

void SunViewMatrixSetting::Update() {
    if (engine::Camera* own = gameObject()->GetComponent<engine::Camera>()) {
        engine::Shader::SetGlobalMatrix("_ShadowView", own->WorldToCameraMatrix());
        engine::Shader::SetGlobalMatrix("_ShadowViewProj", own->ProjectionMatrix());
    }
}

void SetGlobalLightPos::Update() {
    // The world position goes into xyz and w is always 0. It is sent every frame, so with several
    // of these components the last one updated wins.
    engine::Shader::SetGlobalVector("MainLightPos", glm::vec4(transform()->Position(), 0.0f));
}

void SetRttScreenSize::Start() {
    if (!rtt) {
        WarnMissing(*this, "no render target (rtt)");
        return;
    }
    // The size is taken once at start; a later change of screen size is not followed.
    rtt->SetWidth(engine::Screen::Width());
    rtt->SetHeight(engine::Screen::Height());
}

// --- GBLaBaSetClip ---

void GBLaBaSetClip::Start() {
    // Looks up the two marker children by name and publishes their world heights at once. Update
    // then only has to send changes. A missing marker gives a warning, and its shader value is
    // left untouched.
    upClipLine = transform()->Find("upClip");
    downClipLine = transform()->Find("downClip");
    if (engine::Transform* up = upClipLine.Get()) {
        oldUp = up->Position().y;
        engine::Shader::SetGlobalFloat("_paiUpClip", oldUp);
    } else {
        WarnMissing(*this, "no child \"upClip\"");
    }
    if (engine::Transform* down = downClipLine.Get()) {
        oldDown = down->Position().y;
        engine::Shader::SetGlobalFloat("_paiDownClip", oldDown);
    } else {
        WarnMissing(*this, "no child \"downClip\"");
    }
}

void GBLaBaSetClip::Update() {
    // An exact float comparison is enough here: a marker at rest returns the same value, and any
    // real movement should be sent. Moving from 1.5 to 1.6 sends 1.6 once, then nothing until the
    // next move.
    if (engine::Transform* up = upClipLine.Get(); up && up->Position().y != oldUp) {
        oldUp = up->Position().y;
        engine::Shader::SetGlobalFloat("_paiUpClip", oldUp);
    }
    if (engine::Transform* down = downClipLine.Get(); down && down->Position().y != oldDown) {
        oldDown = down->Position().y;
        engine::Shader::SetGlobalFloat("_paiDownClip", oldDown);
    }
}

// --- materials ---

void MmSetQueue::Start() {
    if (engine::RendererComponent* renderer = RendererOf(*this)) {
        // Kept in mm so that Update can change the queue again without looking up the renderer.
        mm = renderer->material();
        mm->SetRenderQueue(queueIndex);
    } else {
        WarnMissing(*this, "no renderer");
    }
}

void MmSetQueue::Update() {
    // With debugTest on, the queue is applied every frame, so edits to queueIndex show while
    // running. Otherwise the value from Start stands.
    if (debugTest && mm) {
        mm->SetRenderQueue(queueIndex);
    }
}

void Billboard::Start() {
    if (engine::RendererComponent* renderer = RendererOf(*this)) {
        renderer->material();
    }
}

// --- CombineMeshes ---

void CombineMeshes::Combine() {
    // Gathers the submeshes, materials and bones of all skinned parts in one pass, in the same
    // part order, then hands them to a single renderer on the root.
    engine::GameObject* root = gameObject();
    // Both lists are taken before anything is destroyed or added, so the loops below work on a
    // fixed set.
    const std::vector<engine::Transform*> transforms = root->GetComponentsInChildren<engine::Transform>();
    const std::vector<engine::SkinnedMeshRenderer*> parts =
        root->GetComponentsInChildren<engine::SkinnedMeshRenderer>();
    std::vector<engine::MaterialPtr> materials;
    std::vector<engine::CombineInstance> combine;
    std::vector<engine::Handle<engine::Transform>> bones;
    for (engine::SkinnedMeshRenderer* part : parts) {
        for (const engine::MaterialPtr& m : part->SharedMaterials()) {
            materials.push_back(m);
        }
        if (part->sharedMesh) {
            // One entry per submesh with an identity matrix, so no offset is applied to the
            // vertices. Parts with 2 and 1 submeshes give three entries in that order.
            for (int s = 0; s < part->sharedMesh->SubMeshCount(); ++s) {
                combine.push_back({part->sharedMesh, s, glm::mat4(1.0f)});
            }
        }
        for (const engine::Handle<engine::Transform>& bone : part->bones) {
            // Bones are matched by name against the transforms under the root, and the first match
            // wins, so names should be unique there. No match leaves a null.
            engine::Transform* found = nullptr;
            if (engine::Transform* b = bone.Get()) {
                for (engine::Transform* t : transforms) {
                    if (t->gameObject()->Name() == b->gameObject()->Name()) {
                        found = t;
                        break;
                    }
                }
            }
            // Bones are appended per part without removing duplicates: if the first part has 20
            // bones, the second part's bone 0 lands at index 20.
            bones.emplace_back(found); // a missing bone keeps its place so indices stay aligned
        }
        // The root may carry a skinned renderer itself. It is a source like the others but must
        // survive, because it becomes the target below.
        if (part->gameObject() != root) {
            engine::Destroy(part->gameObject()); // at the end of the frame
        }
    }
    auto* target = root->GetComponent<engine::SkinnedMeshRenderer>();
    if (!target) {
        target = root->AddComponent<engine::SkinnedMeshRenderer>();
    }
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->SetName(root->Name() + " combined");
    mesh->CombineMeshes(combine, false, false);
    target->sharedMesh = mesh;
    target->bones = std::move(bones);
    target->SetSharedMaterials(std::move(materials));
}

// --- cameras ---

void GFLookAtCamera::LateUpdate() {
    engine::Transform* aim = target.Get();
    engine::Transform* camera = CameraTrans.Get();
    if (!aim || !camera) {
        return;
    }
    const glm::vec3 direction = aim->Position() - camera->Position();
    const float length = glm::length(direction);
    // Written as a negated comparison so that NaN is rejected along with zero; infinity is caught
    // by the second test. Without this the division below would yield an unusable rotation.
    if (!(length > 0) || !std::isfinite(length)) {
        return; // no direction to look along
    }
    const glm::vec3 forward = direction / length;
    glm::vec3 up(0, 1, 0);
    // A dot product above 0.9999 means within about 0.8 degrees of vertical, where world up is
    // almost parallel to forward and the look rotation would be undefined.
    if (std::abs(glm::dot(forward, up)) > 0.9999f) {
        up = glm::vec3(0, 0, 1); // straight up or down: any roll will do
    }
    camera->SetRotation(glm::quatLookAtLH(forward, up));
}

void GFSetCameraAspect::Start() {
    cam = gameObject()->GetComponent<engine::Camera>();
}

// The square aspect is reapplied each frame, so a value set elsewhere does not last past the next
// Update. Without a camera on this object nothing happens.
void GFSetCameraAspect::Update() {
    if (engine::Camera* camera = cam.Get()) {
        camera->SetAspect(1.0f);
    }
}

void CameraSetting::Start() {
    cam = gameObject()->GetComponent<engine::Camera>();
}

} // namespace hall
