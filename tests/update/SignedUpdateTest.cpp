// Signed updates: with trusted keys set, a version list counts only with a valid signature by one of
// them, for the update directory in use and no older than the installed release; anything else fails
// the pass like a failed list download and leaves the installed release as it was. The first run
// extracts only a packaged list signed the same way. Without keys nothing changes.

#include "UpdateDriverFixture.h"
#include "update/ReleaseCheck.h"

namespace {

using updatetest::Files;
using updatetest::kUpdateFailureText;
using updatetest::ListOf;
using updatetest::Md5;
using updatetest::ReadFile;
using updatetest::UpdateDriverTest;
using updatetest::WriteFile;
namespace fs = std::filesystem;

// Fills the whole 32-byte seed with one value, so a given number yields the same key pair on each
// run and different numbers yield different seeds.
hall::ReleaseKeyPair KeyOf(std::uint8_t seed) {
    std::array<std::uint8_t, 32> bytes{};
    bytes.fill(seed);
    return hall::ReleaseKeyPairOf(bytes);
}
// The old key signs the installed release, the new one stands for a key rotated in later, and the
// stranger is in no case's trusted list.
const hall::ReleaseKeyPair kOldKey = KeyOf(1);
const hall::ReleaseKeyPair kNewKey = KeyOf(2);
const hall::ReleaseKeyPair kStranger = KeyOf(3);

// The served set changes one file and adds another, so an accepted update shows in the text of
// Main.lua and a refused one in the absence of extra.lua.
const Files kInstalled{{"lua/Main.lua", "main v1"}};
const Files kServed{{"lua/Main.lua", "main v2"}, {"lua/extra.lua", "extra"}};
// The cases sign around this number: 6 is newer and accepted, 5 is the same release and accepted,
// 4 is older and refused.
constexpr std::uint64_t kInstalledRelease = 5;

class SignedUpdate : public UpdateDriverTest {
protected:
    /// The driver's trusted keys, given at its construction (before Start).
    void Trust(const std::vector<hall::ReleaseKeyPair>& keys) {
        // Replaces earlier keys instead of adding to them. The driver receives the options when
        // Start constructs it, so a later call would not change what it was given.
        m_updateOptions.releaseKeys.clear();
        for (const auto& key : keys)
            m_updateOptions.releaseKeys.push_back(key.publicKey);
    }
    fs::path ServedSignature() const { return Tree(0) / "hall/linux/files.txt.sig"; }
    fs::path InstalledSignature() const { return Data() / "files.txt.sig"; }
    /// A data directory holding release 5 (signed by the old key).
    void WriteInstalled() {
        // The same string is written to disk and signed, so the stored signature matches the
        // stored list byte for byte.
        const std::string list = ListOf(kInstalled);
        WriteData(kInstalled, list);
        WriteFile(InstalledSignature(), hall::SignVersionList(list, kInstalledRelease, "hall", kOldKey));
    }
};

/// How the served list and its signature differ from a good release 6 of "hall" by the old key.
struct ServedCase {
    // Becomes the last part of the test's name, so it has to be unique in the suite and made of
    // letters and digits.
    const char* name;
    std::vector<hall::ReleaseKeyPair> trusted;
    std::function<std::string(const std::string& list)> signature; ///< null: no signature file served
    std::string refusal;                                           ///< empty: accepted
    // Fault lines for the test server, handed to Serve() unchanged; empty means it serves
    // normally.
    std::vector<std::string> faults = {};
    /// Replaces the list served after signing (a changed byte).
    std::function<std::string(const std::string& list)> tamper = nullptr;
};

// Gives a function because the list is built only inside the test body. The captures are copies,
// so the key and directory stay valid after this call has returned.
std::function<std::string(const std::string&)> Signed(std::uint64_t release, const hall::ReleaseKeyPair& key,
                                                      std::string directory = "hall") {
    return [=](const std::string& list) { return hall::SignVersionList(list, release, directory, key); };
}

class ServedList : public SignedUpdate, public testing::WithParamInterface<ServedCase> {};

// Installs release 5, serves a changed tree with the case's signature, and lets the driver run one
// pass. An empty refusal means the served release must replace the installed one completely;
// otherwise the pass must stop with the named reason and leave release 5 untouched.
TEST_P(ServedList, IsAcceptedOrRefusedWithItsReason) {
    const ServedCase& c = GetParam();
    Trust(c.trusted);
    WriteInstalled();
    const std::string list = ListOf(kServed);
    // Signed before tampering: the signature always covers the good list, so a tampered case
    // serves a list that its signature does not fit.
    const std::string signature = c.signature ? c.signature(list) : std::string();
    WriteTree(0, kServed, "p|hall|7\n", c.tamper ? c.tamper(list) : list);
    // With no signature function the file is not written at all, which is a different case from
    // serving an empty signature.
    if (c.signature)
        WriteFile(ServedSignature(), signature);
    auto& server = Serve(0, c.faults);
    UseResourceServers({server.BaseUrl()});
    Start();
    if (c.refusal.empty()) {
        ASSERT_TRUE(RunUntil([&] { return Started(); }));
        EXPECT_EQ(ReadFile(Data() / "lua/Main.lua"), "main v2");
        // List and signature must be stored as a pair; the next age check needs the release number
        // held in the signature that belongs to this list.
        EXPECT_EQ(ReadFile(Data() / "files.txt"), list);
        EXPECT_EQ(ReadFile(InstalledSignature()), signature) << "the accepted release is the installed one";
        EXPECT_EQ(m_messages->Count("UpdateFaild"), 0);
        return;
    }
    ASSERT_TRUE(RunUntil([&] { return m_messages->Count("UpdateFaild") > 0; }));
    // Ten more frames, 0.2 s on the manual clock, give a second failure message or a late start
    // the chance to appear before the exact counts below.
    for (int i = 0; i < 10; ++i)
        Frame(0.02);
    EXPECT_EQ(m_messages->Count(std::string("UpdateFaild:") + kUpdateFailureText), 1);
    EXPECT_EQ(m_game->LinkResourceServerCount, 1);
    EXPECT_TRUE(m_game->breakUpdate);
    EXPECT_FALSE(Started());
    // LogCount compares prefixes, so a case may give just the start of a reason: "the signature is
    // malformed" also matches when a detail follows it.
    EXPECT_EQ(LogCount("files.txt error---:" + c.refusal), 1) << "the error names the reason";
    // Nothing of the refused release is installed: list, signature and files stay those of release 5.
    EXPECT_EQ(ReadFile(Data() / "files.txt"), ListOf(kInstalled));
    // Ed25519 signing is deterministic, so signing the same list again yields the very bytes
    // WriteInstalled() stored and they can be compared directly.
    EXPECT_EQ(ReadFile(InstalledSignature()),
              hall::SignVersionList(ListOf(kInstalled), kInstalledRelease, "hall", kOldKey));
    EXPECT_EQ(ReadFile(Data() / "lua/Main.lua"), "main v1");
    EXPECT_FALSE(fs::exists(Data() / "lua/extra.lua"));
    // Main.lua differs in the served list, so an accepted list would have led to this request;
    // zero shows the refusal came before the file downloads.
    EXPECT_EQ(CountOf(Requested(server), "/hall/linux/lua/Main.lua"), 0);
}

// Each accepted case has an empty refusal. The two cut-off cases differ by one fault line: a
// connection closed after 30 bytes counts as a missing signature, whereas with "nolength" added
// and the cut at 120 bytes the short text is taken as received and must fail as malformed. The
// rotation cases sign with the new key while both are trusted, then with the old key once only the
// new one is.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServedList,
    testing::Values(
        ServedCase{"NewerRelease", {kOldKey}, Signed(6, kOldKey), ""},
        ServedCase{"SameReleaseAgain", {kOldKey}, Signed(kInstalledRelease, kOldKey), ""},
        ServedCase{"RotatedKeySignsWhileBothAreTrusted", {kOldKey, kNewKey}, Signed(6, kNewKey), ""},
        ServedCase{"SignatureThatStallsStillCounts",
                   {kOldKey},
                   Signed(6, kOldKey),
                   "",
                   {"hall/linux/files.txt.sig stall after=40 seconds=0.4"}},
        ServedCase{"ChangedByteOfTheList",
                   {kOldKey},
                   Signed(6, kOldKey),
                   "the signature does not match files.txt",
                   {},
                   [](const std::string& list) {
                       std::string changed = list;
                       // Flips the lowest bit of the first digest character, for example '4'
                       // becomes '5'. Length, separators and line ends stay as they were, so the
                       // list still parses and the signature is what has to catch the change.
                       changed[changed.find('|') + 1] ^= 1; // still a whole list, another digest
                       return changed;
                   }},
        ServedCase{"UnknownKey", {kOldKey}, Signed(6, kStranger), "the signature is by an unknown key"},
        ServedCase{
            "RetiredKeyAfterRotation", {kNewKey}, Signed(6, kOldKey), "the signature is by an unknown key"},
        ServedCase{"MissingSignature", {kOldKey}, nullptr, "the signature is missing"},
        ServedCase{"ListOfAnotherDirectory",
                   {kOldKey},
                   Signed(6, kOldKey, "other"),
                   "the list is signed for the update directory \"other\", not \"hall\""},
        ServedCase{
            "OlderRelease", {kOldKey}, Signed(4, kOldKey), "release 4 is older than the installed release 5"},
        ServedCase{
            "SignatureCutShortAtALineEnd",
            {kOldKey},
            Signed(6, kOldKey),
            "the signature is malformed",
            {"hall/linux/files.txt.sig nolength mode=close", "hall/linux/files.txt.sig close after=120"}},
        ServedCase{"SignatureConnectionLost",
                   {kOldKey},
                   Signed(6, kOldKey),
                   "the signature is missing",
                   {"hall/linux/files.txt.sig close after=30"}}),
    [](const testing::TestParamInfo<ServedCase>& info) { return info.param.name; });

