/*
 * Steps small presentation components through frames of chosen length and reads the result from
 * materials, transforms, active flags or the clipboard. Fields are set from C++, while several
 * tests also reach the component by name from a Lua snippet. Where a component uses its fields in
 * its creation step, its object is made inactive first, filled in and only then activated. Frame
 * lengths and counts are picked so that each check falls clearly before or after the moment a
 * component should act.
 */
#include "presentation/AnimationComponents.h"

#include "PresentationFixture.h"
#include "device/Clipboard.h"
#include "engine/Transform.h"
#include "engine/animation/AnimationCurve.h"
#include "engine/assets/Texture2D.h"
#include "engine/graphics/RendererComponent.h"
#include "engine/ui/Graphic.h"

#include <nlohmann/json.hpp>

namespace {

using presentationtest::ExpectNear;

class AnimationComponentsTest : public presentationtest::PresentationFixture {
protected:
    // Each call creates a new material, so a value written by one test object cannot appear on
    // another.
    engine::MeshRenderer* WithRenderer(engine::GameObject* go) {
        auto* r = go->AddComponent<engine::MeshRenderer>();
        r->SetSharedMaterial(std::make_shared<engine::Material>(engine::Shader::Find("Fx/Sheet")));
        return r;
    }
};

TEST_F(AnimationComponentsTest, CurveLibraryKeepsTheFirstOfTwoNamesAndTraversesEveryEntry) {
    engine::GameObject* go = Make("Curves");
    go->SetActive(false); // fields first, then the creation step
    auto* library = go->AddComponent<hall::AnimationCurveManager>();
    auto first = std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Linear(0, 0, 1, 1));
    auto second = std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Constant(0, 1, 5));
    // The third entry repeats "fly" with another curve. Lookup by name keeps the first and logs
    // the repeat once, but the list itself still holds all three.
    library->curveInfoList = {{"fly", first}, {"fade", second}, {"fly", second}};
    go->SetActive(true);
    EXPECT_EQ(library->GetAnimationCurve("fly"), first);
    EXPECT_EQ(library->GetAnimationCurve("none"), nullptr);
    EXPECT_EQ(log.Count("有重复的动画文件名"), 1u);
    EXPECT_TRUE(log.Contains("初始化 AnimationCurveManager   end", engine::LogType::Log));
    // Each pair has the name at index 0 and the curve at index 1. At 0.5 the linear curve gives
    // 0.5 and the constant one 5, so the repeated "fly" appears as "fly=5". Passing nil to
    // Traverse must not raise an error, or the snippet would never reach its return.
    const std::string visited =
        Run("local lib = Engine.GameObject.Find('Curves'):GetComponent('AnimationCurveManager')\n"
            "local out = {}\n"
            "lib:Traverse(function(pair) table.insert(out, pair[0] .. '=' .. pair[1]:Evaluate(0.5)) end)\n"
            "lib:Traverse(nil)\n"
            "return table.concat(out, ',') .. ';' .. lib:GetAnimationCurve('fade'):Evaluate(0)")
            .at(0)
            .AsString();
    EXPECT_EQ(visited, "fly=0.5,fade=5,fly=5;5");
}

TEST_F(AnimationComponentsTest, CurveLibraryFromSceneData) {
    const auto* type = m_engine->Registry().Find("AnimationCurveManager");
    ASSERT_NE(type, nullptr);
    engine::GameObject* go = Make("Curves");
    go->SetActive(false);
    auto* library = go->AddComponent<hall::AnimationCurveManager>();
    // The field reader must be able to resolve references to objects and templates. A curve list
    // contains none, so null answers are enough.
    struct NoRefs : engine::FieldReader {
        engine::GameObject* ResolveObject(const nlohmann::json&) override { return nullptr; }
        engine::PrefabPtr ResolveTemplate(const nlohmann::json&) override { return nullptr; }
    } reader;
    // Reads the field through its registered type, as scene data would. Each key is a time and a
    // value, so halfway between [0, 0] and [1, 2] the curve gives 1.
    type->FindField("curveInfoList")
        ->read(*library, nlohmann::json::parse(R"([{"name": "up", "curve": [[0, 0], [1, 2]]}])"), reader);
    go->SetActive(true);
    ASSERT_NE(library->GetAnimationCurve("up"), nullptr);
    EXPECT_FLOAT_EQ(library->GetAnimationCurve("up")->Evaluate(0.5f), 1.0f);
}

