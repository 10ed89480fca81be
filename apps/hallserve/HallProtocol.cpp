/*
 * Answers the login, room and table messages of game clients. A HallProtocol holds the settings,
 * the address to announce and the seat counter, while each HallSession that uses it keeps its own
 * user, seat and table. Handle picks a handler by the two command numbers, and the handler replies
 * through m_send. The steps build on each other: OnRoomLogon sets the user, OnSitAuto needs that
 * user and gives a seat, and OnFrameInfo needs the seat and creates the game table that gets the
 * later game messages. SetAddress has to come before the first login, as the replies announce its
 * values.
 */
#include "HallProtocol.h"

#include "protocol/CMD_Game.h"
#include "protocol/CMD_Gateway.h"
#include "protocol/CMD_Plaza.h"
#include "protocol/CommonFunctions.h"
#include "protocol/GlobalDef.h"

#include <arpa/inet.h>
#include <stdexcept>

namespace hall {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Counts the bytes of the encoded text, not its characters. The heads in OnLogin carry these sizes
// for the blocks that AppendMsg writes after them.
std::uint16_t TextBytes(const std::string& text) {
    return static_cast<std::uint16_t>(CommonFunctions::StringToBytes(text).size());
}

} // namespace

HallProtocol::HallProtocol(Options options) : m_options(std::move(options)) {
    if (!m_options.accounts) {
        m_options.accounts = std::make_shared<Accounts>();
    }
    // NextSeat takes remainders by both numbers, so a zero has to be stopped here.
    if (m_options.tableCount == 0 || m_options.chairCount == 0) {
        throw std::invalid_argument("hall protocol: a room needs at least one table and one chair");
    }
}

void HallProtocol::SetAddress(const std::string& host, int port) {
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) != 1 || port <= 0 || port > 65535) {
        throw std::invalid_argument("hall protocol: \"" + host + ":" + std::to_string(port) +
                                    "\" is not an IPv4 address and port");
    }
    m_ip = ntohl(address.s_addr);
    m_port = static_cast<std::uint16_t>(port);
}

// Gives out seats in turn, chair by chair and then table by table. With 10 tables of 4 chairs, the
// counter value 13 gives table 3, chair 1, and 40 starts again at table 0, chair 0. The counter
// does not follow which seats are free: leaving a table hands nothing back to it.
std::pair<std::uint16_t, std::uint16_t> HallProtocol::NextSeat() {
    const std::uint32_t seats = std::uint32_t{m_options.tableCount} * m_options.chairCount;
    const std::uint32_t seat = m_seats.fetch_add(1) % seats;
    return {static_cast<std::uint16_t>(seat / m_options.chairCount),
            static_cast<std::uint16_t>(seat % m_options.chairCount)};
}

HallSession::HallSession(std::shared_ptr<HallProtocol> protocol, Sender send, Logger log)
    : m_protocol(std::move(protocol)), m_send(std::move(send)), m_log(std::move(log)) {}

