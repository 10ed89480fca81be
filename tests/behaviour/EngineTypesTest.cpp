// The engine types as scripts use them next to LuaBehaviour: scene objects and transforms, vectors
// as tables, and a destroyed object that reports itself instead of crashing.

#include "BehaviourFixture.h"

namespace behaviourtest {
namespace {

// Runs Lua snippets against live engine objects and checks what the scripts get to see. The tests
// create objects from C++ first, because the scripts look them up by name. A snippet then reports
// either through note, whose strings come back in order from Calls, or by raising a ScriptError
// whose text is searched.
class EngineTypesTest : public BehaviourFixture {};

TEST_F(EngineTypesTest, ScriptsBuildAndMoveAHierarchy) {
    engine::GameObject* root = m_engine->CreateGameObject("Root");
    m_engine->CreateGameObject("Leaf")->SetTag("Leaves");
    Run(R"(
        local root, leaf = Engine.GameObject.Find('Root'), Engine.GameObject.Find('Leaf')
        leaf.transform:SetParent(root.transform, false)
        leaf.transform.localPosition = Engine.Vector3.New(1, 2, 3)
        root.transform.position = Engine.Vector3(10, 0, 0)
        local zero = Engine.Vector3.zero
        zero.x = 5
        note(describe(leaf.transform.position) .. ' ' .. leaf.transform.position.z)
        note(root.transform.childCount .. ' ' .. root.transform:GetChild(0).gameObject.name .. ' ' .. leaf.tag)
        note(tostring(root.transform:Find('Leaf').parent == root.transform) .. ' ' .. Engine.Vector3.zero.x)
        leaf:SetActive(false)
        note(tostring(leaf.activeSelf) .. ' ' .. tostring(Engine.GameObject.Find('Root/Leaf')))
        local copy = Engine.GameObject.Instantiate(root)
        note(copy.name .. ' ' .. copy.transform.childCount)
    )");
    // The leaf sits at local (1,2,3) under a root at (10,0,0), so its world position is (11,2,3).
    // Writing 5 into one zero vector leaves the next read of Engine.Vector3.zero at 0. An inactive
    // object is not found even by its path, yet Instantiate still copies it as a child.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"(11,2) 3", "1 Leaf Leaves", "true 0", "false nil",
                                                 "Root(Clone) 1"}));
    // The clone stands beside the source, not under it.
    EXPECT_EQ(root->transform()->ChildCount(), 1u);
}

TEST_F(EngineTypesTest, ADestroyedObjectFailsClearlyAndABadChildIndexIsAnError) {
    m_engine->CreateGameObject("Gone");
    Run("gone = Engine.GameObject.Find('Gone') Engine.GameObject.Destroy(gone)");
    Frame();
    std::string error;
    try {
        Run("return gone.name");
    } catch (const binding::ScriptError& e) {
        error = e.Message();
    }
    // Without an exception the string stays empty and this check fails, so a silent read of a
    // destroyed object cannot pass.
    EXPECT_NE(error.find("destroyed"), std::string::npos) << error;
    // Cleared so that the first message cannot satisfy the second check.
    error.clear();
    try {
        Run("return Engine.GameObject.Find('GameManager').transform:GetChild(3)");
    } catch (const binding::ScriptError& e) {
        error = e.Message();
    }
    EXPECT_NE(error.find("out of range"), std::string::npos) << error;
}

// Vectors print one decimal, so 2.26 becomes 2.3; colours print three and rectangles two. A colour
// made from three numbers gets alpha 1, and its red part reads as x.
TEST_F(EngineTypesTest, ValuesPrintAsScriptsExpect) {
    m_engine->CreateGameObject("Mover");
    Run(R"(
        note(tostring(Engine.Vector2(1, 2.26)))
        note(tostring(Engine.Vector3.New(1, 2, 3)))
        note(tostring(Engine.Vector4.one))
        note(tostring(Engine.Color.New(1, 0, 0.5)))
        note(tostring(Engine.Color.red) .. ' ' .. Engine.Color.red.x)
        note(tostring(Engine.Rect.New(0, 1, 2.5, 3)))
        local mover = Engine.GameObject.Find('Mover')
        mover.transform.localPosition = Engine.Vector3(-1.5, 0, 2)
        note(tostring(mover.transform.localPosition))
    )");
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "(1.0, 2.3)", "(1.0, 2.0, 3.0)", "(1.0, 1.0, 1.0, 1.0)",
                           "RGBA(1.000, 0.000, 0.500, 1.000)", "RGBA(1.000, 0.000, 0.000, 1.000) 1",
                           "(x:0.00, y:1.00, width:2.50, height:3.00)", "(-1.5, 0.0, 2.0)"}));
}

} // namespace
} // namespace behaviourtest
