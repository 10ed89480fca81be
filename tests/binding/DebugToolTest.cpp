// LuaDebugTool.getUserDataInfo: what a script debugger is shown of arrays, lists and objects.

#include "binding/DebugTool.h"

#include "LuaFixture.h"

#include <stdexcept>
#include <vector>

using namespace bindingtest;

namespace {

// Exercises the listing a script debugger gets for a value, using a small host type whose
// properties cover the awkward cases: a getter that throws, one that returns null, and two that
// read normally. The fixture registers the debug tool and this type. Its Info helper then runs a
// chunk that flattens the returned entries into one string, which the tests compare whole, so the
// order of entries counts as well as their content.
struct Gauge {
    int level = 3;
    std::string label = "oil";
    static int Broken(const Gauge&) { throw std::runtime_error("sensor offline"); }
    static Counter* Nothing(const Gauge&) { return nullptr; }
    static std::vector<double> Readings() { return {1.5, -2, 7}; }
};

using GaugeB = binding::ClassBuilder<Gauge>;
const binding::Member kGaugeMembers[] = {
    GaugeB::Constructor<>(),
    GaugeB::Property<&Gauge::level>("level"),
    GaugeB::Property<&Gauge::label>("label"),
    GaugeB::ReadOnly<&Gauge::Broken>("broken"),
    GaugeB::ReadOnly<&Gauge::Nothing>("counter"),
    GaugeB::Static<&Gauge::Readings>("Readings"),
};

class DebugToolTest : public LuaFixture {
protected:
    DebugToolTest() {
        binding::RegisterDebugTool(state);
        state.Register(GaugeB::Describe("", "Gauge", kGaugeMembers));
    }
    /// Every entry of getUserDataInfo(expression) as "name|valueType|valueStr|isValue", space-separated.
    std::string Info(const std::string& expression) {
        // The expression is pasted into the chunk as source text, so it must be a valid Lua
        // argument. A failure inside it surfaces as a script error from Run.
        return Run("local list = LuaDebugTool.getUserDataInfo(" + expression +
                   ") local out = {} for _, e in list:Each() do out[#out + 1] = e.name .. '|' .. e.valueType "
                   ".. '|' "
                   ".. e.valueStr .. '|' .. tostring(e.isValue) end return table.concat(out, ' ')")
            .at(0)
            .AsString();
    }
};

TEST_F(DebugToolTest, ArrayEntriesAreNamedByIndex) {
    // The type is judged from the number's value, not from the host's element type: the vector
    // holds doubles, yet -2 and 7 show as Int32 and only 1.5 as Double.
    EXPECT_EQ(Info("Gauge.Readings()"), "[0]|Double|1.5|true [1]|Int32|-2|true [2]|Int32|7|true");
}

TEST_F(DebugToolTest, ListEntriesGoThroughCountAndTheIndexer) {
    EXPECT_EQ(Info("Engine.List.New({'a', true, 7.25})"),
              "[0]|String|a|true [1]|Boolean|true|true [2]|Double|7.25|true");
    // A host object inside: its class, its text, no plain value.
    EXPECT_TRUE(Run("local g = Gauge.New() local e = LuaDebugTool.getUserDataInfo(Engine.List.New({g}))[0] "
                    "return e.valueType == 'Gauge' and e.valueStr == tostring(g) and e.isValue == false")
                    .at(0)
                    .AsBool());
}

TEST_F(DebugToolTest, ObjectEntriesOnePerPropertyUnreadableOnesMarked) {
    // Entries come out in name order, not in the order of the member table. The throwing getter
    // and the null one look alike: a single space as text, type Null and isValue false.
    EXPECT_EQ(Info("Gauge.New()"),
              "broken| |Null|false counter| |Null|false label|String|oil|true level|Int32|3|true");
}

TEST_F(DebugToolTest, NilAndPlainValuesGiveAnEmptyList) {
    EXPECT_EQ(Number("LuaDebugTool.getUserDataInfo(nil).Count"), 0);
    // A plain Lua table gives no entries, although an Engine.List with the same kind of content
    // does.
    EXPECT_EQ(Number("LuaDebugTool.getUserDataInfo({1, 2}).Count"), 0);
    EXPECT_EQ(Number("LuaDebugTool.New():getUserDataInfo(Engine.List.New({1})).Count"), 1);
    EXPECT_EQ(Text("LuaValueInfo.New().valueStr"), "");
}

} // namespace
