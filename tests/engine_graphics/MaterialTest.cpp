/*
 * Checks the values a material stores, the private copy a renderer makes of a shared material, the
 * shader-wide globals and the pool of temporary render textures. Where a setter is given an
 * infinite or NaN number, the earlier value stands. The globals and the pool belong to the whole
 * process, so their tests clear them at the start and again at the end.
 */
#include "engine/graphics/Material.h"

#include "engine/EngineTestSupport.h"
#include "engine/assets/Texture2D.h"
#include "engine/graphics/RenderTexture.h"
#include "engine/graphics/RendererComponent.h"
#include "engine/graphics/Shader.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

using engine::Material;

TEST(MaterialTest, ValuesDefaultsAndRefusals) {
    Material m(engine::Shader::Find("Unlit/Texture"));
    // Names that were not set still read as something usable: 0 for a float, 1 for a texture
    // scale.
    EXPECT_EQ(m.GetFloat("_Alpha"), 0.0f);
    EXPECT_EQ(m.GetTextureScale("_MainTex"), glm::vec2(1.0f));
    EXPECT_EQ(m.RenderQueue(), 2000);
    m.SetFloat("_Alpha", 0.5f);
    m.SetFloat("_Alpha", std::numeric_limits<float>::infinity());
    EXPECT_EQ(m.GetFloat("_Alpha"), 0.5f);
    m.SetTextureOffset("_MainTex", {0.25f, 0.5f});
    m.SetRenderQueue(3100);
    EXPECT_EQ(m.RenderQueue(), 3100);
    // A negative queue drops the override, so the material goes back to the 2000 it began with.
    m.SetRenderQueue(-1);
    EXPECT_EQ(m.RenderQueue(), 2000);
    auto tex = std::make_shared<engine::Texture2D>(2, 2);
    // The main texture lives in the "_MainTex" slot. Setting it leaves the offset given earlier in
    // place, and asking the slot for a render texture gives null because it holds the other kind.
    m.SetMainTexture(tex);
    EXPECT_EQ(m.GetTexture2D("_MainTex"), tex);
    EXPECT_EQ(m.GetRenderTexture("_MainTex"), nullptr);
    EXPECT_EQ(m.GetTextureOffset("_MainTex"), glm::vec2(0.25f, 0.5f));
}

TEST(MaterialTest, ACopyHasItsOwnValues) {
    Material a(engine::Shader::Find("S"));
    a.SetFloat("_Alpha", 1.0f);
    // The copy shares the shader but owns its values and gets an id of its own, so writing to b
    // leaves a at 1.
    Material b(a);
    b.SetFloat("_Alpha", 0.0f);
    EXPECT_EQ(a.GetFloat("_Alpha"), 1.0f);
    EXPECT_EQ(b.GetShader(), a.GetShader());
    EXPECT_NE(a.InstanceId(), b.InstanceId());
}

TEST(MaterialTest, SceneDataForm) {
    auto m = Material::FromJson(nlohmann::json::parse(
        R"({"shader":"Fx/Alpha","renderQueue":3000,"floats":{"_Alpha":0.25},"colors":{"_Color":[1,0,0,1]}})"));
    EXPECT_EQ(m->GetShader()->Name(), "Fx/Alpha");
    EXPECT_EQ(m->RenderQueue(), 3000);
    EXPECT_EQ(m->GetFloat("_Alpha"), 0.25f);
    EXPECT_EQ(m->GetMainColor(), (engine::Color{1, 0, 0, 1}));
    // A string where a number belongs is an error for the caller, not a value to skip.
    EXPECT_THROW(Material::FromJson(nlohmann::json::parse(R"({"floats":{"_A":"x"}})")), engine::FieldError);
}

class RendererMaterialTest : public enginetest::EngineFixture {};

TEST_F(RendererMaterialTest, MaterialGivesTheRendererOneOwnCopy) {
    auto shared = std::make_shared<Material>(engine::Shader::Find("S"));
    auto* a = m_engine->CreateGameObject("A")->AddComponent<engine::MeshRenderer>();
    auto* b = m_engine->CreateGameObject("B")->AddComponent<engine::MeshRenderer>();
    a->SetSharedMaterial(shared);
    b->SetSharedMaterial(shared);
    // The first call copies the shared material and later calls return that same copy. Writing to
    // it therefore reaches neither the shared one nor b, which still uses it.
    auto own = a->material();
    EXPECT_NE(own, shared);
    EXPECT_EQ(a->material(), own); // made once
    own->SetFloat("_Alpha", 0.5f);
    EXPECT_EQ(shared->GetFloat("_Alpha"), 0.0f);
    EXPECT_EQ(b->SharedMaterial(), shared);
    std::weak_ptr<Material> weakOwn = own;
    // The test's own reference has to go first, or it would keep the copy alive after the renderer
    // lets go of it.
    own.reset();
    a->SetSharedMaterial(shared); // replacing releases the copy
    EXPECT_TRUE(weakOwn.expired());
    // A renderer that was given no material still hands one out.
    auto* bare = m_engine->CreateGameObject("C")->AddComponent<engine::MeshRenderer>();
    EXPECT_NE(bare->material(), nullptr);
}

