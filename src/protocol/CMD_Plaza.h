/*
 * Pairs the login server's command numbers with the byte layouts of the records that travel with
 * them. An MDM constant picks the group and a SUB constant picks the command within it. A sender
 * fills a record and turns it into a body with CommonFunctions::ObjectToBytes; a reader gets it
 * back with BytesToObject. Each HALL_RECORD states the total size and the offset of its fields,
 * and the assertion at the end has those layouts checked while compiling, so a changed field must
 * be changed in its layout too.
 */
#pragma once
// Commands and records of the login server: version check, registration, login, rooms, personal data,
// gold exchange and shop. Every record is packed. Byte arrays hold UTF-16LE text written with
// CommonFunctions::StringToBytes and read with CommonFunctions::BytesToString.

#include "protocol/RecordLayout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hall::CMD_Plaza {

// SUB numbers restart at 0 for each MDM value and separately for the CS and SC sets, so a number
// means nothing without both. Under 20, for example, 3 is SUB_3D_CS_LOGIN in one set and
// SUB_3D_SC_LOGIN_FAILE in the other.
inline constexpr std::uint16_t MDM_3D_LOGIN = 20;
inline constexpr std::uint16_t SUB_3D_CS_VERSION = 0;
inline constexpr std::uint16_t SUB_3D_CS_CODE = 1;
inline constexpr std::uint16_t SUB_3D_CS_REGISTER = 2;
inline constexpr std::uint16_t SUB_3D_CS_LOGIN = 3;
inline constexpr std::uint16_t SUB_3D_SC_VERSION = 0;
inline constexpr std::uint16_t SUB_3D_SC_CODE = 1;
inline constexpr std::uint16_t SUB_3D_SC_REGISTER = 2;
inline constexpr std::uint16_t SUB_3D_SC_LOGIN_FAILE = 3;
inline constexpr std::uint16_t SUB_3D_SC_SYSTEM_INFO = 4;
inline constexpr std::uint16_t SUB_3D_SC_ROOM_INFO = 5;
inline constexpr std::uint16_t SUB_3D_SC_LOGIN_SUCCESS = 6;

inline constexpr std::uint16_t MDM_3D_GOLDMINET = 22;
inline constexpr std::uint16_t SUB_3D_CS_GOLD_TO_PRIZET = 0;
inline constexpr std::uint16_t SUB_3D_CS_PRESENT_GOLDT = 1;
inline constexpr std::uint16_t SUB_3D_SC_GOLD_TO_PRIZET = 0;
inline constexpr std::uint16_t SUB_3D_SC_PRESENT_GOLDT = 1;

// The CS and SC numbers do not line up in this group. SELECT_GOODS takes one CS number but three
// SC numbers, 0 to 2, so EXCHANGE_GOODS_NORMAL is 1 in the CS set and 3 in the SC set. Do not
// compare an answer with the number that was sent.
inline constexpr std::uint16_t MDM_3D_SHOP = 23;
inline constexpr std::uint16_t SUB_3D_CS_SELECT_GOODS = 0;
inline constexpr std::uint16_t SUB_3D_CS_EXCHANGE_GOODS_NORMAL = 1;
inline constexpr std::uint16_t SUB_3D_CS_EXCHANGE_GOODS_RECHARGE_CARD = 2;
inline constexpr std::uint16_t SUB_3D_SC_SELECT_GOODS_START = 0;
inline constexpr std::uint16_t SUB_3D_SC_SELECT_GOODS = 1;
inline constexpr std::uint16_t SUB_3D_SC_SELECT_GOODS_STOP = 2;
inline constexpr std::uint16_t SUB_3D_SC_EXCHANGE_GOODS_NORMAL = 3;
inline constexpr std::uint16_t SUB_3D_SC_EXCHANGE_GOODS_RECHARGE_CARD = 4;

using Bytes = std::vector<std::uint8_t>;

struct CMD_3D_CS_Version {
    std::uint8_t byPlatform_Id = 0;
    std::uint8_t byChannel_Id = 0;
    std::uint16_t wMainVersionNo = 0;
    std::uint16_t wSubVersionNo = 0;

    HALL_RECORD(CMD_3D_CS_Version, Packed, 6, HALL_FIELD(byPlatform_Id, 0), HALL_FIELD(byChannel_Id, 1),
                HALL_FIELD(wMainVersionNo, 2), HALL_FIELD(wSubVersionNo, 4))
};

