// Script registration of the engine's rendering types (module "Engine"): cameras, shaders, materials,
// render textures, renderers (mesh, skinned mesh, sprite), mesh filters and meshes, and curves.
// Materials, render textures, meshes and curves travel shared; components borrowed.

#include "binding/Binding.h"
#include "engine/animation/AnimationCurve.h"
#include "engine/assets/Sprite.h"
#include "engine/graphics/Camera.h"
#include "engine/graphics/Material.h"
#include "engine/graphics/MeshFilter.h"
#include "engine/graphics/RenderTexture.h"
#include "engine/graphics/RendererComponent.h"
#include "engine/graphics/Shader.h"
#include "engine/graphics/SpriteRenderer.h"
#include "presentation/WrapPresentation.h"
#include "script/enginetypes/ValueTables.h"

#include <optional>
#include <string>

namespace hall::presentation {

namespace {

// Every class in this file is described under this module name, so scripts find them all in the
// same place.
constexpr const char* kModule = "Engine";

// --- Camera ---
float CameraAspect(const engine::Camera& c) {
    // The small functions from here on adapt engine calls for the tables below them. Each takes
    // the object as its first argument, which lets a plain function serve as a script method or as
    // the getter or setter of a property.
    return c.Aspect();
}
void SetCameraAspect(engine::Camera& c, float aspect) {
    c.SetAspect(aspect);
}
// Takes no camera because it belongs to the class rather than to one object. The result is null
// when the scene has no main camera, so scripts should test it.
engine::Camera* MainCamera() {
    return engine::Camera::main();
}
// Scripts see the enum as a plain integer; SetClearFlags does the reverse conversion.
int ClearFlags(const engine::Camera& c) {
    return static_cast<int>(c.clearFlags);
}
void SetClearFlags(engine::Camera& c, int flags) {
    // Only 1 to 4 are accepted. Any other number, such as 0 or 5, is ignored without an error and
    // the camera keeps its current mode, so no out-of-range enum value is stored.
    if (flags >= 1 && flags <= 4)
        c.clearFlags = static_cast<engine::CameraClearFlags>(flags);
}
engine::Color Background(const engine::Camera& c) {
    return c.backgroundColor;
}
// Writes the field that RenderLight also sets for its light camera; it shows where the camera
// clears to a solid colour.
void SetBackground(engine::Camera& c, const engine::Color& v) {
    c.backgroundColor = v;
}
glm::vec3 WorldToScreen(const engine::Camera& c, const glm::vec3& p) {
    return c.WorldToScreenPoint(p);
}
glm::vec3 ScreenToWorld(const engine::Camera& c, const glm::vec3& p) {
    return c.ScreenToWorldPoint(p);
}
// The same conversion GameRayCast uses to turn a tap into a ray, offered here to scripts.
engine::Ray ScreenRay(const engine::Camera& c, const glm::vec3& p) {
    return c.ScreenPointToRay(p);
}

using CameraB = binding::ClassBuilder<engine::Camera>;
// Plain fields are bound by member pointer and are readable and writable. clearFlags,
// backgroundColor and aspect go through the functions above, and pixelWidth, pixelHeight and main
// cannot be assigned. A targetTexture set here is held as a shared pointer, like the ones assigned
// in RenderSetup.cpp.
const binding::Member kCameraMembers[] = {
    CameraB::Property<&engine::Camera::fieldOfView>("fieldOfView"),
    CameraB::Property<&engine::Camera::nearClipPlane>("nearClipPlane"),
    CameraB::Property<&engine::Camera::farClipPlane>("farClipPlane"),
    CameraB::Property<&engine::Camera::orthographic>("orthographic"),
    CameraB::Property<&engine::Camera::orthographicSize>("orthographicSize"),
    CameraB::Property<&engine::Camera::cullingMask>("cullingMask"),
    CameraB::Property<&engine::Camera::depth>("depth"),
    CameraB::Property<&engine::Camera::rect>("rect"),
    CameraB::Property<&engine::Camera::targetTexture>("targetTexture"),
    CameraB::Property<&ClearFlags, &SetClearFlags>("clearFlags"),
    CameraB::Property<&Background, &SetBackground>("backgroundColor"),
    CameraB::Property<&CameraAspect, &SetCameraAspect>("aspect"),
    CameraB::ReadOnly<&engine::Camera::PixelWidth>("pixelWidth"),
    CameraB::ReadOnly<&engine::Camera::PixelHeight>("pixelHeight"),
    CameraB::ReadOnly<&MainCamera>("main"),
    CameraB::Method<&engine::Camera::ResetAspect>("ResetAspect"),
    CameraB::Method<&engine::Camera::ResetProjectionMatrix>("ResetProjectionMatrix"),
    CameraB::Method<&WorldToScreen>("WorldToScreenPoint"),
    CameraB::Method<&ScreenToWorld>("ScreenToWorldPoint"),
    CameraB::Method<&ScreenRay>("ScreenPointToRay"),
    CameraB::Method<&engine::Camera::ScreenToViewportPoint>("ScreenToViewportPoint"),
    CameraB::Method<&engine::Camera::ViewportToScreenPoint>("ViewportToScreenPoint"),
    CameraB::Method<&engine::Camera::WorldToViewportPoint>("WorldToViewportPoint"),
    CameraB::Method<&engine::Camera::ViewportToWorldPoint>("ViewportToWorldPoint"),
    CameraB::Method<&engine::Camera::ViewportPointToRay>("ViewportPointToRay"),
};

// --- Shader ---
std::shared_ptr<engine::Shader> FindShader(std::string_view name) {
    // Returns a shared pointer, which a script can pass on to the Material constructor or to a
    // material's shader property.
    return engine::Shader::Find(name);
}
// Global values are keyed by name for all shaders, so a script using a name such as "_paiUpClip"
// writes the same value as GBLaBaSetClip.
void GlobalFloat(std::string_view name, float value) {
    engine::Shader::SetGlobalFloat(name, value);
}
void GlobalVector(std::string_view name, const glm::vec4& value) {
    engine::Shader::SetGlobalVector(name, value);
}
// Accepts any engine::Object at this level, not a particular texture class, so a render texture
// can be passed as well. The pointer is moved on to avoid an extra reference count change.
void GlobalTexture(std::string_view name, std::shared_ptr<engine::Object> texture) {
    engine::Shader::SetGlobalTexture(name, std::move(texture));
}
float GetGlobalFloat(std::string_view name) {
    // The engine returns an optional; a name that was never set reads as 0 in scripts. They
    // therefore cannot tell an unset value from a stored 0.
    return engine::Shader::GetGlobalFloat(name).value_or(0.0f);
}

using ShaderB = binding::ClassBuilder<engine::Shader>;
// Everything but renderQueue is static and works on global shader state. Only floats can be read
// back; vectors and textures can be set but not queried from scripts.
const binding::Member kShaderMembers[] = {
    ShaderB::Static<&FindShader>("Find"),
    ShaderB::ReadOnly<&engine::Shader::RenderQueue>("renderQueue"),
    ShaderB::Static<&GlobalFloat>("SetGlobalFloat"),
    ShaderB::Static<&GlobalVector>("SetGlobalVector"),
    ShaderB::Static<&GlobalTexture>("SetGlobalTexture"),
    ShaderB::Static<&GetGlobalFloat>("GetGlobalFloat"),
};

// --- Material ---
void SetFloat(engine::Material& m, std::string_view name, float v) {
    // The material functions pass the property name straight through, without checking it here.
    // HasProperty lets a script ask first whether the material knows a name.
    m.SetFloat(name, v);
}
float GetFloat(const engine::Material& m, std::string_view name) {
    return m.GetFloat(name);
}
void SetMatColor(engine::Material& m, std::string_view name, const engine::Color& v) {
    m.SetColor(name, v);
}
engine::Color GetMatColor(const engine::Material& m, std::string_view name) {
    return m.GetColor(name);
}
void SetVector(engine::Material& m, std::string_view name, const glm::vec4& v) {
    m.SetVector(name, v);
}
glm::vec4 GetVector(const engine::Material& m, std::string_view name) {
    return m.GetVector(name);
}
// Takes an engine::Object for the same reason as GlobalTexture. The matching getter also returns
// an engine::Object rather than a specific texture type.
void SetTexture(engine::Material& m, std::string_view name, std::shared_ptr<engine::Object> t) {
    m.SetTexture(name, std::move(t));
}
std::shared_ptr<engine::Object> GetTexture(const engine::Material& m, std::string_view name) {
    return m.GetTexture(name);
}
// Offset and scale belong to a named texture property, so a material with two textures can scroll
// or tile them independently.
void SetOffset(engine::Material& m, std::string_view name, const glm::vec2& v) {
    m.SetTextureOffset(name, v);
}
glm::vec2 GetOffset(const engine::Material& m, std::string_view name) {
    return m.GetTextureOffset(name);
}
void SetScale(engine::Material& m, std::string_view name, const glm::vec2& v) {
    m.SetTextureScale(name, v);
}
glm::vec2 GetScale(const engine::Material& m, std::string_view name) {
    return m.GetTextureScale(name);
}
bool HasProperty(const engine::Material& m, std::string_view name) {
    return m.HasProperty(name);
}
std::shared_ptr<engine::Shader> MaterialShader(const engine::Material& m) {
    return m.GetShader();
}
// Swaps the shader on the existing material object, so every holder of that material sees the
// change.
void SetMaterialShader(engine::Material& m, std::shared_ptr<engine::Shader> s) {
    m.SetShader(std::move(s));
}
// The main colour has its own accessors, so a script can use the color property without knowing
// which shader property stands behind it.
engine::Color MainColor(const engine::Material& m) {
    return m.GetMainColor();
}
void SetMainColor(engine::Material& m, const engine::Color& v) {
    m.SetMainColor(v);
}

using MaterialB = binding::ClassBuilder<engine::Material>;
// Scripts build a material from a shader. The script names differ from some C++ names here, for
// example SetOffset is reached as SetTextureOffset and SetMatColor as SetColor. renderQueue is the
// same setting MmSetQueue writes, so with debugTest on that component overwrites a script's value
// each frame.
const binding::Member kMaterialMembers[] = {
    MaterialB::Constructor<std::shared_ptr<engine::Shader>>(),
    MaterialB::Property<&MaterialShader, &SetMaterialShader>("shader"),
    MaterialB::Property<&engine::Material::RenderQueue, &engine::Material::SetRenderQueue>("renderQueue"),
    MaterialB::Property<&engine::Material::MainTexture, &engine::Material::SetMainTexture>("mainTexture"),
    MaterialB::Property<&MainColor, &SetMainColor>("color"),
    MaterialB::Method<&SetFloat>("SetFloat"),
    MaterialB::Method<&GetFloat>("GetFloat"),
    MaterialB::Method<&SetMatColor>("SetColor"),
    MaterialB::Method<&GetMatColor>("GetColor"),
    MaterialB::Method<&SetVector>("SetVector"),
    MaterialB::Method<&GetVector>("GetVector"),
    MaterialB::Method<&SetTexture>("SetTexture"),
    MaterialB::Method<&GetTexture>("GetTexture"),
    MaterialB::Method<&SetOffset>("SetTextureOffset"),
    MaterialB::Method<&GetOffset>("GetTextureOffset"),
    MaterialB::Method<&SetScale>("SetTextureScale"),
    MaterialB::Method<&GetScale>("GetTextureScale"),
    MaterialB::Method<&HasProperty>("HasProperty"),
};

// --- RenderTexture ---
std::shared_ptr<engine::RenderTexture> GetTemporary(int width, int height, std::optional<int> depth) {
    // Scripts may leave out the depth argument, which then counts as 0. ZXEnvirmentSystemInit
    // passes 1 for its scene image instead.
    return engine::RenderTexture::GetTemporary(width, height, depth.value_or(0));
}
// Each texture from GetTemporary should be handed back through here once. The pointer is taken by
// value, so the script's own reference still exists after the call and must not be used for
// drawing any more, as the pool may give the texture out again.
void ReleaseTemporary(std::shared_ptr<engine::RenderTexture> texture) {
    engine::RenderTexture::ReleaseTemporary(texture);
}
int FilterModeOf(const engine::RenderTexture& t) {
    return static_cast<int>(t.GetFilterMode());
}
void SetFilterModeOf(engine::RenderTexture& t, int mode) {
    // Accepts 0 to 2 and ignores the rest, like SetClearFlags does. A script that passes 3 keeps
    // the filter mode it had.
    if (mode >= 0 && mode <= 2)
        t.SetFilterMode(static_cast<engine::FilterMode>(mode));
}

using RenderTextureB = binding::ClassBuilder<engine::RenderTexture>;
// The constructor takes width, height and depth and makes a texture outside the temporary pool.
// Such a texture is freed with Release, while one from GetTemporary goes back with
// ReleaseTemporary.
const binding::Member kRenderTextureMembers[] = {
    RenderTextureB::Constructor<int, int, int>(),
    RenderTextureB::Property<&engine::RenderTexture::Width, &engine::RenderTexture::SetWidth>("width"),
    RenderTextureB::Property<&engine::RenderTexture::Height, &engine::RenderTexture::SetHeight>("height"),
    RenderTextureB::Property<&engine::RenderTexture::Depth, &engine::RenderTexture::SetDepth>("depth"),
    RenderTextureB::Property<&FilterModeOf, &SetFilterModeOf>("filterMode"),
    RenderTextureB::Method<&engine::RenderTexture::Create>("Create"),
    RenderTextureB::Method<&engine::RenderTexture::Release>("Release"),
    RenderTextureB::Method<&engine::RenderTexture::IsCreated>("IsCreated"),
    RenderTextureB::Static<&GetTemporary>("GetTemporary"),
    RenderTextureB::Static<&ReleaseTemporary>("ReleaseTemporary"),
};

// --- renderers ---
engine::MaterialPtr OwnMaterial(engine::RendererComponent& r) {
    return r.material();
}
void SetOwnMaterial(engine::RendererComponent& r, engine::MaterialPtr m) {
    r.SetMaterial(std::move(m));
}
engine::MaterialPtr Shared(const engine::RendererComponent& r) {
    return r.SharedMaterial();
}
void SetShared(engine::RendererComponent& r, engine::MaterialPtr m) {
    r.SetSharedMaterial(std::move(m));
}
// The list is returned by value, so adding or replacing entries in it does not alter the renderer.
// A script has to assign the whole list back to materials for that.
std::vector<engine::MaterialPtr> OwnMaterials(engine::RendererComponent& r) {
    return r.materials();
}
void SetOwnMaterials(engine::RendererComponent& r, std::vector<engine::MaterialPtr> m) {
    r.SetMaterials(std::move(m));
}
std::vector<engine::MaterialPtr> SharedList(const engine::RendererComponent& r) {
    return r.SharedMaterials();
}
// Replaces the whole list at once, as CombineMeshes does for its target. The order matters,
// because entries are matched to submeshes by position.
void SetSharedList(engine::RendererComponent& r, std::vector<engine::MaterialPtr> m) {
    r.SetSharedMaterials(std::move(m));
}

using RendererB = binding::ClassBuilder<engine::RendererComponent>;
// Bound on the base class, so mesh, skinned mesh and sprite renderers all offer these members
// without repeating them. isVisible is worked out by the engine and cannot be set.
const binding::Member kRendererMembers[] = {
    RendererB::Property<&OwnMaterial, &SetOwnMaterial>("material"),
    RendererB::Property<&Shared, &SetShared>("sharedMaterial"),
    RendererB::Property<&OwnMaterials, &SetOwnMaterials>("materials"),
    RendererB::Property<&SharedList, &SetSharedList>("sharedMaterials"),
    RendererB::Property<&engine::RendererComponent::sortingLayerName>("sortingLayerName"),
    RendererB::Property<&engine::RendererComponent::sortingOrder>("sortingOrder"),
    RendererB::ReadOnly<&engine::RendererComponent::Visible>("isVisible"),
};

// Resolves each weak handle to a pointer and returns a new list. A destroyed or missing bone stays
// in the list as null, so index n here is still index n in the renderer and in the mesh's bone
// indices.
std::vector<engine::Transform*> Bones(const engine::SkinnedMeshRenderer& r) {
    std::vector<engine::Transform*> out;
    for (const auto& b : r.bones)
        out.push_back(b.Get());
    return out;
}
engine::Transform* RootBone(const engine::SkinnedMeshRenderer& r) {
    return r.rootBone.Get();
}
// Stored as a handle, so the renderer does not keep the bone alive, and RootBone returns null once
// it is gone. Passing null clears the root bone.
void SetRootBone(engine::SkinnedMeshRenderer& r, engine::Transform* t) {
    r.rootBone = t;
}

using SkinnedB = binding::ClassBuilder<engine::SkinnedMeshRenderer>;
// bones is read-only because Bones builds a copy each time; a script cannot rebind a skeleton
// through it. After CombineMeshes runs, the root's renderer lists the bones of all merged parts
// here.
const binding::Member kSkinnedMembers[] = {
    SkinnedB::Property<&engine::SkinnedMeshRenderer::sharedMesh>("sharedMesh"),
    SkinnedB::ReadOnly<&Bones>("bones"),
    SkinnedB::Property<&RootBone, &SetRootBone>("rootBone"),
};

engine::Color SpriteColor(const engine::SpriteRenderer& r) {
    return r.color;
}
// Reading takes the color field directly, but writing goes through SetColor, so whatever the
// renderer does on a colour change also happens for scripts.
void SetSpriteColor(engine::SpriteRenderer& r, const engine::Color& v) {
    r.SetColor(v);
}

using SpriteRendererB = binding::ClassBuilder<engine::SpriteRenderer>;
const binding::Member kSpriteRendererMembers[] = {
    SpriteRendererB::Property<&engine::SpriteRenderer::sprite>("sprite"),
    SpriteRendererB::Property<&SpriteColor, &SetSpriteColor>("color"),
    SpriteRendererB::Property<&engine::SpriteRenderer::flipX>("flipX"),
    SpriteRendererB::Property<&engine::SpriteRenderer::flipY>("flipY"),
};

using FilterB = binding::ClassBuilder<engine::MeshFilter>;
// Only sharedMesh can be assigned; mesh can be read but not replaced from scripts.
const binding::Member kFilterMembers[] = {
    FilterB::Property<&engine::MeshFilter::sharedMesh>("sharedMesh"),
    FilterB::ReadOnly<&engine::MeshFilter::mesh>("mesh"),
};

// Narrows the container size to int for scripts. It counts the vertices of the whole mesh, not of
// one submesh.
int VertexCount(const engine::Mesh& m) {
    return static_cast<int>(m.vertices.size());
}
using MeshB = binding::ClassBuilder<engine::Mesh>;
// A mesh can be created empty and filled through vertices. Assigning vertices is a plain field
// write, so the script should call RecalculateBounds afterwards to bring the bounds in line with
// the new points.
const binding::Member kMeshMembers[] = {
    MeshB::Constructor<>(),
    MeshB::ReadOnly<&VertexCount>("vertexCount"),
    MeshB::ReadOnly<&engine::Mesh::SubMeshCount>("subMeshCount"),
    MeshB::Property<&engine::Mesh::vertices>("vertices"),
    MeshB::Method<&engine::Mesh::RecalculateBounds>("RecalculateBounds"),
};

// --- AnimationCurve ---
float Evaluate(const engine::AnimationCurve& c, float t) {
    return c.Evaluate(t);
}
// Passes on the engine's integer result, so scripts receive whatever AddKey reports about the new
// key.
int AddKey(engine::AnimationCurve& c, float time, float value) {
    return c.AddKey(time, value);
}
// The engine builds the curve by value. It is moved into a shared pointer here because curves are
// registered with shared ownership, so the script can keep it or store it in a field such as
// moveCurve. From (0, 0) to (1, 10), the curve gives 5 at 0.5.
std::shared_ptr<engine::AnimationCurve> LinearCurve(float t0, float v0, float t1, float v1) {
    return std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Linear(t0, v0, t1, v1));
}

using CurveB = binding::ClassBuilder<engine::AnimationCurve>;
const binding::Member kCurveMembers[] = {
    CurveB::Constructor<>(),
    CurveB::Method<&Evaluate>("Evaluate"),
    CurveB::Method<&AddKey>("AddKey"),
    CurveB::ReadOnly<&engine::AnimationCurve::Length>("length"),
    CurveB::Static<&LinearCurve>("Linear"),
};

// Looks the class up by its C++ type rather than by its script name, so it also finds a
// registration made under another module.
template <class T>
bool Registered(const binding::State& state) {
    return state.FindClass(binding::TypeId<T>()) != nullptr;
}

} // namespace

