// The digest index: a file is re-hashed exactly when its stat changed, and a damaged index is rebuilt.

#include "update/DigestIndex.h"

#include "engine/Md5.h"
#include "support/Files.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ScratchFolder;
constexpr auto Write = testsupport::WriteFile;

/// Sets the modification time to exactly `when` (seconds and nanoseconds).
void SetMtime(const fs::path& path, timespec when) {
    timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec MtimeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtim;
}

class DigestIndexTest : public testing::Test {
protected:
    fs::path File(const std::string& name) const { return m_scratch.Path() / name; }
    ScratchFolder m_scratch;
};

TEST_F(DigestIndexTest, KnownFilesAreNotHashedAgainAndChangedOnesAre) {
    Write(File("a.lua"), "alpha");
    Write(File("b.lua"), "bravo");
    hall::DigestIndex index;
    index.Load(m_scratch.Path());
    std::vector<std::string> files{File("a.lua").string(), File("b.lua").string(), File("none").string()};
    EXPECT_EQ(index.Digests(files),
              (std::vector<std::string>{engine::Md5Hex("alpha"), engine::Md5Hex("bravo"), ""}));
    EXPECT_EQ(index.Hashed(), 2u);
    ASSERT_TRUE(index.Save());

    hall::DigestIndex reloaded;
    reloaded.Load(m_scratch.Path());
    EXPECT_EQ(reloaded.Size(), 2u);
    Write(File("b.lua"), "bravo, longer");
    EXPECT_EQ(reloaded.Digests(files)[1], engine::Md5Hex("bravo, longer"));
    EXPECT_EQ(reloaded.Hashed(), 1u) << "only the changed file is hashed";
}

// Same size, modification time put back: the inode (a file replaced by rename) or the nanoseconds
// (rewritten in place, seconds restored by a tool that keeps only seconds) still give it away.
TEST_F(DigestIndexTest, ASameSizeChangeWithARestoredTimeIsCaughtByInodeOrNanoseconds) {
    Write(File("a.lua"), "aaaa");
    Write(File("b.lua"), "bbbb");
    SetMtime(File("a.lua"), {1700000000, 123456789});
    SetMtime(File("b.lua"), {1700000000, 123456789});
    hall::DigestIndex index;
    index.Load(m_scratch.Path());
    std::vector<std::string> files{File("a.lua").string(), File("b.lua").string()};
    index.Digests(files);

    // a: replaced through a new file renamed over it, with the exact old time.
    Write(File("a.new"), "AAAA");
    SetMtime(File("a.new"), {1700000000, 123456789});
    fs::rename(File("a.new"), File("a.lua"));
    // b: rewritten in place (same inode), seconds restored but not the nanoseconds.
    {
        std::fstream out(File("b.lua"), std::ios::in | std::ios::out | std::ios::binary);
        out << "BBBB";
    }
    SetMtime(File("b.lua"), {1700000000, 0});
    EXPECT_EQ(MtimeOf(File("b.lua")).tv_sec, 1700000000);

    EXPECT_EQ(index.Digests(files),
              (std::vector<std::string>{engine::Md5Hex("AAAA"), engine::Md5Hex("BBBB")}));
}

TEST_F(DigestIndexTest, ADamagedIndexIsRebuiltByHashing) {
    Write(File("a.lua"), "alpha");
    Write(File("b.lua"), "bravo");
    std::vector<std::string> files{File("a.lua").string(), File("b.lua").string()};
    {
        hall::DigestIndex index;
        index.Load(m_scratch.Path());
        index.Digests(files);
        ASSERT_TRUE(index.Save());
    }
    fs::path saved = m_scratch.Path() / hall::DigestIndex::kFileName;
    std::string text;
    {
        std::ifstream in(saved, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A cut index (its closing count gone), a foreign file and an empty one.
    for (const std::string& damaged :
         {text.substr(0, text.size() - 4), std::string("not an index\n"), std::string()}) {
        Write(saved, damaged);
        hall::DigestIndex index;
        index.Load(m_scratch.Path());
        EXPECT_EQ(index.Size(), 0u);
        EXPECT_EQ(index.Digests(files),
                  (std::vector<std::string>{engine::Md5Hex("alpha"), engine::Md5Hex("bravo")}));
        EXPECT_EQ(index.Hashed(), 2u);
    }
}

} // namespace
