/*
 * Checks that running engine frames is enough to finish a web request, using a file URL so that no
 * server is needed.
 */
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebService.h"
#include "support/WaitFor.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

// The engine owns one web service and delivers its completions at the start of a frame.
TEST(EngineWeb, CompletionsArriveThroughTheFrameLoop) {
    // The process id keeps test runs at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("hall-engine-web-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the request can read the file.
    std::ofstream(dir / "a.txt") << "payload";
    engine::Engine engine(std::make_unique<engine::ManualClock>());
    auto request = engine.Web().Get("file://" + (dir / "a.txt").string());
    // The test never polls the web service itself; RunFrame alone has to bring the request to its
    // end.
    ASSERT_TRUE(testsupport::StepUntil([&] { engine.RunFrame(); }, [&] { return request->IsDone(); },
                                       std::chrono::seconds(20)));
    EXPECT_TRUE(request->Result().succeeded) << request->Result().error;
    EXPECT_EQ(request->Result().body, "payload");
    std::filesystem::remove_all(dir);
}

} // namespace
