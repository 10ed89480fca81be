// The records with their own readers and writers, and the conversions into the in-memory user records.

#include "ByteChecks.h"
#include "gamenet/BufferErrors.h"
#include "protocol/CMD_Game.h"
#include "protocol/CommonFunctions.h"
#include "protocol/CommonType.h"
#include "protocol/GlobalDef.h"

#include <gtest/gtest.h>

namespace hall {
namespace {

using test::Bytes;

using test::RunAt;
using test::Seq;
using test::ZeroRange;

// Nine different values make a swapped pair of fields visible, which equal values would hide. The
// same bytes then check both directions: reading them into the record and writing the record back.
TEST(UserRecords, UserScoreReadsNineValuesInOrder) {
    Bytes wire;
    for (std::uint32_t i = 1; i <= 9; ++i) {
        for (int k = 0; k < 4; ++k) {
            // Only the lowest byte of each little-endian value is set, and it comes first. The
            // largest is 9 * 0x11 = 0x99, which still fits in one byte.
            wire.push_back(static_cast<std::uint8_t>(k == 0 ? i * 0x11 : 0));
        }
    }
    const auto score = GlobalDef::tagUserScore::Read(wire);
    EXPECT_EQ(score.lScore, 0x11u);
    EXPECT_EQ(score.lGameGold, 0x22u);
    EXPECT_EQ(score.lInsureScore, 0x33u);
    EXPECT_EQ(score.lWinCount, 0x44u);
    EXPECT_EQ(score.lLostCount, 0x55u);
    EXPECT_EQ(score.lDrawCount, 0x66u);
    EXPECT_EQ(score.lFleeCount, 0x77u);
    EXPECT_EQ(score.lExperience, 0x88u);
    EXPECT_EQ(score.lPrizes, 0x99u);
    EXPECT_EQ(CommonFunctions::ObjectToBytes(score), wire);
    // With 35 of 36 bytes left, the last value is incomplete. This reader throws, unlike
    // record::FromBytes, which fills up what is absent with defaults.
    wire.pop_back();
    EXPECT_THROW(GlobalDef::tagUserScore::Read(wire), EndOfDataError);
}

TEST(UserRecords, UserInfoHeadReadsItsTable) {
    // Starting from zeros, each field gets its own small value at its table offset. Offsets such
    // as 33, 35 and 37 are odd because the record has no alignment gaps, so a reader that padded
    // its fields would pick up the wrong bytes.
    Bytes wire(121, 0);
    wire[0] = 0x07;                                                     // wFaceID
    wire[2] = 0x2A;                                                     // dwUserID
    wire[6] = 0x2B;                                                     // dwGameID
    wire[18] = 0xFF, wire[19] = 0xFF, wire[20] = 0xFF, wire[21] = 0xFF; // lLoveliness -1
    wire[26] = 1;                                                       // cbGender
    wire[33] = 0x03;                                                    // wTableID
    wire[35] = 0x04;                                                    // wChairID
    wire[37] = 2;                                                       // cbUserStatus
    wire[40] = 9;                                                       // cbMatchOut
    // The nested score starts at 41, and its low byte comes first: 0x10 + 0x27 * 256 = 16 + 9984 =
    // 10000. Its ninth value, lPrizes, therefore lies at 41 + 8 * 4 = 73.
    wire[41] = 0x10, wire[42] = 0x27;                                   // UserScoreInfo.lScore = 10000
    wire[73] = 0x05;                                                    // UserScoreInfo.lPrizes
    wire[77] = 0x06;                                                    // dwCustomFaceVer
    // Ten 4-byte times follow from 81. The last one starts at 81 + 4 * 9 = 117 and ends at 121,
    // exactly the end of the record.
    for (int i = 0; i < 10; ++i) {
        wire[81 + 4 * i] = static_cast<std::uint8_t>(0x30 + i);
    }
    const auto head = GlobalDef::tagUserInfoHead::Read(wire);
    EXPECT_EQ(head.wFaceID, 7);
    EXPECT_EQ(head.dwUserID, 0x2Au);
    EXPECT_EQ(head.dwGameID, 0x2Bu);
    EXPECT_EQ(head.lLoveliness, -1);
    EXPECT_EQ(head.cbGender, 1);
    EXPECT_EQ(head.wTableID, 3);
    EXPECT_EQ(head.wChairID, 4);
    EXPECT_EQ(head.cbUserStatus, 2);
    EXPECT_EQ(head.cbMatchOut, 9);
    EXPECT_EQ(head.UserScoreInfo.lScore, 10000u);
    EXPECT_EQ(head.UserScoreInfo.lPrizes, 5u);
    EXPECT_EQ(head.dwCustomFaceVer, 6u);
    ASSERT_EQ(head.dwPropResidualTime.size(), 10u);
    EXPECT_EQ(head.dwPropResidualTime[0], 0x30u);
    EXPECT_EQ(head.dwPropResidualTime[9], 0x39u);
    // The server writes the same record through its layout.
    EXPECT_EQ(CommonFunctions::ObjectToBytes(head), wire);
    // One byte less cuts into the last of the ten times, which must raise an error instead of
    // giving a shorter list.
    EXPECT_THROW(GlobalDef::tagUserInfoHead::Read(std::span(wire).first(120)), EndOfDataError);
}

// The score comes after two 4-byte fields, so it starts at 8 and its second value, lGameGold, is
// found at 12.
TEST(UserRecords, UserScoreMessageTakesTheRemainingBytes) {
    CMD_Game::CMD_GR_UserScore sent;
    sent.lLoveliness = 5;
    sent.dwUserID = 42;
    sent.UserScore.lGameGold = 777;
    const Bytes wire = CommonFunctions::ObjectToBytes(sent);
    EXPECT_LE_AT(wire, 0, 4, 5);
    EXPECT_LE_AT(wire, 4, 4, 42);
    EXPECT_LE_AT(wire, 12, 4, 777);
    EXPECT_EQ(CMD_Game::CMD_GR_UserScore::Read(wire), sent);
    // Twenty bytes hold both leading fields but only 12 of the 36 score bytes, so the error has to
    // come from reading the nested score.
    EXPECT_THROW(CMD_Game::CMD_GR_UserScore::Read(std::span(wire).first(20)), EndOfDataError);
}

TEST(UserRecords, LogonByUserIdWritesTwoUtf16Fields) {
    CMD_Game::CMD_GR_LogonByUserID empty;
    EXPECT_TRUE(empty.szPassWord.empty());
    // Empty texts do not shorten the message: both text fields are written at full width as zeros,
    // and the size stays at 146.
    const Bytes blank = empty.GetBytes();
    ASSERT_EQ(blank.size(), 146u);
    EXPECT_TRUE(ZeroRange(blank, 12, 146));

    CMD_Game::CMD_GR_LogonByUserID logon;
    logon.dwPlazaVersion = 0x01020304;
    logon.dwProcessVersion = 0x05060708;
    logon.dwUserID = 42;
    logon.szPassWord = "pw";
    logon.szComputerID = "pc";
    const Bytes b = logon.GetBytes();
    ASSERT_EQ(b.size(), 146u);
    EXPECT_LE_AT(b, 0, 4, 0x01020304);
    EXPECT_LE_AT(b, 4, 4, 0x05060708);
    EXPECT_LE_AT(b, 8, 4, 42);
    // Each ASCII character takes two bytes, its code and then a zero. The first text has 33 code
    // units of room, so the second starts at 12 + 33 * 2 = 78.
    EXPECT_TRUE(RunAt(b, 12, {'p', 0, 'w', 0, 0, 0}));
    EXPECT_TRUE(RunAt(b, 78, {'p', 0, 'c', 0, 0, 0}));
    EXPECT_TRUE(ZeroRange(b, 144, 146));
    EXPECT_EQ(CMD_Game::CMD_GR_LogonByUserID::Read(b), logon);
}

TEST(UserRecords, LogonByUserIdCountsUtf16CodeUnits) {
    CMD_Game::CMD_GR_LogonByUserID logon;
    // Exactly 33 code units fill the field and are accepted, with no room left for a terminator.
    // The limit counts UTF-16 units, not bytes of the input string or characters.
    logon.szPassWord = std::string(33, 'a');
    EXPECT_EQ(logon.GetBytes().size(), 146u);
    // 32 ASCII characters and one outside the basic plane: 34 code units.
    logon.szPassWord = std::string(32, 'a') + "\xF0\x9F\x98\x80";
    // The string has only 33 characters, but the last one needs a surrogate pair, giving 32 + 2 =
    // 34 units. Too long a text is refused rather than cut.
    EXPECT_THROW(logon.GetBytes(), std::invalid_argument);
    // The password is emptied first, so the next error can only come from the computer ID.
    logon.szPassWord.clear();
    logon.szComputerID = std::string(34, 'b');
    EXPECT_THROW(logon.GetBytes(), std::invalid_argument);
}

// The status and score records both carry a chair next to the nested user data, and the two
// conversions treat it differently. Giving the outer chair the value 5 and the nested one the
// value 1 tells the sources apart.
TEST(UserRecords, FrameUserDataToUserData) {
    NetWorkTypes_cl::CSharpUserData_st st;
    st.wFaceID = 3;
    st.dwUserID = 42;
    st.dwGameID = 43;
    st.szName = CommonFunctions::StringToBytes("Ann", 32);
    st.szAccounts = CommonFunctions::StringToBytes("ann01", 32);
    st.szNameSize = 6;
    st.cbGender = 1;
    st.wTableID = 2;
    st.wChairID = 1;
    st.cbUserStatus = CMD_Game::US_SIT;
    st.lScore = 100;
    st.lPrizes = 9;
    st.cbWinCount = 7;
    st.dwPropResidualTime = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const CommonType::UserData user = CommonType::CSharpUserData_stToUserData(st);
    EXPECT_EQ(user.szName, "Ann");
    EXPECT_EQ(user.szAccounts, "ann01");
    // No group name was set above, so the text must arrive empty and not with padding bytes in it.
    EXPECT_EQ(user.szGroupName, "");
    EXPECT_EQ(user.dwUserID, 42u);
    EXPECT_EQ(user.dwGameID, 43u);
    EXPECT_EQ(user.cbUserStatus, CMD_Game::US_SIT);
    EXPECT_EQ(user.UserScoreInfo.lScore, 100u);
    EXPECT_EQ(user.UserScoreInfo.lPrizes, 9u);
    EXPECT_EQ(user.dwPropResidualTime, st.dwPropResidualTime);
    EXPECT_EQ(user.cbMatchStep, 0);

    NetWorkTypes_cl::CSharpUserStatus_st status;
    status.userData = st;
    status.wChairID = 5; // the record's own chair is not the one reported
    const CommonType::UserStatus reported = CommonType::CSharpUserStatus_stToUserStatus(status);
    // The values are user ID, table, chair and status. The chair is 1, from the nested user data.
    EXPECT_EQ(reported, (CommonType::UserStatus{42, 2, 1, CMD_Game::US_SIT}));

    NetWorkTypes_cl::CSharpUserScore_st score;
    score.userData = st;
    score.wChairID = 5;
    score.bLookonUser = 1;
    const CommonType::UserScore converted = CommonType::CSharpUserScore_stToUserScore(score);
    EXPECT_EQ(converted.userData, user);
    // Here the outer chair is kept, while userData holds the nested one, so neither may be
    // replaced by the other.
    EXPECT_EQ(converted.wChairID, 5);
}

TEST(UserRecords, MessageConversions) {
    NetWorkTypes_cl::CSharpUserChatMessage_st chat;
    chat.userData.dwUserID = 42;
    chat.userData.wChairID = 3;
    chat.crColor = 0xFF00FF;
    chat.byChatMessage = CommonFunctions::StringToBytes("hi", 1024);
    EXPECT_EQ(CommonType::CSharpUserChatMessage_stToChatMessage(chat),
              (CommonType::ChatMessage{0xFF00FF, 3, 42, 0, "hi"}));

    // The trailing 99 has no place in the result: the text ends at its terminator, whatever that
    // number says.
    NetWorkTypes_cl::CSharpSystemMessage_st system{4, CommonFunctions::StringToBytes("note", 1024), 99};
    EXPECT_EQ(CommonType::CSharpSystemMessage_stToSystemMessage(system),
              (CommonType::SystemMessage{4, "note"}));

    // The leading number becomes a flag, so 2 arrives as true.
    NetWorkTypes_cl::CSharpBugleMessage_st bugle{2, CommonFunctions::StringToBytes("Bo", 1024),
                                                 CommonFunctions::StringToBytes("yo", 1024), 0};
    EXPECT_EQ(CommonType::CSharpBugleMessage_stToBugleMessage(bugle),
              (CommonType::BugleMessage{true, "Bo", "yo"}));

    // Any non-zero byte counts as true, so 3 becomes true and is not compared with 1.
    EXPECT_EQ(CommonType::CSharpSoundMessage_stToSoundMessage({0, 3}),
              (CommonType::SoundMessage{false, true}));
}

TEST(UserRecords, HeadAndStatusConversions) {
    GlobalDef::tagUserInfoHead head;
    head.wFaceID = 1;
    head.dwUserID = 2;
    head.dwGameID = 3;
    // The group ID, the score and the ten times are filled in here but are absent from expected
    // below. Since the whole records are compared, the test fails if the conversion starts to
    // carry over a score or times.
    head.dwGroupID = 4;
    head.cbGender = 1;
    head.wTableID = 5;
    head.wChairID = 6;
    head.cbUserStatus = 2;
    head.UserScoreInfo.lScore = 50;
    head.dwPropResidualTime.assign(10, 7);
    const CommonType::UserData user = CommonType::tagUserInfoHeadToUserData(head);
    CommonType::UserData expected;
    expected.wFaceID = 1;
    expected.dwUserID = 2;
    expected.dwGameID = 3;
    expected.cbGender = 1;
    expected.wTableID = 5;
    expected.wChairID = 6;
    expected.cbUserStatus = 2;
    EXPECT_EQ(user, expected);

    EXPECT_EQ(CommonType::CMD_GR_UserStatusToUserStatus({9, 8, 7, 6}), (CommonType::UserStatus{9, 8, 7, 6}));
}

} // namespace
} // namespace hall
