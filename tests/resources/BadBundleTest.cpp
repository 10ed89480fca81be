// Bundles that cannot be used: missing, unreadable, malformed, refused names. Nothing is recorded, the
// receivers are not called, and the log says why.

#include "ResourceFixture.h"
#include "engine/assets/ZipArchive.h"

namespace restest {
namespace {

// Builds a bare archive with exactly the given entries and adds no index of its own, so a case can
// leave out bundle.json or give it contents that a proper bundle would not have.
Bytes Zip(const std::map<std::string, std::string>& entries) {
    engine::ZipWriter writer;
    for (const auto& [name, data] : entries)
        writer.Add(name, ToBytes(data), true);
    return writer.Finish();
}

// The bytes are taken by value, so the caller keeps its plain copy and can compare it with the
// result.
Bytes Scrambled(Bytes plain, std::uint8_t key) {
    engine::ScrambleBundleBytes(plain, key);
    return plain;
}

// The bytes come from a function, so they are built when the case runs and a null function can
// stand for a file that does not exist, as distinct from one that is empty.
struct BadCase {
    const char* what;
    std::function<Bytes()> stored; ///< the file as stored; null: no file at all
    const char* reason;            ///< part of the error line that says why
};

class BadBundleTest : public ResourceTest, public ::testing::WithParamInterface<BadCase> {};

// Each case loads through the normal path: the stored bytes are placed in the data directory, a
// template is requested, and the outcome is read from the receiver, the reference count and the
// log.
TEST_P(BadBundleTest, IsRejectedWithAClearError) {
    const BadCase& c = GetParam();
    if (c.stored)
        WriteRaw(DataDir() / "hall.assetbundle", c.stored());
    Received received;
    res->LoadTemplate("hall", "LoginPanel", received.Action());
    ASSERT_TRUE(Settle("hall.assetbundle"));
    // Two more frames give a late call to the receiver the chance to show up before the count is
    // checked.
    Frames(2);
    EXPECT_EQ(received.calls, 0);
    // No value means that the bundle was not recorded at all. A recorded bundle without users
    // would give 0 instead.
    EXPECT_FALSE(res->ReferenceCount("hall.assetbundle").has_value());
    EXPECT_EQ(CountLines(engine::LogType::Error, "OnLoadAsset--->>>hall.assetbundle"), 1u);
    const std::string errors = ErrorText();
    EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    EXPECT_NE(errors.find("hall.assetbundle"), std::string::npos) << errors;
}

// The index is well formed and its entry is put into the archive below, so the unknown kind is the
// only reason left for refusing it.
const std::string kIndexOfUnknownKind =
    R"({"format": "hall.bundle", "version": 1, "assets": {"a": {"kind": "Mesh", "entry": "a.bin"}}})";
// The kind is a known one here, but the archive is built without a.txt, so the index promises an
// entry that is not there.
const std::string kIndexWithoutEntry =
    R"({"format": "hall.bundle", "version": 1, "assets": {"a": {"kind": "TextAsset", "entry": "a.txt"}}})";

// Each case gets one step further than those before it: fetching the file, finding bytes in it,
// opening the archive, finding the index, reading the kinds, finding the entries. With the wrong
// key, the bytes are still combined with 0x55 after unscrambling, so the archive does not open.
INSTANTIATE_TEST_SUITE_P(
    Files, BadBundleTest,
    ::testing::Values(
        BadCase{"missing everywhere", nullptr, "cannot fetch hall.assetbundle"},
        // An empty file has no last byte to leave alone: it is no bundle.
        BadCase{"empty", [] { return Bytes{}; }, "the file is empty"},
        BadCase{"not a zip", [] { return ToBytes("this is plain text, not an archive"); },
                "not a zip archive"},
        BadCase{"wrong key", [] { return Scrambled(PanelBundle("hall.assetbundle"), kKey ^ 0x55); },
                "not a zip archive"},
        BadCase{"no index",
                [] {
                    return Scrambled(Zip({{"a.txt", "x"}}), kKey);
                },
                "bundle.json"},
        BadCase{"unknown kind",
                [] {
                    return Scrambled(Zip({{"bundle.json", kIndexOfUnknownKind}, {"a.bin", "x"}}), kKey);
                },
                "Mesh"},
        BadCase{"entry missing",
                [] {
                    return Scrambled(Zip({{"bundle.json", kIndexWithoutEntry}}), kKey);
                },
                "missing from the archive"}),
    [](const ::testing::TestParamInfo<BadCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "wrong key"
        // becomes "wrong_key". Two descriptions that differ only in punctuation would collide.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(ResourceTest, TheLastByteOfABundleFileIsLeftAsStored) {
    const Bytes plain = PanelBundle("hall.assetbundle");
    // As packed: every byte but the last combined with the key.
    const Bytes stored = Scrambled(plain, kKey);
    ASSERT_EQ(stored.back(), plain.back());
    // A file whose last byte was combined too differs from the archive in that byte once unscrambled.
    Bytes everyByte = plain;
    // Unscrambling restores every byte but the last, which stays combined with the key. That one
    // byte is enough for the archive to be rejected.
    for (std::uint8_t& b : everyByte)
        b ^= kKey;

    res->DeclassifiedDocument(stored, "hall.assetbundle");
    // A second bundle name keeps the two outcomes apart, both in the reference counts and in the
    // log.
    res->DeclassifiedDocument(everyByte, "games.assetbundle");
    ASSERT_TRUE(PumpUntil([&] {
        return res->ReferenceCount("hall.assetbundle").has_value() &&
               CountLines(engine::LogType::Error, "games.assetbundle") > 0;
    })) << ErrorText();
    // The bundle is recorded but nobody has asked for it, so its count is 0, not absent.
    EXPECT_EQ(res->ReferenceCount("hall.assetbundle"), 0);
    EXPECT_FALSE(res->ReferenceCount("games.assetbundle").has_value());
    EXPECT_EQ(CountLines(engine::LogType::Error, "bundle 'games.assetbundle': not a zip archive"), 1u)
        << ErrorText();
}

TEST_F(ResourceTest, DeclassifyingNoBytesRecordsNothing) {
    res->DeclassifiedDocument({}, "hall.assetbundle");
    Frames(2);
    EXPECT_FALSE(res->ReferenceCount("hall.assetbundle").has_value());
    EXPECT_EQ(CountLines(engine::LogType::Error, "the file is empty"), 1u);
}

TEST_F(ResourceTest, ABundleNameLeavingTheDataDirectoryIsRefused) {
    // A perfectly good bundle sits where "../evil" would lead.
    WriteBundleFile(DataDir().parent_path() / "evil.assetbundle", PanelBundle("evil.assetbundle"));
    // Usable bundles lie beside both directories, so the load can fail only because the name is
    // refused, not because nothing is found there.
    WriteBundleFile(PackagedDir().parent_path() / "evil.assetbundle", PanelBundle("evil.assetbundle"));
    Received received;
    res->LoadTemplate("../evil", "LoginPanel", received.Action());
    EXPECT_EQ(engine.Web().PendingCount(), 0u); // refused before anything is read
    Frames(3);
    EXPECT_EQ(received.calls, 0);
    EXPECT_FALSE(res->ReferenceCount("../evil.assetbundle").has_value());
    EXPECT_FALSE(res->HasPendingRequests("../evil.assetbundle"));
    EXPECT_EQ(CountLines(engine::LogType::Error, "'../evil.assetbundle' is refused"), 1u) << ErrorText();
    EXPECT_EQ(CountLines(engine::LogType::Error, "OnLoadAsset--->>>../evil.assetbundle"), 1u);
}

// One broken asset must not spoil the rest of the request. The receiver is still called once, and
// results keep the order of the names, so the undecodable one leaves a null in its slot.
TEST_F(ResourceTest, AnAssetThatDoesNotDecodeArrivesAsNothing) {
    engine::BundleWriter writer("hall.assetbundle");
    writer.AddAsset("Broken", engine::AssetKind::Prefab, "Broken.prefab.json", ToBytes("{ not json"));
    writer.AddAsset("notice", engine::AssetKind::TextAsset, "notice.txt", ToBytes("ok"));
    WriteBundleFile(DataDir() / "hall.assetbundle", writer.Finish());
    Received received;
    res->LoadAsset(engine::AssetKind::Any, "hall", {"Broken", "notice"}, received.Action());
    ASSERT_TRUE(Settle("hall.assetbundle")) << ErrorText();
    EXPECT_EQ(received.calls, 1);
    ASSERT_EQ(received.assets.size(), 2u);
    EXPECT_EQ(received.assets[0], nullptr);
    EXPECT_NE(received.assets[1], nullptr);
    EXPECT_EQ(CountLines(engine::LogType::Warning, "the template does not parse"), 1u);
}

} // namespace
} // namespace restest
