// hallpack keygen and build --sign: the key files, the signature beside each files.txt, the release
// counter that only goes up, and what is refused.

#include "PackFixture.h"
#include "core/ReleaseSignature.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace packtest;

namespace {

// Strips line ends only, so "key\r\n" gives "key" while blanks stay. Key texts read from a file
// need this before they can equal the text form of a parsed key.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The mask keeps the nine permission bits and drops the file type: a regular file with mode
// 0100600 gives 0600. A failed stat is recorded as a test failure and returns 0, since info starts
// zeroed.
unsigned ModeOf(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_mode & 0777;
}

// Adds a fresh key pair to the content folder, and a build helper whose runs all go to the same
// output folder. The release counter tests depend on that, because each build finds the tree of
// the one before.
class SigningTest : public PackTest {
protected:
    void SetUp() override {
        // Must come first: it sets up m_dir, from which the key path is made.
        PackTest::SetUp();
        m_signKey = m_dir / "keys/release.key";
        fs::create_directories(m_signKey.parent_path());
        RunResult keygen = RunHallpack("keygen " + m_signKey.string());
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without a key.
        ASSERT_EQ(keygen.exitCode, 0) << keygen.output;
        m_publicText = Trimmed(ReadText(m_signKey.string() + ".pub"));
    }
    // Appends extra to the command line as it is, so paths in it must already be fit for the
    // command line.
    RunResult Build(const std::string& extra) {
        return RunHallpack("build " + m_content.string() + " " + (m_dir / "out").string() + " " + extra);
    }
    fs::path Tree() const { return m_dir / "out/hall/linux"; }
    // On unreadable text it records a failure with the parser's reason and returns an empty
    // signature, so callers can read its fields without checking an optional first.
    hall::ReleaseSignature SignatureOf(const fs::path& tree) {
        std::string why;
        auto signature = hall::ParseReleaseSignature(ReadText(tree / "files.txt.sig"), &why);
        EXPECT_TRUE(signature) << why;
        return signature.value_or(hall::ReleaseSignature{});
    }

    // The private key file; keygen puts the public half beside it with ".pub" added to the name.
    fs::path m_signKey;
    std::string m_publicText;
};

TEST_F(SigningTest, KeygenWritesAnOwnerOnlyPrivateKeyAndNeverOverwritesByAccident) {
    EXPECT_EQ(ModeOf(m_signKey), 0600u);
    ASSERT_TRUE(hall::ParseReleasePublicKey(m_publicText)) << m_publicText;
    const std::string privateText = ReadText(m_signKey);
    // The piece skips the first 8 characters of the public text. "public " has 7 characters, so if
    // the whole text follows it directly, the piece starts at 7 + 8 = 15. If neither string were
    // found, npos + 15 would wrap to 14 and the check would still fail.
    EXPECT_EQ(privateText.find(m_publicText.substr(8, 20)), privateText.find("public ") + 15)
        << "the private file names its public half";

    RunResult again = RunHallpack("keygen " + m_signKey.string());
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.output.find("exists; give --force"), std::string::npos) << again.output;
    // A refused keygen must leave the old key untouched, or trees signed with it could not be
    // continued.
    EXPECT_EQ(ReadText(m_signKey), privateText);

    RunResult forced = RunHallpack("keygen --force " + m_signKey.string());
    ASSERT_EQ(forced.exitCode, 0) << forced.output;
    EXPECT_NE(ReadText(m_signKey), privateText);
    // Replacing the file must not loosen its permissions.
    EXPECT_EQ(ModeOf(m_signKey), 0600u);
    const std::string newPublic = Trimmed(ReadText(m_signKey.string() + ".pub"));
    EXPECT_NE(newPublic, m_publicText);
    EXPECT_NE(forced.output.find(newPublic), std::string::npos) << "the public key is printed";
}

