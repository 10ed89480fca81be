// Host objects as userdata: identity, ownership, and engine objects destroyed under a script's feet.

#include "LuaFixture.h"

using namespace bindingtest;
using ::testing::HasSubstr;

namespace {

class ObjectTest : public LuaFixture {
protected:
    template <class T>
    void SetGlobal(const char* name, T* object) {
        binding::PushBorrowed(state.L(), state, object);
        lua_setglobal(state.L(), name);
    }
};

TEST_F(ObjectTest, ReturnedObjectsKeepTheirIdentity) {
    Run("b = LuaFramework.Buffer.New() keyed = { [b] = 'found' }");
    EXPECT_TRUE(Bool("rawequal(b:Self(), b) and keyed[b:Self()] == 'found'"));
    Node node("n");
    SetGlobal("n1", &node);
    SetGlobal("n2", &node);
    EXPECT_TRUE(Bool("rawequal(n1, n2)"));
}

TEST_F(ObjectTest, DerivedObjectSeenAsBaseIsTheSameUserdata) {
    Widget widget("w");
    SetGlobal("asNode", static_cast<Node*>(&widget));
    SetGlobal("asWidget", &widget);
    EXPECT_TRUE(Bool("rawequal(asNode, asWidget) and asNode == asWidget"));
    EXPECT_TRUE(Bool("rawequal(asWidget:AsNode(), asWidget)"));
    // The dynamic class is found even when the host hands over a base pointer.
    Run("asNode:Click()");
    EXPECT_EQ(widget.Clicks(), 1);
    EXPECT_EQ(Text("asNode.name"), "w");
}

TEST_F(ObjectTest, DestroyedEngineObjectRaisesInsteadOfReadingFreedMemory) {
    auto node = std::make_unique<Node>("doomed");
    SetGlobal("n", node.get());
    EXPECT_EQ(Text("n.name"), "doomed");
    node.reset();
    struct Case {
        const char* code;
    };
    const char* uses[] = {"return n.name", "n:Rename('x')", "n.mode = 1", "Node.Rename(n, 'x')",
                          "local w = GameFramework.UI.Widget.AsNode(n)"};
    for (const char* code : uses)
        EXPECT_THAT(ErrorOf(code),
                    ::testing::AnyOf(HasSubstr("Node was destroyed"), HasSubstr("Widget expected")))
            << code;
    EXPECT_THAT(ErrorOf("return n.name"), HasSubstr("Node was destroyed"));
    EXPECT_EQ(Text("tostring(n)"), "Node (destroyed)");
    // Passing it as an argument is refused the same way.
    Node other("other");
    SetGlobal("o", &other);
    EXPECT_THAT(ErrorOf("o.parent = n"), HasSubstr("Node was destroyed"));
}

TEST_F(ObjectTest, NewObjectAtAReusedAddressGetsAFreshUserdata) {
    // Engine objects are keyed by instance id, so an address reused after a free never aliases.
    alignas(Node) unsigned char storage[sizeof(Node)];
    Node* first = new (storage) Node("first");
    SetGlobal("a", first);
    first->~Node();
    Node* second = new (storage) Node("second");
    SetGlobal("b", second);
    EXPECT_FALSE(Bool("rawequal(a, b)"));
    EXPECT_EQ(Text("b.name"), "second");
    EXPECT_THAT(ErrorOf("return a.name"), HasSubstr("Node was destroyed"));
    second->~Node();
}

TEST_F(ObjectTest, EngineObjectsKeepOneUserdataAcrossCollectionsAndStates) {
    Node parent("parent");
    Node child("child");
    child.SetParent(&parent);
    SetGlobal("c", &child);
    SetGlobal("p", &parent);
    EXPECT_TRUE(Bool("rawequal(c.parent, p) and rawequal(c.parent, c.parent)"));
    // Both userdata collected, then pushed again in the other order: each object gets one userdata
    // of its own again, never the other's.
    Run("c, p = nil, nil");
    state.Collect();
    SetGlobal("p", &parent);
    SetGlobal("c", &child);
    EXPECT_TRUE(Bool("rawequal(c.parent, p) and not rawequal(c, p)"));
    EXPECT_EQ(Text("c.parent.name .. '/' .. c.name"), "parent/child");
    // A second runtime sees the same objects with userdata of its own, and this one is unaffected.
    {
        binding::State other;
        OpenTestClasses(other);
        other.Start();
        binding::PushBorrowed(other.L(), other, &child);
        lua_setglobal(other.L(), "c");
        binding::PushBorrowed(other.L(), other, &parent);
        lua_setglobal(other.L(), "p");
        EXPECT_TRUE(other.DoString("return rawequal(c.parent, p) and c.parent.name == 'parent'", "=other")
                        .at(0)
                        .AsBool());
    }
    EXPECT_TRUE(Bool("rawequal(c.parent, p)"));
    // Destroyed while its userdata is cached: the old userdata says so, the getter returns nil.
    auto doomed = std::make_unique<Node>("doomed");
    child.SetParent(doomed.get());
    Run("d = c.parent");
    child.SetParent(nullptr);
    doomed.reset();
    EXPECT_THAT(ErrorOf("return d.name"), HasSubstr("Node was destroyed"));
    EXPECT_TRUE(Bool("c.parent == nil"));
}

TEST_F(ObjectTest, EngineObjectsReturnedByEveryKindOfBoundFunctionAreTheUserdataScriptsHold) {
    // Results of bound functions find an engine object's userdata through its slot; getters,
    // methods and host functions pushed to Lua each take that path, also once the first userdata
    // was collected and the slot given to a new one.
    Node parent("parent");
    Widget widget("widget");
    widget.SetParent(&parent);
    SetGlobal("w", &widget);
    binding::Stack<std::function<Node*()>>::Push(state.L(), state, [&parent] { return &parent; });
    lua_setglobal(state.L(), "getParent");
    EXPECT_TRUE(Bool("rawequal(w:AsNode(), w) and rawequal(w.parent, getParent())"));
    Run("p = w.parent");
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(Bool("rawequal(getParent(), p) and rawequal(w.parent, p) and p.name == 'parent'"));
        Run("p = nil");
        state.Collect();
        Run("p = getParent()");
    }
    // A host function handed to a second runtime answers with that runtime's userdata.
    binding::State other;
    OpenTestClasses(other);
    other.Start();
    binding::PushBorrowed(other.L(), other, &widget);
    lua_setglobal(other.L(), "w");
    binding::Stack<std::function<Node*()>>::Push(other.L(), other, [&parent] { return &parent; });
    lua_setglobal(other.L(), "getParent");
    EXPECT_TRUE(
        other.DoString("return rawequal(w.parent, getParent()) and getParent().name == 'parent'", "=other")
            .at(0)
            .AsBool());
    EXPECT_TRUE(Bool("rawequal(getParent(), p)"));
}

