// Cost of the binding paths next to the raw LuaJIT C API doing the same work in the same run.
// Script-side benchmarks run a Lua loop of kCalls calls per iteration; "per_call" is the time of one.

#include "../TargetReport.h"
#include "binding/Binding.h"
#include "engine/Object.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kCalls = 1000;

// Bound through the binding and also by hand below, so the same C++ work is timed on both sides.
// Its destructor is trivial, which lets RawMake leave its userdata without a __gc.
struct Sink {
    int sum = 0;
    void WriteInt(int v) { sum += v; }
    int Value() const { return sum; }
    void SetValue(int v) { sum = v; }
    Sink* Self() { return this; }
    /// Another object that scripts have seen already (found through the identity cache).
    Sink* Other() { return &other(); }
    // One static object, so its address is the same at each call and the userdata that `keepOther`
    // holds in the script stays the match for it.
    static Sink& other() {
        static Sink sink;
        return sink;
    }
    static Sink Make() { return Sink(); }                                        // held inside its userdata
    static std::unique_ptr<Sink> MakeHeap() { return std::make_unique<Sink>(); } // adopted heap object
    /// 1000 numbers, handed to scripts as an Engine.Array.
    static std::vector<int> Thousand() {
        std::vector<int> v(1000);
        for (int i = 0; i < 1000; ++i)
            v[static_cast<std::size_t>(i)] = i;
        return v;
    }
    /// 1000 texts: an Engine.Array whose reads call into C (only arrays of numbers are read in Lua).
    static std::vector<std::string> ThousandNames() {
        std::vector<std::string> v(1000);
        for (int i = 0; i < 1000; ++i)
            v[static_cast<std::size_t>(i)] = "n" + std::to_string(i);
        return v;
    }
};

using B = binding::ClassBuilder<Sink>;
const binding::Member kSinkMembers[] = {
    B::Constructor<>(),
    B::Method<&Sink::WriteInt>("WriteInt"),
    B::Method<&Sink::Self>("Self"),
    B::Method<&Sink::Other>("Other"),
    B::Property<&Sink::Value, &Sink::SetValue>("value"),
    B::Static<&Sink::Make>("Make"),
    B::Static<&Sink::MakeHeap>("MakeHeap"),
    B::Static<&Sink::Thousand>("Thousand"),
    B::Static<&Sink::ThousandNames>("ThousandNames"),
};

// Called as f(o, 1), so index 2 is the number 1. It reads that one argument and returns nothing,
// so its time is close to the bare cost of a call from Lua to C, the denominator of three target
// ratios.
int RawFloor(lua_State* L) {
    benchmark::DoNotOptimize(lua_tonumber(L, 2));
    return 0;
}

/// A class with methods only (as ByteBuffer): its metatable's __index is the methods table itself.
struct Plain {
    int sum = 0;
    void WriteInt(int v) { sum += v; }
    Plain* Self() { return this; }
};
using P = binding::ClassBuilder<Plain>;
const binding::Member kPlainMembers[] = {
    P::Constructor<>(),
    P::Method<&Plain::WriteInt>("WriteInt"),
    P::Method<&Plain::Self>("Self"),
};

/// An engine object (host-owned, checked for liveness): returned ones are found through the slot in
/// their liveness record.
struct Node : engine::Object {
    Node* Other() { return &other(); }
    static Node& other() {
        static Node node;
        return node;
    }
    static Node* Get() {
        static Node node;
        return &node;
    }
};
using N = binding::ClassBuilder<Node>;
const binding::Member kNodeMembers[] = {
    N::Method<&Node::Other>("Other"),
    N::Static<&Node::Get>("Get"),
};

// --- the raw C API versions ---
const char kRawMeta[] = "bench.raw";

