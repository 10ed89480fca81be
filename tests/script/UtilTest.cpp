// Util's conversions, codecs, stored settings, script paths, scene helpers and images, as scripts
// call them.

#include "ScriptHostFixture.h"
#include "engine/PlayerPrefs.h"
#include "engine/ui/RectTransform.h"
#include "script/util/LuaPaths.h"
#include "script/util/UtilImages.h"
#include "script/util/UtilScene.h"
#include "script/util/UtilState.h"
#include "script/util/UtilText.h"
#include "support/Files.h"

namespace scripttest {
namespace {

// Every test starts with the "basic" scenario, a live LuaManager and an empty script path list.
// The values changed here are static and outlive a test, so TearDown restores or clears them for
// the next one.
class UtilTest : public ScriptHostTest {
protected:
    void SetUp() override {
        Install("basic");
        Create();
        hall::LuaPaths::Clear();
        m_savedIv = hall::AppConst::desIv;
        // The ciphertexts expected in the DES tests hold only for this vector.
        hall::AppConst::desIv = "Hs4wYc1N";
    }
    // Runs before the base destructor, so the settings database is closed before the data
    // directory is deleted.
    void TearDown() override {
        hall::LuaPaths::Clear();
        hall::AppConst::desIv = m_savedIv;
        hall::AppConst::UserId.clear();
        engine::PlayerPrefs::Close();
    }

private:
    std::string m_savedIv;
};

struct ExpressionCase {
    // Lua source, evaluated with Util as a local name for LuaFramework.Util.
    const char* expression;
    const char* expected; ///< tostring of the result
};

// The ToHex rows show two rules. A unit is written without a leading zero, so a newline gives "a",
// and an odd number of characters gets a trailing "20": 'A' becomes 41 20 while 'AB' stays 4142.
// That is why 'hallo', with five characters, comes back from the round trip with a space. UnHex
// skips spaces, commas, backslashes and newlines, then pads: '414' turns into 41420, which reads
// as 41, 42 and a dropped 0. The Long row uses 2^53 + 1, which a double cannot hold, so it
// compares equal to 2^53.
TEST_F(UtilTest, ConversionsAndCodecs) {
    const ExpressionCase cases[] = {
        {"Util.Uid('a_b_c')", "c"},
        {"Util.Uid('abc')", "abc"},
        // Float rounds half to even at two decimals; 2.675 is 2.67499995 as a float.
        {"string.format('%.4f', Util.Float(2.125))", "2.1200"},
        {"string.format('%.4f', Util.Float(2.375))", "2.3800"},
        {"string.format('%.4f', Util.Float(2.675))", "2.6700"},
        {"string.format('%.4f', Util.Float('1.005'))", "1.0000"},
        // Int follows the standard conversion, which rounds half to even.
        {"Util.Int(2.5)", "2"},
        {"Util.Int(3.5)", "4"},
        {"Util.Int(-2.5)", "-2"},
        {"Util.Int(' 42 ')", "42"},
        {"Util.Int(true)", "1"},
        {"Util.Int(nil)", "0"},
        {"Util.Long('9007199254740993') == 9007199254740992", "true"},
        {"Util.IsNumeric('')", "false"},
        {"Util.IsNumber('')", "true"},
        {"Util.IsNumeric('\\217\\161\\217\\162')", "true"}, // Arabic-Indic digits one and two
        {"Util.IsNumeric('12a')", "false"},
        {"Util.IsNumber('\\217\\161')", "false"},
        {"Util.IsNumber('0123')", "true"},
        {"Util.ToHex('A')", "4120"},
        {"Util.ToHex('AB')", "4142"},
        {"Util.ToHex('\\n ')", "a20"},
        {"Util.ToHex('\\228\\184\\173')", "e4b8ad20"}, // one CJK character: one UTF-16 unit, odd
        {"Util.UnHex('41 2C')", "A,"},
        {"Util.UnHex('4,1\\\\4\\n2')", "AB"},
        // An odd length gets "20"; a last lone digit after that is not read past the end.
        {"Util.UnHex('414')", "AB"},
        {"Util.UnHex('4')", "B"},
        {"Util.UnHex(Util.ToHex('hallo')) == 'hallo '", "true"},
        {"Util.UnHex('ff') == '\\239\\191\\189'", "true"}, // a malformed byte reads as U+FFFD
        {"Util.TTextureFormat(4)", "4"},
        {"Util.Random(5, 5)", "5"},
        {"Util.Random(5, 3)", "5"},
    };
    for (const ExpressionCase& c : cases) {
        SCOPED_TRACE(c.expression);
        // The function wrapper makes room for the local inside a single expression, and tostring
        // lets numbers, booleans and strings share one comparison.
        EXPECT_EQ(Text(std::string("tostring(") + "(function() local Util = LuaFramework.Util; return " +
                       c.expression + " end)())"),
                  c.expected);
    }
}

// Each pair is a Lua call and a fragment its error message must contain. Int refuses the text
// '2.5' although it rounds the number 2.5, and 3e9 fails because it is above the 32-bit limit of
// 2147483647.
TEST_F(UtilTest, ConversionErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"LuaFramework.Util.Int('2.5')", "not in a correct format"},
        {"LuaFramework.Util.Int(3e9)", "too large or too small"},
        {"LuaFramework.Util.Long('x')", "not in a correct format"},
        {"LuaFramework.Util.UnHex('4g')", "hex is not a valid hex number!"},
        {"LuaFramework.Util.UnHex(nil)", "'hex'"},
        {"LuaFramework.Util.Int({})", "expected"},
    };
    for (const auto& [code, part] : cases) {
        SCOPED_TRACE(code);
        const std::string error = ErrorOf(code);
        // The whole message is streamed on failure, since the search alone would only say that the
        // fragment was not found.
        EXPECT_NE(error.find(part), std::string::npos) << error;
    }
}

