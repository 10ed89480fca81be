// The hall's protocol on the in-process game server: gateway, login, room logon, sitting down and the
// table's scene, driven by a bare client with the packet codec on loopback.

#include "hallserve/HallProtocol.h"

#include "RawGameClient.h"
#include "gamenet/Encrypt.h"
#include "hallserve/Accounts.h"
#include "hallserve/GameServer.h"
#include "protocol/CMD_Game.h"
#include "protocol/CMD_Gateway.h"
#include "protocol/CMD_Plaza.h"
#include "protocol/CommonFunctions.h"
#include "protocol/GlobalDef.h"
#include "protocol/games/CMD_Shuihuzhuan.h"

#include <gtest/gtest.h>
#include <mutex>

namespace hall::gametest {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Plays the client's side of the hall protocol against a GameServer that has one account, made
// with this password. The whole flow passes data from step to step: the gateway's answer gives the
// login port, and the login gives the user id and room address used for the room logon. Expect
// reads one packet at a time, so the tests also fix the order of the answers. The log is shared
// with the server's threads and guarded by a mutex. The last tests need no fixture: one sets an
// advertised address, the others work on account text alone.
constexpr char kPassword[] = "demo123";

class HallProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        HallProtocol::Options hallOptions;
        // Builds the account through MakeLine and Parse, so the tests use the same text form that
        // AccountsTest checks.
        hallOptions.accounts = std::make_shared<Accounts>(
            Accounts::Parse(Accounts::MakeLine(10001, "demo", "Demo player", kPassword) + "\n", "test"));
        GameServer::Options options;
        options.profile = Profile();
        options.hall = std::make_shared<HallProtocol>(std::move(hallOptions));
        // Called from the server's threads while a test may be reading, so both this and Log take
        // the lock.
        options.log = [this](const std::string& line) {
            std::lock_guard lock(m_logLock);
            m_log += line + "\n";
        };
        server = std::make_unique<GameServer>(std::move(options));
        server->Start();
    }

    // The server logs from its threads until it stops, so it stops before the log goes.
    void TearDown() override { server->Stop(); }

    // Returns a copy made under the lock, so the caller can search it while the server goes on
    // logging.
    std::string Log() {
        std::lock_guard lock(m_logLock);
        return m_log;
    }

    // Puts the MD5 digest of the password into the body, not the password, since the digest is
    // what the accounts are checked against. The numbers are the lengths passed for the fields.
    static Bytes LoginBody(const std::string& account, const std::string& password) {
        CMD_Plaza::CMD_3D_CS_Login login;
        login.szAccount = CommonFunctions::StringToBytes(account, 64);
        login.szPassword = CommonFunctions::StringToBytes(Encrypt::MD5Encrypt(password), 66);
        login.szMachineNo = CommonFunctions::StringToBytes("test-machine", 100);
        return CommonFunctions::ObjectToBytes(login);
    }

    // Judges the very next packet, so an extra or misplaced one fails here and is not skipped.
    // With no packet inside 5 seconds it records a failure and returns an empty one; ASSERT cannot
    // be used in a function that returns a value. A wrong command is reported too, but its packet
    // is still handed to the caller.
    static DecodedPacket Expect(RawGameClient& client, std::uint16_t mainCmd, std::uint16_t subCmd) {
        std::optional<DecodedPacket> packet = client.Next(5s);
        if (!packet) {
            ADD_FAILURE() << "no packet where " << mainCmd << "/" << subCmd << " was expected";
            return {};
        }
        EXPECT_EQ(packet->MainCmd(), mainCmd);
        EXPECT_EQ(packet->SubCmd(), subCmd);
        EXPECT_TRUE(packet->checkCodeValid);
        return std::move(*packet);
    }

    // Declared before the log and its mutex, so it is destroyed after them. That is why TearDown
    // has to stop it explicitly.
    std::unique_ptr<GameServer> server;

private:
    std::mutex m_logLock;
    std::string m_log;
};