int RawWriteInt(lua_State* L) {
    // The floor: no type checks beyond what the C API does anyway.
    auto* s = static_cast<Sink*>(lua_touserdata(L, 1));
    s->WriteInt(static_cast<int>(lua_tonumber(L, 2)));
    return 0;
}
int RawSelf(lua_State* L) {
    // Pushes the object whose registry reference the constructor of Runtime stored in upvalue 1.
    // The receiver is not looked at, so the answer is the global `raw` whatever it is called on.
    lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(lua_tonumber(L, lua_upvalueindex(1))));
    return 1;
}
int RawMake(lua_State* L) {
    // Lua owns the memory and Sink is constructed in place in it. The function takes no arguments,
    // so Runtime also calls it directly from C++ to leave one object on the stack.
    new (lua_newuserdata(L, sizeof(Sink))) Sink();
    luaL_getmetatable(L, kRawMeta);
    lua_setmetatable(L, -2);
    return 1;
}
int RawIndex(lua_State* L) {
    auto* s = static_cast<Sink*>(lua_touserdata(L, 1));
    const char* key = lua_tostring(L, 2);
    // The property name is tested before the methods table, so a method call on `raw` pays for
    // this strcmp too. A key found in neither gives nil.
    if (key && std::strcmp(key, "value") == 0) {
        lua_pushnumber(L, s->sum);
        return 1;
    }
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1)); // methods
    return 1;
}
int RawNewIndex(lua_State* L) {
    auto* s = static_cast<Sink*>(lua_touserdata(L, 1));
    const char* key = lua_tostring(L, 2);
    if (!key || std::strcmp(key, "value") != 0)
        return luaL_error(L, "no property");
    s->sum = static_cast<int>(lua_tonumber(L, 3));
    return 0;
}

// Owns the Lua state and fills it with what the benchmarks use: the bound classes, their raw
// equivalents and the script loops. One instance, reached through Shared(), serves them all, so
// globals set here stay for the whole run.
class Runtime {
public:
    Runtime() {
        state.Register(B::Describe("", "Sink", kSinkMembers));
        state.Register(P::Describe("", "Plain", kPlainMembers));
        state.Register(N::Describe("", "Node", kNodeMembers, binding::Ownership::Borrowed));
        state.Start();
        lua_State* L = state.L();
        // Raw userdata with a metatable of plain C functions.
        luaL_newmetatable(L, kRawMeta);
        lua_newtable(L);
        lua_pushcfunction(L, &RawWriteInt);
        lua_setfield(L, -2, "WriteInt");
        lua_pushcclosure(L, &RawMake, 0);
        lua_setfield(L, -2, "Make");
        // The stack holds the metatable and the methods table. The copy pushed here becomes the
        // upvalue of RawIndex, which leaves the metatable at -3 for __index; setglobal then pops
        // the methods table, and the metatable is on top for __newindex.
        lua_pushvalue(L, -1);
        lua_pushcclosure(L, &RawIndex, 1);
        lua_setfield(L, -3, "__index");
        lua_setglobal(L, "RawMethods");
        lua_pushcfunction(L, &RawNewIndex);
        lua_setfield(L, -2, "__newindex");
        lua_pop(L, 1);
        // Leaves one userdata on the stack. luaL_ref pops the copy and returns its registry slot,
        // which Self gets as its upvalue. Self can be added this late because RawIndex holds the
        // methods table itself and not a copy; the userdata left over becomes the global `raw`.
        RawMake(L);
        lua_pushvalue(L, -1);
        int ref = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_getglobal(L, "RawMethods");
        lua_pushnumber(L, ref);
        lua_pushcclosure(L, &RawSelf, 1);
        lua_setfield(L, -2, "Self");
        lua_pop(L, 1);
        lua_setglobal(L, "raw");
        lua_pushcfunction(L, &RawFloor);
        lua_setglobal(L, "floor");
        // keepOther and keepOtherNode keep their objects referenced, so loops.other times finding
        // a known object and not making a new one. Host arrays are read from 0 and Lua tables from
        // 1: at i = 1000 loops.index reads a[0] and loops.tableindex reads t[1], so both stay
        // within the 1000 elements.
        state.DoString(R"lua(
            sink = Sink.New()
            plain = Plain.New()
            Network = { OnSocket = function(code, text) end }
            function Empty() end
            loops = {}
            function loops.method(n, o) for i = 1, n do o:WriteInt(1) end end
            function loops.get(n, o) local v for i = 1, n do v = o.value end return v end
            function loops.set(n, o) for i = 1, n do o.value = i end end
            function loops.same(n, o) local r for i = 1, n do r = o:Self() end return r end
            keepOther = sink:Other()
            node = Node.Get()
            keepOtherNode = node:Other()
            function loops.other(n, o) local r for i = 1, n do r = o:Other() end return r end
            function loops.floor(n, o) local f = floor for i = 1, n do f(o, 1) end end
            function loops.new(n, make) local r for i = 1, n do r = make() end return r end
            hostArray = Sink.Thousand()
            hostList = Engine.List.New(hostArray)
            hostNames = Sink.ThousandNames()
            luaTable = hostArray:ToTable()
            function loops.index(n, a) local s = 0 for i = 1, n do s = s + a[i % 1000] end return s end
            function loops.textindex(n, a) local s = 0 for i = 1, n do s = s + #a[i % 1000] end return s end
            function loops.tableindex(n, t) local s = 0 for i = 1, n do s = s + t[i % 1000 + 1] end return s end
            function loops.totable(n, a) local r for i = 1, n do r = a:ToTable() end return r end
        )lua");
    }