// Whole bounds give integers with the upper one left out, so Random(1, 4) yields 1, 2 or 3.
// Fractional bounds give a float, and here both ends are allowed.
TEST_F(UtilTest, RandomStaysInItsRange) {
    Run("ints, floats = {}, {}\n"
        "for i = 1, 200 do ints[i] = LuaFramework.Util.Random(1, 4); floats[i] = "
        "LuaFramework.Util.Random(0.5, 0.75) end");
    // The range check alone would pass if the top value never came up. With even odds, 200 draws
    // without a 3 have a chance of (2/3)^200, about 6e-36, so this does not make the test flaky.
    bool sawThree = false;
    for (int i = 1; i <= 200; ++i) {
        const double n = Number("ints[" + std::to_string(i) + "]");
        EXPECT_TRUE(n == 1 || n == 2 || n == 3) << n;
        sawThree = sawThree || n == 3;
        const double f = Number("floats[" + std::to_string(i) + "]");
        EXPECT_GE(f, 0.5);
        EXPECT_LE(f, 0.75);
    }
    EXPECT_TRUE(sawThree);
}

// PKCS #7 always adds padding, so the eight bytes of '12345678' grow to two blocks, 16 bytes or 24
// Base64 characters, and the empty text still gives one block, 8 bytes or 12 characters.
// EncryptDES accepts a key longer than eight characters, but one of seven is an error.
TEST_F(UtilTest, DesMatchesAnIndependentImplementation) {
    // Vectors made with OpenSSL's DES-CBC (legacy provider), IV "Hs4wYc1N", PKCS #7 padding.
    const ExpressionCase cases[] = {
        {"Util.EncryptDES('12345678', 'k3yK3y!!')", "5dcpVClbt2kmEOnZDE0ozQ=="},
        {"Util.EncryptDES('', 'k3yK3y!!')", "73GfvI3iAs8="},
        {"Util.EncryptDES('A', 'k3yK3y!!extra')", "tVx4zLfzueo="}, // the first 8 characters only
        {"Util.EncryptDES('hello \\228\\184\\150\\231\\149\\140', 'Qx7Rf2Lm')", "GS2bkYkHG6a2r3VGn4PWQg=="},
        {"Util.DecryptDES('GS2bkYkHG6a2r3VGn4PWQg==', 'Qx7Rf2Lm') == 'hello \\228\\184\\150\\231\\149\\140'",
         "true"},
        {"Util.DecryptDES(Util.EncryptDES('round trip', 'abcdefgh'), 'abcdefgh')", "round trip"},
        // Errors answer the input unchanged.
        {"Util.EncryptDES('plain', '1234567')", "plain"},
        {"Util.DecryptDES('5dcpVClbt2kmEOnZDE0ozQ==', '123456789')", "5dcpVClbt2kmEOnZDE0ozQ=="},
        {"Util.DecryptDES('not base64!', 'k3yK3y!!')", "not base64!"},
        {"Util.DecryptDES('73GfvI3i', 'k3yK3y!!')", "73GfvI3i"},   // 6 bytes: not a whole block
        {"Util.EncryptDES('x', '\\1\\1\\1\\1\\1\\1\\1\\1')", "x"}, // a weak key
    };
    for (const ExpressionCase& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(Text(std::string("tostring(") + "(function() local Util = LuaFramework.Util; return " +
                       c.expression + " end)())"),
                  c.expected);
    }
}

