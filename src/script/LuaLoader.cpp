/*
 * Finds the source of script modules, either in loaded asset bundles or, outside bundle mode,
 * through the runtime's search paths. Attach installs a module reader on the script state, and
 * ApplyMode keeps that state's search paths in step with the mode. AddBundle fills the bundle map
 * under short keys, and ReadFromBundles derives the same keys from module names, so the two naming
 * schemes must change together.
 */
#include "script/LuaLoader.h"

#include "core/AppConst.h"
#include "core/Util.h"
#include "engine/Log.h"
#include "engine/Text.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/BundleScramble.h"
#include "engine/assets/TextAsset.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace hall {

namespace {

std::atomic<LuaLoader*> g_instance{nullptr};

// Only the text is lowered, so the suffix must be given in lower case.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           engine::AsciiLower(text.substr(text.size() - suffix.size())) == suffix;
}

/// "Logic.Network", "Logic/Network.lua" -> "Logic/Network"; empty when the name is not a module path.
std::string ModulePath(std::string_view fileName) {
    std::string name(fileName);
    // The extension goes before the dots are replaced; otherwise "Logic/Network.lua" would become
    // "Logic/Network/lua".
    if (EndsWithNoCase(name, ".lua"))
        name.resize(name.size() - 4);
    std::replace(name.begin(), name.end(), '.', '/');
    // With dots already turned into slashes, "../x" has become "///x" and "a..b" has become
    // "a//b", so both are refused here.
    if (name.empty() || name.front() == '/' || name.back() == '/' || name.find("//") != std::string::npos ||
        name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return {};
    return name;
}

} // namespace

LuaLoader::LuaLoader() : m_bundleMode(AppConst::LuaBundleMode) {
    g_instance.store(this);
}

LuaLoader::~LuaLoader() {
    // The installed reader captures this, so it must be removed from the state before the loader
    // is gone.
    Detach();
    // Clears the global pointer only if it still names this loader; a loader created later stays
    // registered. The exchange needs a local variable because it overwrites the expected value on
    // failure.
    LuaLoader* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

LuaLoader* LuaLoader::Instance() {
    return g_instance.load();
}

void LuaLoader::SetBundleMode(bool on) {
    m_bundleMode = on;
    ApplyMode();
}

void LuaLoader::Attach(binding::State& state) {
    m_state = &state;
    state.SetModuleReader([this](std::string_view name) -> std::optional<binding::ScriptSource> {
        if (!m_bundleMode)
            return std::nullopt; // the runtime searches its path
        return ReadFromBundles(name);
    });
    ApplyMode();
}

void LuaLoader::Detach() {
    // The state is not owned and may have been closed already, in which case there is no reader to
    // take back.
    if (m_state && m_state->IsOpen())
        m_state->SetModuleReader({});
    m_state = nullptr;
}

void LuaLoader::AddSearchPath(const std::string& directory) {
    // A repeated directory is not added twice. The list is also kept in bundle mode, so switching
    // that mode off brings the paths back.
    if (std::find(m_searchPaths.begin(), m_searchPaths.end(), directory) == m_searchPaths.end())
        m_searchPaths.push_back(directory);
    ApplyMode();
}

void LuaLoader::ApplyMode() {
    // Without an open state the settings are only remembered; Attach applies them later.
    if (!m_state || !m_state->IsOpen())
        return;
    // Bundle mode reads scripts from the bundles only: nothing on disk is searched.
    m_state->SetSearchPaths(m_bundleMode ? std::vector<std::string>{} : m_searchPaths);
}

void LuaLoader::AddScriptBundles() {
    for (const char* key : kBundleKeys)
        AddBundle("lua/" + std::string(key) + std::string(kBundleExtension));
}

void LuaLoader::AddBundle(const std::string& bundleName) {
    const std::string name = engine::AsciiLower(bundleName);
    if (!engine::IsValidBundleName(name)) {
        engine::log::Error("LuaLoader.AddBundle: refused bundle name \"" + bundleName + "\"");
        return;
    }
    const std::string path = Util::DataPath() + name;
    std::error_code ec;
    // A missing bundle is passed over without a message, and the error code overload keeps file
    // system errors from throwing.
    if (!std::filesystem::is_regular_file(path, ec))
        return;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return;

    // Strips folder and extension, so "lua/lua_logic" plus the extension is stored as "lua_logic",
    // the key that ReadFromBundles looks up.
    std::string key = name;
    if (key.rfind("lua/", 0) == 0)
        key.erase(0, 4);
    if (EndsWithNoCase(key, kBundleExtension))
        key.resize(key.size() - kBundleExtension.size());
    try {
        engine::UnscrambleBundleBytes(bytes, AppConst::m_key, name);
        // The right side is evaluated first, so a failed load leaves no null entry behind, which
        // ReadFromBundles would dereference. A bundle loaded again under the same key replaces the
        // earlier one.
        m_bundles[key] = engine::AssetBundle::LoadFromMemory(std::move(bytes), name);
    } catch (const std::exception&) {
        // A bundle that does not load is skipped: its modules are then simply not found.
    }
}

// Expects the key in its stored form, such as "lua_logic", without folder or extension.
bool LuaLoader::HasBundle(std::string_view key) const {
    return m_bundles.find(key) != m_bundles.end();
}

std::optional<binding::ScriptSource> LuaLoader::ReadFile(std::string_view fileName) const {
    if (m_bundleMode)
        return ReadFromBundles(fileName);
    if (m_state && m_state->IsOpen())
        return m_state->FindModule(fileName);
    return std::nullopt;
}

std::optional<binding::ScriptSource> LuaLoader::ReadFromBundles(std::string_view fileName) const {
    const std::string module = ModulePath(fileName);
    if (module.empty())
        return std::nullopt;
    const std::size_t slash = module.rfind('/');
    std::string key = "lua";
    std::string file = module;
    // "Logic.Network" gives key "lua_logic" and file "Network"; "View/Sub/Main" gives
    // "lua_view_sub" and "Main". A name without a folder stays with key "lua". Only the key is
    // lowered; the file name keeps its case.
    if (slash != std::string::npos) {
        std::string folder = module.substr(0, slash);
        std::replace(folder.begin(), folder.end(), '/', '_');
        key = "lua_" + engine::AsciiLower(folder);
        file = module.substr(slash + 1);
    }
    auto it = m_bundles.find(key);
    if (it == m_bundles.end())
        return std::nullopt;
    // A bad entry throws AssetError naming the bundle and entry; require reports it as the module's error.
    auto asset = it->second->LoadAsset<engine::TextAsset>(file + ".lua", engine::AssetKind::TextAsset);
    if (!asset)
        return std::nullopt;
    // Lua takes a chunk name starting with "@" as a file name, so error messages show the module's
    // path.
    return binding::ScriptSource{asset->Text(), "@" + module + ".lua"};
}

} // namespace hall
