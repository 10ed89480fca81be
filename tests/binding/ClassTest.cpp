// Class registration as scripts see it: members, properties, overloads, inheritance, errors.

#include "LuaFixture.h"

using namespace bindingtest;
using ::testing::HasSubstr;

namespace {

// Checks the C++ class bindings from the script side. The tests run short snippets on the
// fixture's registered classes, read results through Number, Text and Bool, and compare failure
// texts obtained with ErrorOf. Those texts are part of the contract: they name the function, the
// argument position and the script line. Some bound values are C++ statics that outlive a single
// test, so a test that changes one has to leave it fit for the next.
class ClassTest : public LuaFixture {};

TEST_F(ClassTest, MethodsWorkWithColonAndDotSyntax) {
    Run("b = LuaFramework.Buffer.New() b:WriteInt(1) b.WriteInt(b, 2) LuaFramework.Buffer.WriteInt(b, 3)");
    // Three 32-bit integers take 12 bytes.
    EXPECT_EQ(Number("b.Length"), 12);
    // The reads run from left to right and return the values in writing order: 1 + 2 * 10 + 3 *
    // 100 = 321.
    EXPECT_EQ(Number("b:ReadInt() + b:ReadInt() * 10 + b:ReadInt() * 100"), 321);
}

TEST_F(ClassTest, ConstructorOverloadsByArgumentCount) {
    EXPECT_EQ(Number("LuaFramework.Buffer.New('abcd').Length"), 4);
    EXPECT_EQ(Number("LuaFramework.Buffer.New().Length"), 0);
    // When no overload has the right number of arguments the error gives the count; when the count
    // fits but the types do not, it lists the script types instead.
    EXPECT_THAT(ErrorOf("LuaFramework.Buffer.New(1, 2)"),
                HasSubstr("bad arguments to 'LuaFramework.Buffer.New' (no overload takes 2 arguments)"));
}

TEST_F(ClassTest, OverloadsChosenByCountThenType) {
    struct Case {
        const char* call;
        const char* chosen;
    };
    // Three overloads take one argument and are told apart by its script type; the two-argument
    // call is settled by count alone.
    const Case cases[] = {
        {"b:Write(1)", "int"},
        {"b:Write('x')", "string"},
        {"b:Write(1, 2)", "int,int"},
        {"b:Write(b)", "buffer"},
    };
    Run("b = LuaFramework.Buffer.New()");
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.call), c.chosen) << c.call;
    EXPECT_THAT(ErrorOf("b:Write(true)"),
                HasSubstr("bad arguments to 'LuaFramework.Buffer.Write' (no overload matches (boolean))"));
}

// Two methods whose parameters differ in C++ but look the same to a script.
struct Twice {
    void A(int) {}
    void B(double) {}
};

TEST_F(ClassTest, OverloadsWithTheSameSignatureAreRefused) {
    using B = binding::ClassBuilder<Twice>;
    static const binding::Member members[] = {
        B::Method<&Twice::A>("Same"),
        B::Method<&Twice::B>("Same"), // int and double are both numbers to a script
    };
    // The clash is reported at registration, since no script call could ever tell the two apart.
    EXPECT_THROW(state.Register(B::Describe("", "Twice", members)), std::logic_error);
}

