// NetworkManager's web transfers for scripts against the development server on loopback.

#include "NetworkWebFixture.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/ui/Graphic.h"
#include "engine/web/BodySink.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace scriptnettest {
namespace {

/// Records on which thread the scripts' callbacks run: scripts call threadOf() inside them.
std::thread::id g_callbackThread;
// Returns 0 because the function leaves no result on the Lua stack; the thread id goes to the
// global for the test to compare.
int ThreadOf(lua_State*) {
    g_callbackThread = std::this_thread::get_id();
    return 0;
}

// Adds a server for the scratch folder that keeps each posted request and replies with
// m_postAnswer. A test calls StartServer before Url, since Url goes through the server object.
class NetworkWebHttpTest : public NetworkWebTest {
protected:
    void SetUp() override {
        // The base creates the script runtime, so it has to run before threadOf can be registered
        // there.
        NetworkWebTest::SetUp();
        lua_State* L = m_lua->lua()->L();
        lua_pushcfunction(L, &ThreadOf);
        lua_setglobal(L, "threadOf");
        // The global outlives a test. A default id belongs to no thread, so a leftover value
        // cannot pass the thread checks.
        g_callbackThread = {};
    }

    // The faults are rules for misbehaving on chosen files; with none given, the files are served
    // normally.
    void StartServer(const std::vector<std::string>& faults = {}) {
        m_server = std::make_unique<hall::TestHttpServer>(m_served.Path(), faults,
                                                          [this](const hall::PostedRequest& request) {
                                                              // A blocking upload holds the test's thread while
                                                              // the server answers, so this handler runs on
                                                              // another one. The lock guards the list of posts,
                                                              // and tests take it as well before reading.
                                                              std::lock_guard lock(m_postMutex);
                                                              m_posts.push_back(request);
                                                              return m_postAnswer;
                                                          });
    }
    std::string Url(const std::string& path) const { return m_server->Url(path); }

