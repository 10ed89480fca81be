// Input: a mode byte, then a request path (resolved onto a small served tree, which it may never
// leave) or a fault rule in its text or JSON form (as the control route receives them).

#include "FuzzTargets.h"
#include "hallserve/FaultRules.h"
#include "hallserve/TreePath.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unistd.h>

namespace hall::fuzz {
namespace {

const std::filesystem::path& ServedTree() {
    static const std::filesystem::path root = [] {
        const auto dir = std::filesystem::temp_directory_path() /
                         ("hall-fuzz-tree-" + std::to_string(static_cast<long>(::getpid())));
        std::filesystem::create_directories(dir / "QuorvexSlots/linux/lua");
        std::ofstream(dir / "QuorvexSlots/linux/files.txt") << "lua/Main.lua|0123456789abcdef0123456789abcdef\n";
        std::ofstream(dir / "QuorvexSlots/linux/lua/Main.lua") << "print('x')\n";
        std::filesystem::create_directories(dir.parent_path() / "hall-fuzz-outside");
        std::error_code ignored;
        std::filesystem::create_directory_symlink(dir.parent_path() / "hall-fuzz-outside", dir / "escape",
                                                  ignored);
        return std::filesystem::canonical(dir);
    }();
    return root;
}

void ResolvePath(std::string_view relative) {
    const auto& root = ServedTree();
    if (const auto path = ResolveTreePath(root, relative)) {
        const auto real = std::filesystem::weakly_canonical(*path);
        const auto [end, _] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
        Require(end == root.end(), "a resolved path stays inside the served tree");
    }
}

void ParseRule(std::string_view text, bool json) {
    try {
        if (json) {
            const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
            if (!value.is_discarded()) {
                FaultRuleFromJson(value);
            }
        } else {
            const FaultRule rule = ParseFaultRule(text);
            Require(!rule.pattern.empty(), "a parsed rule has a pattern");
        }
    } catch (const std::invalid_argument&) {
        // Refused rules are answered with a 400 naming the bad part.
    }
}

} // namespace

int HallserveRequests(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t mode = in.Byte() % 3;
    const std::string_view text = AsText(in.Here(), in.Left());
    if (mode == 0) {
        ResolvePath(text);
    } else {
        ParseRule(text, mode == 2);
    }
    return 0;
}

} // namespace hall::fuzz
