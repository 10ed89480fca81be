/*
 * Converts records of the frame channel and the room server into the hall's own user and message
 * types. Each function builds a new value from its argument and keeps nothing between calls. Byte
 * arrays pass through Text to become strings, and signed ids and counters become unsigned with the
 * same bits. The score conversion reuses the full user conversion, while the chat and status ones
 * pick single fields from the embedded user.
 */
#include "protocol/CommonType.h"

#include "protocol/CommonFunctions.h"

namespace hall::CommonType {
namespace {

std::string Text(const std::vector<std::uint8_t>& bytes) {
    return CommonFunctions::BytesToString(bytes, -1);
}

} // namespace

UserData CSharpUserData_stToUserData(const NetWorkTypes_cl::CSharpUserData_st& st) {
    UserData user;
    user.wFaceID = st.wFaceID;
    // The channel carries these as int32; the in-memory record keeps the bits as unsigned values.
    user.dwUserID = static_cast<std::uint32_t>(st.dwUserID);
    user.dwGameID = static_cast<std::uint32_t>(st.dwGameID);
    user.dwGroupID = static_cast<std::uint32_t>(st.dwGroupID);
    user.dwUserRight = static_cast<std::uint32_t>(st.dwUserRight);
    user.lLoveliness = static_cast<std::uint32_t>(st.lLoveliness);
    user.dwMasterRight = static_cast<std::uint32_t>(st.dwMasterRight);
    user.szAccounts = Text(st.szAccounts);
    user.szName = Text(st.szName);
    user.szGroupName = Text(st.szGroupName);
    user.szUnderWrite = Text(st.szUnderWrite);
    user.cbGender = st.cbGender;
    user.cbMemberOrder = st.cbMemberOrder;
    user.dwMemberOverDate = static_cast<std::uint32_t>(st.dwMemberOverDate);
    user.cbMasterOrder = st.cbMasterOrder;
    user.wTableID = st.wTableID;
    user.wChairID = st.wChairID;
    user.cbUserStatus = st.cbUserStatus;
    // Not taken from st: users converted here start with the three match fields at zero.
    user.cbMatchStep = 0;
    user.cbMatchPlayNum = 0;
    user.cbMatchOut = 0;
    user.UserScoreInfo.lScore = static_cast<std::uint32_t>(st.lScore);
    user.UserScoreInfo.lGameGold = static_cast<std::uint32_t>(st.lGameGold);
    user.UserScoreInfo.lInsureScore = static_cast<std::uint32_t>(st.lInsureScore);
    user.UserScoreInfo.lWinCount = static_cast<std::uint32_t>(st.lWinCount);
    user.UserScoreInfo.lLostCount = static_cast<std::uint32_t>(st.lLostCount);
    user.UserScoreInfo.lDrawCount = static_cast<std::uint32_t>(st.lDrawCount);
    user.UserScoreInfo.lFleeCount = static_cast<std::uint32_t>(st.lFleeCount);
    user.UserScoreInfo.lExperience = static_cast<std::uint32_t>(st.lExperience);
    user.UserScoreInfo.lPrizes = static_cast<std::uint32_t>(st.lPrizes);
    user.dwCustomFaceVer = static_cast<std::uint32_t>(st.dwCustomFaceVer);
    // Copied as a whole list and left signed, unlike the numbers above.
    user.dwPropResidualTime = st.dwPropResidualTime;
    return user;
}

ChatMessage CSharpUserChatMessage_stToChatMessage(const NetWorkTypes_cl::CSharpUserChatMessage_st& st) {
    ChatMessage message;
    message.wChairID = st.userData.wChairID;
    // Stays signed here, while UserData and UserStatus hold the id unsigned. Cast one side before
    // comparing them.
    message.dwSendUserID = st.userData.dwUserID;
    message.dwTargetUserID = 0;
    message.crFontColor = st.crColor;
    message.chatMessage = Text(st.byChatMessage);
    return message;
}

SystemMessage CSharpSystemMessage_stToSystemMessage(const NetWorkTypes_cl::CSharpSystemMessage_st& st) {
    return {st.wMessageType, Text(st.byContent)};
}

BugleMessage CSharpBugleMessage_stToBugleMessage(const NetWorkTypes_cl::CSharpBugleMessage_st& st) {
    // Values are given by position, so they must follow the field order of BugleMessage. Swapping
    // its two strings there would still compile and exchange sender and content.
    return {st.bBigBugle != 0, Text(st.bySendUserName), Text(st.byContent)};
}

UserScore CSharpUserScore_stToUserScore(const NetWorkTypes_cl::CSharpUserScore_st& st) {
    // Keeps the record's own chair beside the one inside userData; the two are separate values and
    // are not compared.
    return {CSharpUserData_stToUserData(st.userData), st.wChairID, st.bLookonUser};
}

UserStatus CSharpUserStatus_stToUserStatus(const NetWorkTypes_cl::CSharpUserStatus_st& st) {
    // The cast is required, because braces reject a narrowing conversion from signed to unsigned.
    // Table and chair have the same type, so their order must match UserStatus; the compiler would
    // not notice a swap.
    return {static_cast<std::uint32_t>(st.userData.dwUserID), st.userData.wTableID, st.userData.wChairID,
            st.userData.cbUserStatus};
}

SoundMessage CSharpSoundMessage_stToSoundMessage(const NetWorkTypes_cl::CSharpSoundMessage_st& st) {
    // Any nonzero value counts as on, so 1 and 2 both give true.
    return {st.gameSound != 0, st.backSound != 0};
}

// Fields not set here keep their UserData defaults. Assigning the result over a user already known
// would therefore wipe the names, rights and scores; copy single fields to update one.
UserData tagUserInfoHeadToUserData(const GlobalDef::tagUserInfoHead& head) {
    UserData user;
    user.wFaceID = head.wFaceID;
    user.dwUserID = head.dwUserID;
    user.dwGameID = head.dwGameID;
    user.cbGender = head.cbGender;
    user.wTableID = head.wTableID;
    user.wChairID = head.wChairID;
    user.cbUserStatus = head.cbUserStatus;
    return user;
}

UserStatus CMD_GR_UserStatusToUserStatus(const CMD_Game::CMD_GR_UserStatus& status) {
    // Filled by position like the channel version above, so both must change together with the
    // field order of UserStatus.
    return {status.dwUserID, status.wTableID, status.wChairID, status.cbUserStatus};
}

} // namespace hall::CommonType
