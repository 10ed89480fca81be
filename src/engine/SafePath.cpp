#include "engine/SafePath.h"

namespace engine {

bool IsSafeRelativeName(std::string_view name) {
    if (name.empty() || name.front() == '/')
        return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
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
    auto rel = full.lexically_relative(root);
    if (rel.empty() || *rel.begin() == ".." || rel == ".")
        return std::nullopt;
    return full;
}

} // namespace engine
