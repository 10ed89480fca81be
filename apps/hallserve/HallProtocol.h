#pragma once
// The hall's protocol on the reference game server: one listening address serves the gateway, the
// login server and the room server, so every address it hands out is its own. Texts that follow a
// record (system information, login success, login failure) travel in the form CommonFunctions::GetMsg
// reads: an int16 byte count in a 4-byte field, then the UTF-16LE bytes; the record's w-field of each
// text holds the same byte count.

#include "Accounts.h"
#include "GameTables.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hall {

/// The shared part of the hall protocol: accounts, the advertised address and the table seats.
class HallProtocol {
public:
    struct Options {
        std::shared_ptr<const Accounts> accounts;
        std::string roomName = "Demo room";
        std::uint16_t gameId = 1;
        std::uint16_t roomId = 1;
        std::uint16_t tableCount = 8;
        std::uint16_t chairCount = 4;
        std::string webServerAddress = "http://127.0.0.1/";
        std::string headerDir = "header";
        std::string headerUpLoadPage = "upload";
        /// Seeds the games' draws (--seed): the same seed replays the same reels and cards.
        std::uint64_t seed = 1;
    };

    explicit HallProtocol(Options options);

    /// The IPv4 address and port the gateway and the room list name (the server's own).
    void SetAddress(const std::string& host, int port);
    std::uint32_t HostOrderIp() const { return m_ip; }
    std::uint16_t Port() const { return m_port; }
    const Options& Settings() const { return m_options; }

    /// The next free seat: chairs of table 0 first, then table 1, and so on, wrapping around.
    std::pair<std::uint16_t, std::uint16_t> NextSeat();

private:
    Options m_options;
    std::uint32_t m_ip = 0;
    std::uint16_t m_port = 0;
    std::atomic<std::uint32_t> m_seats{0};
};

/// The hall state of one connection: who logged in, who logged on to the room, where they sit.
class HallSession {
public:
    using Sender =
        std::function<bool(std::uint16_t mainCmd, std::uint16_t subCmd, std::span<const std::uint8_t>)>;
    using Logger = std::function<void(const std::string&)>;

    HallSession(std::shared_ptr<HallProtocol> protocol, Sender send, Logger log);

    /// Answers one message of the hall's protocol; false when the message is none of its own.
    bool Handle(std::uint16_t mainCmd, std::uint16_t subCmd, std::span<const std::uint8_t> body);

    /// The texts that follow a record, each in GetMsg form.
    static void AppendMsg(std::vector<std::uint8_t>& bytes, const std::string& text);

private:
    void OnGateway();
    void OnVersion();
    void OnLogin(std::span<const std::uint8_t> body);
    void OnRoomLogon(std::span<const std::uint8_t> body);
    void OnSitAuto();
    void OnLeaveTable();
    void OnFrameInfo(std::span<const std::uint8_t> body);
    void SendLoginFailure(const std::string& reason);
    void SendRoomLogonError(std::uint32_t code, const std::string& reason);
    void SendSitFailed(const std::string& reason);

    std::shared_ptr<HallProtocol> m_protocol;
    Sender m_send;
    Logger m_log;
    std::optional<Account> m_roomUser;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> m_seat;
    TableGame m_game = TableGame::None; ///< what the room logon asked for
    std::unique_ptr<GameTable> m_table; ///< the game being played at the seat
};

} // namespace hall