// Trust() is not called, so the key list stays empty. The tree holds no signature either, and the
// update must still go through without a request for one.
TEST_F(SignedUpdate, WithoutKeysNoSignatureIsAskedForAndTheListIsTakenAsBefore) {
    WriteData(kInstalled, ListOf(kInstalled));
    WriteTree(0, kServed);
    auto& server = Serve(0);
    UseResourceServers({server.BaseUrl()});
    Start();
    ASSERT_TRUE(RunUntil([&] { return Started(); }));
    EXPECT_EQ(ReadFile(Data() / "lua/Main.lua"), "main v2");
    EXPECT_EQ(CountOf(Requested(server), "/hall/linux/files.txt.sig"), 0);
    EXPECT_FALSE(fs::exists(InstalledSignature()));
}

struct PackagedCase {
    const char* name;
    // Receives the packaged list and returns the signature text to put beside it.
    std::function<std::string(const std::string& list)> signature; ///< null: no packaged signature
    std::string refusal;                                           ///< empty: extracted
};

class PackagedList : public SignedUpdate, public testing::WithParamInterface<PackagedCase> {};

// The data directory starts empty, so the driver has to extract the packaged copy first. The case
// decides whether the signature beside that copy is good, absent or by an unknown key.
TEST_P(PackagedList, FirstRunExtractsOnlyASignedRelease) {
    const PackagedCase& c = GetParam();
    Trust({kOldKey});
    const std::string list = ListOf(kInstalled);
    WritePackaged(kInstalled, list);
    if (c.signature)
        WriteFile(App() / "StreamingAssets/files.txt.sig", c.signature(list));
    // The server holds the same release, so an accepted first run goes on to start the scripts.
    WriteTree(0, kInstalled, "p|hall|7\n", list);
    // The server's signature is good in each case, so the packaged one is the sole difference
    // between them. It carries release 1, which is not older than the extracted release 1.
    WriteFile(ServedSignature(), hall::SignVersionList(list, 1, "hall", kOldKey));
    auto& server = Serve(0);
    UseResourceServers({server.BaseUrl()});
    Start();
    if (c.refusal.empty()) {
        ASSERT_TRUE(RunUntil([&] { return Started(); }));
        EXPECT_EQ(ReadFile(Data() / "lua/Main.lua"), "main v1");
        // The number is read back from the data directory, which shows that the packaged signature
        // was installed along with its list.
        EXPECT_EQ(hall::ReleaseCheck::InstalledRelease(Data().string()), 1u);
        return;
    }
    ASSERT_TRUE(RunUntil([&] { return !m_game->StoppedReason().empty(); }));
    // Count compares prefixes, so the "Unsigned" reason can end at "(cannot read " and leave out
    // the file path, which differs with the scratch folder.
    EXPECT_EQ(m_messages->Count("UpdateFaild:" + c.refusal), 1) << "the failure box names the reason";
    EXPECT_FALSE(fs::exists(Data() / "lua/Main.lua"));
    EXPECT_FALSE(fs::exists(Data() / "files.txt"));
    EXPECT_FALSE(Started());
    // The refusal happens at extraction, before the first network step, so even the configuration
    // files are not requested.
    EXPECT_TRUE(Requested(server).empty()) << "nothing is asked of the servers";
}

