/*
 * Checks three displays: a row of digits built from textured quads, a coin label driven by curves
 * over its lifetime, and an item that flies along an arc. The digit rows rebuild as soon as a
 * number is set, so several tests read them without running a frame, while removed characters need
 * a frame to leave their holder. The label and the item advance with the manual clock, and the
 * tests count frames to hit exact points of their timelines. Both remove their own object at the
 * end, so the tests watch them through handles.
 */
#include "presentation/NumberDisplays.h"

#include "PresentationFixture.h"
#include "engine/Prefab.h"
#include "engine/Transform.h"
#include "engine/animation/AnimationCurve.h"
#include "engine/assets/Texture2D.h"
#include "engine/graphics/RendererComponent.h"
#include "engine/ui/Graphic.h"

#include <nlohmann/json.hpp>

namespace {

using presentationtest::ExpectNear;

// Texture width serves as the digit's identity here: MakeRow builds the textures and DigitOf reads
// the width back, so the two must change together.
class NumberDisplaysTest : public presentationtest::PresentationFixture {
protected:
    /// A digit row with a quad template holding a mesh renderer, and `textures` digit textures.
    hall::GB3DNumber* MakeRow(int textures = 10) {
        engine::GameObject* go = Make("Score");
        auto* row = go->AddComponent<hall::GB3DNumber>();
        row->quad = std::make_shared<engine::Prefab>(
            "Digit", nlohmann::json::parse(R"({"name": "Digit", "components": [
                {"type": "MeshFilter", "fields": {"mesh": "Quad"}},
                {"type": "MeshRenderer", "fields": {"materials": [{"shader": "Number/Digit"}]}}]})"));
        // Digit i gets a texture i + 1 wide, since a width of 0 would not make a usable texture;
        // digit 0 is 1 wide and digit 9 is 10 wide.
        for (int i = 0; i < textures; ++i)
            row->numberImage.push_back(std::make_shared<engine::Texture2D>(i + 1, 1));
        return row;
    }
    /// The width of the texture on a character = its digit + 1 (0 when untextured).
    static int DigitOf(const hall::GB3DNumInfo& info) {
        // Gives -1 both for a character without a material and for a material without a main
        // texture, which no digit can be confused with.
        auto tex = info.mat ? info.mat->GetTexture2D(engine::Material::kMainTex) : nullptr;
        return tex ? tex->Width() - 1 : -1;
    }
};

TEST_F(NumberDisplaysTest, UtilShowsANegativeNumberWithTheMinusAsZero) {
    hall::GB3DNumber* row = MakeRow();
    row->gameObject()->SetName("Score");
    Run("LuaFramework.Util.Set3DNumber(Engine.GameObject.Find('Score'), -12)");
    // No frame has run since the call, so the row must have built its three characters inside it.
    ASSERT_EQ(row->numberGos.size(), 3u);
    EXPECT_EQ(row->Number(), "-12");
    EXPECT_EQ(DigitOf(row->numberGos[0]), 0);
    EXPECT_EQ(DigitOf(row->numberGos[1]), 1);
    EXPECT_EQ(DigitOf(row->numberGos[2]), 2);
    // The holder moves left by half the distance between the first and last characters: three
    // characters give -(3 - 1) / 2 = -1, and the minus sign counts as one of them.
    ExpectNear(row->GetParent()->transform()->LocalPosition(), {-1, 0, 0});
    // Each character has a material of its own.
    EXPECT_NE(row->numberGos[0].mat, row->numberGos[1].mat);
    // Without the component (or the object) nothing happens.
    Run("LuaFramework.Util.Set3DNumber(nil, 5); "
        "LuaFramework.Util.Set3DNumber(Engine.GameObject.Find('Canvas'), 5)");
}

