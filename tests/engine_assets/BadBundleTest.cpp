/*
 * Checks that broken bundles and broken assets fail with a message that names the bundle and the
 * faulty part. Most of the tests run a table of cases through both the direct and the asynchronous
 * call and demand the same text from each. The damage goes from the outside in: first the archive,
 * its index or the bundle's name, then single assets in a bundle that loads, and last a flipped
 * byte in packed data.
 */
#include "BundleTestSupport.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/ZipArchive.h"

#include <functional>
#include <gtest/gtest.h>

using namespace assettest;
using engine::AssetKind;

namespace {

Bytes Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    engine::ZipWriter zip;
    for (const auto& [name, data] : entries)
        zip.Add(name, ToBytes(data), true);
    return zip.Finish();
}

// Names panel.json but does not contain it. Packed alone it gives the missing entry case; the
// corrupt data test adds the entry.
const std::string kPanelIndex =
    R"({"format": "hall.bundle", "version": 1, "assets": {"Panel": {"kind": "Prefab", "entry": "panel.json"}}})";

struct LoadCase {
    std::string label;
    // A function, not ready bytes, because the loop builds the data twice, once for the direct and
    // once for the asynchronous load.
    std::function<Bytes()> bytes;
    std::string bundleName;
    std::vector<std::string> mustName; // texts the error message must hold
};

} // namespace

TEST(BadBundle, LoadFailsWithAMessageNamingBundleAndEntry) {
    // Each case aims at a single fault. The unknown kind, for example, comes with its m.bin entry
    // present, and the refused bundle names come with the contents of EveryKindBundle(), so the
    // name alone must cause the refusal.
    const std::vector<LoadCase> cases = {
        {"not a zip",
         [] { return ToBytes("this is not an archive"); },
         "a.assetbundle",
         {"'a.assetbundle'", "zip"}},
        {"zip without bundle.json",
         [] {
             return Zip({{"x.txt", "x"}});
         },
         "b.assetbundle",
         {"'b.assetbundle'", "'bundle.json'", "missing"}},
        {"bundle.json not JSON",
         [] {
             return Zip({{"bundle.json", "{oops"}});
         },
         "c.assetbundle",
         {"'c.assetbundle'", "'bundle.json'"}},
        {"newer format version",
         [] {
             return Zip({{"bundle.json", R"({"format": "hall.bundle", "version": 7, "assets": {}})"}});
         },
         "d.assetbundle",
         {"'d.assetbundle'", "version 7"}},
        {"unknown asset kind",
         [] {
             return Zip(
                 {{"bundle.json",
                   R"({"format": "hall.bundle", "version": 1, "assets": {"M": {"kind": "Mesh", "entry": "m.bin"}}})"},
                  {"m.bin", "x"}});
         },
         "e.assetbundle",
         {"'e.assetbundle'", "'bundle.json'", "asset 'M'", "unknown asset kind 'Mesh'"}},
        {"missing entry",
         [] {
             return Zip({{"bundle.json", kPanelIndex}});
         },
         "f.assetbundle",
         {"'f.assetbundle'", "entry 'panel.json'", "missing", "asset 'Panel'"}},
        {"entry escaping the archive",
         [] {
             return Zip(
                 {{"bundle.json",
                   R"({"format": "hall.bundle", "version": 1, "assets": {"P": {"kind": "Prefab", "entry": "../p.json"}}})"}});
         },
         "g.assetbundle",
         {"'g.assetbundle'", "'../p.json'", "refused"}},
        {"absolute bundle name",
         [] { return EveryKindBundle(); },
         "/etc/hall.assetbundle",
         {"'/etc/hall.assetbundle'", "refused"}},
        {"bundle name with ..", [] { return EveryKindBundle(); }, "../hall.assetbundle", {"refused"}},
        {"bundle name with backslash", [] { return EveryKindBundle(); }, "ui\\hall.assetbundle", {"refused"}},
        {"empty file", [] { return Bytes{}; }, "h.assetbundle", {"'h.assetbundle'", "empty"}},
    };
    InlineDecoding inlineDecoding;
    for (const LoadCase& c : cases) {
        // Stays empty if the load throws nothing, which is how the check below notices a bundle
        // that loaded after all.
        std::string message;
        try {
            engine::AssetBundle::LoadFromMemory(c.bytes(), c.bundleName);
        } catch (const engine::AssetError& e) {
            message = e.what();
        }
        ASSERT_FALSE(message.empty()) << c.label << ": loaded";
        for (const std::string& part : c.mustName)
            EXPECT_NE(message.find(part), std::string::npos) << c.label << ": " << message;

        auto request = engine::AssetBundle::LoadFromMemoryAsync(c.bytes(), c.bundleName);
        // One Poll() must be enough to finish the request, so the test counts on inlineDecoding
        // still being in scope here.
        request->Poll();
        ASSERT_TRUE(request->IsDone()) << c.label;
        EXPECT_EQ(request->Bundle(), nullptr) << c.label;
        EXPECT_EQ(request->Error(), message) << c.label << ": the async path reports the same";
    }
}