TEST_F(HallProtocolTest, WholeFlowFromGatewayToTheTablesScene) {
    // Gateway: names the login server, which is this server.
    RawGameClient gateway(server->Port());
    ASSERT_TRUE(gateway.Connected());
    // The request and its answer use the same command pair.
    ASSERT_TRUE(gateway.Send(CMD_Gateway::MDM_SC_LOGIN_SERVER, CMD_Gateway::SUB_CS_LOGIN_SERVER));
    DecodedPacket answer =
        Expect(gateway, CMD_Gateway::MDM_SC_LOGIN_SERVER, CMD_Gateway::SUB_CS_LOGIN_SERVER);
    const auto loginServer = CommonFunctions::BytesToObject<CMD_Gateway::CMD_SC_LoginServerInfo>(answer.body);
    // The gateway's address is decoded with Int2IP_LoginServer, while the room list's goes through
    // Int2IP, so the two are not interchangeable here.
    EXPECT_EQ(CommonFunctions::Int2IP_LoginServer(loginServer.dwIp), "127.0.0.1");
    // An ASSERT, because the next client connects to this port.
    ASSERT_EQ(loginServer.wListenPort, server->Port());

    // Login server: version check, then the login.
    RawGameClient login(loginServer.wListenPort);
    ASSERT_TRUE(login.Connected());
    ASSERT_TRUE(login.Send(CMD_Plaza::MDM_3D_LOGIN, CMD_Plaza::SUB_3D_CS_VERSION,
                           CommonFunctions::ObjectToBytes(CMD_Plaza::CMD_3D_CS_Version{})));
    answer = Expect(login, CMD_Plaza::MDM_3D_LOGIN, CMD_Plaza::SUB_3D_SC_VERSION);
    EXPECT_EQ(CommonFunctions::BytesToObject<CMD_Plaza::CMD_3D_SC_Version>(answer.body).bUpdate, 0);

    ASSERT_TRUE(
        login.Send(CMD_Plaza::MDM_3D_LOGIN, CMD_Plaza::SUB_3D_CS_LOGIN, LoginBody("demo", kPassword)));
    // One login request brings three packets in a fixed order: system information, room list,
    // success.
    answer = Expect(login, CMD_Plaza::MDM_3D_LOGIN, CMD_Plaza::SUB_3D_SC_SYSTEM_INFO);
    const auto system = CommonFunctions::BytesToObject<CMD_Plaza::CMD_3D_SC_System_Info>(answer.body);
    // The text follows the fixed part of the message, so reading starts at the size of its layout.
    int offset = static_cast<int>(decltype(CMD_Plaza::CMD_3D_SC_System_Info::Layout())::size);
    const std::string webServer = CommonFunctions::GetMsg(answer.body, offset);
    EXPECT_FALSE(webServer.empty());
    // The fixed part gives the length of the text in encoded bytes, not in characters.
    EXPECT_EQ(system.wWebServerAddress, CommonFunctions::StringToBytes(webServer).size());

    answer = Expect(login, CMD_Plaza::MDM_3D_LOGIN, CMD_Plaza::SUB_3D_SC_ROOM_INFO);
    // The room list is a row of equally sized records with no count in front, so its length must
    // be a whole multiple of one record. BytesToObject below reads the first.
    ASSERT_EQ(answer.body.size() % decltype(CMD_Plaza::CMD_3D_SC_GameRoom::Layout())::size, 0u);
    const auto room = CommonFunctions::BytesToObject<CMD_Plaza::CMD_3D_SC_GameRoom>(answer.body);
    EXPECT_EQ(CommonFunctions::Int2IP(room.dwServerAddr), "127.0.0.1");
    EXPECT_EQ(room.wServerPort, server->Port());
    EXPECT_EQ(room.sServerName, "Demo room");

    answer = Expect(login, CMD_Plaza::MDM_3D_LOGIN, CMD_Plaza::SUB_3D_SC_LOGIN_SUCCESS);
    const auto success = CommonFunctions::BytesToObject<CMD_Plaza::CMD_3D_SC_LoginSuccess>(answer.body);
    EXPECT_EQ(success.dwUser_Id, 10001u);
    offset = static_cast<int>(decltype(CMD_Plaza::CMD_3D_SC_LoginSuccess::Layout())::size);
    // GetMsg moves offset past the text it read, so the two calls must stay in this order: account
    // first, then display name.
    EXPECT_EQ(CommonFunctions::GetMsg(answer.body, offset), "demo");
    EXPECT_EQ(CommonFunctions::GetMsg(answer.body, offset), "Demo player");
    EXPECT_EQ(success.wPassword, 0) << "the password is never sent back";

    // Room server: logon, then sit down, then the frame's information brings the scene.
    RawGameClient roomClient(room.wServerPort);
    ASSERT_TRUE(roomClient.Connected());
    CMD_Game::CMD_GR_LogonByUserID logon;
    // The room knows the player by the id from the login's answer, not by the account name, and
    // checks the password digest again.
    logon.dwUserID = success.dwUser_Id;
    logon.szPassWord = Encrypt::MD5Encrypt(kPassword);
    logon.szComputerID = "test-machine";
    ASSERT_TRUE(roomClient.Send(CMD_Game::MDM_GR_LOGON, CMD_Game::SUB_GR_LOGON_USERID, logon.GetBytes()));
    // A good logon also brings three packets in order: success, the user's own entry, finish.
    answer = Expect(roomClient, CMD_Game::MDM_GR_LOGON, CMD_Game::SUB_GR_LOGON_SUCCESS);
    EXPECT_EQ(CommonFunctions::BytesToObject<CMD_Game::CMD_GR_LogonSuccess>(answer.body).dwUserID, 10001u);
    answer = Expect(roomClient, CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_USER_COME);
    const auto head = GlobalDef::tagUserInfoHead::Read(answer.body);
    EXPECT_EQ(head.dwUserID, 10001u);
    // After the fixed head comes a small record that says which kind of data follows, and then the
    // data itself. The record takes 4 bytes, so the nickname starts at the head size plus 4.
    const auto describe = CommonFunctions::BytesToObject<GlobalDef::tagDataDescribe>(
        std::span(answer.body).subspan(GlobalDef::tagUserInfoHeadSize));
    EXPECT_EQ(describe.wDataDescribe, GlobalDef::DTP_USER_NICKNAME);
    EXPECT_EQ(
        CommonFunctions::BytesToString(std::span(answer.body).subspan(GlobalDef::tagUserInfoHeadSize + 4)),
        "Demo player");
    Expect(roomClient, CMD_Game::MDM_GR_LOGON, CMD_Game::SUB_GR_LOGON_FINISH);

    // No seat is named in the request; the status that comes back tells which table and chair were
    // given.
    ASSERT_TRUE(roomClient.Send(CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_USER_SIT_AUTO));
    answer = Expect(roomClient, CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_USER_STATUS);
    const auto status = CommonFunctions::BytesToObject<CMD_Game::CMD_GR_UserStatus>(answer.body);
    EXPECT_EQ(status.dwUserID, 10001u);
    EXPECT_EQ(status.cbUserStatus, CMD_Game::US_SIT);

    // The scene is sent in reply to this message, not to sitting down, and the option packet comes
    // before it.
    CMD_Game::CMD_GF_Info info;
    info.bAllowLookon = 1;
    ASSERT_TRUE(
        roomClient.Send(CMD_Game::MDM_GF_FRAME, CMD_Game::SUB_GF_INFO, CommonFunctions::ObjectToBytes(info)));
    answer = Expect(roomClient, CMD_Game::MDM_GF_FRAME, CMD_Game::SUB_GF_OPTION);
    EXPECT_EQ(CommonFunctions::BytesToObject<CMD_Game::CMD_GF_Option>(answer.body).bAllowLookon, 1);
    answer = Expect(roomClient, CMD_Game::MDM_GF_FRAME, CMD_Game::SUB_GF_SCENE);
    // This logon left dwProcessVersion at its default, and the scene is read as a user status. It
    // must name the same table and chair as the answer to sitting down.
    const auto scene = CommonFunctions::BytesToObject<CMD_Game::CMD_GR_UserStatus>(answer.body);
    EXPECT_EQ(scene.wTableID, status.wTableID);
    EXPECT_EQ(scene.wChairID, status.wChairID);
}

