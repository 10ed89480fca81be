// Function references, calls by dotted name, and errors crossing the boundary in both directions.

#include "LuaFixture.h"

#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

using namespace bindingtest;
using ::testing::HasSubstr;

namespace {

// Checks how the host holds and calls script functions, and how scripts call back into the host.
// Functions are reached through a reference, a dotted name or a delegate, and the tests follow
// each of these through success, failure, release and closing of the runtime. Errors are traced
// both ways: script errors arrive as C++ exceptions with a traceback, and host exceptions as Lua
// errors. Later tests use references from other threads, where work is queued until RunPosted runs
// it, or is refused if it needs a result.
class FunctionTest : public LuaFixture {};

TEST_F(FunctionTest, ReferenceCallsReturnEveryResult) {
    Run("function Triple(a, b) return a + b, a .. b, nil end");
    binding::FunctionRef f = state.GetFunction("Triple");
    ASSERT_TRUE(f.Live());
    // Made after the reference, so it measures only what Call leaves on the Lua stack.
    binding::StackGuard guard(state.L());
    auto results = f.Call(1, 2);
    EXPECT_TRUE(guard.Balanced());
    // The trailing nil counts as a result, so there are three values, not two.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].AsNumber(), 3);
    EXPECT_EQ(results[1].AsString(), "12");
    EXPECT_TRUE(results[2].IsNil());
    // Only the first result is converted: 5 + 6 = 11. The string and the nil are ignored.
    EXPECT_EQ(f.CallAs<int>(5, 6), 11);
}

TEST_F(FunctionTest, ReleasedReferenceIsRefusedOrInert) {
    Run("calls = 0 function Count() calls = calls + 1 end");
    binding::FunctionRef f = state.GetFunction("Count");
    // Copies share one underlying reference, so releasing f also ends copy.
    binding::FunctionRef copy = f;
    f.Release();
    f.Release(); // harmless
    EXPECT_FALSE(copy.Live());
    EXPECT_THROW(copy.Call(), binding::ReferenceError);
    EXPECT_NO_THROW(copy.CallIfLive());
    EXPECT_EQ(Number("calls"), 0);
}

TEST_F(FunctionTest, ReferencesOutliveAClosedRuntimeSafely) {
    Run("function F() return 1 end");
    binding::FunctionRef f = state.GetFunction("F");
    std::function<int(int)> delegate = binding::MakeDelegate<int, int>(f);
    state.Close();
    EXPECT_FALSE(f.Live());
    EXPECT_THROW(f.Call(), binding::ReferenceError);
    EXPECT_TRUE(f.CallIfLive().empty());
    // With the runtime gone, the delegate cannot call F and returns 0, the default value of its
    // result type.
    EXPECT_EQ(delegate(3), 0);
    f.Release();
    f.Release();
    EXPECT_THROW(state.DoString("x = 1"), binding::ReferenceError);
}

// Uses plain TEST, because it needs a State built with the Ignore policy instead of the fixture's
// own. The calls that throw ReferenceError after Close in the test above do nothing here.
TEST(FunctionClosed, IgnorePolicyMakesEveryUseASilentNoOp) {
    binding::State state(binding::State::Options{binding::AfterClose::Ignore, true});
    state.DoString("function F() return 1 end");
    binding::FunctionRef f = state.GetFunction("F");
    state.Close();
    EXPECT_NO_THROW(state.DoString("x = 1"));
    EXPECT_NO_THROW(state.DoFile("Main"));
    EXPECT_NO_THROW(state.Collect());
    EXPECT_FALSE(state.CallFunction("F", {}).has_value());
    EXPECT_TRUE(f.Call().empty());
    EXPECT_NO_THROW(f.Release());
}

TEST_F(FunctionTest, ScriptErrorBecomesExceptionWithTraceback) {
    Run("function Inner()\n error('broken on purpose')\nend\nfunction Outer()\n Inner()\n return 1\nend");
    try {
        state.GetFunction("Outer").Call();
        FAIL() << "no exception";
    } catch (const binding::ScriptError& e) {
        EXPECT_EQ(e.Message(), "test:2: broken on purpose");
        EXPECT_THAT(e.Traceback(), HasSubstr("stack traceback:"));
        EXPECT_THAT(e.Traceback(), HasSubstr("test:2: in function 'Inner'"));
        EXPECT_THAT(e.Traceback(), HasSubstr("test:5:")); // Outer's call of Inner
    }
    binding::StackGuard guard(state.L());
    EXPECT_THROW(state.CallFunction("Outer", {}), binding::ScriptError);
    EXPECT_TRUE(guard.Balanced());
}

TEST_F(FunctionTest, HostExceptionBecomesLuaErrorWithItsMessage) {
    EXPECT_EQ(Text("select(2, pcall(function() Host.Fail('host says no') end))"),
              "test:1: Host.Fail: host says no");
    // pcall calls Host.Fail directly, with no script function in between. There is no script line
    // to name, so the "test:1:" prefix is absent.
    EXPECT_EQ(Text("select(2, pcall(Host.Fail, 'direct'))"), "Host.Fail: direct");
    Run("b = LuaFramework.Buffer.New()");
    EXPECT_THAT(ErrorOf("b:ReadInt()"), HasSubstr("LuaFramework.Buffer.ReadInt: end of data"));
    // Through a host-to-Lua call, the traceback shows the script frames around the failing call.
    Run("function CallsHost()\n Host.Fail('deep')\n return 1\nend");
    try {
        state.GetFunction("CallsHost").Call();
        FAIL() << "no exception";
    } catch (const binding::ScriptError& e) {
        // The host exception crosses two borders: it becomes a Lua error inside CallsHost and then
        // a ScriptError for the host code that made the call.
        EXPECT_THAT(e.Message(), HasSubstr("Host.Fail: deep"));
        EXPECT_THAT(e.Traceback(), HasSubstr("in function 'Fail'"));
        EXPECT_THAT(e.Traceback(), HasSubstr("test:2:"));
    }
}

TEST_F(FunctionTest, DottedNamesResolveToNothingWhenAPieceIsMissing) {
    Run("Network = { OnSocket = function(code, text) return code * 2, text end } Empty = {} NotTable = 5");
    // OnSocket doubles its first argument and passes on the second, so 21 and "pkg" come back as
    // 42 and "pkg".
    auto results = state.CallFunction("Network.OnSocket", std::vector<binding::Value>{21, "pkg"});
    ASSERT_TRUE(results.has_value());
    ASSERT_EQ(results->size(), 2u);
    EXPECT_EQ((*results)[0].AsNumber(), 42);
    EXPECT_EQ((*results)[1].AsString(), "pkg");
    // Covers a missing table, a missing field, a number or a function where a table is needed, and
    // names with empty pieces. Each one gives no result instead of an exception.
    for (const char* missing : {"Missing.OnSocket", "Empty.OnSocket", "NotTable.Field", "Network.Absent",
                                "Network.OnSocket.Deeper", "", "Network.", ".OnSocket"})
        EXPECT_FALSE(state.CallFunction(missing, {}).has_value()) << missing;
    // GetFunction does not throw for an unresolved name; it returns a reference that is not live,
    // so callers have to check it.
    EXPECT_FALSE(state.GetFunction("Empty.OnSocket").Live());
}

TEST_F(FunctionTest, DottedNameCacheFollowsScriptFiles) {
    Run("Panel = { Show = function() return 'first' end }");
    EXPECT_EQ(state.CallFunction("Panel.Show", {})->at(0).AsString(), "first");
    // A new module table from a script file is seen after the file ran.
    Run("Panel = { Show = function() return 'second' end }");
    EXPECT_EQ(state.CallFunction("Panel.Show", {})->at(0).AsString(), "second");
    // Cached misses are forgotten once a file (here a required module) defines the name.
    EXPECT_FALSE(state.CallFunction("Logic.Ready", {}).has_value());
    // The lookup just above failed and that miss may be remembered, so loading the module has to
    // clear it before the next call.
    Run("require 'Logic/Module'");
    EXPECT_EQ(state.CallFunction("Logic.Ready", {})->at(0).AsString(), "module loaded");
    // Reassigning the function inside a table that stays is seen at once.
    Run("Panel.Show = function() return 'third' end");
    EXPECT_EQ(state.CallFunction("Panel.Show", {})->at(0).AsString(), "third");
}

TEST_F(FunctionTest, DottedNamesReadThroughMetatables) {
    // The __index on _G raises an error for any undeclared global, so from here on a lookup of an
    // unknown name runs code that fails.
    Run("Base = { Hello = function() return 'inherited' end } Derived = setmetatable({}, { __index = Base })"
        " setmetatable(_G, { __index = function(_, k) error('strict: ' .. k) end })");
    EXPECT_EQ(state.CallFunction("Derived.Hello", {})->at(0).AsString(), "inherited");
    EXPECT_FALSE(state.CallFunction("Undeclared.Thing", {}).has_value()); // strict __index cannot raise here
}

TEST_F(FunctionTest, DelegatesInBothDirections) {
    EXPECT_EQ(Number("Host.Apply(function(v) return v * 3 end, 4)"), 12);
    EXPECT_TRUE(Bool("Host.Test(function(v) return v > 2 end, 3)"));
    EXPECT_FALSE(Bool("Host.Test(function(v) end, 3)")); // nil reads as false
    EXPECT_EQ(Number("Host.Apply(nil, 4)"), -1);
    EXPECT_EQ(Number("Host.Adder()(2, 5)"), 7);
    EXPECT_THAT(ErrorOf("Host.Adder()('x', 5)"),
                HasSubstr("bad argument #1 to 'callback' (number expected, got string)"));
    Run("got = nil Host.Store(System.Action_string(function(s) got = s end))");
    // s_stored is a static of Host and not part of the state. It therefore survives Close, and it
    // is emptied at the end so that no later test meets this callback.
    Host::s_stored("stored text");
    EXPECT_EQ(Text("got"), "stored text");
    // The stored callback dies with the runtime: calling it afterwards does nothing.
    state.Close();
    EXPECT_NO_THROW(Host::s_stored("late"));
    Host::s_stored = nullptr;
}

TEST_F(FunctionTest, SystemDelegateKindsCheckTheirArgument) {
    for (const char* kind :
         {"Action", "Action_int", "Action_bool", "Action_string", "Action_AsyncOperation", "Action_NotiData",
          "Predicate_int", "Comparison_int", "Func_int_int", "Func_bool", "Func_string_bool"}) {
        std::string name = std::string("System.") + kind;
        // Both spellings are tried: the kind called directly, and its New, which must return the
        // very function it was given.
        EXPECT_TRUE(Bool("type(" + name + "(print)) == 'function' and " + name + ".New(print) == print"))
            << kind;
        EXPECT_THAT(ErrorOf(name + "(1)"), HasSubstr("bad argument #1 to '" + name + "' (function expected"));
    }
}

TEST_F(FunctionTest, ADelegateCalledOnAnotherThreadRunsOnTheMainThread) {
    Run("got = {} Host.Store(System.Action_string(function(s) got[#got + 1] = s end))");
    std::thread worker([] { Host::s_stored("from the worker"); });
    // Joining first means that the call has already been queued when the checks run, so the 0
    // below is not a matter of timing.
    worker.join();
    EXPECT_EQ(Number("#got"), 0) << "nothing ran on the worker";
    // RunPosted returns the number of calls it ran: one here, and none the second time because the
    // queue is empty.
    EXPECT_EQ(state.RunPosted(), 1u);
    EXPECT_EQ(Text("got[1]"), "from the worker");
    EXPECT_EQ(state.RunPosted(), 0u);

    // A script error of a posted call has no caller: it goes to the error sink.
    std::vector<std::string> sunk;
    binding::SetScriptErrorSink(
        [&](const binding::ScriptError& e, std::string_view) { sunk.push_back(e.Message()); });
    Run("Host.Store(function(s) error('bad report ' .. s) end)");
    std::thread failing([] { Host::s_stored("x"); });
    failing.join();
    state.RunPosted();
    // The sink captures the local vector by reference, so it must be removed before sunk goes out
    // of scope.
    binding::SetScriptErrorSink(nullptr);
    ASSERT_EQ(sunk.size(), 1u);
    EXPECT_THAT(sunk[0], HasSubstr("bad report x"));

    // One with a result cannot wait for the main thread and refuses.
    Run("function Twice(v) return v * 2 end");
    auto twice = binding::MakeDelegate<int, int>(state.GetFunction("Twice"));
    // Twice returns a value, so the call cannot simply be queued like the callbacks above; it
    // throws on the calling thread.
    std::thread asking([&] { EXPECT_THROW(twice(2), std::logic_error); });
    asking.join();

    // Posted after the runtime closed: dropped, and the reference is released without touching Lua.
    Run("Host.Store(function() end)");
    state.Close();
    std::thread late([] { Host::s_stored("late"); });
    late.join();
    Host::s_stored = nullptr;
}

TEST_F(FunctionTest, ReleasedOnAnotherThreadIsFreedOnTheMainThread) {
    Run("function F() end");
    binding::FunctionRef f = state.GetFunction("F");
    // The reference is moved into the lambda and then overwritten with an empty one, so it is
    // given up on the worker. The lambda has to be mutable for that assignment.
    std::thread worker([moved = std::move(f)]() mutable { moved = binding::FunctionRef(); });
    worker.join();
    EXPECT_NO_THROW(Run("x = 1"));
    binding::FunctionRef g = state.GetFunction("F");
    // Calling a live reference directly from another thread throws; unlike a delegate without a
    // result, it is not queued.
    std::thread caller([&] { EXPECT_THROW(g.Call(), std::logic_error); });
    caller.join();
}

} // namespace

