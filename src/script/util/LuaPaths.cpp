/*
 * Turns script module names into file paths by searching two separate directory lists. LuaPath and
 * LuaPath_ first put a default directory into their list if it is empty, then convert the name
 * with ModuleFile and pass it to Search. Both lists live in List for the whole process, and Add
 * gives their entries a closing slash, which Search relies on when it joins directory and file
 * name.
 */
#include "script/util/LuaPaths.h"

#include "core/Util.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace hall {

namespace {

std::vector<std::string>& List(bool second) {
    static std::vector<std::string> first;
    static std::vector<std::string> other;
    return second ? other : first;
}

void Add(std::vector<std::string>& list, std::string_view path) {
    // The check compares the text before the slash is added, so a path without one can be added twice.
    if (std::find(list.begin(), list.end(), path) != list.end())
        return;
    std::string entry(path);
    // The empty test must come first, as back() on an empty string is undefined. An empty path is
    // stored as "/".
    if (entry.empty() || entry.back() != '/')
        entry += '/';
    list.push_back(std::move(entry));
}

std::string Search(const std::vector<std::string>& list, std::string_view fileName) {
    // With "a/" and "b/" in the list and x.lua in neither, the result is "b/x.lua", so a returned
    // path does not prove that the file exists.
    std::string tried(fileName);
    for (const std::string& dir : list) {
        tried = dir + std::string(fileName);
        // With the error code, a directory that cannot be checked counts as a miss instead of
        // throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(tried, ec))
            return tried;
    }
    return tried;
}

/// "game.hall.lua" or "game.hall" -> "game/hall.lua".
std::string ModuleFile(std::string_view name) {
    std::string file(name);
    // For a shorter name, size() - 4 would wrap around and substr would throw.
    if (file.size() >= 4) {
        std::string tail = file.substr(file.size() - 4);
        // Lower-casing only the copy lets "Game.Hall.LUA" match while the rest keeps its case: the
        // result is "Game/Hall.lua". The unsigned char parameter keeps tolower defined for
        // non-ASCII bytes.
        std::transform(tail.begin(), tail.end(), tail.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (tail == ".lua")
            file.erase(file.rfind('.'));
    }
    // Must follow the removal of the suffix; otherwise "game.hall.lua" would become
    // "game/hall/lua.lua".
    std::replace(file.begin(), file.end(), '.', '/');
    return file + ".lua";
}

} // namespace

void LuaPaths::AddLuaPath(std::string_view path) {
    Add(List(false), path);
}

void LuaPaths::RemoveLuaPath(std::string_view path) {
    // Entries are stored with their slash, so "mods/" removes a directory that was added as
    // "mods", while "mods" finds nothing.
    std::vector<std::string>& list = List(false);
    auto it = std::find(list.begin(), list.end(), path);
    if (it != list.end())
        list.erase(it);
}

std::string LuaPaths::SearchLuaPath(std::string_view fileName) {
    return Search(List(false), fileName);
}

std::string LuaPaths::LuaPath(std::string_view name) {
    // Checked on each call, so the default also returns after Clear or after the last entry was
    // removed.
    if (List(false).empty())
        AddLuaPath(Util::DataPath() + "lua/");
    return SearchLuaPath(ModuleFile(name));
}

void LuaPaths::AddLuaPath_(std::string_view path) {
    Add(List(true), path);
}

std::string LuaPaths::SearchLuaPath_(std::string_view fileName) {
    return Search(List(true), fileName);
}

std::string LuaPaths::LuaPath_(std::string_view name) {
    if (List(true).empty())
        AddLuaPath_(Util::AppContentPath_() + "lua/");
    return SearchLuaPath_(ModuleFile(name));
}

const std::vector<std::string>& LuaPaths::luaPaths() {
    return List(false);
}

const std::vector<std::string>& LuaPaths::luaPaths_() {
    return List(true);
}

void LuaPaths::Clear() {
    List(false).clear();
    List(true).clear();
}

} // namespace hall