TEST_F(ObjectTest, LuaOwnedObjectsAreFreedByTheCollector) {
    int before = Buffer::s_destroyed;
    Run("do local b = LuaFramework.Buffer.New() b:WriteInt(1) end");
    state.Collect();
    EXPECT_EQ(Buffer::s_destroyed, before + 1);
    Run("kept = LuaFramework.Buffer.Create(2)");
    state.Collect();
    EXPECT_EQ(Buffer::s_destroyed, before + 1);
    state.Close(); // closing frees what Lua still owns
    EXPECT_EQ(Buffer::s_destroyed, before + 2);
}

TEST_F(ObjectTest, SharedObjectsHoldOneReference) {
    std::shared_ptr<Counter> counter = Host::SharedCounter();
    long before = counter.use_count();
    Run("c = Host.SharedCounter() c:Add(5) same = rawequal(c, Host.SharedCounter())");
    EXPECT_TRUE(Bool("same"));
    EXPECT_EQ(counter.use_count(), before + 1);
    Run("c = nil");
    state.Collect();
    EXPECT_EQ(counter.use_count(), before);
    EXPECT_GE(counter->value, 5);
    Run("fresh = Counter.New() fresh.value = 4 fresh:Add(1)");
    EXPECT_EQ(Number("fresh.value"), 5);
}