    std::unique_ptr<hall::TestHttpServer> m_server;
    std::mutex m_postMutex;
    std::vector<hall::PostedRequest> m_posts;
    // The reply used unless a test replaces it. It is read afresh for each post, so a change
    // affects the next upload without restarting the server.
    hall::PostedResponse m_postAnswer{200, "upload success", "text/plain"};
};

// Follows one upload from the script call through the server to both callbacks, and checks what
// arrived on each side.
TEST_F(NetworkWebHttpTest, UploadReportsProgressAndCompletionOnTheMainThread) {
    StartServer();
    const std::string content(200 * 1024, 'u');
    WriteData("headimage/me.png", content);
    // Both callbacks note their thread, and the progress one keeps its latest numbers, so after
    // completion the globals describe the last report.
    Run("net.UploadProgressChanged = function(recv, sent, totalRecv, totalSent)\n"
        "  threadOf(); lastSent, lastTotal = sent, totalSent; progress = (progress or 0) + 1 end\n"
        "net.UploadFileCompleted = function(body) threadOf(); record('done', body) end");
    // A missing file is refused at once with false. That no request went out for it is shown by
    // the single post counted at the end.
    EXPECT_FALSE(Truthy("net:UploadFileAsync('" + Url("up?token=secret") + "', 'headimage/none.png')"));
    EXPECT_TRUE(Truthy("net:UploadFileAsync('" + Url("up?token=secret") + "', 'headimage/me.png')"));
    ASSERT_TRUE(FramesUntil([&] { return !Seen().empty(); }));
    EXPECT_EQ(Seen(), (std::vector<std::string>{"done,upload success"}));
    EXPECT_EQ(g_callbackThread, std::this_thread::get_id());
    EXPECT_GE(Number("progress"), 1);
    // The last progress report is always delivered, and it is the whole upload.
    EXPECT_EQ(Number("lastSent"), Number("lastTotal"));
    // The total counts the multipart wrapping around the file as well, so it must exceed the
    // 204800 bytes of content.
    EXPECT_GT(Number("lastTotal"), static_cast<double>(content.size()));
    std::lock_guard lock(m_postMutex);
    ASSERT_EQ(m_posts.size(), 1u);
    ASSERT_EQ(m_posts[0].parts.size(), 1u);
    EXPECT_EQ(m_posts[0].parts[0].name, "file");
    EXPECT_EQ(m_posts[0].parts[0].content, content);
    // The upload address carries a token, which must not turn up in any log line.
    for (const auto& [line, type] : m_log.Lines())
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

// Runs a failing upload and a failing download side by side and checks how each reports it.
TEST_F(NetworkWebHttpTest, StatusOutsideTwoHundredIsAFailedTransfer) {
    StartServer();
    m_postAnswer = {404, "no such page", "text/plain"};
    WriteData("me.png", "x");
    Run("net.UploadFileCompleted = function(body, err) record('upload', body, err) end\n"
        "net.DownloadFileCompleted = function(ok, cancelled) record('download', tostring(ok), "
        "tostring(cancelled)) end");
    const std::filesystem::path target = m_data.Path() / "dl" / "missing.bin";
    Run("net:UploadFileAsync('" + Url("up") + "', 'me.png')");
    // The file was not put in the served folder, so the server has nothing to send for this
    // address.
    Run("net:DownloadFileAsync('" + Url("missing.bin") + "', '" + target.string() + "')");
    ASSERT_TRUE(FramesUntil([&] { return Seen().size() == 2; }));
    std::vector<std::string> seen = Seen();
    // The two transfers may finish in either order, so the records are sorted before they are
    // compared.
    std::sort(seen.begin(), seen.end());
    // The empty field between the commas is the body: the server's "no such page" is not passed
    // on, just the status as error text. For the download, false,false means failed but not
    // cancelled.
    EXPECT_EQ(seen, (std::vector<std::string>{"download,false,false", "upload,,HTTP 404"}));
    // The body of an error reply must not end up as the downloaded file.
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(NetworkWebHttpTest, DownloadIsWrittenThroughTheSafeFilePath) {
    const std::string bytes(300 * 1024, 'd');
    testsupport::WriteFile(m_served / "big.bin", bytes);
    StartServer();
    const std::filesystem::path target = m_data.Path() / "out" / "big.bin";
    // An older file already lies at the target, so the download has to replace it, not merely
    // create one.
    testsupport::WriteFile(target, "old");
    Run("net.DownloadProgressChanged = function(got, total) lastGot, lastTotal = got, total end\n"
        "net.DownloadFileCompleted = function(ok, cancelled) threadOf(); record(tostring(ok), "
        "tostring(cancelled)) end");
    Run("net:DownloadFileAsync('" + Url("big.bin") + "', '" + target.string() + "')");
    ASSERT_TRUE(FramesUntil([&] { return !Seen().empty(); }));
    EXPECT_EQ(Seen(), (std::vector<std::string>{"true,false"}));
    EXPECT_EQ(g_callbackThread, std::this_thread::get_id());
    EXPECT_EQ(testsupport::ReadFile(target), bytes);
    // The last progress report covers the whole file: 300 * 1024 = 307200 bytes both received and
    // expected.
    EXPECT_EQ(Number("lastGot"), static_cast<double>(bytes.size()));
    EXPECT_EQ(Number("lastTotal"), static_cast<double>(bytes.size()));
    // The folder may hold nothing but the target, so a temporary file left behind would fail here.
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path()))
        EXPECT_EQ(entry.path().filename(), "big.bin");
}

// Closing the script runtime does not stop a download; the file still arrives, but its reports no
// longer reach a script.
TEST_F(NetworkWebHttpTest, ReportsAfterTheRuntimeClosedAreDropped) {
    testsupport::WriteFile(m_served / "late.bin", "late");
    StartServer();
    const std::filesystem::path target = m_data.Path() / "late.bin";
    // Both callbacks raise an error, so a report that was delivered after all would show up in the
    // error count.
    Run("net.DownloadProgressChanged = function() error('progress after close') end\n"
        "net.DownloadFileCompleted = function() error('completion after close') end");
    Run("net:DownloadFileAsync('" + Url("late.bin") + "', '" + target.string() + "')");
    // No frame has run since the download began, so its reports are still to come when the runtime
    // closes.
    m_lua->Close();
    // Waits for the file and not for Seen(), which would need the closed runtime.
    ASSERT_TRUE(FramesUntil([&] { return std::filesystem::exists(target); }));
    // The file can exist before its completion has been handed over, so a few more frames give a
    // late report the chance to appear.
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(m_log.Count(engine::LogType::Error), 0u);
}

// These calls return their result directly, without running frames.
TEST_F(NetworkWebHttpTest, BlockingHeaderUploadAnswersWhetherTheServerSaidSuccess) {
    StartServer();
    WriteData("headimage/me.png", "png bytes");
    EXPECT_TRUE(Truthy("net:UpLoadHeaderFile('" + Url("up") + "', 'headimage/me.png')"));
    // A status of 200 is not enough: the body decides, and "refused" gives false.
    m_postAnswer = {200, "refused", "text/plain"};
    EXPECT_FALSE(Truthy("net:UpLoadHeaderFile('" + Url("up") + "', 'headimage/me.png')"));
    EXPECT_FALSE(Truthy("net:UpLoadHeaderFile('" + Url("up") + "', 'headimage/none.png')"));
    EXPECT_TRUE(m_log.Contains("Not Find imageUrl！", engine::LogType::Error));
    // A path that climbs out of the data folder is answered with false, like a missing file.
    EXPECT_FALSE(Truthy("net:UpLoadHeaderFile('" + Url("up") + "', '../escape.png')"));
    m_postAnswer = {500, "success", "text/plain"}; // a failed status is an error, whatever the body says
    EXPECT_NE(ErrorOf("net:UpLoadHeaderFile('" + Url("up") + "', 'headimage/me.png')").find("HTTP 500"),
              std::string::npos);
    // Answers true although nothing is sent; the warning in the log is the one trace of that.
    EXPECT_TRUE(Truthy("net:UploadDataAsync('" + Url("up") + "', 'bytes')"));
    EXPECT_TRUE(m_log.Contains("UploadDataAsync sends nothing", engine::LogType::Warning));
    std::lock_guard lock(m_postMutex);
    // The three posts are the accepted, the refused and the HTTP 500 upload. The missing file, the
    // escaping path and UploadDataAsync add none.
    EXPECT_EQ(m_posts.size(), 3u);
}

// Runs the same download with different kinds and checks the file at the moment the callback has
// reported.
TEST_F(NetworkWebHttpTest, SingleAssetDownloadReportsAfterWritingAndByKind) {
    testsupport::WriteFile(m_served / "asset.bin", "asset bytes");
    testsupport::WriteFile(m_served / "face.png", PngBytes(5, 3));
    StartServer();
    const std::string dir = (m_data.Path() / "assets").string();
    struct Case {
        const char* file;
        int downType;
        bool written;
    };
    // Kinds 0 and 2 store the bytes as they came and kind 1 stores an image. Kind 3 reports
    // success too but leaves no file.
    const Case cases[] = {
        {"asset.bin", 0, true}, {"asset.bin", 2, true}, {"face.png", 1, true}, {"asset.bin", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.downType);
        Run("seen = {}");
        // The kind is part of the name, as in "0-asset.bin" and "2-asset.bin", so a file from an
        // earlier case cannot satisfy the existence check.
        const std::string local = dir + "/" + std::to_string(c.downType) + "-" + c.file;
        Run("net:OnDownAsset('" + Url(c.file) + "', '" + local +
            "', function(code, text) record(code, text) end, " + std::to_string(c.downType) + ")");
        ASSERT_TRUE(FramesUntil([&] { return !Seen().empty(); }));
        // Success is code 101 with a single blank as text, hence the space after the comma.
        EXPECT_EQ(Seen(), (std::vector<std::string>{"101, "}));
        // No further frame runs between the report and this check, so the file must be written
        // before the callback is called.
        EXPECT_EQ(std::filesystem::exists(local), c.written);
        // For the image kind the stored file is decoded and its width compared, not its bytes.
        if (c.downType == 1) {
            const std::string png = testsupport::ReadFile(local);
            auto texture = engine::Texture2D::Decode(
                std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()), "");
            EXPECT_EQ(texture->Width(), 5);
        } else if (c.written) {
            EXPECT_EQ(testsupport::ReadFile(local), "asset bytes");
        }
    }
    EXPECT_FALSE(m_log.Contains("DownLoad Exit", engine::LogType::Error));
}