struct CMD_3D_SC_Version {
    std::uint8_t bUpdate = 0;
    std::uint8_t bOnline = 0;
    // Holds a 16-bit number; the four-byte record has no room for address text.
    std::uint16_t wUpdateAddress = 0;

    HALL_RECORD(CMD_3D_SC_Version, Packed, 4, HALL_FIELD(bUpdate, 0), HALL_FIELD(bOnline, 1),
                HALL_FIELD(wUpdateAddress, 2))
};

struct CMD_3D_CS_Code {
    // Starts empty, and ObjectToBytes throws record::RecordError for an array shorter than its
    // field. Fill it to 11 bytes first, for example with StringToBytes and iDstLen 11.
    Bytes szPhoneNum;

    HALL_RECORD(CMD_3D_CS_Code, Packed, 11, HALL_ARRAY(szPhoneNum, 11, 0))
};

struct CMD_3D_SC_Code {
    std::uint32_t dwCode = 0;

    HALL_RECORD(CMD_3D_SC_Code, Packed, 4, HALL_FIELD(dwCode, 0))
};

// The three arrays start empty and need 11, 33 and 50 bytes before the record can be serialized.
// They follow each other without gaps: 6 + 11 = 17, 17 + 33 = 50, 50 + 50 = 100.
struct CMD_3D_CS_Register {
    std::uint8_t byPlatform_Id = 0;
    std::uint8_t byChannel_Id = 0;
    // Same width as dwCode in CMD_3D_SC_Code, so the value carries over without conversion. It
    // sits at offset 2, which is unaligned for four bytes.
    std::uint32_t dwCode = 0;
    Bytes szPhoneNum;
    Bytes szPassword;
    Bytes szMachineNo;

    HALL_RECORD(CMD_3D_CS_Register, Packed, 100, HALL_FIELD(byPlatform_Id, 0), HALL_FIELD(byChannel_Id, 1),
                HALL_FIELD(dwCode, 2), HALL_ARRAY(szPhoneNum, 11, 6), HALL_ARRAY(szPassword, 33, 17),
                HALL_ARRAY(szMachineNo, 50, 50))
};

/// The login request. Its arrays start at their full lengths, zero-filled.
struct CMD_3D_CS_Login {
    std::uint8_t byPlatform_Id = 0;
    std::uint8_t byChannel_Id = 0;
    // The widths here differ from CMD_3D_CS_Register: 64 bytes are 32 UTF-16 units, 66 are 33 and
    // 100 are 50. A 33-byte password array built for registration is too short for this record.
    // Replacing an array drops its zero-filled default, so the new one must have the full length
    // again.
    Bytes szAccount = Bytes(64, 0);
    Bytes szPassword = Bytes(66, 0);
    Bytes szMachineNo = Bytes(100, 0);

    HALL_RECORD(CMD_3D_CS_Login, Packed, 232, HALL_FIELD(byPlatform_Id, 0), HALL_FIELD(byChannel_Id, 1),
                HALL_ARRAY(szAccount, 64, 2), HALL_ARRAY(szPassword, 66, 66),
                HALL_ARRAY(szMachineNo, 100, 132))
};

struct CMD_3D_SC_System_Info {
    std::uint16_t wWebServerAddress = 0;
    std::uint16_t wHeaderDir = 0;
    std::uint16_t wHeaderUpLoadPage = 0;

    HALL_RECORD(CMD_3D_SC_System_Info, Packed, 6, HALL_FIELD(wWebServerAddress, 0), HALL_FIELD(wHeaderDir, 2),
                HALL_FIELD(wHeaderUpLoadPage, 4))
};

/// One room of the room list; sServerName is UTF-8.
struct CMD_3D_SC_GameRoom {
    // This single byte puts every later number at an odd offset (1, 3, 5, 9 and so on). Read the
    // record through its layout, not by casting a pointer into the received bytes.
    std::uint8_t byFloorID = 0;
    std::uint16_t wGameID = 0;
    std::uint16_t wRoomID = 0;
    std::uint32_t dwServerAddr = 0;
    std::uint16_t wServerPort = 0;
    std::int32_t iLessGold = 0;
    std::uint32_t dwOnLineCount = 0;
    // A number of its own at offset 19, separate from the text that starts at 21. The text field
    // takes 32 bytes, which ends the record at 53.
    std::uint16_t wServerName = 0;
    std::string sServerName;