TEST_F(AnimationComponentsTest, FadeReachesItsEndOnTheStepItsTimeIsUpThenStops) {
    engine::GameObject* go = Make("Glow");
    auto* renderer = WithRenderer(go);
    auto* fade = go->AddComponent<hall::AphaAnimation>();
    fade->curve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    fade->duration = 0.5f;
    fade->form = 1;
    fade->to = 0;
    // Three steps make 0.375 s of 0.5 s, or three quarters of the way from 1 to 0, which leaves
    // 0.25. Steps of 0.125 are exact in binary, so the fourth lands precisely on the end.
    Frames(3, 0.125);
    EXPECT_FLOAT_EQ(renderer->material()->GetFloat("_Alpha"), 0.25f);
    EXPECT_FALSE(fade->bFinish);
    Frame(0.125);
    EXPECT_EQ(renderer->material()->GetFloat("_Alpha"), 0.0f);
    EXPECT_TRUE(fade->bFinish);
    // Writes a value the fade would overwrite if it were still running; it survives the next
    // frame.
    renderer->material()->SetFloat("_Alpha", 0.7f);
    Frame(0.125);
    EXPECT_FLOAT_EQ(renderer->material()->GetFloat("_Alpha"), 0.7f); // stopped
    // The shared material is untouched: the fade works on the renderer's own copy.
    EXPECT_EQ(renderer->SharedMaterials().size(), 1u);
}

// Neither duration is set. A single frame must bring both components to their exact end values and
// mark them finished, with no intermediate value from the curve.
TEST_F(AnimationComponentsTest, ZeroDurationsApplyTheEndValueAtOnce) {
    engine::GameObject* go = Make("Pop");
    auto* renderer = WithRenderer(go);
    auto* fade = go->AddComponent<hall::AphaAnimation>();
    fade->curve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    fade->form = 1;
    fade->to = 0.25f;
    auto* scale = go->AddComponent<hall::ScaleAnimation>();
    scale->curve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    scale->from = {1, 1, 1};
    scale->to = {3, 2, 1};
    scale->ingoreTimeScale = false;
    Frame(0.1);
    EXPECT_EQ(renderer->material()->GetFloat("_Alpha"), 0.25f);
    ExpectNear(go->transform()->LocalScale(), {3, 2, 1});
    EXPECT_TRUE(fade->bFinish && scale->bFinish);
}

TEST_F(AnimationComponentsTest, RotationIsAppliedOncePerFrame) {
    engine::GameObject* go = Make("Wheel");
    auto* spin = go->AddComponent<hall::RotationAnimation>();
    spin->direction = {0, 0, 1};
    spin->speed = 10;
    // The two frames differ fifty times in length, yet each turns the wheel by 10 degrees about z,
    // 20 in all. Scaling by time would give 5.1 instead.
    Frame(0.5);
    Frame(0.01);
    EXPECT_NEAR(go->transform()->LocalEulerAngles().z, 20.0f, 1e-3f);
}

TEST_F(AnimationComponentsTest, SpriteSheetFirstPassAndLaterPasses) {
    engine::GameObject* go = Make("Sheet");
    auto* renderer = WithRenderer(go);
    auto* sheet = go->AddComponent<hall::FrameSprite>();
    // Here `row` is the number of cells across and `line` the number of lines down, so one cell
    // covers a quarter of the width and half of the height.
    sheet->row = 4;
    sheet->line = 2;
    sheet->SpriteFrames = 8;
    sheet->FPS = 10;
    Frame(0.01); // start: the scale and cell (6, 0)
    const auto mat = renderer->material();
    EXPECT_EQ(mat->GetTextureScale("_MainTex"), glm::vec2(0.25f, 0.5f));
    EXPECT_EQ(mat->GetTextureOffset("_MainTex"), sheet->CellOffset(6, 0));
    std::vector<glm::vec2> shown;
    glm::vec2 last = mat->GetTextureOffset("_MainTex");
    for (int i = 0; i < 200 && shown.size() < 17; ++i) {
        Frame(0.06); // a cell changes every second frame (more than 0.1 s)
        const glm::vec2 now = mat->GetTextureOffset("_MainTex");
        // Samples every second frame: two frames make 0.12 s, just over the 0.1 s a cell lasts at
        // 10 FPS. The start cell is not sampled, and 34 frames give the 17 samples.
        if (i % 2 == 1)
            shown.push_back(now);
        last = now;
    }
    std::vector<glm::vec2> expected;
    // Cells run left to right, then down. Two passes of eight plus the extra (0, 0) make the 17
    // expected offsets.
    for (int l = 0; l < 2; ++l)
        for (int r = 0; r < 4; ++r)
            expected.push_back(sheet->CellOffset(r, l));
    for (int l = 0; l < 2; ++l)
        for (int r = 0; r < 4; ++r)
            expected.push_back(sheet->CellOffset(r, l));
    expected.push_back(sheet->CellOffset(0, 0)); // a later pass shows (0, 0) once more at its end
    EXPECT_EQ(shown, expected);
    // Texture offsets are measured from the bottom, so the upper of two lines starts at 0.5.
    EXPECT_EQ(sheet->CellOffset(0, 0), glm::vec2(0.0f, 0.5f)); // row 0 is the top row
}