TEST_F(NetworkWebHttpTest, SingleAssetFailureReports102AndExits) {
    StartServer();
    Run("net:OnDownAsset('" + Url("none.bin?k=secret") + "', '" + (m_data.Path() / "x.bin").string() +
        "', function(code, text) record(code, text) end, 0)");
    ASSERT_TRUE(FramesUntil([&] { return !Seen().empty(); }));
    // One frame beyond the report, so that the checks also cover what follows it, and a repeated
    // report would show as a second record.
    Frame();
    EXPECT_EQ(Seen(), (std::vector<std::string>{"102,HTTP 404"}));
    EXPECT_TRUE(m_log.Contains("DownLoad Error !", engine::LogType::Error));
    EXPECT_TRUE(m_log.Contains("DownLoad Exit", engine::LogType::Error));
    // A failed download lets go of its request by itself, without a call to ExitDown from the
    // script.
    EXPECT_EQ(m_net->DownRequest(), nullptr);
    EXPECT_EQ(m_log.Count("secret"), 0u);
}

TEST_F(NetworkWebHttpTest, ExitDownStopsTheRunningDownloadAndForgetsItsCallback) {
    testsupport::WriteFile(m_served / "slow.bin", "slow");
    // The fault holds the file back for 30 seconds, so the download is still running when the
    // script stops it.
    StartServer({"slow.bin stall after=0 seconds=30"});
    Run("net:ExitDown()");
    EXPECT_EQ(m_log.Count("DownLoad Exit"), 0u); // nothing running: nothing logged

    const std::filesystem::path local = m_data.Path() / "slow.bin";
    Run("net:OnDownAsset('" + Url("slow.bin") + "', '" + local.string() +
        "', function(code, text) record(code, text) end, 0)");
    Frame();
    // Asserted, because stopping proves nothing unless a request is really under way.
    ASSERT_NE(m_net->DownRequest(), nullptr);
    Run("net:ExitDown()");
    EXPECT_EQ(m_log.Count("DownLoad Exit"), 1u);
    EXPECT_EQ(m_net->DownRequest(), nullptr);
    // Twenty frames in which a report from the stopped download could still arrive. None may, and
    // no file may appear.
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_TRUE(Seen().empty());
    EXPECT_FALSE(std::filesystem::exists(local));
}