TEST(ShaderGlobalsTest, GlobalsAreStoredAndCounted) {
    engine::Shader::ResetGlobals();
    EXPECT_FALSE(engine::Shader::GetGlobalFloat("_paiUpClip"));
    engine::Shader::SetGlobalFloat("_paiUpClip", 1.5f);
    // The refused NaN neither replaces 1.5 nor counts as a write, so the count stays at 1.
    engine::Shader::SetGlobalFloat("_paiUpClip", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(engine::Shader::GetGlobalFloat("_paiUpClip"), 1.5f);
    EXPECT_EQ(engine::Shader::GlobalWriteCount("_paiUpClip"), 1u);
    // A name holds a value of one kind: read as a matrix, this vector counts as not set.
    engine::Shader::SetGlobalVector("MainLightPos", {1, 2, 3, 0});
    EXPECT_EQ(engine::Shader::GetGlobalVector("MainLightPos"), glm::vec4(1, 2, 3, 0));
    EXPECT_FALSE(engine::Shader::GetGlobalMatrix("MainLightPos")); // another kind
    // Finding the same name twice gives the same shader object, so shaders can be compared by
    // pointer.
    EXPECT_EQ(engine::Shader::Find("A"), engine::Shader::Find("A"));
    EXPECT_EQ(engine::Shader::Find(""), nullptr);
    engine::Shader::ResetGlobals();
}

TEST(RenderTexturePoolTest, TemporariesAreCountedAndReused) {
    auto& pool = engine::RenderTexturePool::Instance();
    pool.Clear();
    auto a = engine::RenderTexture::GetTemporary(960, 540, 1);
    EXPECT_EQ(a->Width(), 960);
    EXPECT_EQ(a->Depth(), 1);
    EXPECT_EQ(pool.References(a), 1);
    auto b = engine::RenderTexture::GetTemporary(960, 540, 1);
    EXPECT_NE(a, b); // a is in use
    // The second reference means two releases are needed: the count goes from 2 to 1, when the
    // texture is still in use, and then to 0, when it becomes free. The one still in use after
    // that is b.
    EXPECT_TRUE(pool.AddReference(a));
    engine::RenderTexture::ReleaseTemporary(a);
    EXPECT_EQ(pool.References(a), 1);
    engine::RenderTexture::ReleaseTemporary(a);
    EXPECT_EQ(pool.References(a), 0);
    EXPECT_EQ(pool.InUse(), 1u);
    // The pool keeps the reference itself, so a counts as in use again although the returned
    // pointer is dropped here.
    EXPECT_EQ(engine::RenderTexture::GetTemporary(960, 540, 1), a); // free again: taken back
    EXPECT_NE(engine::RenderTexture::GetTemporary(960, 540, 0), a); // another depth
    testsupport::LogCapture log;
    // A texture made directly was not handed out by the pool, so releasing it changes nothing and
    // logs a warning.
    EXPECT_FALSE(pool.Release(std::make_shared<engine::RenderTexture>(4, 4)));
    EXPECT_TRUE(log.Contains("not a temporary", engine::LogType::Warning));
    pool.Release(b);
    // Trim drops the textures that are free, b among them since its release just above.
    pool.Trim();
    EXPECT_EQ(pool.FreeCount(), 0u);
    pool.Clear();
}

TEST(RenderTextureTest, SidesAreAtLeastOneAndResizingReleases) {
    engine::RenderTexture rt(0, -5);
    EXPECT_EQ(rt.Width(), 1);
    EXPECT_EQ(rt.Height(), 1);
    rt.SetWidth(4);
    rt.SetHeight(2);
    ASSERT_TRUE(rt.Create());
    // 4 by 2 pixels at 4 bytes each make 32 bytes. A new width no longer fits that storage, so it
    // is dropped and the texture must be created again.
    EXPECT_EQ(rt.Pixels().size(), 4u * 2u * 4u);
    rt.SetWidth(8);
    EXPECT_FALSE(rt.IsCreated());
    EXPECT_TRUE(rt.Pixels().empty());
}

} // namespace
