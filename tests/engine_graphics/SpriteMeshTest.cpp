/*
 * Checks where a sprite's corners land, the order in which sprites are drawn, the registration of
 * components by name, the combining of skinned meshes and the seeded random numbers. The mesh
 * tests build small triangles whose indices and bones are easy to follow by hand, because
 * combining must shift both by what the earlier parts added. Random has one shared state, which
 * InitState resets.
 */
#include "engine/EngineTestSupport.h"
#include "engine/ComponentRegistry.h"
#include "engine/Transform.h"
#include "engine/assets/Sprite.h"
#include "engine/graphics/Mesh.h"
#include "engine/graphics/MeshFilter.h"
#include "engine/graphics/Random.h"
#include "engine/graphics/RegisterGraphics.h"
#include "engine/graphics/SpriteRenderer.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace {

class SpriteRendererTest : public enginetest::EngineFixture {
protected:
    // The defaults put each sprite on the same layer and depth, so a test changes just the sorting
    // key it is about.
    engine::SpriteRenderer* MakeSprite(const char* name, int order, const char* layer = "Default",
                                       float z = 0) {
        auto* go = m_engine->CreateGameObject(name);
        go->transform()->SetPosition({0, 0, z});
        auto* r = go->AddComponent<engine::SpriteRenderer>();
        r->sortingOrder = order;
        r->sortingLayerName = layer;
        return r;
    }
};

TEST_F(SpriteRendererTest, CornersFollowPivotPixelsPerUnitAndTransform) {
    auto texture = std::make_shared<engine::Texture2D>(200, 100);
    engine::SpriteLayout layout;
    layout.pivotX = 0;
    layout.pivotY = 0;
    auto* r = MakeSprite("Coin", 0);
    r->sprite = std::make_shared<engine::Sprite>("coin", texture, layout);
    r->transform()->SetPosition({10, 20, 0});
    // The 200 by 100 texture measures 2 by 1 units, and the scale of 2 makes that 4 by 2 in the
    // world. With the pivot at the lower left, corner 0 sits on the position (10, 20) and corner
    // 2, the opposite one, at (14, 22). LocalSize leaves the scale out.
    r->transform()->SetLocalScale({2, 2, 1});
    EXPECT_EQ(r->LocalSize(), glm::vec2(2.0f, 1.0f));
    const auto corners = r->WorldCorners();
    EXPECT_EQ(corners[0], glm::vec3(10, 20, 0));
    EXPECT_EQ(corners[2], glm::vec3(14, 22, 0));
    // One NaN refuses the whole colour, so the sprite stays white.
    r->SetColor({std::numeric_limits<float>::quiet_NaN(), 0, 0, 1});
    EXPECT_EQ(r->color, (engine::Color{1, 1, 1, 1}));
}

TEST_F(SpriteRendererTest, DrawingOrderByLayerThenOrderThenDepth) {
    // The layer counts before the order: -5 on "UI" is still drawn after 3 on "Default". Within
    // one layer and order the sprite with the larger z comes first, so 5 is drawn before -5.
    auto* top = MakeSprite("top", -5, "UI");
    auto* high = MakeSprite("high", 3);
    auto* farLow = MakeSprite("farLow", 0, "Default", 5);
    auto* nearLow = MakeSprite("nearLow", 0, "Default", -5);
    const auto sorted = engine::SortSpriteRenderers({top, nearLow, high, farLow});
    EXPECT_EQ(sorted, (std::vector<engine::SpriteRenderer*>{farLow, nearLow, high, top}));
}

TEST_F(SpriteRendererTest, SceneDataReachesTheRenderers) {
    engine::RegisterGraphicsComponents(m_engine->Registry());
    auto* go = m_engine->CreateGameObject("Q");
    // Creating by name gives a base pointer, so the cast relies on the registry having built
    // exactly the type registered under that name.
    auto* r = static_cast<engine::SpriteRenderer*>(go->AddComponent("SpriteRenderer"));
    ASSERT_NE(r, nullptr);
    auto* filter = static_cast<engine::MeshFilter*>(go->AddComponent("MeshFilter"));
    ASSERT_NE(filter, nullptr);
    // Scene data sets fields by name, so the registered type has to know "materials" for that data
    // to arrive.
    const auto* type = m_engine->Registry().Find("MeshRenderer");
    ASSERT_NE(type, nullptr);
    EXPECT_NE(type->FindField("materials"), nullptr);
}

