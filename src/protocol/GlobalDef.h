#pragma once
// Protocol-wide lengths, data description codes and the user head record of the room server. Extends
// the framing constants of gamenet/GlobalDef.h in the same namespace.

#include "gamenet/ByteBuffer.h"
#include "gamenet/GlobalDef.h"
#include "protocol/RecordLayout.h"
#include "protocol/TagUserScore.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hall::GlobalDef {

// Text field sizes, in characters or bytes as each record applies them.
inline constexpr int MAX_CHAT_LEN = 128;
inline constexpr int NAME_LEN = 32;
inline constexpr int PASS_LEN = 33;
inline constexpr int EMAIL_LEN = 32;
inline constexpr int GROUP_LEN = 32;
inline constexpr int COMPUTER_ID_LEN = 33;
inline constexpr int UNDER_WRITE_LEN = 62;
inline constexpr int ADDRESS_LEN = 128;
inline constexpr int MAC_ADDRESS_LEN = 64;
inline constexpr int CLIENT_IP_LEN = 64;
inline constexpr int IVITATION_CODE_LEN = 64;
inline constexpr int ZIP_CODE = 6;
inline constexpr int PHONE_LEN = 11;
inline constexpr int MACHINE_NO_LEN = 50;
inline constexpr int NORMAL_LEN = 100;
inline constexpr int MAX_GOODS_NAME_LEN = 81;
inline constexpr int MAX_GOODS_ICONNAME_LEN = 101;
inline constexpr int MAX_IP_LEN = 17;
inline constexpr int MAX_GOODSLIST_LEN = 128;
inline constexpr int MAX_MARKET_ERR_MSG_LEN = 128;
inline constexpr int MAX_PROVINCE_NAME_LEN = 21;
inline constexpr int MAX_CITY_NAME_LEN = 31;
inline constexpr int MAX_ADDRESS_LEN = 256;
inline constexpr int MAX_BUY_SHIWU_REMARK = 256;
inline constexpr int MAX_GOODS_DESCRIBE = 256;
inline constexpr int MAX_PHONE_LEN = 16;
inline constexpr int MAX_POST_LEN = 7;
inline constexpr int PROPERTY_COUNT = 10;
inline constexpr int tagUserInfoHeadSize = 121;
inline constexpr int tagUserScoreSize = 36;
inline constexpr std::uint8_t PROP_NOPROP = 101;

// Data description codes (wDataDescribe).
inline constexpr std::uint16_t DTP_NULL = 0;
inline constexpr std::uint16_t DTP_USER_ID = 1;
inline constexpr std::uint16_t DTP_GAME_ID = 2;
inline constexpr std::uint16_t DTP_USER_ACCOUNTS = 3;
inline constexpr std::uint16_t DTP_USER_NICKNAME = 4;
inline constexpr std::uint16_t DTP_USER_PASS = 5;
inline constexpr std::uint16_t DTP_USER_GENDER = 6;
inline constexpr std::uint16_t DTP_USER_FACE = 7;
inline constexpr std::uint16_t DTP_USER_RIGHT = 8;
inline constexpr std::uint16_t DTP_MASTER_RIGHT = 9;
inline constexpr std::uint16_t DTP_UNDER_WRITE = 10;
inline constexpr std::uint16_t DTP_LOVE_LINESS = 11;
inline constexpr std::uint16_t DTP_USER_GROUP_NAME = 301;

/// Head of an extra data block that follows a user record.
struct tagDataDescribe {
    std::uint16_t wDataSize = 0;
    std::uint16_t wDataDescribe = 0;

    HALL_RECORD(tagDataDescribe, Packed, 4, HALL_FIELD(wDataSize, 0), HALL_FIELD(wDataDescribe, 2))
};

using CommonType::tagUserScore;

/// A user as the room server announces it (121 bytes packed); read field by field with a ByteBuffer.
struct tagUserInfoHead {
    std::uint16_t wFaceID = 0;
    std::uint32_t dwUserID = 0;
    std::uint32_t dwGameID = 0;
    std::uint32_t dwGroupID = 0;
    std::uint32_t dwUserRight = 0;
    std::int32_t lLoveliness = 0;
    std::uint32_t dwMasterRight = 0;
    std::uint8_t cbGender = 0;
    std::uint8_t cbMemberOrder = 0;
    std::uint32_t dwMemberOverDate = 0;
    std::uint8_t cbMasterOrder = 0;
    std::uint16_t wTableID = 0;
    std::uint16_t wChairID = 0;
    std::uint8_t cbUserStatus = 0;
    std::uint8_t cbMatchStep = 0;
    std::uint8_t cbMatchPlayNum = 0;
    std::uint8_t cbMatchOut = 0;
    tagUserScore UserScoreInfo;
    std::uint32_t dwCustomFaceVer = 0;
    std::vector<std::uint32_t> dwPropResidualTime;

    /// Reads the 121 bytes in order; fewer is EndOfDataError, extra bytes are ignored.
    static tagUserInfoHead Read(std::span<const std::uint8_t> bytes);

    // The same layout drives the writer (ObjectToBytes) that a server needs.
    HALL_RECORD(tagUserInfoHead, Packed, 121, HALL_FIELD(wFaceID, 0), HALL_FIELD(dwUserID, 2),
                HALL_FIELD(dwGameID, 6), HALL_FIELD(dwGroupID, 10), HALL_FIELD(dwUserRight, 14),
                HALL_FIELD(lLoveliness, 18), HALL_FIELD(dwMasterRight, 22), HALL_FIELD(cbGender, 26),
                HALL_FIELD(cbMemberOrder, 27), HALL_FIELD(dwMemberOverDate, 28),
                HALL_FIELD(cbMasterOrder, 32), HALL_FIELD(wTableID, 33), HALL_FIELD(wChairID, 35),
                HALL_FIELD(cbUserStatus, 37), HALL_FIELD(cbMatchStep, 38), HALL_FIELD(cbMatchPlayNum, 39),
                HALL_FIELD(cbMatchOut, 40), HALL_FIELD(UserScoreInfo, 41), HALL_FIELD(dwCustomFaceVer, 77),
                HALL_ARRAY(dwPropResidualTime, 10, 81))
};

/// Addresses of the web server's header images (kept in memory only).
struct System_Info {
    std::string strWebServerAddress;
    std::string strHeaderDir;
    std::string strHeaderUpLoadPage;

    bool operator==(const System_Info&) const = default;
};

static_assert(record::kLayoutsChecked<tagDataDescribe, tagUserInfoHead>);

} // namespace hall::GlobalDef