TEST_F(AnimationComponentsTest, SpriteSheetWithoutCellsDoesNothing) {
    engine::GameObject* go = Make("Sheet");
    auto* renderer = WithRenderer(go);
    auto* sheet = go->AddComponent<hall::FrameSprite>();
    // With no cells across there is no valid cell width, so the material must keep its default
    // scale of 1.
    sheet->row = 0;
    sheet->SpriteFrames = 4;
    Frames(10, 0.2);
    EXPECT_EQ(renderer->material()->GetTextureScale("_MainTex"), glm::vec2(1.0f));
}

TEST_F(AnimationComponentsTest, TextureListShowsEachTextureForOneOverSpeedSeconds) {
    engine::GameObject* go = Make("Flag");
    auto* renderer = WithRenderer(go);
    auto* list = go->AddComponent<hall::MmTextureList>();
    // The widths 1, 2 and 3 serve as labels: width minus 1 is the index of the texture shown.
    for (int i = 0; i < 3; ++i)
        list->textures.push_back(std::make_shared<engine::Texture2D>(i + 1, 1));
    // At speed 2 a texture stays for 0.5 s, two frames of 0.25 s. The third is done after six
    // frames and the seventh is back at the first.
    list->speed = 2;
    std::vector<int> shown;
    for (int i = 0; i < 8; ++i) {
        Frame(0.25);
        shown.push_back(renderer->material()->GetTexture2D("_MainTex")->Width() - 1);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 1, 2, 2, 0, 0}));
    // A negative speed settles on the first texture, the one of width 1.
    list->speed = -3; // never indexes outside the list
    Frames(4, 0.25);
    EXPECT_EQ(renderer->material()->GetTexture2D("_MainTex")->Width(), 1);
    list->textures.clear();
    Frame(0.25); // an empty list: nothing
}

TEST_F(AnimationComponentsTest, CardFaceTextureAndFlash) {
    engine::GameObject* card = Make("Card", {0, 0, 0});
    auto* renderer = WithRenderer(card);
    engine::GameObject* effect = Make("Flash");
    auto* pai = card->AddComponent<hall::GBPai>();
    pai->paiRenderer = renderer;
    // Assigned before the first frame, which is expected to switch the effect off.
    pai->effectObject = effect;
    pai->paiShader = engine::Shader::Find("Card/Face");
    Frame(0.1);
    EXPECT_FALSE(effect->ActiveSelf());
    Run("card = Engine.GameObject.Find('Card'):GetComponent('GBPai')\n"
        "card:SetTexture(Engine.RenderTexture.New(4, 4, 0))");
    // A weak pointer does not keep the face material alive, so it can show below that replacing
    // the face released it. The snippet also runs Lua's garbage collector, so that objects the
    // script no longer uses do not hold on to it.
    std::weak_ptr<engine::Material> firstFace = renderer->SharedMaterial();
    EXPECT_EQ(renderer->SharedMaterial()->GetShader()->Name(), "Card/Face");
    EXPECT_NE(renderer->SharedMaterial()->GetRenderTexture("_MainTex"), nullptr);
    Run("card:SetTexture(nil); collectgarbage()");
    EXPECT_TRUE(firstFace.expired()); // replaced: the old face is released
    Run("card:DoFlash()");
    EXPECT_TRUE(effect->ActiveSelf());
    // 31 frames make 3.1 s; after wrapping at 3 s the flash clock stands near 0.1, below the limit
    // of 0.2.
    Frames(31, 0.1);
    EXPECT_LT(pai->flashT, 0.2f); // wrapped after 3 s
    Run("card:HideFlash()");
    EXPECT_FALSE(effect->ActiveSelf());
    EXPECT_TRUE(log.Contains("I am HideFlash", engine::LogType::Log));
    EXPECT_EQ(Run("return card.paiShader.name").at(0).AsString(), "Card/Face");
}

