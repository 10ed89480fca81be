// Fetches against the development server on loopback, with its faults.

#include "WebFixture.h"
#include "hallserve/TestHttpServer.h"

#include <gtest/gtest.h>
#include <mutex>

namespace {

using namespace webtest;

class WebFetchTest : public ::testing::Test {
protected:
    WebFetchTest() {
        WriteFile(tree / "linux/files.txt", list);
        WriteFile(tree / "linux/big.bin", big);
        WriteFile(target, "old");
    }

    // Called by the server for a posted request, so the list is locked against the test reading
    // it. The fixed answer is what the upload test expects as its body.
    hall::PostedResponse OnPost(const hall::PostedRequest& request) {
        std::lock_guard lock(postedMutex);
        posted.push_back(request);
        return {200, "upload success", "text/plain"};
    }

    // Returns a copy, so the caller can walk through it without holding the lock.
    std::vector<hall::PostedRequest> Posted() {
        std::lock_guard lock(postedMutex);
        return posted;
    }

    // Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a
    // value. After a time-out the caller therefore still gets the request, unfinished.
    std::shared_ptr<engine::WebRequest> Run(engine::WebRequestOptions options) {
        auto request = service.Send(std::move(options));
        EXPECT_TRUE(PollUntilDone(service, *request));
        return request;
    }

    // The digest covers the full body, so success with these options means that the complete and
    // unchanged bytes arrived.
    engine::WebRequestOptions DownloadBig() {
        engine::WebRequestOptions options;
        options.url = server.Url("linux/big.bin");
        options.destination = target;
        options.expectedMd5 = Md5Of(big);
        return options;
    }

    ScratchFolder tree;
    ScratchFolder local;
    std::filesystem::path target = local / "data/linux/big.bin";
    std::string list = "lua/a.lua|00000000000000000000000000000000\n";
    std::string big = PatternBytes(300000);
    // The mutex and the list stand before the server, whose handler uses them through this, so
    // they are built earlier and destroyed later than it.
    std::mutex postedMutex;
    std::vector<hall::PostedRequest> posted;
    hall::TestHttpServer server{tree.Path(), {}, [this](const hall::PostedRequest& r) { return OnPost(r); }};
    // Declared last: closes its connections before the server stops.
    engine::WebService service;
};

TEST_F(WebFetchTest, GetIntoMemory) {
    // The query is not part of the file name: the server still has to find linux/files.txt.
    auto request = service.Get(server.Url("linux/files.txt?v=20240101"));
    ASSERT_TRUE(PollUntilDone(service, *request));
    ASSERT_TRUE(request->Succeeded()) << request->Result().error;
    EXPECT_EQ(request->Result().status, 200);
    EXPECT_EQ(request->Result().body, list);
    EXPECT_EQ(request->Progress().bytesReceived, static_cast<std::int64_t>(list.size()));
    EXPECT_EQ(request->Progress().totalToReceive, static_cast<std::int64_t>(list.size()));
}

TEST_F(WebFetchTest, GetIntoFileReplacesTheTarget) {
    auto request = Run(DownloadBig());
    ASSERT_TRUE(request->Succeeded()) << request->Result().error;
    // With a destination set, the bytes go to the file and the result carries no body.
    EXPECT_TRUE(request->Result().body.empty());
    EXPECT_EQ(ReadFile(target), big);
    EXPECT_EQ(CountPartials(local.Path()), 0);
}

TEST_F(WebFetchTest, ErrorStatusIsAFailureWithItsStatus) {
    // The fault rule has count=2 because the inner loop sends two requests for it, one into memory
    // and one into a file. The first case needs no rule, as the file does not exist.
    struct Case {
        const char* path;
        const char* rule;
        long status;
    } cases[] = {{"linux/none.bin", nullptr, 404},
                 {"linux/big.bin", "linux/big.bin fail status=503 count=2", 503}};
    for (const Case& c : cases) {
        if (c.rule)
            server.Faults().Add(hall::ParseFaultRule(c.rule));
        for (bool toFile : {false, true}) {
            engine::WebRequestOptions options;
            options.url = server.Url(c.path);
            if (toFile)
                options.destination = target;
            auto request = Run(options);
            const auto& result = request->Result();
            EXPECT_FALSE(result.succeeded) << c.path;
            EXPECT_EQ(result.status, c.status);
            EXPECT_NE(result.error.find(std::to_string(c.status)), std::string::npos) << result.error;
            // The server may send a body with its error status, but such bytes must not count as
            // progress or reach the target.
            EXPECT_EQ(request->Progress().bytesReceived, 0);
            EXPECT_EQ(ReadFile(target), "old");
        }
    }
    EXPECT_EQ(CountPartials(local.Path()), 0);
}

TEST_F(WebFetchTest, ProgressWithAndWithoutLength) {
    // A total of -1 stands for an unknown length. Each rule has count=1 and is used up by the
    // single request of its own case.
    struct Case {
        const char* rule;
        std::int64_t total;
    } cases[] = {{nullptr, static_cast<std::int64_t>(big.size())},
                 {"linux/big.bin nolength count=1", -1},
                 {"linux/big.bin nolength mode=close count=1", -1}};
    for (const Case& c : cases) {
        if (c.rule)
            server.Faults().Add(hall::ParseFaultRule(c.rule));
        auto request = service.Send(DownloadBig());
        std::vector<engine::WebProgress> seen;
        // The vector has no lock, which works because the handler runs on the thread that polls.
        request->SetProgressHandler([&](const engine::WebRequest& r) { seen.push_back(r.Progress()); });
        ASSERT_TRUE(PollUntilDone(service, *request));
        ASSERT_TRUE(request->Succeeded()) << (c.rule ? c.rule : "plain") << ": " << request->Result().error;
        ASSERT_FALSE(seen.empty());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].totalToReceive, c.total);
            // Reports may repeat a byte count but must not go back. The first one has nothing
            // before it to compare with.
            if (i > 0) {
                EXPECT_GE(seen[i].bytesReceived, seen[i - 1].bytesReceived);
            }
        }
        EXPECT_EQ(request->Progress().bytesReceived, static_cast<std::int64_t>(big.size()));
        // The total stays -1 even after all 300000 bytes have arrived; it is not filled in
        // afterwards.
        EXPECT_EQ(request->Progress().totalToReceive, c.total);
        EXPECT_EQ(ReadFile(target), big);
    }
}