// The key has seven characters, one too few, so the call takes its error path. The message may
// name the function but must not contain the text, the key or the vector.
TEST_F(UtilTest, DesErrorsLogOneLineWithoutKeyOrText) {
    Run("LuaFramework.Util.EncryptDES('secret text', 'sevenk!')");
    const std::vector<LogLine> errors = LinesOf(engine::LogType::Error, "EncryptDES");
    // Asserted rather than expected because the next checks index the first element.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message.find("secret text"), std::string::npos);
    EXPECT_EQ(errors[0].message.find("sevenk!"), std::string::npos);
    // The vector is looked for in every collected line, not only in the error, so a log line of
    // another type that printed it would fail as well.
    for (const LogLine& line : Lines())
        EXPECT_EQ(line.message.find("Hs4wYc1N"), std::string::npos) << line.message;
}

// The vector is changed after the manager exists, which shows that it is read at each call. CBC
// mixes it into the first block, so the same text and key must give another ciphertext, while a
// round trip still works because both directions read the same value.
TEST_F(UtilTest, DesUsesTheConfiguredInitialisationVector) {
    hall::AppConst::desIv = "87654321";
    EXPECT_NE(Text("LuaFramework.Util.EncryptDES('12345678', 'k3yK3y!!')"), "5dcpVClbt2kmEOnZDE0ozQ==");
    EXPECT_EQ(
        Text("LuaFramework.Util.DecryptDES(LuaFramework.Util.EncryptDES('iv', 'k3yK3y!!'), 'k3yK3y!!')"),
        "iv");
}

// A stored key is the app name, the user id and the name joined by underscores, so changing UserId
// alone switches to another set of values. A missing number reads as 0 and a missing string as "".
TEST_F(UtilTest, StoredSettingsArePerUserAndSurviveAReopen) {
    hall::AppConst::UserId = "1001";
    Run("LuaFramework.Util.SetInt('coins', 7); LuaFramework.Util.SetString('nick', 'ann')");
    EXPECT_EQ(Text("LuaFramework.Util.GetKey('coins')"), "ScriptTest_1001_coins");
    hall::AppConst::UserId = "1002";
    EXPECT_FALSE(Truthy("LuaFramework.Util.HasKey('coins')"));
    EXPECT_EQ(Number("LuaFramework.Util.GetInt('coins')"), 0);
    EXPECT_EQ(Text("LuaFramework.Util.GetString('nick')"), "");
    // The same name now holds text for user 1002 and a number for 1001; the checks after the
    // reopen show that neither replaced the other.
    Run("LuaFramework.Util.SetString('coins', 'text now')");

    engine::PlayerPrefs::Close(); // the next use opens the database file again
    hall::AppConst::UserId = "1001";
    EXPECT_EQ(Number("LuaFramework.Util.GetInt('coins')"), 7);
    EXPECT_EQ(Text("LuaFramework.Util.GetString('nick')"), "ann");
    Run("LuaFramework.Util.RemoveData('coins')");
    EXPECT_FALSE(Truthy("LuaFramework.Util.HasKey('coins')"));
    hall::AppConst::UserId = "1002";
    // Removing 'coins' for user 1001 must leave the entry of 1002 in place.
    EXPECT_EQ(Text("LuaFramework.Util.GetString('coins')"), "text now");
}