TEST_F(ClassTest, ArgumentErrorsNameTheFunctionAndPosition) {
    struct Case {
        const char* code;
        const char* message;
    };
    // An omitted argument and an explicit nil give different texts. Self is not counted, so the
    // first value after it is #1, and a wrong self is reported on its own. 2^40 is a valid Lua
    // number but exceeds the int32 maximum of 2147483647. New({}) names the expected type, because
    // only one constructor takes a single argument.
    const Case cases[] = {
        {"b:WriteInt()", "bad argument #1 to 'WriteInt' (number expected, got no value)"},
        {"b:WriteInt(nil)", "bad argument #1 to 'WriteInt' (number expected, got nil)"},
        {"b:WriteInt('x')", "bad argument #1 to 'WriteInt' (number expected, got string)"},
        {"b:WriteInt(2^40)",
         "bad argument #1 to 'WriteInt' (number 1099511627776 is outside the range of int32)"},
        {"b.WriteInt(5)", "calling 'WriteInt' on bad self (Buffer expected, got number)"},
        {"b.WriteInt(Counter.New(), 1)", "calling 'WriteInt' on bad self (Buffer expected, got Counter)"},
        {"Host.Sum({1, 'two'})", "bad argument #1 to 'Sum' (element 2: number expected, got string)"},
        {"Host.Scale({x = 1, y = 2}, 2)",
         "bad argument #1 to 'Scale' (vector component 'z' must be a number)"},
        {"LuaFramework.Buffer.New({})",
         "bad argument #1 to 'LuaFramework.Buffer.New' (string expected, got table)"},
    };
    Run("b = LuaFramework.Buffer.New()");
    for (const Case& c : cases) {
        std::string message = ErrorOf(c.code);
        EXPECT_THAT(message, HasSubstr(c.message)) << c.code;
        // rfind with position 0 can match only at the start, so the message must begin with the
        // script position.
        EXPECT_EQ(message.rfind("test:1:", 0), 0u) << "position of the script call: " << message;
    }
}

TEST_F(ClassTest, EnumerationErrorListsTheValidValues) {
    Node node;
    // Pushed by pointer: the script works on this local object, so its writes show up in node.mode
    // directly.
    binding::Push(state.L(), state, &node);
    lua_setglobal(state.L(), "node");
    Run("node.mode = Mode.Fast");
    EXPECT_EQ(node.mode, Mode::Fast);
    // An enumeration property takes either the enumeration value or its name as a string; a plain
    // number is refused.
    Run("node.mode = 'Slow'");
    EXPECT_EQ(node.mode, Mode::Slow);
    EXPECT_THAT(
        ErrorOf("node.mode = 'Quick'"),
        HasSubstr("bad value for 'Node.mode' (Mode expected (one of Normal, Fast, Slow), got 'Quick')"));
    EXPECT_THAT(ErrorOf("node.mode = 7"), HasSubstr("got 7"));
    // The two refused assignments left the earlier value in place.
    EXPECT_EQ(node.mode, Mode::Slow);
}

TEST_F(ClassTest, PropertiesReadAndWriteAsFields) {
    Run("b = LuaFramework.Buffer.New() b.tag = 'first'");
    EXPECT_EQ(Text("b.tag"), "first");
    EXPECT_THAT(ErrorOf("b.Length = 3"), HasSubstr("Buffer.Length is read-only"));
    EXPECT_THAT(ErrorOf("b.nothing = 3"), HasSubstr("Buffer has no property 'nothing'"));
    EXPECT_THAT(ErrorOf("b.tag = {}"),
                HasSubstr("bad value for 'LuaFramework.Buffer.tag' (string expected, got table)"));
    // Reading an unknown name gives nil, while writing one is an error.
    EXPECT_TRUE(Bool("b.nothing == nil"));
}

TEST_F(ClassTest, PropertyErrorsNameTheLineOfTheScriptThatSetsOrReads) {
    // The accessors run below the Lua-side __index/__newindex closures; the position must still be
    // the script's own line, whatever way those closures call them.
    const char* cases[] = {
        "b.tag = {}",
        "LuaFramework.Settings.AppName = {}",
        "LuaFramework.TaggedBuffer.DefaultCapacity = 'many'",
        "t.tag = {}",
        "getmetatable(b).__index(Counter.New(), 'tag')",
        "getmetatable(b).__newindex(Counter.New(), 'tag', 'x')",
    };
    Run("b = LuaFramework.Buffer.New() t = LuaFramework.TaggedBuffer.New()");
    for (const char* code : cases) {
        const std::string message = ErrorOf(std::string("local n = 1\n") + code);
        EXPECT_EQ(message.rfind("test:2:", 0), 0u) << code << ": " << message;
    }
}

