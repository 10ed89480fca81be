#pragma once
// ServerNetShared: the class-level state of the game-server connection manager: the connection
// table, the server addresses, the close event, the request queue, the failure code, the message
// filters and the per-packet state callback. ServerNet components and the connections of one manager
// share one instance; Process() is the one that scene content uses.

#include "engine/MainThreadQueue.h"
#include "gamenet/ReceivedBody.h"
#include "gamenet/RequestData.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace hall {

class CipherProfile;
class IScriptDispatch;
class ServerSocket;
class SocketThread;

/// A named message filter: (main, sub, body).
using MsgFilter = std::function<void(int m, int s, const std::vector<std::uint8_t>& data)>;
/// Called on a receive thread with (true, index) for every packet head received.
using NetStateResult = std::function<void(bool isOK, int IDX)>;

/// Shared state of one game-server connection manager; thread-safe where the receive threads use it.
class ServerNetShared : public std::enable_shared_from_this<ServerNetShared> {
public:
    static constexpr std::uint16_t kFirstMessageMainCmd = 10001;

    ServerNetShared();
    ~ServerNetShared();
    ServerNetShared(const ServerNetShared&) = delete;
    ServerNetShared& operator=(const ServerNetShared&) = delete;

    /// The process-wide instance.
    static const std::shared_ptr<ServerNetShared>& Process();

    // Settings, set on the main thread before connecting.
    /// The cipher constants of new connections. Unset: the shipped default profile, loaded on first use.
    void SetCipherProfile(std::shared_ptr<const CipherProfile> profile);
    /// Throws CipherProfileError when the default profile cannot be loaded.
    std::shared_ptr<const CipherProfile> GetCipherProfile();
    /// Bound of a connect and of one packet write (SOCKET_TIME_OUT by default).
    void SetSocketTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds SocketTimeout() const;
    void SetScriptDispatch(std::shared_ptr<IScriptDispatch> dispatch);
    std::shared_ptr<IScriptDispatch> ScriptDispatch() const;

    // The connection table (`serverSocket`) and the addresses (`ServerIPs`).
    /// Sends one message on connection idx, connecting first when it is not connected. Returns
    /// ServerSocket::Send's result. Throws std::invalid_argument for idx < 0 or a port text that is
    /// not decimal (nothing sent); CipherProfileError when no profile can be had.
    bool SendMessg(std::uint16_t wMainCmdID, std::uint16_t wSubCmdID,
                   std::span<const std::uint8_t> sendDataBytes, int idx, int iStartIndex = -1, int iLen = 0);
    /// Records the address of connection idx for its next connect.
    void SetServerIp(const std::string& ip, int prot, int idx);
    /// Item 0 (host) and item 1 (port text) of connection idx, if set.
    std::optional<std::pair<std::string, std::string>> ServerIP(int idx) const;
    std::size_t TableSize() const;
    /// The connection in slot idx, or null.
    std::shared_ptr<ServerSocket> Slot(int idx) const;
    /// True when slot idx holds a connection whose socket is connected.
    bool SocketState(int idx) const;
    /// Empties slot idx if it still holds `connection`.
    void ClearSlotIf(int idx, const ServerSocket* connection);
    /// Raises the close event for 0 .. table length - 1, then empties the table.
    void DisconnectAll();

    // The close event (`EventServerSocketThreadClose`); raised over a copy of its subscribers.
    void SubscribeClose(std::shared_ptr<SocketThread> loop);
    void UnsubscribeClose(const SocketThread* loop);
    bool HasCloseSubscribers() const;
    void RaiseClose(int index);

    // The request queue (`RequestDataList`).
    void RequestMessageThread(std::uint16_t wMainCmdID, std::uint16_t wSubCmdID,
                              std::shared_ptr<const std::vector<std::uint8_t>> byData, std::uint16_t wSize,
                              int idx);
    void RequestMessage(std::uint16_t wMainCmdID, std::uint16_t wSubCmdID,
                        std::shared_ptr<const std::vector<std::uint8_t>> byData, std::uint16_t wSize,
                        int idx);
    /// Queues the messages one receive batch cut, in order, under one lock; `batch` is left empty.
    void RequestMessages(std::vector<RequestData>& batch);
    engine::MainThreadQueue<RequestData>& Requests() { return m_requests; }
    /// `MessageOne`: main thread only.
    bool MessageOne() const { return m_messageOne; }
    void SetMessageOne(bool value) { m_messageOne = value; }

    // The failure code (`ExceptionInfoCode`); any thread.
    std::string ExceptionInfoCode() const;
    void SetExceptionInfoCode(std::string code);
    /// Clears the code.
    void OnException();

    // The per-packet state callback (`SocketThread.NetStateResultCallback` of this manager).
    void SetNetStateResultCallback(NetStateResult callback, const void* owner = nullptr);
    /// Removes the callback if `owner` installed it.
    void ClearNetStateResultCallback(const void* owner);
    void ReportNetState(bool isOK, int idx);
    /// The installed callback, taken once for a batch of heads (may be null).
    std::shared_ptr<const NetStateResult> NetStateResultCallback() const;

    // Message filters (`filterFunc_Dict`); main thread.
    void PushMsgFilter(const std::string& name, MsgFilter callback);
    void UninstallMsgFilter(const std::string& name);
    /// Calls every filter in name order; a filter that throws is logged and the rest still run.
    void SendMsg2Filters(int m, int s, const std::vector<std::uint8_t>& data);

    // Receive loops, counted so that shutdown and tests can wait for them to leave.
    void LoopStarted();
    void LoopEnded();
    int RunningLoops() const;
    /// True once no receive loop runs, false after the timeout.
    bool WaitForLoops(std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex m_tableLock; // `obj`: the table and the addresses
    std::vector<std::shared_ptr<ServerSocket>> m_serverSocket;
    std::map<int, std::pair<std::string, std::string>> m_serverIPs;

    mutable std::mutex m_settingsLock;
    std::shared_ptr<const CipherProfile> m_profile;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<IScriptDispatch> m_dispatch;

    mutable std::mutex m_closeLock;
    std::vector<std::shared_ptr<SocketThread>> m_closeSubscribers;

    engine::MainThreadQueue<RequestData> m_requests;
    bool m_messageOne = false;

    mutable std::mutex m_codeLock;
    std::string m_exceptionInfoCode;

    mutable std::mutex m_callbackLock;
    std::shared_ptr<const NetStateResult> m_netStateResult;
    const void* m_netStateOwner = nullptr;

    std::map<std::string, MsgFilter> m_filters;

    mutable std::mutex m_loopLock;
    mutable std::condition_variable m_loopsChanged;
    int m_runningLoops = 0;
};

} // namespace hall