// Dots in a module name become folders, and one trailing ".lua" in either case is dropped first,
// so it does not turn into a folder of its own.
TEST_F(UtilTest, ScriptPathLists) {
    const std::string lua = hall::Util::DataPath() + "lua/";
    // The data directory's lua folder is on the list without having been added.
    EXPECT_EQ(Text("LuaFramework.Util.LuaPath('game.hall.lua')"), lua + "game/hall.lua");
    EXPECT_EQ(Text("LuaFramework.Util.LuaPath('game.hall.LUA')"), lua + "game/hall.lua");

    testsupport::ScratchFolder extra;
    testsupport::WriteFile(extra / "game/hall.lua", "return 1");
    const std::string extraDir = extra.Path().string();
    Run("LuaFramework.Util.AddLuaPath('" + extraDir + "')");
    Run("LuaFramework.Util.AddLuaPath('" + extraDir + "')"); // compared before the slash: stored twice
    Run("LuaFramework.Util.AddLuaPath('" + extraDir + "/')");
    // The list stores folders with a trailing slash but compares the argument as given. The two
    // calls without a slash match nothing and are both stored; the third, with the slash, matches
    // an entry and adds nothing, which leaves three entries.
    EXPECT_EQ(hall::LuaPaths::luaPaths(), (std::vector<std::string>{lua, extraDir + "/", extraDir + "/"}));
    // Folders are tried in list order. The data directory has no such file, so the answer comes
    // from the added folder.
    EXPECT_EQ(Text("LuaFramework.Util.LuaPath('game.hall')"), extraDir + "/game/hall.lua");
    // Nothing found: the last one tried.
    EXPECT_EQ(Text("LuaFramework.Util.SearchLuaPath('none.lua')"), extraDir + "/none.lua");
    Run("LuaFramework.Util.RemoveLuaPath('" + lua + "')");
    // The built-in folder can be removed like an added one, which moves the extra folder to the
    // front.
    EXPECT_EQ(hall::LuaPaths::luaPaths().front(), extraDir + "/");

    // The underscore variants do not answer from the list: SearchLuaPath_ gives back the bare name
    // here, and LuaPath_ builds a path below the app content folder.
    EXPECT_EQ(Text("LuaFramework.Util.SearchLuaPath_('x.lua')"), "x.lua");
    EXPECT_EQ(Text("LuaFramework.Util.LuaPath_('a.b')"), hall::Util::AppContentPath_() + "lua/a/b.lua");
}