INSTANTIATE_TEST_SUITE_P(Cases, PackagedList,
                         testing::Values(PackagedCase{"Signed", Signed(1, kOldKey), ""},
                                         PackagedCase{"Unsigned", nullptr,
                                                      "the signature is missing (cannot read "},
                                         PackagedCase{"ByAnUnknownKey", Signed(1, kStranger),
                                                      "the signature is by an unknown key"}),
                         [](const testing::TestParamInfo<PackagedCase>& info) { return info.param.name; });

/// Signature files that must not parse: each is refused before any key is looked at.
struct MalformedCase {
    const char* name;
    // Gets a good signature text and returns the damaged one to be checked.
    std::function<std::string(std::string)> edit;
    // The detail expected after "the signature is malformed: ", compared in full.
    std::string why;
};

class MalformedSignature : public testing::TestWithParam<MalformedCase> {};

// Runs ReleaseCheck directly, without driver or server. It signs a one-line list as release 12,
// damages the signature text and compares the whole reason.
TEST_P(MalformedSignature, IsRefusedNamingTheFault) {
    const std::string list = "lua/Main.lua|" + Md5("main") + "\n";
    const std::string good = hall::SignVersionList(list, 12, "hall", kOldKey);
    const hall::ReleaseCheck check({kOldKey.publicKey});
    // The undamaged signature has to pass first; otherwise a refusal below could have a cause
    // other than the edit. The installed release is given as 0, so age cannot be the reason
    // either.
    ASSERT_TRUE(check.Check(list, good, "hall", 0).accepted);
    hall::ReleaseVerdict verdict = check.Check(list, GetParam().edit(good), "hall", 0);
    EXPECT_FALSE(verdict.accepted);
    EXPECT_EQ(verdict.reason, "the signature is malformed: " + GetParam().why);
}

