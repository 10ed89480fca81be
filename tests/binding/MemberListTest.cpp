// What a registered class records of itself (the API reference and the surface check read it), and a
// second registration of a class adding to the first.

#include "LuaFixture.h"

using namespace bindingtest;
using ::testing::HasSubstr;

namespace {

class MemberListTest : public LuaFixture {
protected:
    // Scans the runtime's class records for the qualified name, module and dot included where
    // there is a module. A missing class throws, so callers can use the reference without a null
    // check and a mistyped name ends the test with that name in the message.
    const binding::ClassInfo& Class(const char* qualified) {
        for (const binding::ClassInfo* c : state.Classes())
            if (c->qualified == qualified)
                return *c;
        throw std::runtime_error(std::string("not registered: ") + qualified);
    }
    // Searches the one list it is given and does not follow the base pointer, so an inherited
    // member comes back as nullptr. The inheritance tests depend on that difference. The result
    // points into the class record.
    static const binding::MemberInfo* Member(const binding::ClassInfo& c, const char* name) {
        for (const binding::MemberInfo& m : c.members)
            if (m.name == name)
                return &m;
        return nullptr;
    }
};

TEST_F(MemberListTest, EveryMemberIsRecordedWithItsKind) {
    using S = binding::MemberSurface;
    struct Case {
        const char* cls;
        const char* member;
        S surface;
        bool isStatic;
        std::size_t overloads;
    };
    // The last column counts callable signatures, so properties and constants expect 0. Write is
    // bound four times in the member table and still makes one entry with 4 overloads; the two
    // constructors, bound without a name, share the entry New. Length is a getter without a setter
    // and therefore read-only, whereas the data member tag is writable.
    const Case cases[] = {
        {"LuaFramework.Buffer", "New", S::Constructor, true, 2},
        {"LuaFramework.Buffer", "WriteInt", S::Function, false, 1},
        {"LuaFramework.Buffer", "Write", S::Function, false, 4},
        {"LuaFramework.Buffer", "Create", S::Function, true, 1},
        {"LuaFramework.Buffer", "Length", S::ReadOnlyProperty, false, 0},
        {"LuaFramework.Buffer", "tag", S::Property, false, 0},
        {"LuaFramework.Buffer", "MaxSize", S::Constant, true, 0},
        {"LuaFramework.Buffer", "DefaultCapacity", S::Property, true, 0},
        {"LuaFramework.Settings", "Version", S::ReadOnlyProperty, true, 0},
        {"Node", "parent", S::Property, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + "." + c.member);
        const binding::MemberInfo* m = Member(Class(c.cls), c.member);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->surface, c.surface);
        EXPECT_EQ(m->isStatic, c.isStatic);
        EXPECT_EQ(m->overloads.size(), c.overloads);
    }
    // Types of parameters and results, for the annotations.
    const binding::MemberInfo* write = Member(Class("LuaFramework.Buffer"), "WriteInt");
    // The receiver is not listed: WriteInt is called as b:WriteInt(1) and records a single number
    // tag.
    EXPECT_EQ(write->overloads[0].params, std::vector<int>{binding::kTagNumber});
    EXPECT_TRUE(write->overloads[0].results.empty());
    const binding::MemberInfo* self = Member(Class("LuaFramework.Buffer"), "Self");
    EXPECT_EQ(self->overloads[0].results,
              std::vector<int>{binding::kTagObjectBase + binding::TypeId<Buffer>()});
    EXPECT_EQ(Member(Class("LuaFramework.Buffer"), "tag")->valueTag, binding::kTagString);
}

// Widget lists three members of its own and is described with Node as base. Rename must therefore
// be missing from its record and be found one step up, through base.
TEST_F(MemberListTest, ModuleAndBaseAreRecordedAndInheritedMembersAreNotCopied) {
    const binding::ClassInfo& widget = Class("GameFramework.UI.Widget");
    EXPECT_EQ(widget.module, "GameFramework.UI");
    EXPECT_EQ(widget.name, "Widget");
    ASSERT_NE(widget.base, nullptr);
    EXPECT_EQ(widget.base->qualified, "Node");
    EXPECT_EQ(Member(widget, "Rename"), nullptr);
    EXPECT_NE(Member(*widget.base, "Rename"), nullptr);
    EXPECT_EQ(Class("Node").module, "");
}

// Has no relation to Node: a static binding takes a function of another type and files it under
// the class being built.
struct Late {
    static int Answer() { return 42; }
};
// A free function bound as a method: the first parameter takes the object before the colon, so
// n:NameWith('!') supplies just the suffix.
std::string NameWith(Node& n, const std::string& suffix) {
    return n.GetName() + suffix;
}
int NameLength(const Node& n) {
    return static_cast<int>(n.GetName().size());
}