TEST_F(NumberDisplaysTest, SizeSpacesCharactersButTheHolderOffsetIgnoresIt) {
    hall::GB3DNumber* row = MakeRow();
    row->size = 2;
    row->SetNumber("12");
    ASSERT_EQ(row->numberGos.size(), 2u);
    ExpectNear(row->numberGos[0].go->transform()->LocalPosition(), {0, 0, 0});
    // Character i stands at i * size, so with size 2 the second one is at x = 2.
    ExpectNear(row->numberGos[1].go->transform()->LocalPosition(), {2, 0, 0});
    // The offset is -(2 - 1) / 2 = -0.5, counted in characters; scaling it by size would give -1.
    ExpectNear(row->GetParent()->transform()->LocalPosition(), {-0.5f, 0, 0});
    EXPECT_EQ(row->numberGos[0].go->transform()->Parent(), row->GetParent()->transform());
}

TEST_F(NumberDisplaysTest, AnEmptyNumberRemovesTheCharactersAndReleasesTheirMaterials) {
    hall::GB3DNumber* row = MakeRow();
    Frame(); // started: shows "1"
    row->SetNumber("7");
    // A weak pointer watches the material without keeping it alive, so its expiry shows that the
    // row, the character and the renderer have all let go.
    std::weak_ptr<engine::Material> material = row->numberGos[0].mat;
    row->SetNumber("");
    EXPECT_TRUE(row->numberGos.empty());
    // The list empties at once, but the character objects are destroyed at the end of the frame,
    // and until then they still count as children of the holder.
    Frame();
    EXPECT_EQ(row->GetParent()->transform()->ChildCount(), 0u);
    EXPECT_TRUE(material.expired());
}

TEST_F(NumberDisplaysTest, MissingDigitTexturesLeaveThoseDigitsUntextured) {
    // Three textures cover digits 0 to 2, so in "29" the 9 has none. It must still get its
    // character, or the row would be too short.
    hall::GB3DNumber* row = MakeRow(3);
    row->SetNumber("29");
    ASSERT_EQ(row->numberGos.size(), 2u);
    EXPECT_EQ(DigitOf(row->numberGos[0]), 2);
    EXPECT_EQ(DigitOf(row->numberGos[1]), -1);
}

TEST_F(NumberDisplaysTest, StartShowsTheAuthoredNumberElseOne) {
    hall::GB3DNumber* authored = MakeRow();
    authored->TheNumber = "305";
    hall::GB3DNumber* bare = MakeRow();
    hall::GB3DNumber* set = MakeRow();
    // A number set before the first frame must survive the start step, which would otherwise
    // replace it with the default "1".
    set->SetNumber("42");
    Frame();
    EXPECT_EQ(authored->Number(), "305");
    EXPECT_EQ(bare->Number(), "1");
    EXPECT_EQ(set->Number(), "42");
    EXPECT_EQ(set->numberGos.size(), 2u);
}

TEST_F(NumberDisplaysTest, CoinLabelRisesThenHoldsItsHeightAndFadesUntilItsEnd) {
    engine::GameObject* go = Make("Coin", {10, 20, 0});
    auto* text = go->AddComponent<engine::Text>();
    auto* coin = go->AddComponent<hall::GBUiCoinNumber>();
    // Linear takes start time, start value, end time and end value. Over the label's life the
    // scale therefore goes from 1 to 2, the opacity from 1 to 0 and the height factor from 0 to 1.
    coin->sizeCruve = engine::AnimationCurve::Linear(0, 1, 1, 2);
    coin->opacityCruve = engine::AnimationCurve::Linear(0, 1, 1, 0);
    coin->adjustY = engine::AnimationCurve::Linear(0, 0, 1, 1);
    coin->labelColor = {1, 0.5f, 0, 1};
    std::vector<float> heights;
    for (int i = 0; i < 11; ++i) {
        // Steps of 0.25 are exact in binary, so the remaining life meets the 1 s limit without
        // rounding drift. Step i shows the state after 0.25 * i seconds, which makes the first one
        // t = 0.
        Frame(0.25);
        heights.push_back(go->transform()->LocalPosition().y);
    }
    // Frames at life 3, 2.75, ...: the label rises while more than 1 s of life remains (t < 2/3).
    EXPECT_FLOAT_EQ(heights[0], 20.0f);
    // At i = 7, 1.75 s have passed and 1.25 s remain, so the label still rises: 20 + 200 * 0.583
    // is about 136.7. At i = 8 exactly 1 s remains, which no longer counts as rising.
    EXPECT_FLOAT_EQ(heights[7], 20.0f + 200.0f * (1.75f / 3.0f));
    EXPECT_FLOAT_EQ(heights[8], heights[7]);
    EXPECT_FLOAT_EQ(heights[10], heights[7]);
    // The last step is at 2.5 s of 3, so the opacity is about 0.167 and the scale about 1.83; both
    // curves keep running after the rise has stopped.
    EXPECT_NEAR(text->color.a, 1.0f - 2.5f / 3.0f, 1e-5f);
    EXPECT_EQ(text->color.g, 0.5f);
    EXPECT_NEAR(go->transform()->LocalScale().x, 1.0f + 2.5f / 3.0f, 1e-5f);
    engine::Handle<engine::GameObject> handle = go;
    Frame(0.25); // life 0.25 -> 0: destroyed at the end of this frame
    EXPECT_FALSE(handle);
}