// Changes the first occurrence only. When the searched text is absent, find() gives npos and
// replace() throws std::out_of_range, so a case whose pattern no longer occurs in the format fails
// loudly instead of testing an unedited signature.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

// The expected texts also pin the order of the checks. "NotASignature" ends with a line feed, so
// it gets past that check and fails at the header line. "TooLarge" adds 5001 bytes as a sixth
// line, yet must be reported by size and not by line count. The "ShortKey" edit inserts a 0, which
// makes 65 digits where 64 are required.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedSignature,
    testing::Values(
        MalformedCase{"Empty", [](std::string) { return std::string(); },
                      "it does not end with a line feed (cut short?)"},
        MalformedCase{"NoFinalLineFeed", [](std::string s) { return s.substr(0, s.size() - 1); },
                      "it does not end with a line feed (cut short?)"},
        MalformedCase{"NewerFormat",
                      [](std::string s) { return Replace(s, "signature 1\n", "signature 2\n"); },
                      "unknown format \"hall-release-signature 2\""},
        MalformedCase{"NotASignature", [](std::string) { return std::string("<html>404</html>\n"); },
                      "no \"hall-release-signature 1\" line"},
        MalformedCase{"ExtraLine", [](std::string s) { return s + "comment\n"; },
                      "5 lines expected, 6 found"},
        MalformedCase{"LeadingZeroRelease",
                      [](std::string s) { return Replace(s, "release 12", "release 012"); },
                      "line 2 must be \"release N\""},
        MalformedCase{"NegativeRelease", [](std::string s) { return Replace(s, "release 12", "release -1"); },
                      "line 2 must be \"release N\""},
        MalformedCase{"ShortKey", [](std::string s) { return Replace(s, "key ed25519:", "key ed25519:0"); },
                      "line 4 must be \"key ed25519:<64 hexadecimal digits>\""},
        MalformedCase{"CarriageReturns", [](std::string s) { return Replace(s, "hall\n", "hall\r\n"); },
                      "line 3 must be \"directory NAME\""},
        MalformedCase{"TooLarge", [](std::string s) { return s + std::string(5000, 'x') + "\n"; },
                      "larger than 4096 bytes"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

} // namespace
