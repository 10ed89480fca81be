#pragma once
// Event codes of the script socket queue (Protocal) and the kinds of a connection loss (DisType).

#include <cstdint>
#include <string_view>

namespace hall {

/// Codes paired with each queued Package; scripts read them as the first argument of OnSocket.
struct Protocal {
    static constexpr std::int32_t Connect = -101;         ///< connection established
    static constexpr std::int32_t Exception = -102;       ///< lost through an error of kind Exception
    static constexpr std::int32_t Disconnect = -103;      ///< lost through an error of kind Disconnect
    static constexpr std::int32_t Login = -104;           ///< a message was received
    static constexpr std::int32_t ReadBufferError = -105; ///< defined for scripts, never queued
};

/// Kind of a connection loss.
enum class DisType : std::int32_t { Exception = 0, Disconnect = 1 };

/// "Exception" or "Disconnect", as the loss log line names the kind.
constexpr std::string_view DisTypeName(DisType dis) {
    return dis == DisType::Exception ? "Exception" : "Disconnect";
}

} // namespace hall
