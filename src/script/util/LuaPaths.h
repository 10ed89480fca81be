#pragma once
// The script directory lists of Util that scripts loading their own files search: LuaPath over the
// data directory's lua/ folder (and whatever scripts add), LuaPath_ over the packaged content's.

#include <string>
#include <string_view>
#include <vector>

namespace hall {

class LuaPaths {
public:
    /// Appends path (with "/" added when missing) unless the list already holds path exactly.
    static void AddLuaPath(std::string_view path);
    /// Removes the first entry equal to path.
    static void RemoveLuaPath(std::string_view path);
    /// The first directory + fileName that is a file; else the last one tried; fileName itself when
    /// the list is empty.
    static std::string SearchLuaPath(std::string_view fileName);
    /// A module name ("game.hall" or "game.hall.lua") as a file found by SearchLuaPath; the list
    /// starts with Util::DataPath() + "lua/" when empty.
    static std::string LuaPath(std::string_view name);

    static void AddLuaPath_(std::string_view path);
    static std::string SearchLuaPath_(std::string_view fileName);
    /// As LuaPath over the second list, whose default entry is Util::AppContentPath_() + "lua/".
    static std::string LuaPath_(std::string_view name);

    /// Both lists, for tests.
    static const std::vector<std::string>& luaPaths();
    static const std::vector<std::string>& luaPaths_();
    static void Clear();
};

} // namespace hall