    HALL_RECORD(CMD_3D_SC_GameRoom, Packed, 53, HALL_FIELD(byFloorID, 0), HALL_FIELD(wGameID, 1),
                HALL_FIELD(wRoomID, 3), HALL_FIELD(dwServerAddr, 5), HALL_FIELD(wServerPort, 9),
                HALL_FIELD(iLessGold, 11), HALL_FIELD(dwOnLineCount, 15), HALL_FIELD(wServerName, 19),
                HALL_TEXT(sServerName, 32, 21))
};

// Fixed at 14 bytes: four for the id, two single bytes and four 16-bit numbers. wAccount,
// wNickName, wPassword and wHeaderExtensionName are such numbers, so the record itself carries no
// text.
struct CMD_3D_SC_LoginSuccess {
    std::uint32_t dwUser_Id = 0;
    std::uint8_t byGender = 0;
    std::uint8_t bCustomHeader = 0;
    std::uint16_t wAccount = 0;
    std::uint16_t wNickName = 0;
    std::uint16_t wPassword = 0;
    std::uint16_t wHeaderExtensionName = 0;

    HALL_RECORD(CMD_3D_SC_LoginSuccess, Packed, 14, HALL_FIELD(dwUser_Id, 0), HALL_FIELD(byGender, 4),
                HALL_FIELD(bCustomHeader, 5), HALL_FIELD(wAccount, 6), HALL_FIELD(wNickName, 8),
                HALL_FIELD(wPassword, 10), HALL_FIELD(wHeaderExtensionName, 12))
};

// Same field order as the Windows structure of this name: wDayOfWeek comes before wDay.
// Initialising by position as year, month, day would put the day into wDayOfWeek. The all-zero
// default is not a valid date, since months count from 1.
struct SYSTEMTIME {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDayOfWeek = 0;
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;

    HALL_RECORD(SYSTEMTIME, Packed, 16, HALL_FIELD(wYear, 0), HALL_FIELD(wMonth, 2),
                HALL_FIELD(wDayOfWeek, 4), HALL_FIELD(wDay, 6), HALL_FIELD(wHour, 8), HALL_FIELD(wMinute, 10),
                HALL_FIELD(wSecond, 12), HALL_FIELD(wMilliseconds, 14))
};

struct DB_3D_SC_User_Prop {
    std::uint32_t dwUser_Id = 0;
    std::uint32_t dwProp_Id = 0;
    std::uint8_t byPropType = 0;
    std::uint8_t byHighLow = 0;
    std::uint8_t bySex = 0;
    std::uint8_t byExpireType = 0;
    std::uint32_t dwAmount = 0;
    std::uint32_t dwRemainTime = 0;
    // Each nested time takes 16 bytes, so the offsets run 20, 36 and 52, and the final byte makes
    // 53. Any change to the size of SYSTEMTIME moves stopTime and bUse. Natural alignment would
    // round the record up to 56, so consecutive records must be stepped by 53.
    SYSTEMTIME startTime;
    SYSTEMTIME stopTime;
    std::uint8_t bUse = 0;

    HALL_RECORD(DB_3D_SC_User_Prop, Packed, 53, HALL_FIELD(dwUser_Id, 0), HALL_FIELD(dwProp_Id, 4),
                HALL_FIELD(byPropType, 8), HALL_FIELD(byHighLow, 9), HALL_FIELD(bySex, 10),
                HALL_FIELD(byExpireType, 11), HALL_FIELD(dwAmount, 12), HALL_FIELD(dwRemainTime, 16),
                HALL_FIELD(startTime, 20), HALL_FIELD(stopTime, 36), HALL_FIELD(bUse, 52))
};

// Both arrays must be brought to 33 bytes, even for a short text; the second one starts right
// behind the first at 33.
struct CMD_3D_CS_ChangePassword {
    Bytes szOldPassword;
    Bytes szNewPassword;

    HALL_RECORD(CMD_3D_CS_ChangePassword, Packed, 66, HALL_ARRAY(szOldPassword, 33, 0),
                HALL_ARRAY(szNewPassword, 33, 33))
};

struct CMD_3D_CS_ChangeNickName {
    Bytes szNewNickName;
    std::uint8_t byNewSex = 0;

    HALL_RECORD(CMD_3D_CS_ChangeNickName, Packed, 33, HALL_ARRAY(szNewNickName, 32, 0),
                HALL_FIELD(byNewSex, 32))
};

struct CMD_3D_CS_ChangeAccount {
    Bytes szNewPhoneNum;
    // Follows the 11-byte array directly, at offset 11, whereas CMD_3D_CS_Register places its
    // dwCode ahead of the arrays.
    std::uint32_t dwCode = 0;