TEST_F(HallProtocolTest, WrongPasswordOrUnknownAccountIsRefusedAndNothingSecretIsLogged) {
    // A known account with a wrong password, an unknown account with a password that is valid
    // elsewhere, and two empty fields must all end in the same refusal command.
    const struct {
        const char* account;
        const char* password;
    } cases[] = {{"demo", "wrong"}, {"nobody", kPassword}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.account) + " / " + c.password);
        RawGameClient login(server->Port());
        ASSERT_TRUE(login.Connected());
        ASSERT_TRUE(login.Send(CMD_Plaza::MDM_3D_LOGIN, CMD_Plaza::SUB_3D_CS_LOGIN,
                               LoginBody(c.account, c.password)));
        DecodedPacket answer = Expect(login, CMD_Plaza::MDM_3D_LOGIN, CMD_Plaza::SUB_3D_SC_LOGIN_FAILE);
        // The refusal has no fixed part in front, so its text starts at 0.
        int offset = 0;
        EXPECT_FALSE(CommonFunctions::GetMsg(answer.body, offset).empty()) << "the refusal gives a reason";
        // Nothing else follows: no room list, no success.
        EXPECT_FALSE(login.Next(100ms).has_value());
    }
    const std::string log = Log();
    // Makes sure the refusals were logged at all; an empty log would pass the searches below
    // without proving anything.
    EXPECT_NE(log.find("refused"), std::string::npos);
    for (const char* secret : {"wrong", kPassword}) {
        // The digest is as secret as the password, because a client logs in by sending the digest.
        EXPECT_EQ(log.find(Encrypt::MD5Encrypt(secret)), std::string::npos);
        EXPECT_EQ(log.find(secret), std::string::npos);
    }
}

