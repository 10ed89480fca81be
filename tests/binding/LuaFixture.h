#pragma once
// A started runtime with the test classes registered, and helpers to run script text.

#include "TestClasses.h"
#include "binding/Binding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace bindingtest {

class LuaFixture : public ::testing::Test {
protected:
    LuaFixture() {
        OpenTestClasses(state);
        binding::RegisterSystemDelegates(state);
        state.SetSearchPaths({std::string(HALL_TEST_DIR) + "/scripts/lua"});
        state.RefuseByteCode();
        state.Start();
    }

    /// Runs a chunk; the stack must be as it was.
    binding::Values Run(const std::string& code) {
        binding::StackGuard guard(state.L());
        auto results = state.DoString(code, "=test");
        EXPECT_TRUE(guard.Balanced());
        return results;
    }
    double Number(const std::string& expression) { return Run("return " + expression).at(0).AsNumber(); }
    bool Bool(const std::string& expression) { return Run("return " + expression).at(0).AsBool(); }
    std::string Text(const std::string& expression) { return Run("return " + expression).at(0).AsString(); }
    /// The message of the error the chunk raises ("" when it runs through).
    std::string ErrorOf(const std::string& code) {
        try {
            state.DoString(code, "=test");
        } catch (const binding::ScriptError& e) {
            return e.Message();
        }
        return "";
    }

    binding::State state;
};

} // namespace bindingtest
