#pragma once
// Runs script text from a test and reads its results. A fixture derives from ScriptRunner<its base
// fixture> and names its state; Run may be overridden (to check the stack balance, for instance). The
// base is a parameter so that Run hides the test framework's own member of that name.

#include "binding/Binding.h"

#include <gtest/gtest.h>
#include <string>

namespace testsupport {

template <class Base = ::testing::Test>
class ScriptRunner : public Base {
protected:
    /// The state the chunks run in.
    virtual binding::State& ScriptState() = 0;

    /// Runs a chunk named "test"; a script error throws binding::ScriptError.
    virtual binding::Values Run(const std::string& code) { return ScriptState().DoString(code, "=test"); }
    double Number(const std::string& expression) { return Run("return " + expression).at(0).AsNumber(); }
    std::string Text(const std::string& expression) { return Run("return " + expression).at(0).AsString(); }
    /// True only for the boolean true.
    bool Bool(const std::string& expression) { return Run("return " + expression).at(0).AsBool(); }
    /// True for any value but nil and false.
    bool Truthy(const std::string& expression) { return Run("return " + expression).at(0).Truthy(); }
    /// The message of the error the chunk raises ("" when it runs through).
    std::string ErrorOf(const std::string& code) {
        try {
            Run(code);
        } catch (const binding::ScriptError& e) {
            return e.Message();
        }
        return "";
    }
};

} // namespace testsupport