// Shared objects that embed a ScriptSlot are found through it instead of the address cache: the
// same identity rules hold, in one runtime and across runtimes and collections.
TEST_F(ObjectTest, SharedObjectsWithAScriptSlotKeepOneUserdataAcrossCollectionsAndStates) {
    auto push = [](binding::State& s, const char* name, const std::shared_ptr<Tally>& tally) {
        binding::PushShared(s.L(), s, tally);
        lua_setglobal(s.L(), name);
    };
    auto a = std::make_shared<Tally>();
    auto b = std::make_shared<Tally>();
    a->value = 1;
    b->value = 2;
    push(state, "a1", a);
    push(state, "a2", a);
    binding::PushBorrowed(state.L(), state, a.get()); // a raw pointer finds the shared userdata too
    lua_setglobal(state.L(), "a3");
    push(state, "b1", b);
    EXPECT_TRUE(Bool("rawequal(a1, a2) and rawequal(a1, a3) and not rawequal(a1, b1)"));
    EXPECT_EQ(a.use_count(), 2) << "one reference for the one userdata";
    Run("a2.value = 5 keyed = { [a1] = 'a' }");
    EXPECT_EQ(a->value, 5);
    // Both userdata collected, pushed again in the other order: each object gets one of its own,
    // never the other's (slots are given back and handed out again).
    Run("a1, a2, a3, b1, keyed = nil, nil, nil, nil, nil");
    state.Collect();
    EXPECT_EQ(a.use_count(), 1);
    push(state, "b1", b);
    push(state, "a1", a);
    push(state, "a2", a);
    EXPECT_TRUE(Bool("rawequal(a1, a2) and not rawequal(a1, b1) and a1.value == 5 and b1.value == 2"));
    // Another runtime, while this one holds the slot: userdata of its own, found again there.
    {
        binding::State other;
        OpenTestClasses(other);
        other.Start();
        push(other, "x", a);
        push(other, "y", a);
        EXPECT_TRUE(other.DoString("return rawequal(x, y) and x.value == 5", "=other").at(0).AsBool());
    }
    EXPECT_TRUE(Bool("rawequal(a1, a2)"));
    push(state, "a3", a);
    EXPECT_TRUE(Bool("rawequal(a1, a3)"));
    // A copy is another object: it does not inherit the original's userdata.
    auto copy = std::make_shared<Tally>(*a);
    push(state, "c", copy);
    EXPECT_TRUE(Bool("not rawequal(a1, c) and c.value == 5"));
    Run("c.value = 6");
    EXPECT_EQ(a->value, 5);
    // Objects made by scripts go the same way.
    Run("t = Tally.New() t.value = 9");
    EXPECT_EQ(Number("t.value"), 9);
}

// A record that names a slot now holding another object's userdata (as one left by a runtime that
// closed without finalising, at an address a new runtime reuses) is checked, never trusted.
TEST_F(ObjectTest, AStaleScriptSlotNeverHandsOutAnotherObjectsUserdata) {
    auto other = std::make_shared<Tally>();
    other->value = 100;
    binding::PushShared(state.L(), state, other);
    lua_setglobal(state.L(), "o");
    ASSERT_EQ(other->scriptSlot.owner, &state);
    auto a = std::make_shared<Tally>();
    a->value = 3;
    a->scriptSlot.owner = &state;
    a->scriptSlot.slot = other->scriptSlot.slot;
    binding::PushShared(state.L(), state, a);
    lua_setglobal(state.L(), "a");
    EXPECT_TRUE(Bool("not rawequal(a, o) and a.value == 3 and o.value == 100"));
    EXPECT_NE(a->scriptSlot.slot, other->scriptSlot.slot);
    binding::PushShared(state.L(), state, other);
    lua_setglobal(state.L(), "o2");
    EXPECT_TRUE(Bool("rawequal(o, o2)"));
}

TEST_F(ObjectTest, HostReadsObjectsBackFromValues) {
    Node node("host");
    binding::Values values = state.CallFunction("Host.Echo", std::vector<binding::Value>{"x"}).value();
    ASSERT_EQ(values.size(), 1u);
    Run("function Give(n) return n end");
    auto back = state.GetFunction("Give").Call(&node);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].As<Node*>(state), &node);
    // A host object in a dynamic argument list that dies before the call arrives as nil.
    auto doomed = std::make_unique<Node>("gone");
    binding::Value arg = binding::Value::Object(doomed.get());
    doomed.reset();
    Run("function IsNil(x) return x == nil end");
    EXPECT_TRUE(state.CallFunction("IsNil", std::vector<binding::Value>{arg}).value().at(0).AsBool());
}

} // namespace