TEST_F(AnimationComponentsTest, TimedRemovalHidingAndShowing) {
    engine::GameObject* shortLived = Make("Spark");
    shortLived->AddComponent<hall::NcAutoDstroy>()->surTime = 1.0f;
    // The handle turns false once the object is destroyed, where a plain pointer would be left
    // dangling.
    engine::Handle<engine::GameObject> spark = shortLived;
    engine::GameObject* video = Make("Video");
    Make("Player")->AddComponent<hall::CloseVideoAV>()->vio = video;
    engine::GameObject* hidden = Make("Hidden");
    hidden->SetActive(false);
    engine::GameObject* shower = Make("Shower");
    // The shower must be inactive while its target is assigned, because it shows the target as
    // soon as it is awoken, without waiting for a frame.
    shower->SetActive(false);
    shower->AddComponent<hall::RunVisible>()->controlObj = hidden;
    EXPECT_FALSE(hidden->ActiveSelf());
    shower->SetActive(true); // created (awoken) now
    EXPECT_TRUE(hidden->ActiveSelf());
    // The spark lives for 1 s: it is still there after 0.9 s and gone after 1.1 s.
    Frames(9, 0.1);
    EXPECT_TRUE(spark);
    Frames(2, 0.1);
    EXPECT_FALSE(spark);
    // This brings the total to 79 frames, or 7.9 s, with the video still shown. Two more make 8.1
    // s and it is hidden, so the limit lies at about 8 s.
    Frames(68, 0.1);
    EXPECT_TRUE(video->ActiveSelf());
    Frames(2, 0.1);
    EXPECT_FALSE(video->ActiveSelf());
}

TEST_F(AnimationComponentsTest, TextTagsThroughUtil) {
    Make("Seat");
    // Reads the tag before any is set, then sets it twice. The later text replaces the earlier
    // one, a nil text leaves it alone, and a nil object is ignored when writing and gives an empty
    // text when reading, hence the trailing space in the result.
    const std::string got = Run("local U = LuaFramework.Util\n"
                                "local seat = Engine.GameObject.Find('Seat')\n"
                                "local before = U.GetCustomString(seat)\n"
                                "U.AddCustomString(seat, 'first'); U.AddCustomString(seat, 'second')\n"
                                "U.AddCustomString(seat, nil); U.AddCustomString(nil, 'x')\n"
                                "return '[' .. before .. '] ' .. U.GetCustomString(seat) .. ' ' .. "
                                "U.GetCustomString(nil)")
                                .at(0)
                                .AsString();
    EXPECT_EQ(got, "[] second ");
    auto* tag = engine::GameObject::Find("Seat")->GetComponent<hall::CustomParas>();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->showStr, "second");
    // The second text was written into the existing component; adding another one per call would
    // make this count 2.
    EXPECT_EQ(engine::GameObject::Find("Seat")->GetComponents<hall::CustomParas>().size(), 1u);
}

TEST_F(AnimationComponentsTest, CopyPutsTheTextOnTheClipboard) {
    engine::GameObject* go = Make("Id");
    auto* text = go->AddComponent<engine::Text>();
    text->text = "ID 12345";
    auto* copy = go->AddComponent<hall::DoCopy>();
    copy->Copy(); // no text control yet: nothing
    copy->IDtext = text;
    copy->Copy();
    // The text is copied whole, including the "ID " in front of the number, and is read back
    // through the shared clipboard instance.
    EXPECT_EQ(hall::ClipboardPlugin::Instance()->GetText(), "ID 12345");
}

} // namespace