TEST_F(NumberDisplaysTest, ItemWaitsFliesAboveTheLineAndDisappears) {
    engine::GameObject* go = Make("Item");
    auto* item = go->AddComponent<hall::GBUiItem>();
    item->mTimeSpeedCruve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    Run("LuaFramework.Util.SetUIUIItem(Engine.GameObject.Find('Item'), {x=0,y=0,z=0}, {x=400,y=0,z=0})");
    // The script passes just the two points; the flight time of 0.8 s and the delay of 0.5 s come
    // from the forwarder or the item's defaults.
    EXPECT_FLOAT_EQ(item->mInTime, 0.8f);
    EXPECT_FLOAT_EQ(item->mDelay, 0.5f);
    Frames(5, 0.1); // 0.5 s: the flight starts now, at u = 0
    ExpectNear(go->transform()->LocalPosition(), {0, 0, 0});
    Frames(4, 0.1); // u = 0.5
    const glm::vec3 from{0, 0, 0}, to{400, 0, 0}, control{200, 800, 0};
    // Half way, the start weighs a quarter, the target a half and the control point a quarter,
    // which gives (250, 200, 0): past the middle in x and well above the straight line.
    ExpectNear(go->transform()->LocalPosition(), (from + 2.0f * to + control) / 4.0f, 1e-2f);
    EXPECT_GT(go->transform()->LocalPosition().y, 0.0f);
    EXPECT_FALSE(go->IsDestroyPending());
    engine::Handle<engine::GameObject> handle = go;
    // Three more steps reach 0.7 of 0.8 s, u = 0.875, so the item must still exist.
    Frames(3, 0.1);
    ASSERT_TRUE(handle);
    Frame(0.1); // u = 1: at the target, and gone at the end of the frame
    EXPECT_FALSE(handle);
}

TEST_F(NumberDisplaysTest, ZeroFlightTimeLandsAtOnce) {
    engine::GameObject* go = Make("Item");
    auto* item = go->AddComponent<hall::GBUiItem>();
    item->mTimeSpeedCruve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    item->Init({0, 0, 0}, {5, 5, 0}, 0.0f, 0.0f);
    // The position is set and the item removed in the same frame.
    item->transform()->SetLocalPosition({1, 1, 1});
    engine::Handle<engine::GameObject> handle = go;
    bool landed = false;
    // The object is gone once the frame ends, so its position has to be read by a hook between the
    // update and the removal. The hook holds references to this test's locals, so no frame may run
    // after the body returns.
    m_engine->AddFrameHook(engine::FramePhase::AfterUpdate, [&] {
        landed = handle && handle->transform()->LocalPosition() == glm::vec3(5, 5, 0);
    });
    Frame(0.1);
    EXPECT_TRUE(landed);
    EXPECT_FALSE(handle);
}

} // namespace