namespace {

// More arguments than the Lua stack can hold: a script error for the caller, and the runtime goes on.
TEST_F(FunctionTest, ACallWithMoreArgumentsThanTheStackHoldsIsAScriptError) {
    Run("function Count(...) return select('#', ...) end");
    const std::vector<binding::Value> many(100000, binding::Value(1.0));
    binding::FunctionRef count = state.GetFunction("Count");
    binding::StackGuard guard(state.L());
    try {
        count.CallValues(many);
        ADD_FAILURE() << "the call went through";
    } catch (const binding::ScriptError& e) {
        EXPECT_THAT(e.Message(), HasSubstr("too many values for the Lua stack (100000)"));
    }
    // The same limit has to hold for calls by name. The guard then shows that neither refused call
    // left arguments behind.
    EXPECT_THROW(state.CallFunction("Count", many), binding::ScriptError);
    EXPECT_TRUE(guard.Balanced());
    // 200 arguments are well beyond the 20 free slots Lua guarantees a C function, so the call
    // works only if the stack is grown first.
    const std::vector<binding::Value> some(200, binding::Value(1.0));
    EXPECT_EQ(state.CallFunction("Count", some)->at(0).AsNumber(), 200);
}

// LuaJIT raises its errors as foreign exceptions: any C++ handler up the stack catches them, so only an
// error with no handler at all reaches the panic function. A bare thread has none.
void* RaiseOutsideAnyHandler(void* state) {
    lua_State* L = static_cast<binding::State*>(state)->L();
    lua_pushstring(L, "raised outside pcall");
    lua_error(L);
    // Never reached, since lua_error does not return; the thread function's signature needs it.
    return nullptr;
}

TEST(LuaPanicDeathTest, AnUnprotectedErrorIsLoggedBeforeTheProcessEnds) {
    // The body starts a thread. In this style the test binary is run afresh for the child process,
    // instead of going on from a fork of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The body runs in the child, which must die with output matching the pattern. The pattern is
    // a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(
        {
            binding::State state;
            state.Start();
            pthread_t thread;
            pthread_create(&thread, nullptr, &RaiseOutsideAnyHandler, &state);
            pthread_join(thread, nullptr);
        },
        "Lua panic \\(error outside a protected call\\): raised outside pcall");
}

} // namespace