TEST_F(MemberListTest, ASecondRegistrationAddsToTheFirstAndReachesDerivedClasses) {
    // Node and Widget are registered; a later registration of Node adds members.
    using B = binding::ClassBuilder<Node>;
    static const binding::Member more[] = {
        B::Method<&NameWith>("NameWith"),
        B::Property<&NameLength>("nameLength"),
        B::Static<&Late::Answer>("Answer"),
    };
    const binding::ClassInfo& merged = state.Register(B::Describe("", "Node", more));
    // The record keeps its address, so pointers to it taken earlier, such as the base of Widget,
    // still lead to the merged member list.
    EXPECT_EQ(&merged, &Class("Node"));
    EXPECT_NE(Member(merged, "NameWith"), nullptr);
    EXPECT_NE(Member(merged, "Rename"), nullptr); // the first registration's members stay

    Node node("root");
    Widget widget("button");
    binding::PushBorrowed(state.L(), state, &node);
    lua_setglobal(state.L(), "n");
    binding::PushBorrowed(state.L(), state, &widget);
    lua_setglobal(state.L(), "w");
    EXPECT_EQ(Text("n:NameWith('!')"), "root!");
    EXPECT_EQ(Number("n.nameLength"), 4);
    EXPECT_EQ(Text("w:NameWith('?')"), "button?"); // through the derived class
    EXPECT_EQ(Number("w.nameLength"), 6);
    EXPECT_EQ(Number("w.clicks"), 0); // the derived class's own members still work
    EXPECT_EQ(Number("Node.Answer()"), 42);
    EXPECT_THAT(ErrorOf("n.nameLength = 1"), HasSubstr("Node.nameLength is read-only"));
    // The message names the class of the object written to, Widget, though the property was added
    // to Node.
    EXPECT_THAT(ErrorOf("w.nameLength = 1"), HasSubstr("Widget.nameLength is read-only"));
}

TEST_F(MemberListTest, ASecondRegistrationMustAgreeWithTheFirst) {
    using B = binding::ClassBuilder<Node>;
    static const binding::Member again[] = {B::Property<&NameLength>("Rename")};
    // The member itself clashes with nothing; the refusal comes from describing the C++ class Node
    // under a second qualified name.
    static const binding::Member none[] = {B::Static<&Late::Answer>("Other")};
    struct Case {
        binding::ClassDesc desc;
        const char* message;
    };
    const Case cases[] = {
        {B::Describe("", "Node", again), "Node.Rename is declared twice with another kind"},
        {B::Describe("Elsewhere", "Node", none), "Elsewhere.Node is registered twice (first as Node)"},
    };
    for (const Case& c : cases) {
        try {
            state.Register(c.desc);
            ADD_FAILURE() << c.message;
        } catch (const std::logic_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
    EXPECT_EQ(Member(Class("Node"), "Other"), nullptr); // a refused registration adds nothing
}

// Calls the C++ member directly, not the script binding it replaces, so it does not call itself.
// The prefix and the returned 1 let the test tell that this version ran.
int Renamed(Node& n, const std::string& name) {
    n.Rename("renamed:" + name);
    return 1;
}

TEST_F(MemberListTest, ALaterRegistrationReplacesAMemberOfTheSameKindAlsoForDerivedClasses) {
    // A base registration with a few members, then the full one naming some of them again.
    using B = binding::ClassBuilder<Node>;
    static const binding::Member full[] = {B::Method<&Renamed>("Rename"), B::Method<&NameWith>("NameWith")};
    state.Register(B::Describe("", "Node", full));
    Widget widget("w");
    binding::PushBorrowed(state.L(), state, &widget);
    lua_setglobal(state.L(), "w");
    EXPECT_EQ(Number("w:Rename('x')"), 1); // the new binding, through the derived class
    EXPECT_EQ(widget.GetName(), "renamed:x");
    int renames = 0;
    // Each match adds 1, so a replacement appended beside the old entry would give 2.
    for (const binding::MemberInfo& m : Class("Node").members)
        renames += m.name == "Rename";
    EXPECT_EQ(renames, 1);
}

struct SealedBuffer : Buffer {
    static int Capacity() { return 32; }
};

TEST_F(MemberListTest, AReadOnlyStaticOfADerivedClassHidesTheBasesSetter) {
    // Regression: the derived class table kept the base's copied setter, so writing the derived
    // class's read-only static wrote the base's variable.
    using B = binding::ClassBuilder<SealedBuffer>;
    static const binding::Member members[] = {B::ReadOnly<&SealedBuffer::Capacity>("DefaultCapacity")};
    state.Register(B::Describe<Buffer>("LuaFramework", "SealedBuffer", members));
    // The variable is static and outlives the test, so the later value is compared with what it
    // was here and not with a constant.
    const int before = Buffer::s_defaultCapacity;
    EXPECT_THAT(ErrorOf("LuaFramework.SealedBuffer.DefaultCapacity = 1"),
                HasSubstr("SealedBuffer.DefaultCapacity is read-only"));
    EXPECT_EQ(Buffer::s_defaultCapacity, before);
    EXPECT_EQ(Number("LuaFramework.SealedBuffer.DefaultCapacity"), 32);
}

} // namespace