// Active rows are stacked downwards with their centres at half a row height: with a height of 100
// the first lies at -50 and the second at -150. The list's height becomes 2 * 100 = 200 while its
// width of 300 stays.
TEST_F(UtilTest, RefreshRectHeightSkipsInactiveChildren) {
    engine::GameObject* list = engine.CreateGameObject("List");
    auto* rect = list->AddComponent<engine::RectTransform>();
    rect->SetSizeDelta({300, 10});
    std::vector<engine::RectTransform*> rows;
    for (bool active : {true, false, true}) {
        engine::GameObject* row = engine.CreateGameObject("Row");
        row->transform()->SetParent(list->transform());
        rows.push_back(row->AddComponent<engine::RectTransform>());
        // The odd y value marks a row that was not moved; x and z are set so the test can see that
        // they are kept.
        row->transform()->SetLocalPosition({12, 999, 3});
        row->SetActive(active);
    }
    hall::UtilScene::RefreshRectHeight(list, 100);
    EXPECT_EQ(rows[0]->AnchoredPosition(), glm::vec2(12, -50));
    EXPECT_EQ(rows[1]->AnchoredPosition(), glm::vec2(12, 999)); // skipped, not counted
    EXPECT_EQ(rows[2]->AnchoredPosition(), glm::vec2(12, -150));
    EXPECT_EQ(rows[2]->transform()->LocalPosition().z, 3);
    EXPECT_EQ(rect->sizeDelta, glm::vec2(300, 200));

    hall::UtilScene::RefreshRectHeight(nullptr, 100); // nothing, no crash
    engine::GameObject* plain = engine.CreateGameObject("Plain");
    // An object with neither a RectTransform nor children must be accepted too; returning without
    // a crash is the whole check.
    hall::UtilScene::RefreshRectHeight(plain, 100);
}

// The tree is Root with the children Panel and Label, and Button below Panel. Child follows a
// slash-separated path downwards, while Peer looks the name up below the object's parent. Both
// answer null for a missing name or a null object.
TEST_F(UtilTest, ChildPeerAndClearChild) {
    // Hides the fixture's root, which is the data directory path.
    engine::GameObject* root = engine.CreateGameObject("Root");
    engine::GameObject* panel = engine.CreateGameObject("Panel");
    panel->transform()->SetParent(root->transform());
    engine::GameObject* button = engine.CreateGameObject("Button");
    button->transform()->SetParent(panel->transform());
    engine::GameObject* label = engine.CreateGameObject("Label");
    label->transform()->SetParent(root->transform());

    EXPECT_EQ(hall::UtilScene::Child(root, "Panel/Button"), button);
    EXPECT_EQ(hall::UtilScene::Child(root->transform(), "Panel"), panel);
    EXPECT_EQ(hall::UtilScene::Child(root, "Missing"), nullptr);
    EXPECT_EQ(hall::UtilScene::Peer(panel, "Label"), label);
    EXPECT_EQ(hall::UtilScene::Peer(root, "Panel"), nullptr); // a root has no parent
    // The cast picks the GameObject overload; a bare nullptr would fit the Transform one equally
    // well.
    EXPECT_EQ(hall::UtilScene::Child(static_cast<engine::GameObject*>(nullptr), "Panel"), nullptr);
    EXPECT_EQ(hall::UtilScene::Get<engine::Transform>(root, "Panel/Button"), button->transform());
    EXPECT_TRUE(Truthy("LuaFramework.Util.Child(nil, 'Panel') == nil"));
    EXPECT_TRUE(Truthy("LuaFramework.Util.Peer(nil, 'Panel') == nil"));

    hall::UtilScene::ClearChild(root->transform());
    // The child count is only relied on after a frame has run, not straight after ClearChild.
    Frames(1);
    EXPECT_EQ(root->transform()->ChildCount(), 0u);
    hall::UtilScene::ClearChild(nullptr);
}