TEST_F(WebFetchTest, CancelStopsTheTransferAndKeepsTheOldFile) {
    // The 30 second stall is longer than the 20 second limit of the poll loop, so the test can
    // pass only if the cancel ends the transfer.
    server.Faults().Add(hall::ParseFaultRule("linux/big.bin stall after=1000 seconds=30"));
    auto request = service.Send(DownloadBig());
    // Waits until data has really arrived, so the cancel hits a transfer in progress and not one
    // that is still connecting.
    ASSERT_TRUE(PollUntil(service, [&] { return request->Progress().bytesReceived >= 1000; }));
    request->Cancel();
    // Cancel alone does not finish the request for the caller; as with other endings, the service
    // has to be polled until it is done.
    ASSERT_TRUE(PollUntilDone(service, *request));
    EXPECT_TRUE(request->Result().cancelled);
    EXPECT_FALSE(request->Result().succeeded);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(CountPartials(local.Path()), 0);
}

TEST_F(WebFetchTest, StalledTransferTimesOut) {
    // Stalling from the first byte: the low-speed limit works on an average over the last seconds, so a
    // burst before the stall would only delay the time-out.
    server.Faults().Add(hall::ParseFaultRule("linux/big.bin stall after=0 seconds=30"));
    auto options = DownloadBig();
    // The smallest limits make the time-out come early. It has to beat the 20 second poll limit,
    // which itself ends before the 30 second stall does.
    options.timeouts.lowSpeedBytes = 1;
    options.timeouts.lowSpeedSeconds = 1;
    auto request = Run(options);
    EXPECT_FALSE(request->Result().succeeded);
    EXPECT_TRUE(request->Result().timedOut) << request->Result().error;
    EXPECT_FALSE(request->Result().error.empty());
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(CountPartials(local.Path()), 0);
}

TEST_F(WebFetchTest, BrokenTransfersNeverInstallTheFile) {
    // Three ways to spoil a transfer: the connection closes early, it is reset, or the bytes are
    // changed. The last can arrive at full length, so the digest has to catch it.
    const char* rules[] = {"linux/big.bin close after=5000 count=1", "linux/big.bin reset count=1",
                           "linux/big.bin corrupt count=1"};
    for (const char* rule : rules) {
        server.Faults().Add(hall::ParseFaultRule(rule));
        auto request = Run(DownloadBig());
        EXPECT_FALSE(request->Result().succeeded) << rule;
        EXPECT_FALSE(request->Result().error.empty()) << rule;
        EXPECT_EQ(ReadFile(target), "old") << rule;
    }
    EXPECT_EQ(CountPartials(local.Path()), 0);
    // Without a digest the corrupt bytes cannot be told apart; with one they never land.
    auto good = Run(DownloadBig());
    EXPECT_TRUE(good->Succeeded()) << good->Result().error;
    EXPECT_EQ(ReadFile(target), big);
}

