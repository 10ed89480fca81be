// Every record's converted size against its wire table.

#include "ByteChecks.h"
#include "protocol/CMD_Game.h"
#include "protocol/CMD_Gateway.h"
#include "protocol/CMD_Plaza.h"
#include "protocol/CommonFunctions.h"
#include "protocol/GlobalDef.h"
#include "protocol/NetWorkTypes_cl.h"
#include "protocol/PacketHeadLayout.h"

#include <gtest/gtest.h>

namespace hall {
namespace {

using test::Converted;
using test::SizeCase;

// A record that changes size shifts every byte after it on the wire, so a changed field, count or
// padding has to show up here. The expected numbers are written out by hand rather than computed
// from the layouts, because a computed number would change along with the mistake.
TEST(RecordSizes, MatchTheirTables) {
    using namespace CMD_Plaza;
    using namespace CMD_Game;
    using namespace NetWorkTypes_cl;
    // Some sizes can be checked against each other. tagUserScore is nine 4-byte values, 36 in all,
    // and CMD_GR_UserScore puts 4 + 4 bytes before it, which gives 44. tagUserInfoHead has 41
    // bytes before its score, then 36, 4 and ten 4-byte times: 121. CMD_GR_LogonByUserID is
    // measured through its own GetBytes, since it has its own writer. A new record needs a row
    // with its name, its converted size and the size from its table.
    const SizeCase cases[] = {
        {"CMD_Head", Converted<CMD_Head>(), 12},
        {"tagDataDescribe", Converted<GlobalDef::tagDataDescribe>(), 4},
        {"tagUserScore", Converted<GlobalDef::tagUserScore>(), 36},
        {"tagUserInfoHead", Converted<GlobalDef::tagUserInfoHead>(), 121},
        {"CMD_SC_LoginServerInfo", Converted<CMD_Gateway::CMD_SC_LoginServerInfo>(), 8},
        {"CMD_3D_CS_Version", Converted<CMD_3D_CS_Version>(), 6},
        {"CMD_3D_SC_Version", Converted<CMD_3D_SC_Version>(), 4},
        {"CMD_3D_CS_Code", Converted<CMD_3D_CS_Code>(), 11},
        {"CMD_3D_SC_Code", Converted<CMD_3D_SC_Code>(), 4},
        {"CMD_3D_CS_Register", Converted<CMD_3D_CS_Register>(), 100},
        {"CMD_3D_CS_Login", Converted<CMD_3D_CS_Login>(), 232},
        {"CMD_3D_SC_System_Info", Converted<CMD_3D_SC_System_Info>(), 6},
        {"CMD_3D_SC_GameRoom", Converted<CMD_3D_SC_GameRoom>(), 53},
        {"CMD_3D_SC_LoginSuccess", Converted<CMD_3D_SC_LoginSuccess>(), 14},
        {"SYSTEMTIME", Converted<SYSTEMTIME>(), 16},
        {"DB_3D_SC_User_Prop", Converted<DB_3D_SC_User_Prop>(), 53},
        {"CMD_3D_CS_ChangePassword", Converted<CMD_3D_CS_ChangePassword>(), 66},
        {"CMD_3D_CS_ChangeNickName", Converted<CMD_3D_CS_ChangeNickName>(), 33},
        {"CMD_3D_CS_ChangeAccount", Converted<CMD_3D_CS_ChangeAccount>(), 15},
        {"CMD_3D_CS_GoldToPrize", Converted<CMD_3D_CS_GoldToPrize>(), 4},
        {"CMD_3D_CS_PresentGold", Converted<CMD_3D_CS_PresentGold>(), 69},
        {"CMD_3D_SC_SelectGoods", Converted<CMD_3D_SC_SelectGoods>(), 13},
        {"CMD_3D_CS_ExchangeGoods_Normal", Converted<CMD_3D_CS_ExchangeGoods_Normal>(), 190},
        {"CMD_3D_CS_ExchangeGoods_RechargeCard", Converted<CMD_3D_CS_ExchangeGoods_RechargeCard>(), 52},
        {"CMD_3D_SC_UserNewHand", Converted<CMD_3D_SC_UserNewHand>(), 8},
        {"CMD_3D_CS_UserNewHand_Finish", Converted<CMD_3D_CS_UserNewHand_Finish>(), 4},
        {"CMD_GR_LogonSuccess", Converted<CMD_GR_LogonSuccess>(), 8},
        {"CMD_GR_LogonError", Converted<CMD_GR_LogonError>(), 132},
        {"CMD_GR_UserStatus", Converted<CMD_GR_UserStatus>(), 12},
        {"CMD_GR_SitFailed", Converted<CMD_GR_SitFailed>(), 257},
        {"CMD_GR_ServerInfo", Converted<CMD_GR_ServerInfo>(), 40},
        {"CMD_GF_Option", Converted<CMD_GF_Option>(), 2},
        {"CMD_GF_Info", Converted<CMD_GF_Info>(), 1},
        {"CMD_GR_Message", Converted<CMD_GR_Message>(), 1028},
        {"CMD_GR_UserScore", Converted<CMD_GR_UserScore>(), 44},
        {"CMD_GR_LogonByUserID", CMD_GR_LogonByUserID{}.GetBytes().size(), 146},
        {"NetWorkBytesHeader_st", Converted<NetWorkBytesHeader_st>(), 6},
        {"NetWorkDllMessage_st", Converted<NetWorkDllMessage_st>(), 2052},
        {"frameMessageTypeId", Converted<frameMessageTypeId>(), 6},
        {"CSharpUserData_st", Converted<CSharpUserData_st>(), 292},
        {"CSharpUserChatMessage_st", Converted<CSharpUserChatMessage_st>(), 1320},
        {"CSharpSystemMessage_st", Converted<CSharpSystemMessage_st>(), 1028},
        {"CSharpBugleMessage_st", Converted<CSharpBugleMessage_st>(), 2052},
        {"CSharpLookonChanged_st", Converted<CSharpLookonChanged_st>(), 1028},
        {"CSharpUserEnter_st", Converted<CSharpUserEnter_st>(), 296},
        {"CSharpUserLeave_st", Converted<CSharpUserLeave_st>(), 296},
        {"CSharpUserScore_st", Converted<CSharpUserScore_st>(), 296},
        {"CSharpUserStatus_st", Converted<CSharpUserStatus_st>(), 296},
        {"CSharpPresend_st", Converted<CSharpPresend_st>(), 1028},
        {"CSharpSceneMessage_st", Converted<CSharpSceneMessage_st>(), 1028},
        {"CSharpSoundMessage_st", Converted<CSharpSoundMessage_st>(), 2},
    };
    // The loop does not stop at a mismatch, so one run reports every record whose size is off,
    // which helps when a change to a nested record such as CSharpUserData_st affects several rows.
    for (const SizeCase& c : cases) {
        // The record name is streamed into the message because the two sizes alone would not tell
        // which row failed.
        EXPECT_EQ(c.converted, c.expected) << c.record;
    }
}

} // namespace
} // namespace hall
