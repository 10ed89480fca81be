#pragma once
// The host's loader of script sources: plain files on the search path (file mode) or text assets of
// the script bundles in the data directory (bundle mode).

#include "binding/State.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class AssetBundle;
}

namespace hall {

/// Resolves module names for the runtime; one process-wide instance (the newest one alive).
///
/// In bundle mode a module "Logic/Network" (or "Logic.Network") is the text asset "Network.lua" of
/// the bundle registered under "lua_logic"; a module without a folder ("Main") lives in "lua".
class LuaLoader {
public:
    /// The bundle keys, in registration order.
    static constexpr std::array<const char*, 16> kBundleKeys = {
        "lua",
        "lua_math",
        "lua_system",
        "lua_system_reflection",
        "lua_engine",
        "lua_common",
        "lua_logic",
        "lua_view",
        "lua_controller",
        "lua_misc",
        "lua_protobuf",
        "lua_3rd_cjson",
        "lua_3rd_luabitop",
        "lua_3rd_pbc",
        "lua_3rd_pblua",
        "lua_3rd_sproto",
    };
    /// File extension of script bundles (the same as every other bundle).
    static constexpr std::string_view kBundleExtension = ".assetbundle";

    /// Bundle mode off (the LuaBundleMode setting); registers this loader as the process-wide one.
    LuaLoader();
    ~LuaLoader();
    LuaLoader(const LuaLoader&) = delete;
    LuaLoader& operator=(const LuaLoader&) = delete;

    static LuaLoader* Instance();

    bool BundleMode() const { return m_bundleMode; }
    /// Switches between file mode and bundle mode; an attached runtime follows at once.
    void SetBundleMode(bool on);

    /// Makes this loader the runtime's module reader. The runtime must not outlive the loader.
    void Attach(binding::State& state);
    void Detach();
    /// Adds a directory to the search path of file mode.
    void AddSearchPath(const std::string& directory);

    /// Registers the sixteen script bundles in their order ("lua/" + key + extension).
    void AddScriptBundles();
    /// Loads Util.DataPath + the lower-case name as a script bundle, registered under the name without
    /// "lua/" and the extension, lower case. A missing or unreadable bundle is skipped silently.
    void AddBundle(const std::string& bundleName);
    bool HasBundle(std::string_view key) const;

    /// The source of a module: from the bundles in bundle mode, else from the search path.
    std::optional<binding::ScriptSource> ReadFile(std::string_view fileName) const;

private:
    std::optional<binding::ScriptSource> ReadFromBundles(std::string_view fileName) const;
    void ApplyMode();

    bool m_bundleMode = false;
    binding::State* m_state = nullptr;
    std::vector<std::string> m_searchPaths;
    std::map<std::string, std::shared_ptr<engine::AssetBundle>, std::less<>> m_bundles;
};

} // namespace hall
