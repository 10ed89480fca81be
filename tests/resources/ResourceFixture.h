#pragma once
// A headless engine on a manual clock with a manager host object carrying a ResourceManager, a data
// directory and an app folder of their own, bundle files written with the packing side's writer and
// scrambled with the test key, and the engine log collected.

#include "core/AppConst.h"
#include "core/Facade.h"
#include "core/ManagerName.h"
#include "core/Util.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/BundleScramble.h"
#include "engine/assets/BundleWriter.h"
#include "engine/web/WebService.h"
#include "resources/ResourceManager.h"
#include "support/WaitFor.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace restest {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kKey = 0xA7;

inline Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

/// A bundle of text assets (asset name -> text).
inline Bytes TextBundle(const std::string& bundleName, const std::map<std::string, std::string>& texts) {
    engine::BundleWriter writer(bundleName);
    for (const auto& [name, text] : texts)
        writer.AddAsset(name, engine::AssetKind::TextAsset, name + ".txt", ToBytes(text));
    return writer.Finish();
}

/// A bundle holding the template "LoginPanel" (with a child "Title") and the text "notice".
inline Bytes PanelBundle(const std::string& bundleName) {
    engine::BundleWriter writer(bundleName);
    writer.AddAsset("LoginPanel", engine::AssetKind::Prefab, "LoginPanel.prefab.json",
                    ToBytes(R"({"name": "LoginPanel", "children": [{"name": "Title"}]})"));
    writer.AddAsset("notice", engine::AssetKind::TextAsset, "notice.txt", ToBytes("Welcome"));
    return writer.Finish();
}

struct LogLine {
    engine::LogType type;
    std::string message;
};

class ResourceTest : public ::testing::Test {
protected:
    ResourceTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() / ("hall-resources-" + std::string(info->test_suite_name()) + "-" +
                                            info->name() + "-" + std::to_string(::getpid()));
        fs::remove_all(root);
        engine::Application::SetPersistentDataPath((root / "persist").string());
        engine::Application::SetDataPath((root / "app").string());
        hall::AppConst::AppName = "ResTest";
        hall::AppConst::m_key = kKey;
        hall::AppConst::UpdateMode = true;
        fs::create_directories(DataDir());
        fs::create_directories(PackagedDir());
        engine::log::SetStderrEnabled(false);
        m_logId = engine::log::AddCallback(
            [this](std::string_view message, std::string_view, engine::LogType type) {
                std::lock_guard lock(m_logMutex);
                m_lines.push_back({type, std::string(message)});
            });
        host = engine.CreateGameObject("GameManager");
        res = host->AddComponent<hall::ResourceManager>();
        hall::AppFacade::Instance().AddManager(hall::ManagerName::Resource, res);
    }

    ~ResourceTest() override {
        engine::log::RemoveCallback(m_logId);
        engine::log::SetStderrEnabled(true);
        engine::Application::ResetToDefaults();
        hall::AppConst::m_key = 0;
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path DataDir() const { return hall::Util::DataPath(); }
    fs::path PackagedDir() const { return fs::path(engine::Application::DataPath()) / "StreamingAssets"; }

    /// Stores `plain` as a bundle file: every byte but the last XOR-ed with the key.
    static void WriteBundleFile(const fs::path& file, Bytes plain) {
        if (!plain.empty())
            engine::ScrambleBundleBytes(plain, kKey);
        WriteRaw(file, plain);
    }
    static void WriteRaw(const fs::path& file, const Bytes& bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    /// Writes the manifest bundle "StreamingAssets" of bundles with their direct dependencies.
    static void WriteManifest(const fs::path& dir,
                              const std::map<std::string, std::vector<std::string>>& bundles) {
        std::map<std::string, engine::ManifestBundleInput> input;
        for (const auto& [name, deps] : bundles)
            input[name] = engine::ManifestBundleInput{engine::Hash128::Parse("abc").value(), deps};
        WriteBundleFile(dir / "StreamingAssets",
                        engine::WriteManifestBundle(*engine::AssetBundleManifest::Build(input)));
    }

    void Frame() {
        m_clock->Advance(1.0 / 60);
        engine.RunFrame();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    /// Runs frames until `done` holds; file fetches and decoding finish on other threads, so the loop
    /// sleeps a little between frames. The timeout is only a safety net.
    bool PumpUntil(const std::function<bool()>& done, double timeoutSeconds = 20) {
        return testsupport::StepUntil([&] { Frame(); }, done,
                                      std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::duration<double>(timeoutSeconds)));
    }
    /// Runs frames until no fetch is pending and no request is waiting for `path`.
    bool Settle(const std::string& path) {
        return PumpUntil([&] { return engine.Web().PendingCount() == 0 && !res->HasPendingRequests(path); });
    }

    std::vector<LogLine> Lines() {
        std::lock_guard lock(m_logMutex);
        return m_lines;
    }
    std::size_t CountLines(engine::LogType type, const std::string& part) {
        std::size_t n = 0;
        for (const LogLine& line : Lines())
            n += line.type == type && line.message.find(part) != std::string::npos;
        return n;
    }
    std::string ErrorText() {
        std::string text;
        for (const LogLine& line : Lines())
            if (line.type == engine::LogType::Error)
                text += line.message + "\n";
        return text;
    }

    fs::path root;
    engine::ManualClock* m_clock = new engine::ManualClock(10.0);
    engine::Engine engine{std::unique_ptr<engine::Clock>(m_clock)};
    engine::GameObject* host = nullptr;
    hall::ResourceManager* res = nullptr;

private:
    int m_logId = 0;
    std::mutex m_logMutex;
    std::vector<LogLine> m_lines;
};

/// Records what a host receiver got.
struct Received {
    int calls = 0;
    hall::AssetList assets;
    hall::AssetAction Action() {
        return [this](const hall::AssetList& list) {
            ++calls;
            assets = list;
        };
    }
};

} // namespace restest