// The steps form a chain, since each build reads the release left in the output folder by the one
// before: 1, 2, 7, a refused 6, then 8.
TEST_F(SigningTest, BuildSignsTheTreeAndThePackagedCopyAndTheReleaseOnlyGoesUp) {
    RunResult first = Build("--app " + (m_dir / "app").string() + " --sign " + m_signKey.string());
    ASSERT_EQ(first.exitCode, 0) << first.output;
    hall::ReleaseSignature signature = SignatureOf(Tree());
    EXPECT_EQ(signature.release, 1u);
    EXPECT_EQ(signature.directory, "hall");
    EXPECT_EQ(signature.key.Text(), m_publicText);
    // The signature covers the text of files.txt, which in turn holds the digests of the other
    // files.
    EXPECT_TRUE(hall::VerifyReleaseSignature(signature, ReadText(Tree() / "files.txt")));
    EXPECT_EQ(ReadText(m_dir / "app/StreamingAssets/files.txt.sig"), ReadText(Tree() / "files.txt.sig"));
    RunResult verify = RunHallpack("verify " + Tree().string());
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    EXPECT_NE(verify.output.find("files.txt is signed: release 1 of \"hall\""), std::string::npos)
        << verify.output;
    // The signature file is not in the list it signs, and verify must not complain about that.
    EXPECT_EQ(verify.output.find("files.txt.sig is not listed"), std::string::npos) << verify.output;

    ASSERT_EQ(Build("--sign " + m_signKey.string()).exitCode, 0);
    EXPECT_EQ(SignatureOf(Tree()).release, 2u) << "one more than the tree it replaces";
    // An explicit number may leave a gap; only going back is refused.
    ASSERT_EQ(Build("--sign " + m_signKey.string() + " --release 7").exitCode, 0);
    EXPECT_EQ(SignatureOf(Tree()).release, 7u);
    RunResult older = Build("--sign " + m_signKey.string() + " --release 6");
    EXPECT_EQ(older.exitCode, 1);
    EXPECT_NE(older.output.find("release 6 is older than release 7"), std::string::npos) << older.output;
    EXPECT_EQ(SignatureOf(Tree()).release, 7u) << "the refused build replaced nothing";

    // [sign] key_file of the settings file, relative to it.
    WriteText(m_dir / "keys/pack.toml", "[sign]\nkey_file = \"release.key\"\n");
    ASSERT_EQ(Build("--config " + (m_dir / "keys/pack.toml").string()).exitCode, 0);
    // Without --sign on the command line, a signature with release 8 shows that the key came from
    // the settings file and that counting went on from 7.
    EXPECT_EQ(SignatureOf(Tree()).release, 8u);

    // A list changed after signing no longer verifies.
    WriteText(Tree() / "files.txt",
              ReadText(Tree() / "files.txt") + "lua/extra.lua|" + std::string(32, '0') + "\n");
    // The added line has the right shape, with 32 digits for a digest, but names a file that does
    // not exist. That alone would fail verify, so the signature message is checked as well as the
    // exit code.
    RunResult changed = RunHallpack("verify " + Tree().string());
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_NE(changed.output.find("files.txt.sig: the signature does not match files.txt"), std::string::npos)
        << changed.output;
}

// One way to make signing fail, with a part of the message expected for it. The name becomes part
// of the test name, so it may hold only letters, digits and underscores.
struct RefusedCase {
    const char* name;
    // A function and not a fixed string, because the key path exists only once SetUp has run.
    std::function<std::string(const fs::path& key)> prepare; ///< returns the extra build arguments
    std::string message;
};

class RefusedSigning : public SigningTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSigning, FailsTheBuildAndWritesNoTree) {
    RunResult result = Build(GetParam().prepare(m_signKey));
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find(GetParam().message), std::string::npos) << result.output;
    // Since m_dir is fresh, any tree here would come from the refused build.
    EXPECT_FALSE(fs::exists(Tree()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSigning,
    testing::Values(RefusedCase{"KeyReadableByOthers",
                                [](const fs::path& key) {
                                    // Turns mode 0600 into 0640, so a single extra read bit is
                                    // enough for the refusal.
                                    fs::permissions(key, fs::perms::group_read, fs::perm_options::add);
                                    return "--sign " + key.string();
                                },
                                "may be read by others; chmod 600 it"},
                    RefusedCase{"NotAKeyFile",
                                [](const fs::path& key) {
                                    WriteText(key.string() + ".pub", "x");
                                    // Set to 0600 so that the permission check passes and the
                                    // content "x" is what gets refused.
                                    fs::permissions(key.string() + ".pub",
                                                    fs::perms::owner_read | fs::perms::owner_write,
                                                    fs::perm_options::replace);
                                    return "--sign " + key.string() + ".pub";
                                },
                                "not a signing key file of hallpack keygen"},
                    RefusedCase{"ReleaseWithoutKey",
                                [](const fs::path&) { return std::string("--release 3"); },
                                "--release needs a signing key"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

} // namespace
