// Fetches of file and archive URLs: no server, the same completion path as network fetches.

#include "WebFixture.h"

#include <gtest/gtest.h>
#include <zip.h>

namespace {

using namespace webtest;

class WebLocalTest : public ::testing::Test {
protected:
    // The secret file lies beside the app folder and not in it, for the archive test that tries to
    // climb out.
    void SetUp() override {
        WriteFile(folder / "data/files.txt", content);
        WriteFile(folder / "data/my file.txt", "spaced");
        WriteFile(folder / "app/assets/files.txt", content);
        WriteFile(folder / "secret.txt", "secret");
    }

    // A time-out is reported with the URL but does not stop the test, so the returned request may
    // be unfinished.
    std::shared_ptr<engine::WebRequest> Fetch(const std::string& url) {
        auto request = service.Get(url);
        EXPECT_TRUE(PollUntilDone(service, *request)) << url;
        return request;
    }

    std::string content = "lua/main.lua|0123456789abcdef0123456789abcdef\n";
    ScratchFolder folder;
    engine::WebService service;
};

TEST_F(WebLocalTest, FileUrlFormsReadTheSameFile) {
    const std::string abs = (folder / "data").string();
    const std::string urls[] = {
        "file://" + abs + "/files.txt",
        "file:///" + abs + "/files.txt", // the "file:///" prefix joined to an absolute path
        "file://localhost" + abs + "/files.txt",
        "file://" + abs + "/files.txt?v=20240101",
    };
    for (const std::string& url : urls) {
        auto request = Fetch(url);
        ASSERT_TRUE(request->Succeeded()) << url << ": " << request->Result().error;
        EXPECT_EQ(request->Result().body, content) << url;
        // No HTTP exchange takes place, so the status stays 0 even on success; callers must judge
        // local fetches by the success flag.
        EXPECT_EQ(request->Result().status, 0);
        EXPECT_EQ(request->Progress().totalToReceive, static_cast<std::int64_t>(content.size()));
    }
    // The escape has to be decoded to a space before the file is opened.
    auto spaced = Fetch("file://" + abs + "/my%20file.txt");
    EXPECT_EQ(spaced->Result().body, "spaced");
}

TEST_F(WebLocalTest, MissingFileFailsWithItsPath) {
    auto request = Fetch("file://" + (folder / "data/none.txt").string());
    EXPECT_FALSE(request->Result().succeeded);
    EXPECT_NE(request->Result().error.find("none.txt"), std::string::npos) << request->Result().error;
}

TEST_F(WebLocalTest, ArchiveEntryFromFolderOrZip) {
    // The part before "!/" may be a plain folder as well as a zip file; the part after it is the
    // entry inside.
    auto fromFolder = Fetch("jar:file://" + (folder / "app").string() + "!/assets/files.txt");
    ASSERT_TRUE(fromFolder->Succeeded()) << fromFolder->Result().error;
    EXPECT_EQ(fromFolder->Result().body, content);

    const std::string big = PatternBytes(300000);
    auto apk = folder / "base.apk";
    int code = 0;
    zip_t* archive = zip_open(apk.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    // The last argument 0 tells libzip not to free the buffer. The string keeps ownership and must
    // stay alive and unchanged until zip_close, which is when the data is read and compressed.
    zip_source_t* source = zip_source_buffer(archive, big.data(), big.size(), 0);
    // Returns the index of the new entry, or -1 on failure, so 0 is a valid result here. On
    // success the archive takes over the source.
    ASSERT_GE(zip_file_add(archive, "assets/big.bin", source, ZIP_FL_OVERWRITE), 0);
    // The archive file is written at this point; fetching from it any earlier would not find the
    // entry.
    ASSERT_EQ(zip_close(archive), 0);

    auto fromZip = Fetch("jar:file://" + apk.string() + "!/assets/big.bin");
    ASSERT_TRUE(fromZip->Succeeded()) << fromZip->Result().error;
    EXPECT_EQ(fromZip->Result().body, big);
    EXPECT_EQ(fromZip->Progress().totalToReceive, static_cast<std::int64_t>(big.size()));

    auto missing = Fetch("jar:file://" + apk.string() + "!/assets/none.bin");
    EXPECT_FALSE(missing->Result().succeeded);
    // Joined to the app folder, this path leads to secret.txt, which does exist. The failure
    // therefore cannot be put down to a missing file, and the empty body shows that nothing was
    // read out.
    auto escaping = Fetch("jar:file://" + (folder / "app").string() + "!/../secret.txt");
    EXPECT_FALSE(escaping->Result().succeeded);
    EXPECT_TRUE(escaping->Result().body.empty());
}

TEST_F(WebLocalTest, CompletionWaitsForPoll) {
    auto request = service.Get("file://" + (folder / "data/files.txt").string());
    std::thread::id handlerThread;
    int completions = 0;
    request->SetCompleteHandler([&](const engine::WebRequest&) {
        handlerThread = std::this_thread::get_id();
        ++completions;
    });
    // The network side finishes quickly, but nothing changes for the main thread until it polls.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The request has had 100 ms to finish in the background, and still neither its state nor the
    // handler may show it before a poll.
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(completions, 0);
    ASSERT_TRUE(PollUntilDone(service, *request));
    // One more poll after the end, to show that the handler is not called a second time.
    service.Poll();
    EXPECT_EQ(completions, 1);
    // The handler has to run on the thread that polls, so it needs no locking against the test.
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    EXPECT_EQ(service.PendingCount(), 0u);
}

TEST_F(WebLocalTest, DigestMismatchKeepsTheOldFile) {
    auto target = folder / "out/files.txt";
    WriteFile(target, "old");
    // The expected digest has the usual 32 digits but does not match the content, so the file is
    // read in full and then turned down.
    auto request =
        service.Download("file://" + (folder / "data/files.txt").string(), target, std::string(32, '0'));
    ASSERT_TRUE(PollUntilDone(service, *request));
    EXPECT_FALSE(request->Result().succeeded);
    EXPECT_NE(request->Result().error.find("MD5"), std::string::npos);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(CountPartials(folder.Path()), 0);

    // Upper-case digits name the same digest.
    std::string upper = Md5Of(content);
    // The cast to unsigned char is required because toupper is undefined for negative values,
    // which a plain char may hold.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto good = service.Download("file://" + (folder / "data/files.txt").string(), target, upper);
    ASSERT_TRUE(PollUntilDone(service, *good));
    EXPECT_TRUE(good->Succeeded()) << good->Result().error;
    // The same target that kept its old text after the mismatch is now replaced, so the failed
    // attempt did not block a later one.
    EXPECT_EQ(ReadFile(target), content);
}

TEST(WebLeftovers, RemovesOnlyTemporaryDownloadFiles) {
    ScratchFolder folder;
    WriteFile(folder / "a/x.bin.0123456789abcdef.partial", "x");
    WriteFile(folder / "a/keep.partial", "user file");
    WriteFile(folder / "b/x.bin", "x");
    // The count covers x.bin.0123456789abcdef.partial alone. The name keep.partial has the ending
    // but lacks the sixteen hex digits before it, so the ending by itself is not enough.
    EXPECT_EQ(engine::RemoveLeftoverDownloads(folder.Path()), 1);
    EXPECT_TRUE(std::filesystem::exists(folder / "a/keep.partial"));
    EXPECT_TRUE(std::filesystem::exists(folder / "b/x.bin"));
}

// Leftovers deep below are found; a link to a folder outside is not followed, so nothing there goes.
TEST(WebLeftovers, SearchesSubfoldersButNeverFollowsALinkOut) {
    ScratchFolder folder;
    ScratchFolder outside;
    WriteFile(folder / "a/b/c/x.lua.0123456789abcdef.partial", "x");
    WriteFile(outside / "y.lua.0123456789abcdef.partial", "not ours");
    // The link makes the outside folder reachable below the searched one. Following it would raise
    // the count to 2 and delete a file that belongs to someone else.
    std::filesystem::create_directory_symlink(outside.Path(), folder / "a/elsewhere");
    EXPECT_EQ(engine::RemoveLeftoverDownloads(folder.Path()), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "a/b/c/x.lua.0123456789abcdef.partial"));
    EXPECT_TRUE(std::filesystem::exists(outside / "y.lua.0123456789abcdef.partial"));
}

// Every file written through a temporary and renamed into place (the version list, its signature,
// the digest index) names it so that the sweep of a later start removes what a kill left behind.
TEST(WebLeftovers, TheTemporaryOfAReplacingWriteIsOneTheSweepRemoves) {
    ScratchFolder folder;
    const std::filesystem::path target = folder / "files.digests";
    // Stands in for a write that was cut off: the temporary exists under the name the writer would
    // choose, and the target does not.
    WriteFile(engine::PartialPathFor(target), "cut short");
    EXPECT_EQ(engine::RemoveLeftoverDownloads(folder.Path()), 1);

    ASSERT_TRUE(engine::WriteFileReplacing(target, "whole"));
    EXPECT_EQ(ReadFile(target), "whole");
    // A finished write has renamed its temporary to the target, so the second sweep finds nothing,
    // and the target itself is not mistaken for a leftover.
    EXPECT_EQ(engine::RemoveLeftoverDownloads(folder.Path()), 0) << "nothing left beside it";
}

} // namespace
