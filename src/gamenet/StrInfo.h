#pragma once
// StrInfo: the catalogue of failure codes of the game-server connections. Each code equals its own
// name as text; the connection layers store the first seven in ServerNet's ExceptionInfoCode.

#include <string>
#include <string_view>

namespace hall {

/// Failure-code constants "_95001".."_95015" and "ErrorCode".
struct StrInfo {
    StrInfo() = delete;

    static constexpr std::string_view _95001 =
        "_95001"; ///< Resolving, connecting or starting the thread failed.
    static constexpr std::string_view _95002 =
        "_95002"; ///< Writing a packet failed (or nothing is connected).
    static constexpr std::string_view _95003 = "_95003"; ///< Receiving a packet head failed (index in front).
    static constexpr std::string_view _95004 = "_95004"; ///< Receiving a packet body failed (index in front).
    static constexpr std::string_view _95005 =
        "_95005"; ///< The server ordered the shut-down (index in front).
    static constexpr std::string_view _95006 = "_95006"; ///< Queueing a received message failed.
    static constexpr std::string_view _95007 = "_95007"; ///< Taking a message from the queue failed.
    static constexpr std::string_view _95008 = "_95008";
    static constexpr std::string_view _95009 = "_95009";
    static constexpr std::string_view _95010 = "_95010";
    static constexpr std::string_view _95011 = "_95011";
    static constexpr std::string_view _95012 = "_95012";
    static constexpr std::string_view _95013 = "_95013";
    static constexpr std::string_view _95014 = "_95014";
    static constexpr std::string_view _95015 = "_95015";
    static constexpr std::string_view _ErrorCode = "ErrorCode";

    /// The code with the connection index in decimal in front ("2" + "_95003" = "2_95003").
    static std::string Indexed(int idx, std::string_view code) {
        return std::to_string(idx) + std::string(code);
    }
};

} // namespace hall