TEST(BadBundle, BadAssetDataFailsThatAssetOnly) {
    Bytes brokenPng = MakePng(4, 4);
    // The PNG signature and header chunk take 33 bytes, so the cut falls 7 bytes into the next
    // chunk's 8-byte header: the size can be read, the pixels can't.
    brokenPng.resize(40);
    engine::BundleWriter writer("broken.assetbundle");
    writer.AddAsset("Panel", AssetKind::Prefab, "ui/panel.json", ToBytes(R"({"name": "Panel", )"));
    // Valid JSON, but an array, so it passes the parser and must be turned down by the check for
    // an object.
    writer.AddAsset("List", AssetKind::Prefab, "ui/list.json", ToBytes("[1, 2]"));
    writer.AddAsset("Logo", AssetKind::Texture2D, "logo.png", brokenPng);
    writer.AddAsset("Beep", AssetKind::AudioClip, "beep.wav", ToBytes("RIFF\x10\0\0\0WAVEjunk"));
    // The picture is 4 pixels wide and the layout asks for 9. The PNG itself is good, so the fault
    // lies in the sprite's rectangle.
    writer.AddSprite("Wide", "good.png", engine::SpriteLayout{{0, 0, 9, 1}});
    writer.AddEntry("good.png", MakePng(4, 4));
    writer.AddAsset("Fine", AssetKind::TextAsset, "fine.txt", ToBytes("ok"));
    // Stands outside any try block: the bundle itself must load although five of its assets are
    // bad, since their faults are to appear when they are asked for.
    auto bundle = engine::AssetBundle::LoadFromMemory(writer.Finish(), "broken.assetbundle");

    const std::vector<std::tuple<std::string, AssetKind, std::string>> cases = {
        {"Panel", AssetKind::Prefab, "entry 'ui/panel.json'"},
        {"List", AssetKind::Prefab, "not a JSON object"},
        {"Logo", AssetKind::Texture2D, "entry 'logo.png'"},
        {"Beep", AssetKind::AudioClip, "entry 'beep.wav'"},
        {"Wide", AssetKind::Sprite, "outside"},
    };
    InlineDecoding inlineDecoding;
    for (const auto& [name, kind, part] : cases) {
        std::string message;
        try {
            bundle->LoadAsset(name, kind);
        } catch (const engine::AssetError& e) {
            message = e.what();
        }
        // If LoadAsset threw nothing, the message is empty and both searches fail, so a bad asset
        // that loads is caught here too.
        EXPECT_NE(message.find("'broken.assetbundle'"), std::string::npos) << name << ": " << message;
        EXPECT_NE(message.find(part), std::string::npos) << name << ": " << message;
        auto request = bundle->LoadAssetAsync(name, kind);
        request->Poll();
        EXPECT_EQ(request->Asset(), nullptr) << name;
        EXPECT_EQ(request->Error(), message) << name;
    }
    // Asked for after the failures, so it also shows that they did not spoil the bundle.
    EXPECT_TRUE(bundle->LoadAsset("Fine")) << "the bundle's good assets still load";
}

TEST(BadBundle, CorruptEntryDataIsReportedNotReturned) {
    // Leading spaces are allowed in JSON, so the entry would parse if left intact and the flipped
    // byte is the one fault.
    Bytes zip =
        Zip({{"bundle.json", kPanelIndex}, {"panel.json", std::string(400, ' ') + R"({"name": "P"})"}});
    // Flip a byte of the deflated panel entry (after its local header); the CRC check must catch it.
    auto at = std::search(zip.begin(), zip.end(), std::begin("panel.json"), std::end("panel.json") - 1);
    ASSERT_NE(at, zip.end());
    // The name is 10 bytes long, so offset 12 from its start lies past it, in the packed data.
    zip[static_cast<std::size_t>(at - zip.begin()) + 12] ^= 0x55;
    std::string message;
    try {
        // Both steps are inside the try block, so the test accepts the error from opening the
        // bundle or from loading the asset, as long as it names the bundle.
        engine::AssetBundle::LoadFromMemory(zip, "z.assetbundle")->LoadAsset("Panel");
    } catch (const engine::AssetError& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("'z.assetbundle'"), std::string::npos) << message;
}