    // `object` is a Lua expression evaluated once before the clock starts, so "Sink.Make" passes
    // the function itself to loops.new. Looking up the loop and the argument is not timed.
    void RunLoop(benchmark::State& bench, const char* loop, const char* object) {
        auto fn = state.GetFunction(std::string("loops.") + loop);
        auto arg = state.DoString(std::string("return ") + object).at(0);
        const double start = benchtarget::CpuNow();
        for (auto _ : bench)
            fn.Call(kCalls, arg);
        const double seconds = benchtarget::CpuNow() - start;
        // The key is loop:object, such as "index:hostArray", and the target checks look it up by
        // that exact text. With 2 s for 10000 iterations it stores 2e9 / 10000000 = 200 ns. A
        // later run with the same key replaces the value.
        if (bench.iterations() > 0)
            benchtarget::Report::Get().Set(std::string(loop) + ":" + object,
                                           seconds * 1e9 /
                                               (static_cast<double>(bench.iterations()) * kCalls));
        // As a rate this is calls per second; inverted it is seconds per call, so 10000000 calls
        // in 0.5 s show as 50 ns.
        bench.counters["per_call"] =
            benchmark::Counter(static_cast<double>(bench.iterations()) * kCalls,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    /// Wall time of one run of loops.<loop> over kCalls calls, in ns per call.
    double TimeOnce(binding::FunctionRef& fn, const binding::Value& arg) {
        const double start = benchtarget::Now();
        fn.Call(kCalls, arg);
        return (benchtarget::Now() - start) * 1e9 / kCalls;
    }

    binding::State state;
};

// Built on first use, so the set-up runs once, in the first benchmark that asks for it, and before
// that benchmark's timing loop.
Runtime& Shared() {
    static Runtime runtime;
    return runtime;
}

// The targets are ratios of a few nanoseconds to a few nanoseconds, and on a shared machine the
// floor alone moves by half between two benchmarks a second apart. So they are taken from
// BM_TargetRatios, which runs the floor and the measured paths in turn, round after round, and keeps
// each one's fastest round: both sides of a ratio then see the same moments of the machine.
const bool g_targets = [] {
    // Runs during static initialisation, so the checks are in place before main. The keys must
    // match those BM_TargetRatios records, "best:" + loop + ":" + object; `false` makes each
    // target an upper bound.
    benchtarget::Report& r = benchtarget::Report::Get();
    r.Check("already-bound object returned (o:Self()) / Lua-to-C floor",
            benchtarget::Ratio("best:same:plain", "best:floor:raw"), 2.0, false, "x");
    r.Check("another already-bound engine object returned (o:Other()) / Lua-to-C floor",
            benchtarget::Ratio("best:other:node", "best:floor:raw"), 2.0, false, "x");
    r.Check("property set / Lua-to-C floor", benchtarget::Ratio("best:set:sink", "best:floor:raw"), 1.8,
            false, "x");
    // These keys come from RunLoop instead, in CPU time, so BM_IndexHostArray and BM_IndexLuaTable
    // must both run; if one is filtered out, the report says the ratio was not measured.
    r.Check("host array index a[i] / Lua table index t[i]",
            benchtarget::Ratio("index:hostArray", "tableindex:luaTable"), 3.0, false, "x");
    return true;
}();

/// The floor and the paths with targets, interleaved; one iteration is one round of each.
void BM_TargetRatios(benchmark::State& s) {
    struct Path {
        const char* loop;
        const char* object;
        binding::FunctionRef fn;
        binding::Value arg;
        double best = 0;
    };
    Runtime& runtime = Shared();
    std::vector<Path> paths;
    for (auto [loop, object] : {std::pair{"floor", "raw"}, std::pair{"same", "plain"},
                                std::pair{"other", "node"}, std::pair{"set", "sink"}}) {
        paths.push_back({loop, object, runtime.state.GetFunction(std::string("loops.") + loop),
                         runtime.state.DoString(std::string("return ") + object).at(0)});
    }
    for (auto _ : s) {
        for (Path& path : paths) {
            const double perCall = runtime.TimeOnce(path.fn, path.arg);
            // 0 means no round has been timed yet. A round slowed by other work on the machine is
            // dropped: rounds of 40, 31 and 55 ns leave 31.
            if (path.best == 0 || perCall < path.best)
                path.best = perCall;
        }
    }
    for (const Path& path : paths) {
        benchtarget::Report::Get().Set(std::string("best:") + path.loop + ":" + path.object, path.best);
        s.counters[std::string(path.loop) + "_ns"] = path.best;
    }
}

void BM_LuaToC_Floor(benchmark::State& s) {
    Shared().RunLoop(s, "floor", "raw");
}
// `plain` has no properties, so its methods are found directly in the methods table; the next
// benchmark runs the same loop on `sink`, which has one.
void BM_MethodCall_Binding(benchmark::State& s) {
    Shared().RunLoop(s, "method", "plain");
}
void BM_MethodCallOnClassWithProperties_Binding(benchmark::State& s) {
    Shared().RunLoop(s, "method", "sink");
}
void BM_MethodCall_RawCApi(benchmark::State& s) {
    Shared().RunLoop(s, "method", "raw");
}
void BM_PropertyGet_Binding(benchmark::State& s) {
    Shared().RunLoop(s, "get", "sink");
}
void BM_PropertyGet_RawCApi(benchmark::State& s) {
    Shared().RunLoop(s, "get", "raw");
}
void BM_PropertySet_Binding(benchmark::State& s) {
    Shared().RunLoop(s, "set", "sink");
}
void BM_PropertySet_RawCApi(benchmark::State& s) {
    Shared().RunLoop(s, "set", "raw");
}
void BM_ReturnBoundObject_Binding(benchmark::State& s) {
    Shared().RunLoop(s, "same", "plain");
}
// `sink` returns an object other than its receiver, found through the identity cache; `node` below
// takes the path through the liveness record.
void BM_ReturnOtherBoundObject_Binding(benchmark::State& s) {
    Shared().RunLoop(s, "other", "sink");
}
void BM_ReturnOtherEngineObject_Binding(benchmark::State& s) {
    Shared().RunLoop(s, "other", "node");
}
void BM_ReturnBoundObject_RawCApi(benchmark::State& s) {
    Shared().RunLoop(s, "same", "raw");
}
// Each call makes a new object that becomes garbage at the next one, so the time includes whatever
// collection happens meanwhile.
void BM_ReturnNewObject_Binding(benchmark::State& s) {
    Shared().RunLoop(s, "new", "Sink.Make");
}
void BM_ReturnNewHeapObject_Binding(benchmark::State& s) {
    Shared().RunLoop(s, "new", "Sink.MakeHeap");
}
void BM_ReturnNewObject_RawCApi(benchmark::State& s) {
    Shared().RunLoop(s, "new", "RawMethods.Make");
}

void BM_CallByDottedName_Binding(benchmark::State& s) {
    binding::State& state = Shared().state;
    for (auto _ : s)
        benchmark::DoNotOptimize(state.CallFunction("Network.OnSocket", {}));
}
void BM_CallByDottedNameWithArgs_Binding(benchmark::State& s) {
    binding::State& state = Shared().state;
    const binding::Value args[] = {3, "text"};
    for (auto _ : s)
        benchmark::DoNotOptimize(state.CallFunction("Network.OnSocket", args));
}
void BM_CallRegistryRef_RawCApi(benchmark::State& s) {
    lua_State* L = Shared().state.L();
    lua_getglobal(L, "Network");
    lua_getfield(L, -1, "OnSocket");
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    for (auto _ : s) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        // A failed pcall leaves its message on the stack; popping it keeps the shared stack from
        // growing.
        if (lua_pcall(L, 0, 0, 0) != 0)
            lua_pop(L, 1);
    }
    // The reference is released because the library may run this function more than once, and the
    // state is shared.
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

void BM_FunctionRefCreateRelease_Binding(benchmark::State& s) {
    binding::State& state = Shared().state;
    lua_State* L = state.L();
    lua_getglobal(L, "Empty");
    for (auto _ : s) {
        binding::FunctionRef f(L, -1, state.Life());
        f.Release();
    }
    lua_pop(L, 1);
}
void BM_FunctionRefCreateRelease_RawCApi(benchmark::State& s) {
    lua_State* L = Shared().state.L();
    lua_getglobal(L, "Empty");
    for (auto _ : s) {
        // luaL_ref pops what it stores, so a copy is pushed to keep `Empty` for the next round.
        lua_pushvalue(L, -1);
        int ref = luaL_ref(L, LUA_REGISTRYINDEX);
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    }
    lua_pop(L, 1);
}

// Collections: 0-based reads of a host array and list of 1000 numbers beside a Lua table's, and
// ToTable of the array (per_call is one read, or one whole ToTable).
void BM_IndexLuaTable(benchmark::State& s) {
    Shared().RunLoop(s, "tableindex", "luaTable");
}
void BM_IndexHostArray(benchmark::State& s) {
    Shared().RunLoop(s, "index", "hostArray");
}
void BM_IndexHostList(benchmark::State& s) {
    Shared().RunLoop(s, "index", "hostList");
}
void BM_IndexHostTextArray(benchmark::State& s) {
    Shared().RunLoop(s, "textindex", "hostNames");
}
// With kCalls calls, one iteration builds 1000 tables of 1000 numbers, and per_call shows one
// table.
void BM_HostArrayToTable1000(benchmark::State& s) {
    Shared().RunLoop(s, "totable", "hostArray");
}

// If this one is filtered out, the three targets with "best:" keys are reported as not measured.
BENCHMARK(BM_TargetRatios);
BENCHMARK(BM_LuaToC_Floor);
BENCHMARK(BM_MethodCall_Binding);
BENCHMARK(BM_MethodCallOnClassWithProperties_Binding);
BENCHMARK(BM_MethodCall_RawCApi);
BENCHMARK(BM_PropertyGet_Binding);
BENCHMARK(BM_PropertyGet_RawCApi);
BENCHMARK(BM_PropertySet_Binding);
BENCHMARK(BM_PropertySet_RawCApi);
BENCHMARK(BM_ReturnBoundObject_Binding);
BENCHMARK(BM_ReturnOtherBoundObject_Binding);
BENCHMARK(BM_ReturnOtherEngineObject_Binding);
BENCHMARK(BM_ReturnBoundObject_RawCApi);
BENCHMARK(BM_ReturnNewObject_Binding);
BENCHMARK(BM_ReturnNewHeapObject_Binding);
BENCHMARK(BM_ReturnNewObject_RawCApi);
BENCHMARK(BM_CallByDottedName_Binding);
BENCHMARK(BM_CallByDottedNameWithArgs_Binding);
BENCHMARK(BM_CallRegistryRef_RawCApi);
BENCHMARK(BM_FunctionRefCreateRelease_Binding);
BENCHMARK(BM_FunctionRefCreateRelease_RawCApi);
BENCHMARK(BM_IndexLuaTable);
BENCHMARK(BM_IndexHostArray);
BENCHMARK(BM_IndexHostList);
BENCHMARK(BM_IndexHostTextArray);
BENCHMARK(BM_HostArrayToTable1000);

} // namespace
