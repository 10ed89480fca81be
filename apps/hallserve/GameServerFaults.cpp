/*
 * Maps fault names to GameFault values and back through one table, and builds the byte blocks for
 * the garbage and oversize faults.
 */
#include "GameServerFaults.h"

#include <array>
#include <utility>

namespace hall {

namespace {

constexpr std::array<std::pair<std::string_view, GameFault>, 7> kNames{{
    {"none", GameFault::None},
    {"silence", GameFault::Silence},
    {"shutdown", GameFault::ShutDown},
    {"garbage", GameFault::Garbage},
    {"oversize", GameFault::Oversize},
    {"split", GameFault::Split},
    {"reset", GameFault::ResetMidPacket},
}};

} // namespace

// Matches the exact, case-sensitive text; "none" yields GameFault::None, while an unknown name
// yields no value at all.
std::optional<GameFault> ParseGameFault(std::string_view name) {
    for (const auto& [text, fault] : kNames) {
        if (text == name) {
            return fault;
        }
    }
    return std::nullopt;
}

std::string_view GameFaultName(GameFault fault) {
    for (const auto& [text, value] : kNames) {
        if (value == fault) {
            return text;
        }
    }
    return "unknown";
}

std::string GameFaultNames() {
    std::string names;
    // Starts at 1 to leave out "none", so that entry must stay first in kNames.
    for (std::size_t i = 1; i < kNames.size(); ++i) {
        names += (i > 1 ? ", " : "") + std::string(kNames[i].first);
    }
    return names;
}

std::vector<std::uint8_t> GarbageBytes() {
    std::vector<std::uint8_t> bytes(64);
    std::uint32_t state = 0x9E3779B9u; // fixed noise, so a failing run can be repeated
    for (std::uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after short cycles.
        b = static_cast<std::uint8_t>(state >> 24);
    }
    bytes[2] = 5; // wPacketSize, little-endian: below the 12-byte head
    bytes[3] = 0;
    return bytes;
}

std::vector<std::uint8_t> OversizeBytes() {
    constexpr std::uint16_t size = 8200;
    std::vector<std::uint8_t> bytes(size, 0x5A);
    bytes[0] = 0;
    bytes[1] = 0;
    // 8200 is 0x2008, so the head carries 08 20, low byte first.
    bytes[2] = static_cast<std::uint8_t>(size & 0xFF);
    bytes[3] = static_cast<std::uint8_t>(size >> 8);
    bytes[4] = bytes[5] = bytes[6] = bytes[7] = 0;
    return bytes;
}

} // namespace hall