// Builds one triangle whose vertices name the bones in turn, at full weight: two bones give 0, 1,
// 0 and three give 0, 1, 2. There is one bind pose per bone, so an index is valid when it is below
// their number.
std::shared_ptr<engine::Mesh> Triangle(float x, int bones) {
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->vertices = {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}};
    mesh->SetTriangles({0, 1, 2});
    for (int i = 0; i < 3; ++i) {
        engine::BoneWeight w;
        w.boneIndex = {i % bones, 0, 0, 0};
        w.weight = {1, 0, 0, 0};
        mesh->boneWeights.push_back(w);
    }
    mesh->bindposes.assign(static_cast<std::size_t>(bones), glm::mat4(1.0f));
    return mesh;
}

TEST(MeshTest, CombiningKeepsBoneIndicesAlignedWithTheConcatenatedBones) {
    auto a = Triangle(0, 2);
    auto b = Triangle(5, 3);
    // The second sub-mesh has to exist before triangles can be set on it. Its reversed order makes
    // it easy to recognise after combining.
    b->SetSubMeshCount(2);
    ASSERT_TRUE(b->SetTriangles({2, 1, 0}, 1));
    const engine::CombineInstance parts[] = {
        {a, 0, glm::mat4(1.0f)}, {b, 0, glm::mat4(1.0f)}, {b, 1, glm::mat4(1.0f)}};
    engine::Mesh combined;
    // With the first flag false each part keeps a sub-mesh of its own, three in all. The indices
    // of b move up by the 3 vertices of a, so 0, 1, 2 become 3, 4, 5 and the reversed ones 5, 4,
    // 3.
    combined.CombineMeshes(parts, false, false);
    EXPECT_EQ(combined.vertices.size(), 6u); // b's two sub-meshes share its vertices
    EXPECT_EQ(combined.SubMeshCount(), 3);
    EXPECT_EQ(combined.GetTriangles(1), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(combined.GetTriangles(2), (std::vector<int>{5, 4, 3}));
    // 2 + 3 bones: b's bind poses are added once, although two of the parts come from it.
    EXPECT_EQ(combined.bindposes.size(), 5u);
    // b's vertex 1 named its bone 1: after a's two bones it is bone 3.
    EXPECT_EQ(combined.boneWeights[4].boneIndex[0], 3);
    EXPECT_EQ(combined.boneWeights[1].boneIndex[0], 1);
}

TEST(MeshTest, MergedAndMovedParts) {
    auto a = Triangle(0, 1);
    const engine::CombineInstance parts[] = {{a, 0, glm::mat4(1.0f)},
                                             {a, 0, glm::translate(glm::mat4(1.0f), {0, 0, 2})},
                                             {nullptr, 0, glm::mat4(1.0f)}};
    engine::Mesh combined;
    testsupport::LogCapture log;
    // Merging puts the triangles into one sub-mesh, and the part without a mesh is left out with
    // the single error counted below.
    combined.CombineMeshes(parts, true, true);
    EXPECT_EQ(combined.SubMeshCount(), 1);
    // The same mesh twice in a row shares its vertices even when moved: the first placement wins.
    EXPECT_EQ(combined.vertices.size(), 3u);
    // Both placements add their 3 indices, though they point at the same 3 vertices.
    EXPECT_EQ(combined.GetTriangles(0).size(), 6u);
    EXPECT_EQ(log.Count(engine::LogType::Error), 1u);
}

TEST(MeshTest, TrianglesOutOfRangeAreRefused) {
    engine::Mesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    testsupport::LogCapture log;
    // Refused in turn: index 3 with only three vertices, a count that is not a multiple of three,
    // and a sub-mesh that does not exist. The mesh keeps its empty list.
    EXPECT_FALSE(m.SetTriangles({0, 1, 3}));
    EXPECT_FALSE(m.SetTriangles({0, 1}));
    EXPECT_FALSE(m.SetTriangles({0, 1, 2}, 1));
    EXPECT_TRUE(m.GetTriangles(0).empty());
}

TEST(RandomTest, SeededSequencesRepeatAndStayInRange) {
    engine::Random::InitState(42);
    std::vector<float> first;
    for (int i = 0; i < 100; ++i) {
        first.push_back(engine::Random::Range(-1.0f, 1.0f));
    }
    engine::Random::InitState(42);
    for (int i = 0; i < 100; ++i) {
        // The same seed must bring back the same floats bit for bit, hence the exact comparison.
        EXPECT_EQ(engine::Random::Range(-1.0f, 1.0f), first[static_cast<std::size_t>(i)]);
        EXPECT_GE(first[static_cast<std::size_t>(i)], -1.0f);
        EXPECT_LE(first[static_cast<std::size_t>(i)], 1.0f);
    }
    for (int i = 0; i < 100; ++i) {
        // For integers the upper bound is left out, so 3 to 5 gives 3 or 4. Equal bounds give that
        // bound itself.
        const int n = engine::Random::Range(3, 5);
        EXPECT_TRUE(n == 3 || n == 4);
    }
    EXPECT_EQ(engine::Random::Range(7, 7), 7);
}

} // namespace
