#pragma once
// The gateway server's command and its answer, which names the login server.

#include "protocol/RecordLayout.h"

#include <cstdint>

namespace hall::CMD_Gateway {

inline constexpr std::uint16_t MDM_SC_LOGIN_SERVER = 1;
inline constexpr std::uint16_t SUB_CS_LOGIN_SERVER = 1;

/// Where the login server listens. dwIp prints with CommonFunctions::Int2IP_LoginServer.
struct CMD_SC_LoginServerInfo {
    std::uint32_t dwIp = 0;
    std::uint16_t wListenPort = 0;
    std::uint16_t wLoginServerName = 0;

    HALL_RECORD(CMD_SC_LoginServerInfo, Packed, 8, HALL_FIELD(dwIp, 0), HALL_FIELD(wListenPort, 4),
                HALL_FIELD(wLoginServerName, 6))
};

static_assert(record::kLayoutsChecked<CMD_SC_LoginServerInfo>);

} // namespace hall::CMD_Gateway
