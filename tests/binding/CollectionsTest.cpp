// Base-library collections as script objects: 0-based indexing, Length/Count, index errors, the
// list's predicate forms, dictionaries, enumerators, and the way host containers cross over.

#include "LuaFixture.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using namespace bindingtest;
using ::testing::HasSubstr;

namespace {

/// Host calls that hand collections to scripts and take them back.
struct Shelf {
    static std::vector<std::int32_t> Ints() { return {10, 20, 30}; }
    static std::vector<std::string> Names() { return {"a", "b"}; }
    // The static Counter outlives the call, so the raw pointer stays valid for scripts, and every
    // call hands out the same address with its value set back to 1. The null second element is
    // there to show how an empty slot crosses over.
    static std::vector<Counter*> Counters() {
        static Counter one;
        one.value = 1;
        return {&one, nullptr};
    }
    static std::map<std::string, int> Stock() { return {{"apple", 2}, {"pear", 5}}; }
    // Adds up the values and ignores the keys, so {a = 1, b = 2} gives 3 and an empty map gives 0.
    static int Total(const std::map<std::string, int>& stock) {
        int total = 0;
        for (const auto& [name, count] : stock)
            total += count;
        return total;
    }
    // The separator follows every part, the last one included: {"z", "c"} gives "z;c;" and an
    // empty vector gives "".
    static std::string Joined(const std::vector<std::string>& parts) {
        std::string out;
        for (const auto& p : parts)
            out += p + ";";
        return out;
    }
    // The zero in the middle matters: a conversion that stopped at the first NUL would report a
    // length of 1 instead of 3.
    static std::vector<std::uint8_t> Bytes() { return {'a', 0, 'b'}; }
    static int ByteCount(const std::vector<std::uint8_t>& bytes) { return static_cast<int>(bytes.size()); }
};

using ShelfB = binding::ClassBuilder<Shelf>;
const binding::Member kShelfMembers[] = {
    ShelfB::Static<&Shelf::Ints>("Ints"),         ShelfB::Static<&Shelf::Names>("Names"),
    ShelfB::Static<&Shelf::Counters>("Counters"), ShelfB::Static<&Shelf::Stock>("Stock"),
    ShelfB::Static<&Shelf::Total>("Total"),       ShelfB::Static<&Shelf::Joined>("Joined"),
    ShelfB::Static<&Shelf::Bytes>("Bytes"),       ShelfB::Static<&Shelf::ByteCount>("ByteCount"),
};

class CollectionsTest : public LuaFixture {
protected:
    // GoogleTest builds a new fixture for each test, so Shelf is registered again on that
    // fixture's state before the test body runs.
    CollectionsTest() { state.Register(ShelfB::Describe("", "Shelf", kShelfMembers)); }
    /// The first result of a chunk that says return itself.
    std::string TextOf(const std::string& code) { return Run(code).at(0).AsString(); }
    double NumberOf(const std::string& code) { return Run(code).at(0).AsNumber(); }
};

TEST_F(CollectionsTest, HostArraysAreObjectsIndexedFromZero) {
    Run("a = Shelf.Ints()");
    EXPECT_EQ(Text("type(a)"), "userdata");
    EXPECT_EQ(Text("tostring(a):match('^Array')"), "Array");
    EXPECT_EQ(Number("a.Length"), 3);
    EXPECT_EQ(Number("#a"), 3);
    EXPECT_EQ(Number("a[0]"), 10);
    EXPECT_EQ(Number("a[2]"), 30);
    EXPECT_EQ(Number("a:get_Item(1)"), 20);
    // ToTable() gives a Lua sequence starting at 1, which is what table.concat expects; the array
    // itself starts at 0.
    EXPECT_EQ(Text("table.concat(a:ToTable(), ',')"), "10,20,30");
    EXPECT_EQ(
        TextOf(
            "local t = {} for i, v in a:Each() do t[#t + 1] = i .. '=' .. v end return table.concat(t, ' ')"),
        "0=10 1=20 2=30");
    // Written elements keep the element type's rule.
    Run("a[1] = 21.9");
    // The fraction is cut off, not rounded: 21.9 is stored as 21, where rounding would give 22.
    EXPECT_EQ(Number("a[1]"), 21);
    // 2^40 is 1099511627776, far above the int32 maximum of 2147483647, and it is refused instead
    // of wrapping.
    EXPECT_THAT(ErrorOf("a[1] = 2^40"), HasSubstr("outside the range of int32"));
    EXPECT_THAT(ErrorOf("a[1] = 'x'"), HasSubstr("number expected, got string"));
    EXPECT_THAT(ErrorOf("a.Length = 5"), HasSubstr("Array.Length is read-only"));
    EXPECT_TRUE(Bool("a:Contains(30) and a:IndexOf(30) == 2 and a:IndexOf(99) == -1"));
}

// One pass over Ints() adds 10 + 20 + 30 = 60, so 2000 passes must give 120000 whichever route a
// read takes.
TEST_F(CollectionsTest, ReadsOfTheJitPathMatchTheHostPath) {
    // The loop runs long enough to be compiled; the numbers come through the FFI there.
    EXPECT_EQ(
        NumberOf(
            "local a, s = Shelf.Ints(), 0 for n = 1, 2000 do for i = 0, a.Length - 1 do s = s + a[i] end end "
            "return s"),
        2000 * 60);
    // The index n % 2 alternates between 1 and 0. Both names are one character long, so 200 reads
    // add up to 200.
    EXPECT_EQ(NumberOf("local a, s = Shelf.Names(), 0 for n = 1, 200 do s = s + #a[n % 2] end return s"),
              200);
}

TEST_F(CollectionsTest, IndexOutsideTheCollectionIsAnIndexError) {
    struct Case {
        const char* code;
        const char* message;
    };
    // The cases run in order on the same a, l and d. A refused call must therefore leave its
    // collection untouched: after the failed RemoveAt, the Insert case still expects Count 2.
    const Case cases[] = {
        {"return a[3]", "Array index 3 is out of range (Length 3)"},
        {"return a[-1]", "Array index -1 is out of range (Length 3)"},
        {"a[3] = 1", "Array index 3 is out of range (Length 3)"},
        {"return a[0/0]", "int64 expected, got NaN"},
        {"return l[2]", "List index 2 is out of range (Count 2)"},
        {"l:RemoveAt(2)", "List index 2 is out of range (Count 2)"},
        {"l:Insert(3, 'x')", "List index 3 is out of range (Count 2)"},
        {"return Engine.List.New():AsReadOnly()[0]", "ReadOnlyCollection index 0 is out of range (Count 0)"},
        {"return d.missing", "the key 'missing' is not in the Dictionary"},
        {"d:Add('apple', 1)", "an item with the same key has already been added"},
        {"d[nil] = 1", "key must not be nil"},
    };
    Run("a = Shelf.Ints() l = Engine.List.New({'x', 'y'}) d = Shelf.Stock()");
    for (const Case& c : cases) {
        std::string message = ErrorOf(c.code);
        EXPECT_THAT(message, HasSubstr(c.message)) << c.code;
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        // The error has to carry the script's own chunk name and line.
        EXPECT_EQ(message.rfind("test:1:", 0), 0u) << "where the script indexed: " << message;
    }
}

TEST_F(CollectionsTest, TheForLoopIteratorChecksTheControlValueItIsGiven) {
    // The iterator of Each() is a plain function: a caller may hand it any control value.
    Run("a = Shelf.Names() step, self = a:Each()");
    // select('#') counts results, so it tells "returned nothing" apart from "returned nil". A
    // control value of -5 has to end the loop, not read in front of the first element.
    EXPECT_TRUE(Bool("select('#', step(self, -5)) == 0"));
    EXPECT_TRUE(Bool("select('#', step(self, 1)) == 0"));
    // The step moves on from the control value: given 0 it returns index 1 and its element "b".
    // Given 1, the last index of two names, it returned nothing above.
    EXPECT_EQ(Text("select(2, step(self, 0))"), "b");
    EXPECT_THAT(ErrorOf("step(self, 0/0)"), HasSubstr("int64 expected, got NaN"));
    EXPECT_THAT(ErrorOf("step(self, 'x')"), HasSubstr("number expected, got string"));
}

TEST_F(CollectionsTest, ListsGrowAndShrinkLikeTheBaseLibrary) {
    // The list goes from a, c to a, b, c through the Insert at index 1. The added nil then takes a
    // slot of its own, so Count is 4.
    Run("l = Engine.List.New() l:Add('a') l:Add('c') l:Insert(1, 'b') l:Add(nil)");
    EXPECT_EQ(Number("l.Count"), 4);
    EXPECT_EQ(Text("l[0] .. l[1] .. l[2]"), "abc");
    EXPECT_TRUE(Bool("l[3] == nil"));
    // Remove reports whether it found the value. Afterwards the list holds a, c and the nil slot.
    EXPECT_TRUE(Bool("l:Remove('b') and not l:Remove('z')"));
    EXPECT_EQ(Text("l[1]"), "c");
    // Index 2 is the nil slot by now, so a and c remain.
    Run("l:RemoveAt(2)");
    EXPECT_EQ(Number("l.Count"), 2);
    EXPECT_TRUE(Bool("l:Contains('c') and l:IndexOf('c') == 1"));
    EXPECT_EQ(Number("l:ToArray().Length"), 2);
    Run("l[0] = 'z'");
    EXPECT_EQ(Text("l:ToTable()[1]"), "z");
    // Back to the host: a list, an array and a Lua sequence all fill a std::vector parameter.
    EXPECT_EQ(Text("Shelf.Joined(l)"), "z;c;");
    EXPECT_EQ(Text("Shelf.Joined(Shelf.Names())"), "a;b;");
    EXPECT_EQ(Text("Shelf.Joined({'p', 'q'})"), "p;q;");
    EXPECT_EQ(Number("Host.Sum(Shelf.Ints())"), 60);
    Run("l:Clear()");
    EXPECT_EQ(Number("l.Count"), 0);
}

TEST_F(CollectionsTest, PredicateFormsCallTheScriptFunction) {
    // The list accepts predicates wrapped by System.Predicate_int as well as plain script
    // functions; the lines below use both.
    Run("l = Engine.List.New({5, 3, 8, 1}) odd = System.Predicate_int(function(v) return v % 2 == 1 end)");
    EXPECT_EQ(Number("l:Find(function(v) return v > 4 end)"), 5);
    EXPECT_TRUE(Bool("l:Find(function(v) return v > 100 end) == nil"));
    EXPECT_EQ(Number("l:FindIndex(function(v) return v == 8 end)"), 2);
    EXPECT_EQ(Text("table.concat(l:FindAll(odd):ToTable(), ',')"), "5,3,1");
    EXPECT_TRUE(Bool("l:Exists(odd) and not l:TrueForAll(odd)"));
    EXPECT_EQ(Text("table.concat(l:ConvertAll(function(v) return 'n' .. v end):ToTable(), ',')"),
              "n5,n3,n8,n1");
    EXPECT_EQ(NumberOf("local s = 0 l:ForEach(function(v) s = s + v end) return s"), 17);
    // b - a is positive when b is the larger, so larger values sort to the front: 8, 5, 3, 1.
    Run("l:Sort(System.Comparison_int(function(a, b) return b - a end))");
    EXPECT_EQ(Text("table.concat(l:ToTable(), ',')"), "8,5,3,1");
    Run("l:Sort()");
    EXPECT_EQ(Text("table.concat(l:ToTable(), ',')"), "1,3,5,8");
    // Drops 1, 3 and 5 and returns how many went, which leaves only 8.
    EXPECT_EQ(Number("l:RemoveAll(odd)"), 3);
    EXPECT_EQ(Text("table.concat(l:ToTable(), ',')"), "8");
    // A script error inside the predicate reaches the caller with its own message.
    EXPECT_THAT(ErrorOf("l:Find(function() error('no luck') end)"), HasSubstr("no luck"));
    EXPECT_THAT(ErrorOf("l:ForEach(function() l:Add(1) end)"), HasSubstr("Collection was modified"));
    // A comparison that is no order at all still leaves every element in place.
    Run("m = Engine.List.New({4, 2, 9, 7, 1, 3}) m:Sort(function() return 1 end)");
    // 4 + 2 + 9 + 7 + 1 + 3 = 26. Together with the count of 6 this shows that sorting neither
    // lost nor doubled an element.
    EXPECT_EQ(NumberOf("local s = 0 for _, v in m:Each() do s = s + v end return s"), 26);
    EXPECT_EQ(Number("m.Count"), 6);
}

TEST_F(CollectionsTest, DictionaryRoundTrip) {
    Run("d = Shelf.Stock()");
    EXPECT_EQ(Number("d.Count"), 2);
    EXPECT_EQ(Number("d.apple + d['pear']"), 7);
    EXPECT_EQ(TextOf("local found, v = d:TryGetValue('pear') return tostring(found) .. v"), "true5");
    // A miss gives false and nil here, whereas reading an absent key through the indexer raises an
    // error.
    EXPECT_EQ(TextOf("local found, v = d:TryGetValue('fig') return tostring(found) .. tostring(v)"),
              "falsenil");
    Run("d:Add('fig', 4) d.plum = 1 d:Remove('apple')");
    EXPECT_TRUE(Bool("d:ContainsKey('fig') and not d:ContainsKey('apple') and d:ContainsValue(5)"));
    // After the changes pear 5, fig 4 and plum 1 are left, which makes 10.
    EXPECT_EQ(Number("Shelf.Total(d)"), 10);
    EXPECT_EQ(Number("Shelf.Total({a = 1, b = 2})"), 3);
    EXPECT_EQ(Number("d.Keys.Count + d.Values.Count"), 6);
    // The keys are sorted first, so the test does not depend on the dictionary's enumeration
    // order.
    EXPECT_EQ(TextOf("local k = d.Keys:ToTable() table.sort(k) return table.concat(k, ',')"),
              "fig,pear,plum");
    EXPECT_EQ(NumberOf("local s = 0 for _, v in d:Each() do s = s + v end return s"), 10);
    EXPECT_EQ(Number("d:ToTable().fig"), 4);
    // A key named like a member is reached through the indexer's methods.
    Run("d:set_Item('Count', 99)");
    // The entry stored under 'Count' is the fourth, so get_Item gives 99 while d.Count still reads
    // the member, 4.
    EXPECT_EQ(Number("d:get_Item('Count') + d.Count"), 99 + 4);
    EXPECT_THAT(ErrorOf("d.Count = 1"), HasSubstr("Dictionary.Count is read-only"));
}

TEST_F(CollectionsTest, EnumeratorsAndPairs) {
    Run("l = Engine.List.New({'x', 'y'}) e = l:GetEnumerator()");
    EXPECT_TRUE(Bool("e.Current == nil"));
    EXPECT_EQ(TextOf("local t = {} while e:MoveNext() do t[#t + 1] = e.Current end return table.concat(t)"),
              "xy");
    // Once past the end, a further MoveNext stays false until Reset.
    EXPECT_FALSE(Bool("e:MoveNext()"));
    Run("e:Reset()");
    EXPECT_TRUE(Bool("e:MoveNext() and e.Current == 'x'"));
    // The enumerator stands on 'x' when the list grows, so its next step must raise an error
    // instead of going on to 'y'.
    Run("l:Add('z')");
    EXPECT_THAT(ErrorOf("e:MoveNext()"), HasSubstr("Collection was modified"));

    Run("d = Engine.Dictionary.New({only = 1}) de = d:GetEnumerator()");
    EXPECT_TRUE(Bool("de:MoveNext()"));
    EXPECT_EQ(Text("de.Current.Key .. '=' .. de.Current.Value"), "only=1");
    EXPECT_FALSE(Bool("de:MoveNext()"));
    EXPECT_THAT(ErrorOf("local p = Engine.KeyValuePair.New('k', 2) p.Key = 'j'"),
                HasSubstr("KeyValuePair.Key is read-only"));
    EXPECT_EQ(TextOf("local t = Engine.KeyValuePair.New('k', 2):ToTable() return t.Key .. t.Value"), "k2");
}

TEST_F(CollectionsTest, ObjectArraysKeepIdentityAndAbsentSlots) {
    Run("a = Shelf.Counters()");
    EXPECT_EQ(Number("a.Length"), 2);
    EXPECT_EQ(Number("a[0].value"), 1);
    // The null pointer reads as nil yet still counts towards Length. Each Counters() call returns
    // its own vector, but element 0 is the same host object, so the two compare equal.
    EXPECT_TRUE(Bool("a[1] == nil and Shelf.Counters()[0] == a[0]"));
}

TEST_F(CollectionsTest, ByteArraysStayStrings) {
    EXPECT_EQ(Text("type(Shelf.Bytes())"), "string");
    EXPECT_EQ(Number("#Shelf.Bytes()"), 3);
    // The doubled backslashes leave the \0 escapes to Lua, so the string is four bytes long, with
    // a zero at the end that must be counted too.
    EXPECT_EQ(Number("Shelf.ByteCount('a\\0b\\0')"), 4);
}

TEST_F(CollectionsTest, CollectionsInACycleAreCollected) {
    // Elements live in the userdata's environment, which the collector traverses.
    int before = lua_gc(state.L(), LUA_GCCOUNT, 0);
    // Each list holds a table that refers back to the list, so neither can be freed unless the
    // collector can follow the link from list to element.
    Run("for i = 1, 2000 do local l = Engine.List.New() local t = {list = l} l:Add(t) l:Add(string.rep('x', "
        "100)) end");
    state.Collect();
    // 200 KiB over 2000 lists leaves only about 102 bytes for each.
    EXPECT_LT(lua_gc(state.L(), LUA_GCCOUNT, 0), before + 200); // KiB: nothing of the 2000 lists is left
}

} // namespace
