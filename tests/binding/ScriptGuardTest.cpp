// The guard around host calls into scripts: what failed reaches the log or the error sink, the caller
// learns whether the call ran, and nothing leaves it.

#include "binding/ScriptGuard.h"

#include "LuaFixture.h"
#include "support/LogCapture.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace bindingtest {
namespace {

class ScriptGuardTest : public LuaFixture {
protected:
    // The sink captures this fixture, so the destructor has to replace it before the fixture is
    // gone. Entries are joined as where|message|traceback.
    ScriptGuardTest() {
        binding::SetScriptErrorSink([this](const binding::ScriptError& error, std::string_view where) {
            sunk.push_back(std::string(where) + "|" + error.Message() + "|" + error.Traceback());
        });
    }
    ~ScriptGuardTest() override { binding::SetScriptErrorSink({}); }

    std::vector<std::string> sunk;
    testsupport::LogCapture log;
};

TEST_F(ScriptGuardTest, ACallThatRunsThroughReportsNothing) {
    Run("function Fine() return 1 end");
    binding::FunctionRef fine = state.GetFunction("Fine");
    // The return value tells whether the call ran to its end.
    EXPECT_TRUE(binding::GuardScriptCall("Fine", [&] { fine.Call(); }));
    EXPECT_TRUE(sunk.empty());
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

TEST_F(ScriptGuardTest, AScriptErrorGoesToTheSinkWithWhatAndTraceback) {
    Run("function Broken() error('boom') end");
    binding::FunctionRef broken = state.GetFunction("Broken");
    EXPECT_FALSE(binding::GuardScriptCall("Panel.Show", [&] { broken.Call(); }));
    ASSERT_EQ(sunk.size(), 1u);
    // The first field is the text given to the guard, up to the separator.
    EXPECT_THAT(sunk[0], ::testing::StartsWith("Panel.Show|"));
    EXPECT_THAT(sunk[0], ::testing::HasSubstr("boom"));
    EXPECT_THAT(sunk[0], ::testing::HasSubstr("stack traceback:"));
}

TEST_F(ScriptGuardTest, OtherExceptionsAreLoggedUnderWhat) {
    // Not derived from std::exception, so there is no text to log and the guard falls back to a
    // fixed wording.
    struct Odd {};
    const struct {
        std::function<void()> call;
        const char* line;
    } cases[] = {
        {[] { throw std::runtime_error("no such file"); }, "Loader failed: no such file"},
        {[] { throw Odd{}; }, "Loader failed with an unknown exception"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(binding::GuardScriptCall("Loader", c.call));
        EXPECT_TRUE(log.Contains(c.line, engine::LogType::Error)) << c.line;
    }
    // Neither exception is a ScriptError, so the sink must stay empty; the log is where they go.
    EXPECT_TRUE(sunk.empty());
}

} // namespace
} // namespace bindingtest
