#pragma once
// The rule for names from outside (version lists, bundle names, script-given file names): a name is
// refused when it is absolute, holds a ".." segment or a backslash, or resolves outside its base.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

/// True when `name` is a relative path of plain segments ("a/b.txt"): not empty, not absolute, no
/// backslash, no ".." segment, no drive prefix ("c:"), no NUL.
bool IsSafeRelativeName(std::string_view name);

/// `base` / `name` when `name` passes IsSafeRelativeName and the lexically normalised result stays
/// inside `base`; nullopt otherwise.
std::optional<std::filesystem::path> ResolveInside(const std::filesystem::path& base, std::string_view name);

/// IsSafeRelativeName without empty or "." segments ("lua//x", "lua/./x", "lua/"): the form of a file
/// path in a version list.
bool IsPlainRelativePath(std::string_view name);

/// What ResolveWritableInside learnt about folders below one base, for many names in a row (a version
/// list). Valid while no link below the base changes.
struct WritableCache {
    std::filesystem::path base;
    std::filesystem::path realBase;
    std::unordered_map<std::string, bool> folders; // folder (as joined) -> stays inside
};

/// Like ResolveInside for a file that is about to be written: `name` must be a plain relative path,
/// and no symbolic link among its existing parts (the file itself included) may lead out of `base`.
std::optional<std::filesystem::path> ResolveWritableInside(const std::filesystem::path& base,
                                                           std::string_view name,
                                                           WritableCache* cache = nullptr);

} // namespace engine
