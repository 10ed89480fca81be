// The shortcuts of the hot paths (self checked from the box alone, finaliser-free objects held by
// value, pooled reference slots, the last dotted name remembered) must keep every rule of the slow
// paths they skip.

#include "LuaFixture.h"
#include "binding/Function.h"

namespace bindingtest {
namespace {

using ::testing::HasSubstr;

/// Held by value inside its userdata and trivially destructible.
struct Point {
    int x = 0;
    void Move(int dx) { x += dx; }
    Point* Self() { return this; }
    /// Runs a script function (which may call other points' methods), then returns this point.
    Point* After(binding::FunctionRef f) {
        f.Call();
        return this;
    }
    /// Returns the point handed in, after running the script function.
    Point* Pass(Point* other, binding::FunctionRef f) {
        f.Call();
        return other;
    }
};
using PointB = binding::ClassBuilder<Point>;
const binding::Member kPointMembers[] = {
    PointB::Constructor<>(),
    PointB::Method<&Point::Move>("Move"),
    PointB::Method<&Point::Self>("Self"),
    PointB::Method<&Point::After>("After"),
    PointB::Method<&Point::Pass>("Pass"),
    PointB::Property<&Point::x>("x"),
};

class FastPathTest : public LuaFixture {
protected:
    FastPathTest() { state.Register(PointB::Describe("", "Point", kPointMembers)); }
};

TEST_F(FastPathTest, AccessorsOnWrongSelfOrValueRaiseTheUsualErrors) {
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"c.value = 'x'", "bad value for 'Counter.value' (number expected, got string)"},
        {"c.Add(b, 1)", "calling 'Add' on bad self (Counter expected, got Buffer)"},
        {"c.Add({}, 1)", "calling 'Add' on bad self (Counter expected, got table)"},
        {"c:Add()", "bad argument #1 to 'Add' (number expected, got no value)"},
        {"b.Length = 3", "Buffer.Length is read-only"},
    };
    Run("c = Counter.New() b = LuaFramework.Buffer.New()");
    for (const Case& c : cases)
        EXPECT_THAT(ErrorOf(c.code), HasSubstr(c.message)) << c.code;
    // A derived object takes the checked route to its base's members and still reaches them.
    EXPECT_EQ(Number("(function() local t = LuaFramework.TaggedBuffer.New() t:WriteInt(7) "
                     "return t:ReadInt() end)()"),
              7);
}

TEST_F(FastPathTest, ObjectsWithoutDestructorAreCollectedAndCompareAsUsual) {
    EXPECT_TRUE(Bool("getmetatable(Point.New()).__gc == nil"));
    EXPECT_TRUE(Bool("getmetatable(LuaFramework.Buffer.New()).__gc ~= nil"));
    EXPECT_TRUE(Bool("getmetatable(Point.New()).__eq == getmetatable(LuaFramework.Buffer.New()).__eq"));
    // Identity: the object returned by address is the very userdata made by New.
    EXPECT_TRUE(Bool("(function() local p = Point.New() p:Move(2) p.x = p.x + 1 "
                     "return rawequal(p:Self(), p) and p == p and p.x == 3 and p ~= Point.New() end)()"));
    EXPECT_THAT(Text("tostring(Point.New())"), HasSubstr("Point: "));
    EXPECT_THAT(ErrorOf("Point.New().Move(Counter.New(), 1)"),
                HasSubstr("calling 'Move' on bad self (Point expected, got Counter)"));
    Run("weak = setmetatable({}, {__mode = 'v'}) weak[1] = Point.New()");
    state.Collect();
    EXPECT_TRUE(Bool("weak[1] == nil"));
}

TEST_F(FastPathTest, SelfIsReturnedAsItsOwnUserdataAlsoAfterNestedMethodCalls) {
    // Methods of other objects run inside the call, each returning its own self, one of them
    // failing; the outer call must still return its own userdata, and never another's.
    Run(R"(
        p, q, r = Point.New(), Point.New(), Point.New()
        inner = {}
        function nested()
            inner.q = rawequal(q:Self(), q)
            inner.r = rawequal(q:After(function() inner.rr = rawequal(r:Self(), r) end), q)
            inner.failed = not pcall(function() return r.Self(5) end)
            inner.passed = rawequal(r:Pass(q, function() end), q)
        end
    )");
    EXPECT_TRUE(Bool("rawequal(p:After(nested), p)"));
    EXPECT_TRUE(Bool("inner.q and inner.r and inner.rr and inner.failed and inner.passed"));
    // Handed in as the first argument of another object's method: that object is returned.
    EXPECT_TRUE(Bool("rawequal(p:Pass(r, nested), r) and rawequal(p:Pass(p, nested), p)"));
    EXPECT_TRUE(Bool("rawequal(Point.Self(q), q)"));
}

TEST_F(FastPathTest, PooledReferenceSlotsNeverAliasAnotherValue) {
    lua_State* L = state.L();
    Run("function One() return 1 end function Two() return 2 end");
    binding::FunctionRef one = state.GetFunction("One");
    binding::FunctionRef stale = one;
    one.Release(); // its slot goes back to the pool
    // A slot taken by plain luaL_ref meanwhile must not be one the pool hands out.
    lua_pushstring(L, "raw");
    int raw = luaL_ref(L, LUA_REGISTRYINDEX);
    binding::FunctionRef two = state.GetFunction("Two");
    EXPECT_THROW(stale.Call(), binding::ReferenceError);
    EXPECT_EQ(two.Call().at(0).AsNumber(), 2);
    lua_rawgeti(L, LUA_REGISTRYINDEX, raw);
    EXPECT_STREQ(lua_tostring(L, -1), "raw");
    lua_pop(L, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, raw);
    // Many references at once, released and taken again, each still calls its own function.
    std::vector<binding::FunctionRef> refs;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 100; ++i)
            refs.push_back(state.GetFunction(i % 2 ? "One" : "Two"));
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(refs[i].Call().at(0).AsNumber(), i % 2 ? 1 : 2);
        for (auto& r : refs)
            r.Release();
        refs.clear();
    }
    // A released function is collectable: its slot no longer keeps it alive.
    Run("weak = setmetatable({}, {__mode = 'v'}) weak[1] = function() end");
    lua_getglobal(L, "weak");
    lua_rawgeti(L, -1, 1);
    binding::FunctionRef held(L, -1, state.Life());
    lua_pop(L, 2);
    held.Release();
    state.Collect();
    EXPECT_TRUE(Bool("weak[1] == nil"));
}

TEST_F(FastPathTest, RememberedDottedNameFollowsChanges) {
    Run("A = { f = function() return 'a' end } B = { g = function() return 'b' end }");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(state.CallFunction("A.f", {})->at(0).AsString(), "a");
        EXPECT_EQ(state.CallFunction("B.g", {})->at(0).AsString(), "b");
    }
    // Reassigned in the same table: seen at once, even on the remembered name.
    lua_State* L = state.L();
    lua_getglobal(L, "A");
    lua_pushcfunction(L, [](lua_State* S) -> int {
        lua_pushliteral(S, "c");
        return 1;
    });
    lua_setfield(L, -2, "f");
    lua_pop(L, 1);
    EXPECT_EQ(state.CallFunction("A.f", {})->at(0).AsString(), "c");
    // A script replacing the table drops the remembered lookup.
    Run("A = { f = function() return 'd' end }");
    EXPECT_EQ(state.CallFunction("A.f", {})->at(0).AsString(), "d");
    Run("A = nil");
    EXPECT_FALSE(state.CallFunction("A.f", {}).has_value());
}

} // namespace
} // namespace bindingtest
