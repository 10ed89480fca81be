#include "ServerNetReceive.h"

#include "gamenet/CipherProfile.h"
#include "gamenet/GlobalDef.h"
#include "gamenet/PacketCodec.h"
#include "gamenet/PacketStream.h"
#include "gamenet/ServerEncrypt.h"
#include "gamenet/ServerNet.h"
#include "gamenet/ServerNetShared.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <deque>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hall::fuzz {
namespace {

/// The loopback game server's listening socket, on a port chosen by the system; closed at exit.
class Listener {
public:
    Listener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        Require(m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                    ::listen(m_fd, 4) == 0 &&
                    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0,
                "a loopback listener");
        m_port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(m_fd); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int Port() const { return m_port; }
    /// Whether a further connection waits to be accepted.
    bool Waiting() const {
        pollfd poll{m_fd, POLLIN, 0};
        return ::poll(&poll, 1, 0) > 0;
    }
    int Accept() const {
        const int peer = ::accept(m_fd, nullptr, nullptr);
        Require(peer >= 0, "the manager's connection is accepted");
        return peer;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

void WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const long n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return; // the loop closed the connection (a bad packet, a shut-down order)
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

/// Everything the manager writes until its connection ends.
std::vector<std::uint8_t> ReadToEnd(int fd) {
    std::vector<std::uint8_t> all;
    std::uint8_t chunk[4096];
    long n = 0;
    while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0) {
        all.insert(all.end(), chunk, chunk + n);
    }
    return all;
}

struct ExpectedMessage {
    std::uint16_t main, sub;
    std::vector<std::uint8_t> body;
};

/// Checks each delivery against what was sent, then hands it to the scripts.
class CheckedDispatch final : public IScriptDispatch {
public:
    CheckedDispatch(IScriptDispatch& scripts, bool checked, std::deque<ExpectedMessage> expected)
        : m_scripts(scripts), m_checked(checked), m_expected(std::move(expected)) {}

    /// What reached the scripts, as they got it.
    std::vector<ExpectedMessage> delivered;

    void OnSocket(std::uint16_t main, std::uint16_t sub, ReceivedBody body, std::uint16_t size,
                  std::int32_t idx) override {
        const std::span<const std::uint8_t> span = body.Span();
        const std::vector<std::uint8_t> bytes(span.begin(), span.end());
        Require(size == static_cast<std::uint16_t>(bytes.size()) && idx == 1,
                "a delivery carries its body, its size and its connection");
        if (m_checked) {
            Require(!m_expected.empty(), "only what was sent arrives");
            const ExpectedMessage& want = m_expected.front();
            // The first message after start reaches the scripts as 10001, whatever it was.
            const std::uint16_t wantMain = m_first ? ServerNetShared::kFirstMessageMainCmd : want.main;
            Require(main == wantMain && sub == want.sub, "a message keeps its commands");
            Require(bytes == want.body, "a message keeps its body");
            m_expected.pop_front();
        }
        m_first = false;
        delivered.push_back({main, sub, bytes});
        m_scripts.OnSocket(main, sub, std::move(body), size, idx);
    }
    void CallOffline(const char* function) override { m_scripts.CallOffline(function); }