TEST_F(WebFetchTest, MultipartPostArrivesIntact) {
    const std::string image = PatternBytes(70000);
    WriteFile(local / "headimage/man.png", image);
    // The length of 8 is given because the text holds a zero byte, where a plain C string would
    // end after "a". The line break and dashes resemble a multipart boundary, so a careless split
    // would cut the content.
    const std::string blob("a\0b\r\n--x", 8);
    engine::WebRequestOptions options;
    options.url = server.Url("upload.aspx?Account=player%201");
    options.method = engine::WebMethod::Post;
    options.formFields = {{"kind", "header"}};
    // The first part is read from disk and takes its file name, man.png, from the path. The second
    // comes from memory and so has to bring its own name.
    options.formFiles = {{"file", local / "headimage/man.png", {}, {}, "image/png"},
                         {"blob", {}, blob, "blob.bin", {}}};

    for (bool blocking : {false, true}) {
        // Runs the same options through the blocking call, which needs no service object, and
        // through the polled one. Run receives a copy, so the options stay intact for the other
        // round.
        engine::WebResult result = blocking ? engine::WebService::Perform(options) : Run(options)->Result();
        ASSERT_TRUE(result.succeeded) << result.error;
        EXPECT_EQ(result.body, "upload success");
        EXPECT_EQ(result.progress.bytesSent, result.progress.totalToSend);
        // The count includes boundaries, part headers and the other parts, so it must exceed the
        // 70000 bytes of the image.
        EXPECT_GT(result.progress.bytesSent, static_cast<std::int64_t>(image.size()));
    }
    auto received = Posted();
    ASSERT_EQ(received.size(), 2u);
    for (const hall::PostedRequest& request : received) {
        EXPECT_EQ(request.path, "/upload.aspx");
        ASSERT_EQ(request.query.count("Account"), 1u);
        // The "%20" in the request URL must reach the handler decoded as a space.
        EXPECT_EQ(request.query.find("Account")->second, "player 1");
        std::map<std::string, hall::PostedRequest::Part> parts;
        for (const auto& part : request.parts)
            parts[part.name] = part;
        // Checked before the lookups, because the map's operator[] would add an empty part for a
        // missing name. Keying by name also makes the order of the parts irrelevant.
        ASSERT_EQ(parts.size(), 3u);
        EXPECT_EQ(parts["kind"].content, "header");
        EXPECT_EQ(parts["file"].fileName, "man.png");
        EXPECT_EQ(parts["file"].contentType, "image/png");
        EXPECT_EQ(parts["file"].content, image);
        EXPECT_EQ(parts["blob"].fileName, "blob.bin");
        EXPECT_EQ(parts["blob"].content, blob);
    }
}

TEST_F(WebFetchTest, MissingFormFileSendsNothing) {
    engine::WebRequestOptions options;
    options.url = server.Url("upload.aspx");
    options.method = engine::WebMethod::Post;
    options.formFiles = {{"file", local / "headimage/none.png", {}, {}, {}}};
    auto result = Run(options)->Result();
    EXPECT_FALSE(result.succeeded);
    EXPECT_NE(result.error.find("none.png"), std::string::npos) << result.error;
    // The file is missed before anything is sent: the error names it, and the server's handler has
    // recorded no post.
    EXPECT_TRUE(Posted().empty());
}

TEST_F(WebFetchTest, ServiceShutdownEndsOpenRequests) {
    server.Faults().Add(hall::ParseFaultRule("linux/big.bin stall after=0 seconds=30"));
    std::shared_ptr<engine::WebRequest> request;
    {
        // The service dies at the end of this block with the transfer still stalled. The test
        // never polls it, so its destructor has to finish the request, which the shared pointer
        // keeps readable afterwards.
        engine::WebService shortLived;
        request = shortLived.Send(DownloadBig());
        // Gives the transfer time to get going, so the shutdown meets an open request.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(request->IsDone());
    EXPECT_FALSE(request->Result().succeeded);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(CountPartials(local.Path()), 0);
}

} // namespace