// Writes a text as a block: its size in two bytes, low byte first, two zero bytes, then the
// encoded text. A text of 300 encoded bytes starts with 2C 01 00 00, and an empty one is still
// four zero bytes. A text above 0x7FFF bytes throws before anything is appended.
void HallSession::AppendMsg(std::vector<std::uint8_t>& bytes, const std::string& text) {
    const Bytes encoded = CommonFunctions::StringToBytes(text);
    if (encoded.size() > 0x7FFF) {
        throw std::invalid_argument("hall protocol: text too long for a message");
    }
    const auto size = static_cast<std::uint16_t>(encoded.size());
    bytes.push_back(static_cast<std::uint8_t>(size & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(size >> 8));
    bytes.push_back(0);
    bytes.push_back(0);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
}

// Returns true once a handler has taken the message, even if it answered with a refusal. False
// leaves an unknown command, or a game message that comes before there is a table, to the caller.
bool HallSession::Handle(std::uint16_t mainCmd, std::uint16_t subCmd, std::span<const std::uint8_t> body) {
    // The gateway and the room logon share main command 1; their sub commands tell them apart.
    if (mainCmd == CMD_Gateway::MDM_SC_LOGIN_SERVER && subCmd == CMD_Gateway::SUB_CS_LOGIN_SERVER) {
        OnGateway();
    } else if (mainCmd == CMD_Plaza::MDM_3D_LOGIN && subCmd == CMD_Plaza::SUB_3D_CS_VERSION) {
        OnVersion();
    } else if (mainCmd == CMD_Plaza::MDM_3D_LOGIN && subCmd == CMD_Plaza::SUB_3D_CS_LOGIN) {
        OnLogin(body);
    } else if (mainCmd == CMD_Game::MDM_GR_LOGON && subCmd == CMD_Game::SUB_GR_LOGON_USERID) {
        OnRoomLogon(body);
    } else if (mainCmd == CMD_Game::MDM_GR_USER && subCmd == CMD_Game::SUB_GR_USER_SIT_AUTO) {
        OnSitAuto();
    } else if (mainCmd == CMD_Game::MDM_GR_USER && subCmd == CMD_Game::SUB_GR_USER_LEFT_GAME_REQ) {
        OnLeaveTable();
    } else if (mainCmd == CMD_Game::MDM_GF_FRAME && subCmd == CMD_Game::SUB_GF_INFO) {
        OnFrameInfo(body);
    } else if (mainCmd == CMD_Game::MDM_GF_GAME && m_table) {
        m_table->OnGameMessage(subCmd, body);
    } else {
        return false;
    }
    return true;
}

void HallSession::OnGateway() {
    CMD_Gateway::CMD_SC_LoginServerInfo info;
    info.dwIp = m_protocol->HostOrderIp(); // read most significant byte first
    info.wListenPort = m_protocol->Port();
    m_send(CMD_Gateway::MDM_SC_LOGIN_SERVER, CMD_Gateway::SUB_CS_LOGIN_SERVER,
           CommonFunctions::ObjectToBytes(info));
}

void HallSession::OnVersion() {
    CMD_Plaza::CMD_3D_SC_Version version;
    version.bUpdate = 0;
    version.bOnline = 1;
    m_send(CMD_Plaza::MDM_3D_LOGIN, CMD_Plaza::SUB_3D_SC_VERSION, CommonFunctions::ObjectToBytes(version));
}

void HallSession::SendLoginFailure(const std::string& reason) {
    Bytes body;
    AppendMsg(body, reason);
    m_send(CMD_Plaza::MDM_3D_LOGIN, CMD_Plaza::SUB_3D_SC_LOGIN_FAILE, body);
}

void HallSession::OnLogin(std::span<const std::uint8_t> body) {
    const auto login = CommonFunctions::BytesToObject<CMD_Plaza::CMD_3D_CS_Login>(body);
    std::string account;
    std::string digest;
    // Text that cannot be decoded counts as a failed login and gets the same answer as a wrong
    // password; only the log tells the two apart.
    try {
        account = CommonFunctions::BytesToString(login.szAccount);
        digest = CommonFunctions::BytesToString(login.szPassword);
    } catch (const std::exception&) {
        m_log("hall: login refused: the account or password is not UTF-16 text");
        SendLoginFailure("The account or password is wrong.");
        return;
    }
    const std::optional<Account> user = m_protocol->Settings().accounts->Verify(account, digest);
    if (!user) {
        m_log("hall: login of \"" + account + "\" refused");
        SendLoginFailure("The account or password is wrong.");
        return;
    }
    const HallProtocol::Options& settings = m_protocol->Settings();

    CMD_Plaza::CMD_3D_SC_System_Info system;
    // The head carries the sizes of three texts, which then follow as blocks in the same order.
    // Sizes and blocks must come from the same strings, or a reader loses its place.
    system.wWebServerAddress = TextBytes(settings.webServerAddress);
    system.wHeaderDir = TextBytes(settings.headerDir);
    system.wHeaderUpLoadPage = TextBytes(settings.headerUpLoadPage);
    Bytes systemBody = CommonFunctions::ObjectToBytes(system);
    AppendMsg(systemBody, settings.webServerAddress);
    AppendMsg(systemBody, settings.headerDir);
    AppendMsg(systemBody, settings.headerUpLoadPage);
    m_send(CMD_Plaza::MDM_3D_LOGIN, CMD_Plaza::SUB_3D_SC_SYSTEM_INFO, systemBody);

    CMD_Plaza::CMD_3D_SC_GameRoom room;
    room.byFloorID = 1;
    room.wGameID = settings.gameId;
    room.wRoomID = settings.roomId;
    room.dwServerAddr = htonl(m_protocol->HostOrderIp()); // network order read as little-endian
    room.wServerPort = m_protocol->Port();
    room.dwOnLineCount = 1;
    room.sServerName = settings.roomName;
    room.wServerName = static_cast<std::uint16_t>(settings.roomName.size());
    // The game rooms follow the hall's own: same address; the client names the game at the room logon.
    Bytes rooms = CommonFunctions::ObjectToBytes(room);
    const std::pair<TableGame, const char*> games[] = {{TableGame::Slot, "Slot room"},
                                                       {TableGame::BlackJack, "Blackjack room"}};
    for (const auto& [game, name] : games) {
        room.wGameID = static_cast<std::uint16_t>(game);
        // The record is reused, so address and port carry over, and the ids count up from the
        // hall's own room: room 1 is followed by 2 for the slot game and 3 for blackjack.
        room.wRoomID = static_cast<std::uint16_t>(room.wRoomID + 1);
        room.sServerName = name;
        room.wServerName = static_cast<std::uint16_t>(room.sServerName.size());
        const Bytes more = CommonFunctions::ObjectToBytes(room);
        rooms.insert(rooms.end(), more.begin(), more.end());
    }
    m_send(CMD_Plaza::MDM_3D_LOGIN, CMD_Plaza::SUB_3D_SC_ROOM_INFO, rooms);

    // The password is never sent back: its text is empty.
    CMD_Plaza::CMD_3D_SC_LoginSuccess success;
    success.dwUser_Id = user->userId;
    success.wAccount = TextBytes(user->account);
    success.wNickName = TextBytes(user->nickName);
    // This zero and the next pair with the two empty texts appended last, so the four sizes and
    // the four blocks stay in step.
    success.wPassword = 0;
    success.wHeaderExtensionName = 0;
    Bytes successBody = CommonFunctions::ObjectToBytes(success);
    AppendMsg(successBody, user->account);
    AppendMsg(successBody, user->nickName);
    AppendMsg(successBody, "");
    AppendMsg(successBody, "");
    m_send(CMD_Plaza::MDM_3D_LOGIN, CMD_Plaza::SUB_3D_SC_LOGIN_SUCCESS, successBody);
    m_log("hall: \"" + user->account + "\" logged in as user " + std::to_string(user->userId));
}

// Code 1 goes with a request too short to read, code 2 with a wrong user or password.
void HallSession::SendRoomLogonError(std::uint32_t code, const std::string& reason) {
    CMD_Game::CMD_GR_LogonError error;
    error.lErrorCode = code;
    error.szErrorDescribe = CommonFunctions::StringToBytes(reason, 128);
    m_send(CMD_Game::MDM_GR_LOGON, CMD_Game::SUB_GR_LOGON_ERROR, CommonFunctions::ObjectToBytes(error));
}

// Checks the user by id and password and does not look at an earlier hall login, so a session can
// begin here. A refused logon leaves the session's user, seat and table as they were. A good one
// is answered with the confirmation, the user's record and the finish message, in that order.
void HallSession::OnRoomLogon(std::span<const std::uint8_t> body) {
    CMD_Game::CMD_GR_LogonByUserID logon;
    try {
        logon = CMD_Game::CMD_GR_LogonByUserID::Read(body);
    } catch (const std::exception&) {
        m_log("hall: room logon refused: the request is too short");
        SendRoomLogonError(1, "The logon request is incomplete.");
        return;
    }
    const std::optional<Account> user =
        m_protocol->Settings().accounts->VerifyId(logon.dwUserID, logon.szPassWord);
    if (!user) {
        m_log("hall: room logon of user " + std::to_string(logon.dwUserID) + " refused");
        SendRoomLogonError(2, "The user or password is wrong.");
        return;
    }
    // A new logon drops the seat and a running table with its gold, so nothing of the former user
    // carries over.
    m_roomUser = user;
    m_seat.reset();
    m_table.reset();
    // The game client names its game by its process version: the wGameID of the room it chose.
    switch (logon.dwProcessVersion) {
    case static_cast<std::uint32_t>(TableGame::Slot):
        m_game = TableGame::Slot;
        break;
    case static_cast<std::uint32_t>(TableGame::BlackJack):
        m_game = TableGame::BlackJack;
        break;
    default:
        // An unknown version still logs on; OnFrameInfo then answers with a plain free table and
        // creates no game.
        m_game = TableGame::None;
        break;
    }
    CMD_Game::CMD_GR_LogonSuccess success;
    success.dwUserID = user->userId;
    m_send(CMD_Game::MDM_GR_LOGON, CMD_Game::SUB_GR_LOGON_SUCCESS, CommonFunctions::ObjectToBytes(success));

    // The user's own record: the head, then the nickname as a described block.
    GlobalDef::tagUserInfoHead head;
    head.dwUserID = user->userId;
    head.dwGameID = user->userId;
    head.wTableID = 0xFFFF; // not seated yet
    head.wChairID = 0xFFFF;
    head.cbUserStatus = CMD_Game::US_FREE;
    head.dwPropResidualTime.assign(GlobalDef::PROPERTY_COUNT, 0);
    Bytes userBody = CommonFunctions::ObjectToBytes(head);
    const Bytes nick = CommonFunctions::StringToBytes(user->nickName);
    GlobalDef::tagDataDescribe describe;
    describe.wDataSize = static_cast<std::uint16_t>(nick.size());
    describe.wDataDescribe = GlobalDef::DTP_USER_NICKNAME;
    const Bytes describeBytes = CommonFunctions::ObjectToBytes(describe);
    // The description stands directly before the nickname bytes, because it tells a reader their
    // kind and how far they reach.
    userBody.insert(userBody.end(), describeBytes.begin(), describeBytes.end());
    userBody.insert(userBody.end(), nick.begin(), nick.end());
    m_send(CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_USER_COME, userBody);

    m_send(CMD_Game::MDM_GR_LOGON, CMD_Game::SUB_GR_LOGON_FINISH, {});
    m_log("hall: user " + std::to_string(user->userId) + " logged on to the room");
}

void HallSession::SendSitFailed(const std::string& reason) {
    CMD_Game::CMD_GR_SitFailed failed;
    failed.szFailedDescribe = CommonFunctions::StringToBytes(reason, 256);
    m_send(CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_SIT_FAILED, CommonFunctions::ObjectToBytes(failed));
}

void HallSession::OnSitAuto() {
    if (!m_roomUser) {
        SendSitFailed("Log on to the room first.");
        return;
    }
    // Asking again keeps the seat already given and just repeats the status; a new seat is drawn
    // only after a leave or a new logon.
    if (!m_seat) {
        m_seat = m_protocol->NextSeat();
    }
    CMD_Game::CMD_GR_UserStatus status;
    status.dwUserID = m_roomUser->userId;
    status.wTableID = m_seat->first;
    status.wChairID = m_seat->second;
    status.cbUserStatus = CMD_Game::US_SIT;
    m_send(CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_USER_STATUS, CommonFunctions::ObjectToBytes(status));
}

void HallSession::OnLeaveTable() {
    if (!m_roomUser) {
        SendSitFailed("Log on to the room first.");
        return;
    }
    m_seat.reset();
    // Dropping the table ends a round in play and forfeits an uncollected slot win. Until the next
    // OnFrameInfo, Handle returns false for game messages.
    m_table.reset();
    CMD_Game::CMD_GR_UserStatus status;
    status.dwUserID = m_roomUser->userId;
    status.wTableID = 0xFFFF; // no table any more
    status.wChairID = 0xFFFF;
    status.cbUserStatus = CMD_Game::US_FREE;
    m_send(CMD_Game::MDM_GR_USER, CMD_Game::SUB_GR_USER_STATUS, CommonFunctions::ObjectToBytes(status));
    m_log("hall: user " + std::to_string(m_roomUser->userId) + " left the table");
}

void HallSession::OnFrameInfo(std::span<const std::uint8_t> body) {
    // A seat implies a user: OnSitAuto gives one only after the room logon, and a new logon clears
    // it. That is why m_roomUser is read below without a check of its own.
    if (!m_seat) {
        SendSitFailed("Sit down at a table first.");
        return;
    }
    const auto info = CommonFunctions::BytesToObject<CMD_Game::CMD_GF_Info>(body);
    if (m_game != TableGame::None) {
        const GameTable::Seat seat{m_roomUser->userId, m_seat->first, m_seat->second};
        // Each call builds a new table, so gold is back at its starting value and, with the same
        // seed, the draws begin again from the first. Make returns null only for a game other than
        // these two, which the condition excludes. The lambda holds its own copy of the sender, so
        // the table does not point back into the session.
        m_table = GameTable::Make(
            m_game, m_protocol->Settings().seed, seat,
            [send = m_send](std::uint16_t m, std::uint16_t s, std::span<const std::uint8_t> b) {
                send(m, s, b);
            },
            m_log);
        m_table->Start(info.bAllowLookon);
        return;
    }
    CMD_Game::CMD_GF_Option option;
    option.bGameStatus = 0; // free: no round is running
    option.bAllowLookon = info.bAllowLookon;
    m_send(CMD_Game::MDM_GF_FRAME, CMD_Game::SUB_GF_OPTION, CommonFunctions::ObjectToBytes(option));
    // The scene of a free table: where the user sits and how many chairs the table has.
    CMD_Game::CMD_GR_UserStatus scene;
    scene.dwUserID = m_roomUser->userId;
    scene.wTableID = m_seat->first;
    scene.wChairID = m_seat->second;
    scene.cbUserStatus = CMD_Game::US_SIT;
    m_send(CMD_Game::MDM_GF_FRAME, CMD_Game::SUB_GF_SCENE, CommonFunctions::ObjectToBytes(scene));
}

} // namespace hall