// Registers the classes with the script state, each with its base. Renderer comes before the three
// kinds that name it as their base, and this order should be kept when more are added. Types that
// scripts may hold on to are marked Shared.
void OpenGraphicsTypes(binding::State& state) {
    state.Register(CameraB::Describe<engine::Component>(kModule, "Camera", kCameraMembers));
    state.Register(ShaderB::Describe<engine::Object>(kModule, "Shader", kShaderMembers));
    state.Register(MaterialB::Describe<engine::Object>(kModule, "Material", kMaterialMembers,
                                                       binding::Ownership::Shared));
    state.Register(RenderTextureB::Describe<engine::Object>(kModule, "RenderTexture", kRenderTextureMembers,
                                                            binding::Ownership::Shared));
    state.Register(RendererB::Describe<engine::Component>(kModule, "Renderer", kRendererMembers));
    // MeshRenderer adds no members of its own, hence the empty span; scripts use what it inherits
    // from Renderer.
    state.Register(binding::ClassBuilder<engine::MeshRenderer>::Describe<engine::RendererComponent>(
        kModule, "MeshRenderer", std::span<const binding::Member>()));
    state.Register(
        SkinnedB::Describe<engine::RendererComponent>(kModule, "SkinnedMeshRenderer", kSkinnedMembers));
    state.Register(SpriteRendererB::Describe<engine::RendererComponent>(kModule, "SpriteRenderer",
                                                                        kSpriteRendererMembers));
    state.Register(FilterB::Describe<engine::Component>(kModule, "MeshFilter", kFilterMembers));
    state.Register(
        MeshB::Describe<engine::Object>(kModule, "Mesh", kMeshMembers, binding::Ownership::Shared));
    // The curve type may already be in the state when this runs, so it is registered only if it is
    // absent, which avoids a second description of the same type. It is also the one class here
    // described without a base.
    if (!Registered<engine::AnimationCurve>(state))
        state.Register(
            CurveB::Describe(kModule, "AnimationCurve", kCurveMembers, binding::Ownership::Shared));
}

} // namespace hall::presentation
