// Resources.Load: the built-in assets of the app folder by path without extension.

#include "engine/assets/Resources.h"

#include "AssetFixtures.h"
#include "engine/Application.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh app folder on disk and points Application's data path at it, so
// Resources::Load reads real files. The files are chosen to provoke edge cases: two that share one
// path without extension, one damaged image, and one file beside the Resources folder.
class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart. Removing the folder
        // first clears what an earlier process with the same id may have left.
        m_root = fs::temp_directory_path() / ("hall-res-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        Write("Resources/ui/logo.png", assettest::MakePng(4, 2));
        Write("Resources/ui/logo.txt", assettest::ToBytes("not the image"));
        Write("Resources/config.json", assettest::ToBytes("{\"a\":1}"));
        Write("Resources/Sound/tick.wav", assettest::MakeWav(1, 8000, 16, std::vector<int>(800, 0)));
        Write("Resources/bad.png", assettest::ToBytes("\x89PNG broken"));
        Write("secret.txt", assettest::ToBytes("outside"));
        engine::Application::SetDataPath(m_root.string());
    }
    // The data path is reset before its folder goes. The error_code overload keeps a failed
    // removal from throwing out of the teardown.
    void TearDown() override {
        engine::Application::ResetToDefaults();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file is complete when Write returns. Binary mode keeps image and sound bytes from being
    // altered as text.
    void Write(const std::string& relative, const assettest::Bytes& bytes) {
        fs::create_directories((m_root / relative).parent_path());
        std::ofstream(m_root / relative, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    fs::path m_root;
};

TEST_F(ResourcesTest, LoadsEachKindByPathAndSharesRepeatedLoads) {
    auto texture = std::dynamic_pointer_cast<engine::Texture2D>(engine::Resources::Load("ui/logo"));
    ASSERT_TRUE(texture) << "images come before texts when any kind is asked for";
    EXPECT_EQ(texture->Width(), 4);
    // The same object comes back while the first pointer is still held.
    EXPECT_EQ(engine::Resources::Load("ui/logo"), texture);

    auto text = std::dynamic_pointer_cast<engine::TextAsset>(
        engine::Resources::Load("ui/logo", engine::AssetKind::TextAsset));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Text(), "not the image");
    // No sprite file exists: the sprite is made over logo.png, hence the height of 2.
    auto sprite = std::dynamic_pointer_cast<engine::Sprite>(
        engine::Resources::Load("ui/logo", engine::AssetKind::Sprite));
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->Texture()->Height(), 2);

    auto json = std::dynamic_pointer_cast<engine::TextAsset>(engine::Resources::Load("config"));
    ASSERT_TRUE(json);
    EXPECT_EQ(json->Text(), "{\"a\":1}");
    auto clip = std::dynamic_pointer_cast<engine::AudioClip>(engine::Resources::Load("Sound/tick"));
    ASSERT_TRUE(clip);
    // 800 samples at 8000 per second last 0.1 s.
    EXPECT_NEAR(clip->Length(), 0.1f, 1e-4);
}

// Every failure gives null and no exception. The config path exists but only as text, bad.png is
// found but cannot be decoded, and ../secret names a file that really exists, so its null comes
// from the path being refused and not from a missing file.
TEST_F(ResourcesTest, MissingWrongKindBadDataAndEscapesAreNull) {
    const struct {
        const char* path;
        engine::AssetKind kind;
    } cases[] = {
        {"nothing", engine::AssetKind::Any},       {"config", engine::AssetKind::Texture2D},
        {"bad", engine::AssetKind::Any},           {"../secret", engine::AssetKind::Any},
        {"/etc/hostname", engine::AssetKind::Any},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::Resources::Load(c.path, c.kind), nullptr) << c.path;
}

TEST_F(ResourcesTest, UnloadUnusedForgetsOnlyWhatNobodyHolds) {
    auto held = engine::Resources::Load("config");
    engine::Resources::Load("ui/logo"); // dropped at once
    engine::Resources::UnloadUnusedAssets();
    EXPECT_EQ(engine::Resources::Load("config"), held);
    // The count is 0 because the first call already forgot the logo and config is still held.
    EXPECT_EQ(engine::Resources::UnloadUnusedAssets(), 0);
}

} // namespace
