/*
 * Checks relative names segment by segment and joins them to a base folder, giving back nullopt
 * where the result would leave it. The checks build on each other: the plain-path test runs the
 * basic name test first and then also bans empty and "." segments, and each resolver applies one
 * of the two before it joins anything. ResolveInside compares path text only, while
 * ResolveWritableInside also asks the disk where links lead and keeps its answers per folder in a
 * cache.
 */
#include "engine/SafePath.h"

namespace engine {

bool IsSafeRelativeName(std::string_view name) {
    if (name.empty() || name.front() == '/')
        return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    // Only a whole segment counts: "a/../b" is refused at its second segment, while "a..b" passes.
    // A trailing '/' leaves start equal to name.size(), where substr still yields an empty
    // segment.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        std::string_view segment =
            name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (segment == "..")
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return true;
}

std::optional<std::filesystem::path> ResolveInside(const std::filesystem::path& base, std::string_view name) {
    if (!IsSafeRelativeName(name))
        return std::nullopt;
    std::filesystem::path root = base.lexically_normal();
    std::filesystem::path full = (base / std::filesystem::path(name)).lexically_normal();
    // An empty result means no relative path exists, a leading ".." means outside, and "." means
    // the name came out as the base itself.
    auto rel = full.lexically_relative(root);
    if (rel.empty() || *rel.begin() == ".." || rel == ".")
        return std::nullopt;
    return full;
}

bool IsPlainRelativePath(std::string_view name) {
    if (!IsSafeRelativeName(name))
        return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = name.find('/', start);
        std::string_view segment =
            name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (segment.empty() || segment == ".")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

namespace {

bool StaysBelow(const std::filesystem::path& real, const std::filesystem::path& realBase) {
    auto rel = real.lexically_relative(realBase);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

} // namespace

std::optional<std::filesystem::path> ResolveWritableInside(const std::filesystem::path& base,
                                                           std::string_view name, WritableCache* cache) {
    if (!IsPlainRelativePath(name))
        return std::nullopt;
    // Plain segments only: the joined path is already normal and below `base`.
    std::optional<std::filesystem::path> full = base / std::filesystem::path(name);
    WritableCache local;
    // Folder answers hold for one base only, so a new base drops them. After a failure realBase
    // stays empty, which makes the next call try again.
    if (!cache || cache->base != base || cache->realBase.empty()) {
        cache = cache ? cache : &local;
        std::error_code ec;
        cache->base = base;
        cache->folders.clear();
        cache->realBase = std::filesystem::weakly_canonical(base, ec);
        if (ec) {
            cache->realBase.clear();
            return std::nullopt;
        }
    }
    // Resolve every link that exists along the way; what remains must still be below the real base.
    // The folder's answer is shared by every file in it; the file itself may be a link of its own.
    std::error_code ec;
    std::string folder = full->parent_path().string();
    auto known = cache->folders.find(folder);
    if (known == cache->folders.end()) {
        std::filesystem::path real = std::filesystem::weakly_canonical(full->parent_path(), ec);
        bool inside = !ec && (real == cache->realBase || StaysBelow(real, cache->realBase));
        known = cache->folders.emplace(folder, inside).first;
    }
    if (!known->second)
        return std::nullopt;
    // symlink_status looks at the link itself, so a link is noticed even when its target does not
    // exist.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(*full, ec))) {
        std::filesystem::path real = std::filesystem::weakly_canonical(*full, ec);
        if (ec || !StaysBelow(real, cache->realBase))
            return std::nullopt;
    }
    return full;
}

} // namespace engine