TEST_F(HallProtocolTest, RoomRefusesAWrongPasswordAndSittingBeforeLogon) {
    RawGameClient room(server->Port());
    ASSERT_TRUE(room.Connected());
    ASSERT_TRUE(room.Send(CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_USER_SIT_AUTO));
    // The refusal leaves the connection open, and the logon below goes over the same one.
    Expect(room, CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_SIT_FAILED);

    CMD_Game::CMD_GR_LogonByUserID logon;
    logon.dwUserID = 10001;
    // The id belongs to the known account, so the password alone is the reason for the error.
    logon.szPassWord = Encrypt::MD5Encrypt("wrong");
    ASSERT_TRUE(room.Send(CMD_Game::MDM_GR_LOGON, CMD_Game::SUB_GR_LOGON_USERID, logon.GetBytes()));
    DecodedPacket answer = Expect(room, CMD_Game::MDM_GR_LOGON, CMD_Game::SUB_GR_LOGON_ERROR);
    const auto error = CommonFunctions::BytesToObject<CMD_Game::CMD_GR_LogonError>(answer.body);
    EXPECT_NE(error.lErrorCode, 0u);
    EXPECT_FALSE(CommonFunctions::BytesToString(error.szErrorDescribe).empty());
    // Still not logged on: sitting down stays refused.
    ASSERT_TRUE(room.Send(CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_USER_SIT_AUTO));
    Expect(room, CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_SIT_FAILED);
}

TEST_F(HallProtocolTest, SlotRoomPlaysAtTheTableAndLeaves) {
    RawGameClient room(server->Port());
    ASSERT_TRUE(room.Connected());
    CMD_Game::CMD_GR_LogonByUserID logon;
    logon.dwUserID = 10001;
    // Selects the game: the room reads a TableGame value from this field.
    logon.dwProcessVersion = static_cast<std::uint32_t>(TableGame::Slot);
    logon.szPassWord = Encrypt::MD5Encrypt(kPassword);
    ASSERT_TRUE(room.Send(CMD_Game::MDM_GR_LOGON, CMD_Game::SUB_GR_LOGON_USERID, logon.GetBytes()));
    Expect(room, CMD_Game::MDM_GR_LOGON, CMD_Game::SUB_GR_LOGON_SUCCESS);
    Expect(room, CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_USER_COME);
    Expect(room, CMD_Game::MDM_GR_LOGON, CMD_Game::SUB_GR_LOGON_FINISH);
    ASSERT_TRUE(room.Send(CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_USER_SIT_AUTO));
    Expect(room, CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_USER_STATUS);
    // A body of a single byte is enough to bring the option and the scene.
    ASSERT_TRUE(room.Send(CMD_Game::MDM_GF_FRAME, CMD_Game::SUB_GF_INFO, Bytes{0}));
    Expect(room, CMD_Game::MDM_GF_FRAME, CMD_Game::SUB_GF_OPTION);
    DecodedPacket answer = Expect(room, CMD_Game::MDM_GF_FRAME, CMD_Game::SUB_GF_SCENE);
    EXPECT_EQ(answer.body.size(), 78u) << "the slot game's scene";

    // The chip request and the main result both use sub command 0, and the direction tells them
    // apart. Nine lines at bet index 0 is a request the table accepts.
    ASSERT_TRUE(room.Send(CMD_Game::MDM_GF_GAME, 0, CMD_Shuihuzhuan::CMD_CS_CHIP(9, 0).GetBytes()));
    answer = Expect(room, CMD_Game::MDM_GF_GAME, 0);
    EXPECT_EQ(answer.body.size(), 68u) << "the main result";

    ASSERT_TRUE(room.Send(CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_USER_LEFT_GAME_REQ));
    answer = Expect(room, CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_USER_STATUS);
    const auto status = CommonFunctions::BytesToObject<CMD_Game::CMD_GR_UserStatus>(answer.body);
    EXPECT_EQ(status.cbUserStatus, CMD_Game::US_FREE);
    // 0xFFFF, the highest 16-bit value, stands for no table.
    EXPECT_EQ(status.wTableID, 0xFFFF);
    // Away from the table the game's requests go unanswered.
    ASSERT_TRUE(room.Send(CMD_Game::MDM_GF_GAME, 0, CMD_Shuihuzhuan::CMD_CS_CHIP(9, 0).GetBytes()));
    // The same request got an answer while seated. Silence can be shown just by waiting, so the
    // 100 ms add to the test's run time.
    EXPECT_FALSE(room.Next(100ms).has_value());
}

