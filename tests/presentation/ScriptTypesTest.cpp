// The rendering types and presentation classes as scripts see them.

#include "PresentationFixture.h"
#include "engine/graphics/Camera.h"
#include "engine/graphics/RendererComponent.h"
#include "engine/graphics/SpriteRenderer.h"
#include "presentation/AnimationComponents.h"

namespace {

class ScriptTypesTest : public presentationtest::PresentationFixture {
protected:
    // Runs a chunk and takes its first result as text; the chunks join or convert their values
    // into one string before returning.
    std::string Text(const std::string& code) { return Run(code).at(0).AsString(); }
};

TEST_F(ScriptTypesTest, RenderingTypesReachScripts) {
    engine::GameObject* cam = Make("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<engine::Camera>();
    engine::GameObject* quad = Make("Quad");
    auto* renderer = quad->AddComponent<engine::MeshRenderer>();
    renderer->SetSharedMaterial(std::make_shared<engine::Material>(engine::Shader::Find("Unlit")));
    quad->AddComponent<engine::SpriteRenderer>()->sortingOrder = 4;
    struct Case {
        const char* code;
        const char* expected;
    };
    // The rows share the objects above but check separate types. Numbers such as 0.5 and 0.25 are
    // exact in binary, so their text has no rounding tail. The temporary texture's state is put
    // into a string before it is released, and the line from (0, 0) to (2, 4) gives 2 at time 1.
    const Case cases[] = {
        {"local c = Engine.Camera.main; c.cullingMask = 8192; c.aspect = 2\n"
         "return c.cullingMask .. ' ' .. c.aspect .. ' ' .. c.gameObject.name",
         "8192 2 Main Camera"},
        {"local r = Engine.GameObject.Find('Quad'):GetComponent('MeshRenderer')\n"
         "local m = r.material; m:SetFloat('_Alpha', 0.5); m:SetTextureOffset('_MainTex', {x=0.25, y=0})\n"
         "return tostring(r.sharedMaterial == m) .. ' ' .. m:GetFloat('_Alpha') .. ' ' .. "
         "m:GetTextureOffset('_MainTex').x .. ' ' .. m.shader.name",
         "true 0.5 0.25 Unlit"},
        {"local t = Engine.RenderTexture.GetTemporary(64, 32, 1)\n"
         "local s = t.width .. 'x' .. t.height .. ' ' .. tostring(t:IsCreated())\n"
         "Engine.RenderTexture.ReleaseTemporary(t); return s",
         "64x32 false"},
        {"local s = Engine.GameObject.Find('Quad'):GetComponent('SpriteRenderer')\n"
         "s.color = {x=1, y=0, z=0, w=0.5}; return s.sortingOrder .. ' ' .. s.color.w",
         "4 0.5"},
        {"local c = Engine.AnimationCurve.Linear(0, 0, 2, 4); return tostring(c:Evaluate(1))", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Text(c.code), c.expected);
    }
    // The script changed the material through r.material; reading it here from C++ has to give
    // that same material, not a fresh copy.
    EXPECT_EQ(renderer->material()->GetFloat("_Alpha"), 0.5f);
}

TEST_F(ScriptTypesTest, CurveListAndForwarderArgumentErrors) {
    engine::GameObject* go = Make("Curves");
    // Kept inactive while the component is added and its list filled, so the list is in place
    // before activation.
    go->SetActive(false);
    auto* library = go->AddComponent<hall::AnimationCurveManager>();
    library->curveInfoList = {
        {"a", std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Constant(0, 1, 3))}};
    go->SetActive(true);
    // The list is indexed from 0 in the script, unlike a plain Lua table, while # still gives its
    // length of 1.
    EXPECT_EQ(Text("local list = "
                   "Engine.GameObject.Find('Curves'):GetComponent('AnimationCurveManager').curveInfoList\n"
                   "return #list .. ' ' .. list[0].name .. ' ' .. list[0].curve:Evaluate(0)"),
              "1 a 3");
    // Caught by hand because the message is checked too: the object is argument 1, so the text 'x'
    // is reported as argument 2.
    try {
        Run("LuaFramework.Util.Set3DNumber(Engine.GameObject.Find('Curves'), 'x')");
        FAIL() << "a text where a number belongs must fail";
    } catch (const binding::ScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("bad argument #2 to 'Set3DNumber'"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(Text("return type(__UtilPresentation)"), "nil"); // the helper table is gone
    EXPECT_EQ(Text("return type(LuaFramework.Util.SetRenderImager) .. type(LuaFramework.Util.DataPath)"),
              "functionstring");
}

} // namespace
