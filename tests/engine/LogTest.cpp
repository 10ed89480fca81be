#include "engine/Log.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Log, CallbackReceivesEveryLevelAndStopsAfterRemoval) {
    engine::log::SetStderrEnabled(false);
    std::vector<std::pair<std::string, engine::LogType>> seen;
    int id = engine::log::AddCallback([&](std::string_view msg, std::string_view, engine::LogType type) {
        seen.emplace_back(std::string(msg), type);
    });
    engine::log::Info("a");
    engine::log::Warning("b");
    engine::log::Error("c");
    engine::log::RemoveCallback(id);
    engine::log::Info("d");
    engine::log::SetStderrEnabled(true);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("a"), engine::LogType::Log));
    EXPECT_EQ(seen[1], std::make_pair(std::string("b"), engine::LogType::Warning));
    EXPECT_EQ(seen[2], std::make_pair(std::string("c"), engine::LogType::Error));
}

TEST(Log, CallbackMayLogAndUnregisterItself) {
    engine::log::SetStderrEnabled(false);
    int calls = 0;
    int id = 0;
    id = engine::log::AddCallback([&](std::string_view, std::string_view, engine::LogType) {
        ++calls;
        engine::log::RemoveCallback(id);
        engine::log::Info("from inside");
    });
    engine::log::Info("outer");
    engine::log::SetStderrEnabled(true);
    EXPECT_EQ(calls, 1);
}

} // namespace