TEST(HallProtocolAdvertise, GatewayAndRoomListNameTheAdvertisedAddress) {
    GameServer::Options options;
    options.profile = Profile();
    // Default options with no accounts are enough, as the gateway answers before any login.
    options.hall = std::make_shared<HallProtocol>(HallProtocol::Options{});
    // Differs from the loopback address and port the client connects to, so finding it in the
    // answer shows that it came from these options.
    options.advertiseHost = "10.1.2.3";
    options.advertisePort = 4567;
    options.log = [](const std::string&) {};
    GameServer server(std::move(options));
    server.Start();
    RawGameClient gateway(server.Port());
    ASSERT_TRUE(gateway.Connected());
    ASSERT_TRUE(gateway.Send(CMD_Gateway::MDM_SC_LOGIN_SERVER, CMD_Gateway::SUB_CS_LOGIN_SERVER));
    const std::optional<DecodedPacket> answer = gateway.Next(5s);
    ASSERT_TRUE(answer.has_value());
    const auto info = CommonFunctions::BytesToObject<CMD_Gateway::CMD_SC_LoginServerInfo>(answer->body);
    EXPECT_EQ(CommonFunctions::Int2IP_LoginServer(info.dwIp), "10.1.2.3");
    EXPECT_EQ(info.wListenPort, 4567);

    GameServer::Options bad;
    bad.profile = Profile();
    bad.hall = std::make_shared<HallProtocol>(HallProtocol::Options{});
    // The address travels as a number, and a host name is not turned into one: Start throws. The
    // constructor runs outside EXPECT_THROW, so it has to accept the options.
    bad.advertiseHost = "proxy.example";
    GameServer refused(std::move(bad));
    EXPECT_THROW(refused.Start(), std::invalid_argument);
    // This server is a local and has no TearDown, so the test stops it itself.
    server.Stop();
}

TEST(AccountsTest, MalformedLinesAreRefusedWithTheirLine) {
    const std::string good = Accounts::MakeLine(1, "a", "A", "pw");
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"# comment\n\n1|a|A|salt\n", "line 3"},
        {"x|a|A|salt|" + std::string(64, 'a') + "\n", "user id"},
        {"0|a|A|salt|" + std::string(64, 'a') + "\n", "user id"},
        {"1|a|A|salt|" + std::string(63, 'a') + "\n", "hash"},
        {"1|a|A|salt|" + std::string(64, 'A') + "\n", "hash"},
        {"1||A|salt|" + std::string(64, 'a') + "\n", "empty"},
        {good + "\n" + good + "\n", "twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Accounts::Parse(c.text, "accounts.txt");
            // Reached when Parse returns normally. It records the failure without throwing, so the
            // handler below does not run.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(AccountsTest, StoresNoPasswordAndVerifiesTheClientDigest) {
    const std::string line = Accounts::MakeLine(7, "ann", "Ann", "s3cret-pass");
    // Neither the password nor its digest may be readable in the stored line.
    EXPECT_EQ(line.find("s3cret-pass"), std::string::npos);
    EXPECT_EQ(line.find(Encrypt::MD5Encrypt("s3cret-pass")), std::string::npos);
    // Starts with a blank line and uses CRLF line ends; the size of 1 below shows that the blank
    // line gives no account.
    const Accounts accounts = Accounts::Parse("\r\n" + line + "\r\n", "t");
    ASSERT_EQ(accounts.Size(), 1u);
    EXPECT_TRUE(accounts.Verify("ann", Encrypt::MD5Encrypt("s3cret-pass")).has_value());
    // Differs in the case of the last letter alone, which is enough to change the digest.
    EXPECT_FALSE(accounts.Verify("ann", Encrypt::MD5Encrypt("s3cret-pasS")).has_value());
    // Account names are case-sensitive: Ann is the display name here, and ann the account.
    EXPECT_FALSE(accounts.Verify("Ann", Encrypt::MD5Encrypt("s3cret-pass")).has_value());
    // Looks the account up by id, which is what a room logon sends. Id 8 belongs to nobody, so it
    // fails even with the right digest.
    EXPECT_TRUE(accounts.VerifyId(7, Encrypt::MD5Encrypt("s3cret-pass")).has_value());
    EXPECT_FALSE(accounts.VerifyId(8, Encrypt::MD5Encrypt("s3cret-pass")).has_value());
    // Two lines for the same password get different salts and hashes.
    EXPECT_NE(Accounts::MakeLine(7, "ann", "Ann", "s3cret-pass"), line);
}

} // namespace
} // namespace hall::gametest