    bool AllArrived() const { return m_expected.empty(); }

private:
    IScriptDispatch& m_scripts;
    bool m_checked;
    std::deque<ExpectedMessage> m_expected;
    bool m_first = true;
};

} // namespace

void ServerNetReceive(const std::vector<std::uint8_t>& data, Input writes, bool asMessages, bool echoed,
                      IScriptDispatch& scripts) {
    static const Listener listener;
    const std::shared_ptr<const CipherProfile> profile = CipherProfile::BuiltIn();
    ServerEncrypt server(profile);
    // The process-wide manager, which the scripts' ServerNet members act on; each input starts it
    // afresh: no code, the first message not yet seen.
    const std::shared_ptr<ServerNetShared>& net = ServerNetShared::Process();
    net->OnException();
    net->SetMessageOne(false);

    net->SetCipherProfile(profile);
    net->SetServerIp("127.0.0.1", listener.Port(), 1);
    const std::vector<std::uint8_t> hello{1, 2, 3, 4};
    Require(net->SendMessg(7, 8, hello, 1), "the manager connects and sends");
    const int peer = listener.Accept();

    // The client's first packet carries its key; the server's answers are enciphered after it.
    std::vector<std::uint8_t> first(8);
    Require(::recv(peer, first.data(), first.size(), MSG_WAITALL) == 8, "the first packet's head");
    first.resize(PacketCodec::PeekSize(first));
    Require(::recv(peer, first.data() + 8, first.size() - 8, MSG_WAITALL) == static_cast<long>(first.size() - 8),
            "the first packet");
    const DecodedPacket hi = PacketCodec::Decode(server, first);
    Require(hi.MainCmd() == 7 && hi.SubCmd() == 8 && hi.body == hello, "the first packet as sent");

    // What the server sends, as the data says.
    std::vector<std::uint8_t> stream;
    std::deque<ExpectedMessage> expected;
    std::size_t probes = 0;
    if (asMessages) {
        Input in(data.data(), data.size());
        bool shutDown = false;
        while (!in.Empty() && !shutDown) {
            ExpectedMessage message{in.Word(), in.Word(), {}};
            const std::size_t wanted = std::size_t{in.Byte()} * 5; // before Left(): it takes a byte
            const std::size_t length = std::min(wanted, in.Left());
            message.body.assign(in.Here(), in.Here() + length);
            in.Skip(length);
            const std::vector<std::uint8_t> wire = PacketCodec::Encode(server, message.main, message.sub, message.body);
            stream.insert(stream.end(), wire.begin(), wire.end());
            if (message.main != GlobalDef::MDM_KN_COMMAND) {
                expected.push_back(std::move(message));
            } else if (message.sub == GlobalDef::SUB_KN_DETECT_SOCKET) {
                ++probes;
            } else {
                shutDown = message.sub == GlobalDef::SUB_KN_SHUT_DOWN_SOCKET;
            }
        }
    } else {
        stream = data;
    }

    const std::size_t messages = expected.size();
    const auto dispatch = std::make_shared<CheckedDispatch>(scripts, asMessages, std::move(expected));
    net->SetScriptDispatch(dispatch);
    // The loop reports every packet head it receives (ServerNet resets its silence timers on it).
    const auto heads = std::make_shared<std::atomic<std::size_t>>(0);
    net->SetNetStateResultCallback([heads](bool isOK, int idx) {
        Require(isOK && idx == 1, "a head is reported as received on its connection");
        ++*heads;
    });

    std::span<const std::uint8_t> rest(stream);
    while (!rest.empty()) {
        const std::size_t n = writes.Empty() ? rest.size() : std::size_t{writes.Byte()} * 5 + 1;
        WriteAll(peer, rest.first(std::min(n, rest.size())));
        rest = rest.subspan(std::min(n, rest.size()));
    }
    // The end of the stream ends the loop, unless a bad packet or the shut-down order did so first.
    ::shutdown(peer, SHUT_WR);
    Require(net->WaitForLoops(std::chrono::seconds(10)), "the receive loop ends");

    // A shut-down order or a bad packet closed the connection; the end of the stream leaves it open.
    const bool answered = echoed && net->SocketState(1);
    ServerNet component(net);
    component.SendRequestMessage();
    if (asMessages) {
        Require(dispatch->AllArrived(), "every message arrives");
        Require(*heads >= messages + probes, "every packet's head is reported");
    }
    net->DisconnectAll();
    const std::vector<std::uint8_t> answers = ReadToEnd(peer);
    ::close(peer);
    Require(!listener.Waiting(), "the manager opened no other connection");
    if (asMessages) {
        // The loop answers the probes as they come; the scripts answer what they got afterwards.
        PacketStream cut;
        cut.Append(answers);
        for (std::size_t i = 0; i < probes; ++i) {
            const auto packet = cut.Next();
            Require(packet.has_value(), "every keep-alive probe is answered");
            const DecodedPacket got = PacketCodec::Decode(server, *packet);
            Require(got.MainCmd() == GlobalDef::MDM_KN_COMMAND && got.SubCmd() == GlobalDef::SUB_KN_DETECT_SOCKET &&
                        got.body.empty(),
                    "a keep-alive answer");
        }
        for (const ExpectedMessage& message : dispatch->delivered) {
            if (!answered) {
                break;
            }
            const auto packet = cut.Next();
            Require(packet.has_value(), "the scripts' answer goes out");
            const DecodedPacket got = PacketCodec::Decode(server, *packet);
            Require(got.MainCmd() == message.main && got.SubCmd() == message.sub && got.body == message.body,
                    "the scripts' answer arrives as they sent it");
        }
        Require(!cut.Next().has_value() && cut.Pending() == 0, "nothing else is written");
    }
}

} // namespace hall::fuzz
