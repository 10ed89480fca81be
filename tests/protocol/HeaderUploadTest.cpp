// The blocking header upload against a loopback server: query, multipart body, reply and failures.

#include "core/HostSettings.h"
#include "engine/Log.h"
#include "protocol/CommonFunctions.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace hall {
namespace {

// Runs the blocking image upload against an HTTP server in the same process, on a loopback port
// picked by the system. SetUp starts the server on its own thread, writes a small image and points
// CommonFunctions at the upload page; the handler stores what arrived and answers m_reply, and the
// tests compare both sides. Failure tests switch the address to a page that answers 500 or one
// that holds its answer back. m_mutex guards what handlers and tests share, and TearDown uses
// m_over with m_released to free a waiting handler before it joins the thread.
class HeaderUpload : public ::testing::Test {
protected:
    void SetUp() override {
        m_server.Post("/upload.aspx", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            m_account = request.get_param_value("Account");
            m_password = request.get_param_value("Password");
            // Kept beside the decoded values because the escaping can only be seen in the raw
            // target.
            m_rawQuery = request.target;
            if (request.has_file("file")) {
                m_fileBody = request.get_file_value("file").content;
            }
            response.set_content(m_reply, "text/plain");
        });
        // Answers only once the test is over: the client's timeout is what ends the upload.
        m_server.Post("/slow.aspx", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(m_mutex);
            // Waiting gives up m_mutex, so TearDown can take it to set m_over. The predicate
            // covers a notification sent before the wait began, and the 30 seconds bound the wait
            // if none comes.
            m_released.wait_for(lock, std::chrono::seconds(30), [this] { return m_over; });
            response.set_content("success", "text/plain");
        });
        m_server.Post("/broken.aspx",
                      [](const httplib::Request&, httplib::Response& response) { response.status = 500; });
        // Binding before the thread starts makes the port number known here, in time for the
        // address set below.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(m_port, 0);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // The socket already listens; wait for the accept loop so that stop() in TearDown always lands.
        for (int i = 0; i < 5000 && !m_server.is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }

        // The process id keeps test processes that run side by side out of each other's directory,
        // which TearDown deletes.
        m_dir = std::filesystem::path(::testing::TempDir()) /
                ("hall-header-upload-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        m_image = m_dir / "head.png";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // an upload reads it.
        std::ofstream(m_image, std::ios::binary) << "PNGDATA";
        CommonFunctions::SetSystemInfo(
            {"http://127.0.0.1:" + std::to_string(m_port), "heads", "upload.aspx"});
    }

    void TearDown() override {
        {
            // m_over is set before the server is stopped and joined, as a handler still waiting
            // would hold that up. The lock is released first because the handler needs the mutex
            // to wake.
            std::lock_guard lock(m_mutex);
            m_over = true;
        }
        m_released.notify_all();
        m_server.stop();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        std::filesystem::remove_all(m_dir);
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::filesystem::path m_dir;
    std::filesystem::path m_image;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_over = false;
    std::string m_reply = "{\"result\":\"success\"}";
    std::string m_account;
    std::string m_password;
    std::string m_rawQuery;
    std::string m_fileBody;
};

TEST_F(HeaderUpload, SendsTheFileWithEncodedQueryAndReportsSuccess) {
    std::string reply;
    // The space, & and = would break an unescaped query: the password would end at "p" and a new
    // parameter "w" would begin.
    EXPECT_TRUE(CommonFunctions::UpLoadHeaderFile("ann 01", "p&w=1", m_image.string(), reply));
    EXPECT_EQ(reply, "{\"result\":\"success\"}");
    std::lock_guard lock(m_mutex);
    EXPECT_EQ(m_account, "ann 01");
    EXPECT_EQ(m_password, "p&w=1");
    // Checks the escaping itself: the space becomes %20, & becomes %26 and = becomes %3D.
    EXPECT_NE(m_rawQuery.find("?Account=ann%2001&Password=p%26w%3D1"), std::string::npos) << m_rawQuery;
    EXPECT_EQ(m_fileBody, "PNGDATA");
}

// A refusal by the server is an ordinary result, not an exception: the call returns false and
// reply still holds the server's text for the caller to show.
TEST_F(HeaderUpload, ReplyWithoutSuccessIsFalseButReturned) {
    m_reply = "denied";
    std::string reply;
    EXPECT_FALSE(CommonFunctions::UpLoadHeaderFile("ann", "pw", m_image.string(), reply));
    EXPECT_EQ(reply, "denied");
}

// An error status and a missing image both throw, and the password must appear neither in the
// exception text checked here nor in any captured log line.
TEST_F(HeaderUpload, FailuresAreErrorsWithoutThePassword) {
    std::vector<std::string> lines;
    std::mutex linesMutex;
    // The callback refers to local variables, so it has to be removed before they go out of scope.
    const int capture =
        engine::log::AddCallback([&](std::string_view text, std::string_view, engine::LogType) {
            std::lock_guard lock(linesMutex);
            lines.emplace_back(text);
        });
    std::string reply;
    CommonFunctions::SetSystemInfo({"http://127.0.0.1:" + std::to_string(m_port), "heads", "broken.aspx"});
    try {
        CommonFunctions::UpLoadHeaderFile("ann", "SECRETPW", m_image.string(), reply);
        ADD_FAILURE() << "an error status must fail";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).find("SECRETPW"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("500"), std::string::npos) << error.what();
    }
    EXPECT_THROW(
        CommonFunctions::UpLoadHeaderFile("ann", "SECRETPW", (m_dir / "missing.png").string(), reply),
        std::runtime_error);
    engine::log::RemoveCallback(capture);
    std::lock_guard lock(linesMutex);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("SECRETPW"), std::string::npos) << line;
        EXPECT_EQ(line.find("broken.aspx"), std::string::npos) << line;
    }
}

// The page holds its answer until TearDown or for 30 seconds, so only the one-second timeout from
// the settings can make the upload throw this early.
TEST_F(HeaderUpload, TransferStopsAtTheSettingsTimeout) {
    HostSettings settings;
    settings.httpTimeoutSeconds = 1;
    CommonFunctions::ApplySettings(settings);
    CommonFunctions::SetSystemInfo({"http://127.0.0.1:" + std::to_string(m_port), "heads", "slow.aspx"});
    std::string reply;
    EXPECT_THROW(CommonFunctions::UpLoadHeaderFile("ann", "pw", m_image.string(), reply), std::runtime_error);
    // The settings apply beyond this test, so the defaults are put back for the uploads that
    // follow.
    CommonFunctions::ApplySettings(HostSettings{});
}

} // namespace
} // namespace hall
