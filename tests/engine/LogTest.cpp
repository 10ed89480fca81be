/*
 * Exercises the global log functions from two sides: callbacks that collect lines in local
 * variables, and standard error captured by GoogleTest. The callback list, the standard error
 * switch, its minimum level and the format are shared by the whole test program, so a test puts
 * back what it changed before it ends. Three tests mute standard error and look at the callbacks
 * alone; the other two capture it to check the level filter and the JSON form.
 */
#include "engine/Log.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Log, CallbackReceivesEveryLevelAndStopsAfterRemoval) {
    engine::log::SetStderrEnabled(false);
    std::vector<std::pair<std::string, engine::LogType>> seen;
    // The message arrives as a string_view, so it is copied into a std::string before it is kept
    // beyond the call.
    int id = engine::log::AddCallback([&](std::string_view msg, std::string_view, engine::LogType type) {
        seen.emplace_back(std::string(msg), type);
    });
    engine::log::Info("a");
    engine::log::Warning("b");
    engine::log::Error("c");
    engine::log::RemoveCallback(id);
    engine::log::Info("d");
    engine::log::SetStderrEnabled(true);
    // An ASSERT, because the indexing below would read past the end of a shorter vector.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("a"), engine::LogType::Log));
    EXPECT_EQ(seen[1], std::make_pair(std::string("b"), engine::LogType::Warning));
    EXPECT_EQ(seen[2], std::make_pair(std::string("c"), engine::LogType::Error));
}

TEST(Log, CallbackMayLogAndUnregisterItself) {
    engine::log::SetStderrEnabled(false);
    int calls = 0;
    // Declared before the lambda, which captures it by reference: the callback reads it only when
    // a line arrives, and by then AddCallback's result has been assigned.
    int id = 0;
    id = engine::log::AddCallback([&](std::string_view, std::string_view, engine::LogType) {
        ++calls;
        // The removal comes before the nested Info, so that line finds no callback. In the other
        // order each nested line would call this callback again before it could unregister.
        engine::log::RemoveCallback(id);
        engine::log::Info("from inside");
    });
    engine::log::Info("outer");
    engine::log::SetStderrEnabled(true);
    EXPECT_EQ(calls, 1);
}

} // namespace

namespace {

TEST(Log, TheMinimumLevelFiltersStandardErrorButNoCallback) {
    struct Case {
        engine::LogType minimum;
        const char* shown; // the letters of the lines that reach standard error
    } cases[] = {
        {engine::LogType::Log, "iwex"}, {engine::LogType::Warning, "wex"}, {engine::LogType::Error, "ex"}};
    for (const Case& c : cases) {
        int calls = 0;
        int id =
            engine::log::AddCallback([&](std::string_view, std::string_view, engine::LogType) { ++calls; });
        engine::log::SetStderrMinimum(c.minimum);
        // The capture spans just the four log calls of this case. GoogleTest allows one standard
        // error capture at a time, so it is fetched before the next round starts another.
        testing::internal::CaptureStderr();
        engine::log::Info("<i>");
        engine::log::Warning("<w>");
        engine::log::Error("<e>");
        engine::log::Exception("<x>");
        std::string err = testing::internal::GetCapturedStderr();
        engine::log::SetStderrMinimum(engine::LogType::Log);
        engine::log::RemoveCallback(id);
        // The count is 4 for each minimum, even for Error, where only <e> and <x> are printed.
        EXPECT_EQ(calls, 4);
        std::string shown;
        // Rebuilds the visible levels from the captured text. The brackets keep a letter elsewhere
        // in the line from counting; with the minimum at Warning, <i> is missing and the result is
        // "wex".
        for (char letter : std::string("iwex"))
            if (err.find(std::string("<") + letter + ">") != std::string::npos)
                shown += letter;
        EXPECT_EQ(shown, c.shown) << err;
    }
}

TEST(Log, JsonLinesNameTheirSource) {
    // The text before the colon becomes the source only if it is a single word. "GameManager: list
    // cut" gives GameManager, while a prefix with a space, an empty prefix or no colon at all
    // gives host.
    struct Case {
        const char* message;
        const char* source;
    } cases[] = {{"GameManager: list cut", "GameManager"},
                 {"hallhost: content folder /a", "hallhost"},
                 {"no subsystem here", "host"},
                 {"two words: then text", "host"},
                 {": leading colon", "host"},
                 {"url http://x: y", "host"}};
    engine::log::SetFormat(engine::LogFormat::Json);
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        engine::log::Warning(c.message);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("\"source\":\"") + c.source + "\""), std::string::npos) << err;
        EXPECT_EQ(err.front(), '{') << err;
    }
    engine::log::SetFormat(engine::LogFormat::Text);
}

} // namespace

namespace {

// Each line goes to the callbacks registered when it was written: one added or removed by a callback
// takes effect from the next line on, and removing one never cuts short the line being delivered.
TEST(Log, ALineGoesToTheCallbacksRegisteredWhenItWasWritten) {
    engine::log::SetStderrEnabled(false);
    std::vector<std::string> seen;
    int second = 0;
    int first = engine::log::AddCallback([&](std::string_view msg, std::string_view, engine::LogType) {
        seen.push_back("1:" + std::string(msg));
        if (msg == "one")
            second = engine::log::AddCallback([&](std::string_view m, std::string_view, engine::LogType) {
                seen.push_back("2:" + std::string(m));
            });
    });
    // During "two" this removes the first callback, which has already had that line. The second
    // one, added during "one", hears "two" as its first line.
    int third = engine::log::AddCallback([&](std::string_view msg, std::string_view, engine::LogType) {
        seen.push_back("3:" + std::string(msg));
        if (msg == "two")
            engine::log::RemoveCallback(first);
    });
    engine::log::Info("one");
    engine::log::Info("two");
    engine::log::Info("three");
    engine::log::RemoveCallback(second);
    engine::log::RemoveCallback(third);
    // Comes after the last callback is gone, so it adds nothing to the list.
    engine::log::Info("four");
    engine::log::SetStderrEnabled(true);
    EXPECT_EQ(seen, (std::vector<std::string>{"1:one", "3:one", "1:two", "3:two", "2:two", "3:three",
                                              "2:three"}));
}

} // namespace
