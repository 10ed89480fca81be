#pragma once
// A started runtime with the test classes registered, and helpers to run script text.

#include "TestClasses.h"
#include "binding/Binding.h"
#include "support/ScriptRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace bindingtest {

class LuaFixture : public testsupport::ScriptRunner<> {
protected:
    LuaFixture() {
        OpenTestClasses(state);
        binding::RegisterSystemDelegates(state);
        state.SetSearchPaths({std::string(HALL_TEST_DIR) + "/scripts/lua"});
        state.RefuseByteCode();
        state.Start();
    }

    binding::State& ScriptState() override { return state; }
    /// Runs a chunk; the stack must be as it was.
    binding::Values Run(const std::string& code) override {
        binding::StackGuard guard(state.L());
        auto results = state.DoString(code, "=test");
        EXPECT_TRUE(guard.Balanced());
        return results;
    }

    binding::State state;
};

} // namespace bindingtest