// SaveImage goes by the file extension and refuses .bmp, while SaveImageJpg takes a name without
// one. LoadImage returns the stored file bytes, which BytesToTexture2D then decodes.
TEST_F(UtilTest, ImageFilesRoundTripAndRefuseEscapingNames) {
    auto texture = std::make_shared<engine::Texture2D>(3, 2);
    texture->SetPixel(1, 0, {255, 0, 0, 255});
    ASSERT_TRUE(hall::UtilImages::SaveImage("headimage/", "face.png", texture.get()));
    EXPECT_FALSE(hall::UtilImages::SaveImage("headimage/", "face.bmp", texture.get()));
    ASSERT_TRUE(hall::UtilImages::SaveImageJpg("headimage/", "photo", texture.get()));

    const std::optional<std::string> bytes = hall::UtilImages::LoadImage("headimage/", "face.png");
    ASSERT_TRUE(bytes);
    // The size arguments do not matter when the bytes decode: 64 and 0 are passed, and the texture
    // is still 3 by 2.
    const auto loaded = hall::UtilImages::BytesToTexture2D(64, 0, *bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Width(), 3);
    EXPECT_EQ(loaded->Height(), 2);
    EXPECT_EQ(loaded->GetPixel(1, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    const auto jpg = hall::UtilImages::LoadImage("headimage/", "photo");
    ASSERT_TRUE(jpg);
    // JPEG is lossy, so only the size is compared and no pixel.
    EXPECT_EQ(hall::UtilImages::BytesToTexture2D(1, 1, *jpg)->Width(), 3);

    // The script form answers the found flag and the bytes.
    EXPECT_TRUE(Truthy("select(1, LuaFramework.Util.LoadImage('headimage/', 'face.png', nil))"));
    // select(2, ...) passes on the results from the second one, so the length operator measures
    // the returned bytes.
    EXPECT_EQ(Number("#select(2, LuaFramework.Util.LoadImage('headimage/', 'face.png', nil))"),
              static_cast<double>(bytes->size()));
    EXPECT_TRUE(Truthy("select(2, LuaFramework.Util.LoadImage('headimage/', 'missing.png')) == nil"));

    // Three ways out of the image folder: a parent folder, a file name that climbs one level
    // further than its folder went down, and an absolute folder.
    for (const auto& [folder, file] : std::vector<std::pair<std::string, std::string>>{
             {"../", "face.png"}, {"headimage/", "../../x.png"}, {"/tmp/", "x.png"}}) {
        SCOPED_TRACE(folder + file);
        EXPECT_FALSE(hall::UtilImages::LoadImage(folder, file));
        EXPECT_FALSE(hall::UtilImages::SaveImagePng(folder, file, texture.get()));
    }
    // A load also answers nothing for a file that merely does not exist, so the logged refusal is
    // what shows that the name itself was rejected.
    EXPECT_FALSE(LinesOf(engine::LogType::Error, "refused").empty());
}

TEST_F(UtilTest, TexturesAndSpritesFromBytes) {
    // Bytes that are no image: logged, and the blank texture of the asked side (clamped) comes back.
    EXPECT_EQ(hall::UtilImages::BytesToTexture2D(16, 99, "not an image")->Width(), 16);
    // A side of 0 is raised to 1, and the huge side in the next check is cut to kMaxTextureSide.
    EXPECT_EQ(hall::UtilImages::BytesToTexture2D(0, 0, "")->Width(), 1);
    EXPECT_LE(hall::UtilImages::BytesToTexture2D(1 << 30, 0, "")->Width(), engine::kMaxTextureSide);
    EXPECT_FALSE(LinesOf(engine::LogType::Error, "not a PNG or JPEG").empty());

    // Text that is not Base64 gives null, unlike bytes that are no image, which give a blank
    // texture. "A" has an impossible length; "!!!!" has a valid length but characters outside the
    // alphabet.
    EXPECT_EQ(hall::UtilImages::Base64StringToTexture2D(4, 4, "A"), nullptr);
    EXPECT_EQ(hall::UtilImages::Base64StringToSprite(4, 4, "A"), nullptr);
    EXPECT_EQ(hall::UtilImages::Base64StringToSprite(4, 4, "!!!!"), nullptr);

    auto texture = std::make_shared<engine::Texture2D>(8, 4);
    const std::vector<std::uint8_t> png = texture->EncodeToPNG();
    const std::string base64 = hall::UtilText::Base64Encode(std::string(png.begin(), png.end()));
    // The asked size of 1 by 1 gives way to the decoded 8 by 4, and the sprite covers the whole
    // texture.
    const auto sprite = hall::UtilImages::Base64StringToSprite(1, 1, base64);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->Rect(), (engine::SpriteRect{0, 0, 8, 4}));
    EXPECT_EQ(sprite->PivotX(), 0);
    EXPECT_EQ(sprite->PivotY(), 0);

    // Rows count from the bottom for scripts; the engine's rectangles from the top.
    const auto part = hall::UtilImages::Texture2DToSprite(2, 0, 3, 1, texture);
    ASSERT_TRUE(part);
    // The top edge is the texture height minus y minus the part's height: 4 - 0 - 1 = 3. In the
    // next check it is 4 - 2 - 2 = 0.
    EXPECT_EQ(part->Rect(), (engine::SpriteRect{2, 3, 3, 1}));
    EXPECT_EQ(hall::UtilImages::Texture2DToSprite(0, 2, 8, 2, texture)->Rect(),
              (engine::SpriteRect{0, 0, 8, 2}));
    // A part must lie wholly inside the 8 by 4 texture: 3 + 2 = 5 passes its height, and 6 + 3 = 9
    // its width. A negative origin, a zero width and a null texture give null as well.
    EXPECT_EQ(hall::UtilImages::Texture2DToSprite(0, 3, 3, 2, texture), nullptr);
    EXPECT_EQ(hall::UtilImages::Texture2DToSprite(6, 0, 3, 2, texture), nullptr);
    EXPECT_EQ(hall::UtilImages::Texture2DToSprite(-1, 0, 3, 2, texture), nullptr);
    EXPECT_EQ(hall::UtilImages::Texture2DToSprite(0, 0, 0, 2, texture), nullptr);
    EXPECT_EQ(hall::UtilImages::Texture2DToSprite(0, 0, 1, 1, nullptr), nullptr);
}

TEST_F(UtilTest, EnvironmentAndState) {
    Run("LuaFramework.Util.SetIsDelovep(true)");
    EXPECT_TRUE(hall::AppConst::isDelovep);
    EXPECT_TRUE(Truthy("LuaFramework.Util.GetIsDelovep()"));
    // The flag is static, so it is set back for the tests that follow.
    Run("LuaFramework.Util.SetIsDelovep(false)");
    Run("LuaFramework.Util.SetSceneName('fight'); LuaFramework.Util.SetUpdateGameResourceState(true)");
    EXPECT_EQ(hall::DaTingVariable::getRef().SceneName, "fight");
    EXPECT_TRUE(hall::DaTingVariable::getRef().needUpdateGameResource);
    // Assigning a fresh object resets the shared state, so the scene name and update flag do not
    // reach other tests.
    hall::DaTingVariable::getRef() = hall::DaTingVariable();
    EXPECT_FALSE(Truthy("LuaFramework.Util.isLogin or LuaFramework.Util.isMain or LuaFramework.Util.isFight"));
    EXPECT_FALSE(Truthy("LuaFramework.Util.isAndroidPlatform or LuaFramework.Util.isApplePlatform"));
    // Assigning to IsWifi from a script must raise an error; the wording is left open.
    EXPECT_NE(ErrorOf("LuaFramework.Util.IsWifi = true"), "");

    // The three log calls are checked below by type and text. The remaining calls only have to run
    // without an error.
    Run("LuaFramework.Util.Log('plain line'); LuaFramework.Util.LogWarning('warn line');"
        "LuaFramework.Util.LogError('error line'); LuaFramework.Util.InitFish(nil);"
        "LuaFramework.Util.SetLoadSceneAssetName('x'); LuaFramework.Util.ClearMemory()");
    EXPECT_EQ(LinesOf(engine::LogType::Log, "plain line").size(), 1u);
    EXPECT_EQ(LinesOf(engine::LogType::Warning, "warn line").size(), 1u);
    EXPECT_EQ(LinesOf(engine::LogType::Error, "error line").size(), 1u);

    // Has to come last, because no script can run once the manager is closed.
    manager->Close();
    hall::UtilState::ClearMemory(); // the runtime is gone: the script collection is skipped
}

} // namespace
} // namespace scripttest
