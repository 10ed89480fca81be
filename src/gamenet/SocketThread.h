#pragma once
// SocketThread: the receive loop of one game-server connection. Each read takes what the socket
// holds; the loop cuts the whole packets out of it, deciphers and inflates them in order, answers
// keep-alive probes, obeys the shut-down order and hands the other messages of the read to the
// manager's request queue as one batch, their bodies one after another in one shared block. Every
// failure ends in a stored code and a closed connection.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hall {

class ServerNetShared;
class ServerSocket;
struct RequestData;

/// The receive loop; runs on the connection's own thread.
class SocketThread : public std::enable_shared_from_this<SocketThread> {
public:
    /// Written once for each body chunk after the first that still leaves the body short.
    static constexpr const char* kShortBodyLine = "消息大小读取不对，继续读取中...";

    SocketThread(std::shared_ptr<ServerSocket> socket, int idx, const std::shared_ptr<ServerNetShared>& net);

    /// The loop; returns when the connection was closed or the server ended the stream.
    void run();

    /// Closes the connection if closeIndex is this loop's index and it still runs: clears `isRun` and
    /// shuts the socket down under the send lock, leaves the close event and empties the table slot
    /// if it still holds this connection. At most one call acts; safe from any thread.
    void close(int closeIndex);

    bool IsRunning() const { return isRun.load(); }
    int Index() const { return idx; }

    /// Entry of the receive thread: names it, runs the loop, and reports the loop's end to the manager.
    static void ThreadMain(std::shared_ptr<SocketThread> loop, std::shared_ptr<ServerNetShared> net,
                           std::string threadName);

private:
    /// Deciphers one whole packet cut from the receive buffer, answers a keep-alive probe and adds any
    /// other message to `batch`, its body to `bodies` (made when null, about `readBytes` large: the
    /// bodies of one read share it). False for the shut-down order. Throws ProtocolError for a body
    /// that does not inflate.
    bool Handle(std::span<const std::uint8_t> packet, std::vector<std::uint8_t>& packetBuffer,
                std::vector<RequestData>& batch, std::shared_ptr<std::vector<std::uint8_t>>& bodies,
                std::size_t readBytes);
    /// A failed receive: stores index + `code`, closes, and logs `why` unless the close came from
    /// elsewhere or the caller has `logged` it already.
    void Fail(std::string_view code, const std::string& why, bool logged = false);
    void StoreCode(std::string code) const;

    std::shared_ptr<ServerSocket> socket;
    int idx;
    std::atomic<bool> isRun{true};
    std::weak_ptr<ServerNetShared> m_net;
};

} // namespace hall