TEST_F(ClassTest, StaticPropertiesAndConstantsLiveOnTheClassTable) {
    EXPECT_EQ(Text("LuaFramework.Settings.AppName"), "hall");
    Run("LuaFramework.Settings.AppName = 'renamed'");
    EXPECT_EQ(Settings::AppName, "renamed");
    // AppName is a C++ static shared by the whole test program, so the original text is put back.
    Settings::AppName = "hall";
    EXPECT_EQ(Number("LuaFramework.Settings.Version"), 3);
    EXPECT_THAT(ErrorOf("LuaFramework.Settings.Version = 4"), HasSubstr("Settings.Version is read-only"));
    EXPECT_FALSE(Bool("LuaFramework.Settings.DebugMode"));
    EXPECT_THAT(ErrorOf("LuaFramework.Settings.DebugMode = true"),
                HasSubstr("Settings.DebugMode is read-only"));
    EXPECT_EQ(Number("LuaFramework.Buffer.MaxSize"), 8192);
    // Scripts may still add their own fields to a class table.
    Run("LuaFramework.Settings.extra = 5");
    EXPECT_EQ(Number("LuaFramework.Settings.extra"), 5);
}

TEST_F(ClassTest, BaseStaticPropertyIsWritableThroughADerivedClass) {
    Run("LuaFramework.TaggedBuffer.DefaultCapacity = 32");
    // Base and derived class share one storage: a write through TaggedBuffer changes the static of
    // Buffer, and the write below travels the other way.
    EXPECT_EQ(Buffer::s_defaultCapacity, 32);
    EXPECT_EQ(Number("LuaFramework.Buffer.DefaultCapacity"), 32);
    Run("LuaFramework.Buffer.DefaultCapacity = 16");
    EXPECT_EQ(Number("LuaFramework.TaggedBuffer.DefaultCapacity"), 16);
}

TEST_F(ClassTest, BaseMembersReachableThroughDerivedObjects) {
    Run("t = LuaFramework.TaggedBuffer.New() t:WriteInt(9) t.tag = 'derived'");
    // The derived class answers Kind itself, while WriteInt, Length and tag come from the base.
    EXPECT_EQ(Text("t:Kind()"), "tagged");
    EXPECT_EQ(Number("t.Length"), 4);
    EXPECT_EQ(Text("t.tag"), "derived");
    EXPECT_EQ(Text("LuaFramework.Buffer.Write(t, t)"), "buffer"); // a derived object passes as a base
    EXPECT_EQ(Number("LuaFramework.TaggedBuffer.MaxSize"), 8192); // base statics through the class table
}

TEST_F(ClassTest, ModulesAreNestedTables) {
    EXPECT_TRUE(Bool("type(GameFramework.UI.Widget) == 'table'"));
    EXPECT_TRUE(Bool("type(Node) == 'table' and type(Host.Echo) == 'function'"));
}

TEST_F(ClassTest, OneEqualityFunctionForEveryClass) {
    // Lua versions before 5.3 use __eq only if both operands have the same function, so sharing
    // one lets wrappers of different classes be compared.
    EXPECT_TRUE(Bool("getmetatable(LuaFramework.Buffer.New()).__eq == getmetatable(Counter.New()).__eq"));
    EXPECT_THAT(Text("tostring(LuaFramework.Buffer.New())"), HasSubstr("Buffer: 0x"));
}

TEST_F(ClassTest, ValuesConvertBothWays) {
    EXPECT_EQ(Number("Host.Sum({1, 2, 3, 4})"), 10);
    EXPECT_EQ(Number("Host.Counts({'a', 'b', 'a'}).a"), 2);
    EXPECT_EQ(Number("Host.Scale({x = 1, y = 2, z = 3}, 2).z"), 6);
    // A vector may be given by position as well as by x, y and z; here y is 2 * 3.
    EXPECT_EQ(Number("Host.Scale({1, 2, 3}, 3).y"), 6);
    // The doubled backslash leaves the escape to Lua, which builds the three bytes a, NUL and b.
    EXPECT_EQ(Number("#Host.Echo('a\\0b')"), 3); // byte blocks keep NUL bytes
    EXPECT_EQ(Text("Host.Echo(12)"), "12");
    // A pair returned from C++ arrives as two separate results, not as a table.
    EXPECT_TRUE(Bool("select('#', Host.Pair()) == 2 and select(2, Host.Pair()) == 'seven'"));
    EXPECT_EQ(Number("#LuaFramework.Buffer.Create(3):ToBytes()"), 12);
}

} // namespace