// The callback is shared by the running downloads while each keeps its own address and target.
TEST_F(NetworkWebHttpTest, ASecondAssetDownloadKeepsTheFirstFetchAndBothReportToTheNewestCallback) {
    testsupport::WriteFile(m_served / "a.bin", "A");
    testsupport::WriteFile(m_served / "b.bin", "B");
    StartServer();
    const std::string a = (m_data.Path() / "a.bin").string();
    const std::string b = (m_data.Path() / "b.bin").string();
    Run("net:OnDownAsset('" + Url("a.bin") + "', '" + a + "', function(code) record('first', code) end, 0)");
    Run("net:OnDownAsset('" + Url("b.bin") + "', '" + b + "', function(code) record('second', code) end, 0)");
    ASSERT_TRUE(FramesUntil([&] { return Seen().size() == 2; }));
    // The second call replaced the first callback before either download reported, so both results
    // carry the name 'second'.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"second,101", "second,101"}));
    EXPECT_EQ(testsupport::ReadFile(a), "A");
    EXPECT_EQ(testsupport::ReadFile(b), "B");
}

TEST_F(NetworkWebHttpTest, HeaderImageLandsOnTheRawImageOrTheImage) {
    testsupport::WriteFile(m_served / "head.png", PngBytes(4, 2));
    // Served without trouble but not decodable, which is a different failure from the missing file
    // below.
    testsupport::WriteFile(m_served / "bad.png", "not an image");
    StartServer();
    engine::GameObject* raw = m_engine->CreateGameObject("Raw");
    auto* rawImage = raw->AddComponent<engine::RawImage>();
    engine::GameObject* plain = m_engine->CreateGameObject("Plain");
    auto* image = plain->AddComponent<engine::Image>();
    engine::GameObject* gone = m_engine->CreateGameObject("Gone");
    gone->AddComponent<engine::Image>();
    m_net->GetLoadHeaderFile(Url("head.png"), raw);
    m_net->GetLoadHeaderFile(Url("head.png"), plain);
    m_net->GetLoadHeaderFile(Url("head.png"), gone);
    engine::Destroy(gone); // destroyed while its image is on the way
    // Both failing loads aim at the object that also gets a good image. The sprite checked at the
    // end shows that a failure does not clear it.
    m_net->GetLoadHeaderFile(Url("missing.png"), plain);
    m_net->GetLoadHeaderFile(Url("bad.png"), plain);
    // The loads may finish in any order, so the wait covers both images and both error texts
    // before anything is compared.
    ASSERT_TRUE(FramesUntil([&] {
        return rawImage->texture && image->sprite &&
               m_log.Contains("Downd img error", engine::LogType::Error) &&
               m_log.Contains("Downd imt to RawImage error", engine::LogType::Error);
    }));
    EXPECT_EQ(rawImage->texture->Width(), 4);
    // The sprite spans the whole 4 by 2 picture.
    EXPECT_EQ(image->sprite->Rect(), (engine::SpriteRect{0, 0, 4, 2}));
    EXPECT_EQ(image->sprite->PivotX(), 0);
}

} // namespace
} // namespace scriptnettest