    HALL_RECORD(CMD_3D_CS_ChangeAccount, Packed, 15, HALL_ARRAY(szNewPhoneNum, 11, 0), HALL_FIELD(dwCode, 11))
};

struct CMD_3D_CS_GoldToPrize {
    std::uint32_t dwGold = 0;

    HALL_RECORD(CMD_3D_CS_GoldToPrize, Packed, 4, HALL_FIELD(dwGold, 0))
};

struct CMD_3D_CS_PresentGold {
    std::uint32_t dwGold = 0;
    Bytes szOtherNickaName;
    Bytes szPassword;

    HALL_RECORD(CMD_3D_CS_PresentGold, Packed, 69, HALL_FIELD(dwGold, 0), HALL_ARRAY(szOtherNickaName, 32, 4),
                HALL_ARRAY(szPassword, 33, 36))
};

struct CMD_3D_SC_SelectGoods {
    std::uint32_t dwGoods_Id = 0;
    std::uint32_t dwTicket = 0;
    std::uint8_t byGoodsType = 0;
    // Signed, unlike the other numbers here. Packing puts it at 9, right after the single byte;
    // natural alignment would move it to 12 and grow the record from 13 to 16 bytes.
    std::int32_t iRelationAmount = 0;

    HALL_RECORD(CMD_3D_SC_SelectGoods, Packed, 13, HALL_FIELD(dwGoods_Id, 0), HALL_FIELD(dwTicket, 4),
                HALL_FIELD(byGoodsType, 8), HALL_FIELD(iRelationAmount, 9))
};

// The five arrays start empty and need 33, 32, 11, 100 and 6 bytes. Their offsets add up from 8:
// 41, 73, 84, 184, and 190 as the total, so widening one shifts all that follow it.
struct CMD_3D_CS_ExchangeGoods_Normal {
    std::uint32_t dwGoods_Id = 0;
    std::uint32_t dwAmount = 0;
    Bytes szPassword;
    Bytes szUserName;
    Bytes szPhoneNum;
    Bytes szAddress;
    Bytes szZIPCode;

    HALL_RECORD(CMD_3D_CS_ExchangeGoods_Normal, Packed, 190, HALL_FIELD(dwGoods_Id, 0),
                HALL_FIELD(dwAmount, 4), HALL_ARRAY(szPassword, 33, 8), HALL_ARRAY(szUserName, 32, 41),
                HALL_ARRAY(szPhoneNum, 11, 73), HALL_ARRAY(szAddress, 100, 84), HALL_ARRAY(szZIPCode, 6, 184))
};

// Shares its first 41 bytes with CMD_3D_CS_ExchangeGoods_Normal, but szPhoneNum follows the
// password directly here, at 41 instead of 73.
struct CMD_3D_CS_ExchangeGoods_RechargeCard {
    std::uint32_t dwGoods_Id = 0;
    std::uint32_t dwAmount = 0;
    Bytes szPassword;
    Bytes szPhoneNum;

    HALL_RECORD(CMD_3D_CS_ExchangeGoods_RechargeCard, Packed, 52, HALL_FIELD(dwGoods_Id, 0),
                HALL_FIELD(dwAmount, 4), HALL_ARRAY(szPassword, 33, 8), HALL_ARRAY(szPhoneNum, 11, 41))
};

// Add new records to this list, since only the types named in it are checked here. SYSTEMTIME is
// listed as well because DB_3D_SC_User_Prop relies on its 16 bytes.
static_assert(record::kLayoutsChecked<
              CMD_3D_CS_Version, CMD_3D_SC_Version, CMD_3D_CS_Code, CMD_3D_SC_Code, CMD_3D_CS_Register,
              CMD_3D_CS_Login, CMD_3D_SC_System_Info, CMD_3D_SC_GameRoom, CMD_3D_SC_LoginSuccess, SYSTEMTIME,
              DB_3D_SC_User_Prop, CMD_3D_CS_ChangePassword, CMD_3D_CS_ChangeNickName, CMD_3D_CS_ChangeAccount,
              CMD_3D_CS_GoldToPrize, CMD_3D_CS_PresentGold, CMD_3D_SC_SelectGoods,
              CMD_3D_CS_ExchangeGoods_Normal, CMD_3D_CS_ExchangeGoods_RechargeCard>);

} // namespace hall::CMD_Plaza
