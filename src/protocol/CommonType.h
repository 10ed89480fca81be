#pragma once
// In-memory user and message records of the hall, and their conversions from the frame channel and
// room server records. Texts are decoded from UTF-16LE byte arrays with CommonFunctions::BytesToString.

#include "protocol/CMD_Game.h"
#include "protocol/GlobalDef.h"
#include "protocol/NetWorkTypes_cl.h"
#include "protocol/TagUserScore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hall::CommonType {

/// A user as the hall keeps it. Absent texts are empty; an absent residual-time list is empty.
struct UserData {
    std::uint16_t wFaceID = 0;
    std::uint32_t dwUserID = 0;
    std::uint32_t dwGameID = 0;
    std::uint32_t dwGroupID = 0;
    std::uint32_t dwUserRight = 0;
    std::uint32_t lLoveliness = 0;
    std::uint32_t dwMasterRight = 0;
    std::string szAccounts;
    std::string szName;
    std::string szGroupName;
    std::string szUnderWrite;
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
    std::vector<std::int32_t> dwPropResidualTime;

    bool operator==(const UserData&) const = default;
};

struct ChatMessage {
    std::uint32_t crFontColor = 0;
    std::uint16_t wChairID = 0;
    std::int32_t dwSendUserID = 0;
    std::uint32_t dwTargetUserID = 0;
    std::string chatMessage;

    bool operator==(const ChatMessage&) const = default;
};

struct SystemMessage {
    std::uint16_t wMessageType = 0;
    std::string byContent;

    bool operator==(const SystemMessage&) const = default;
};

struct BugleMessage {
    bool bBigBugle = false;
    std::string bySendUserName;
    std::string byContent;

    bool operator==(const BugleMessage&) const = default;
};

struct UserScore {
    UserData userData;
    std::uint16_t wChairID = 0;
    std::uint8_t bLookonUser = 0;

    bool operator==(const UserScore&) const = default;
};

struct UserStatus {
    std::uint32_t dwUserID = 0;
    std::uint16_t wTableID = 0;
    std::uint16_t wChairID = 0;
    std::uint8_t cbUserStatus = 0;

    bool operator==(const UserStatus&) const = default;
};

struct SoundMessage {
    bool gameSound = false;
    bool backSound = false;

    bool operator==(const SoundMessage&) const = default;
};

/// Game data handed from a game to the connection: a body with the slice SendMessg may cut out.
struct SendStructData {
    std::uint16_t Cmd = 0;
    std::vector<std::uint8_t> Data;
    std::int32_t iStartIndex = 0;
    std::int32_t iLen = 0;

    SendStructData() = default;
    SendStructData(std::uint16_t cmd, std::vector<std::uint8_t> data, std::int32_t startIndex,
                   std::int32_t len)
        : Cmd(cmd), Data(std::move(data)), iStartIndex(startIndex), iLen(len) {}
};

/// Game data handed from the connection to a game.
struct ReceiveStructData {
    std::uint16_t Cmd = 0;
    std::vector<std::uint8_t> Data;
    std::uint16_t Size = 0;
    std::uint8_t bGameStatus = 0;
    std::uint8_t bAllowLookon = 0;
};

// Conversions; pure.
UserData CSharpUserData_stToUserData(const NetWorkTypes_cl::CSharpUserData_st& st);
ChatMessage CSharpUserChatMessage_stToChatMessage(const NetWorkTypes_cl::CSharpUserChatMessage_st& st);
SystemMessage CSharpSystemMessage_stToSystemMessage(const NetWorkTypes_cl::CSharpSystemMessage_st& st);
BugleMessage CSharpBugleMessage_stToBugleMessage(const NetWorkTypes_cl::CSharpBugleMessage_st& st);
UserScore CSharpUserScore_stToUserScore(const NetWorkTypes_cl::CSharpUserScore_st& st);
/// Ids and status from the embedded user data, not from the record's own chair.
UserStatus CSharpUserStatus_stToUserStatus(const NetWorkTypes_cl::CSharpUserStatus_st& st);
SoundMessage CSharpSoundMessage_stToSoundMessage(const NetWorkTypes_cl::CSharpSoundMessage_st& st);
/// Face, ids, gender, table, chair and status; everything else zero or absent.
UserData tagUserInfoHeadToUserData(const GlobalDef::tagUserInfoHead& head);
UserStatus CMD_GR_UserStatusToUserStatus(const CMD_Game::CMD_GR_UserStatus& status);

} // namespace hall::CommonType
