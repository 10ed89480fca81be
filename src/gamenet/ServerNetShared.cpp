/*
 * Keeps the state that the connections of one manager share. A send finds its slot in the
 * connection table, puts a new ServerSocket there if none is connected, and hands the message
 * over; received messages go into the request queue, and closing goes through a separate list of
 * receive loops. The parts used by several threads have separate mutexes. Pointers are copied out
 * under a lock and used after it is released, since connects, callbacks and destructors can block
 * or call back in.
 */
#include "gamenet/ServerNetShared.h"

#include "core/HostSettings.h"
#include "engine/Log.h"
#include "gamenet/CipherProfile.h"
#include "gamenet/GlobalDef.h"
#include "gamenet/ServerSocket.h"
#include "gamenet/SocketThread.h"
#include "gamenet/StrInfo.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <stdexcept>

namespace hall {

namespace {

// The whole text has to be a number that fits an int: "80a" stops at the 'a', so ptr is not end
// and it throws, as does an overflowing number. A leading minus passes here; ConnectIPv4 checks
// the range.
int ParsePort(const std::string& text) {
    int port = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, port);
    if (text.empty() || ec != std::errc() || ptr != end) {
        throw std::invalid_argument("ServerNet.SendMessg: the port \"" + text + "\" is not a decimal number");
    }
    return port;
}

} // namespace

ServerNetShared::ServerNetShared() : m_timeout(GlobalDef::SOCKET_TIME_OUT) {}

ServerNetShared::~ServerNetShared() = default;

const std::shared_ptr<ServerNetShared>& ServerNetShared::Process() {
    // Built once, on the first call, even when threads race. Shared ownership is required, since
    // SendMessg calls shared_from_this, which throws on an object no shared_ptr owns.
    static const std::shared_ptr<ServerNetShared> shared = std::make_shared<ServerNetShared>();
    return shared;
}

void ServerNetShared::SetCipherProfile(std::shared_ptr<const CipherProfile> profile) {
    std::lock_guard lock(m_settingsLock);
    m_profile = std::move(profile);
}

std::shared_ptr<const CipherProfile> ServerNetShared::GetCipherProfile() {
    std::lock_guard lock(m_settingsLock);
    // Loading under the lock keeps two threads from both doing it. If BuiltIn throws, the field
    // stays null and the next call tries again.
    if (!m_profile) {
        m_profile = CipherProfile::BuiltIn();
    }
    return m_profile;
}

void ServerNetShared::SetSocketTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(m_settingsLock);
    // Zero or less selects the default: 0 gives SOCKET_TIME_OUT, 250 ms stays 250 ms.
    m_timeout = timeout.count() > 0 ? timeout : std::chrono::milliseconds(GlobalDef::SOCKET_TIME_OUT);
}

std::chrono::milliseconds ServerNetShared::SocketTimeout() const {
    std::lock_guard lock(m_settingsLock);
    return m_timeout;
}

void ServerNetShared::SetScriptDispatch(std::shared_ptr<IScriptDispatch> dispatch) {
    std::lock_guard lock(m_settingsLock);
    m_dispatch = std::move(dispatch);
}

std::shared_ptr<IScriptDispatch> ServerNetShared::ScriptDispatch() const {
    std::lock_guard lock(m_settingsLock);
    return m_dispatch;
}

bool ServerNetShared::SendMessg(std::uint16_t wMainCmdID, std::uint16_t wSubCmdID,
                                std::span<const std::uint8_t> sendDataBytes, int idx, int iStartIndex,
                                int iLen) {
    if (idx < 0) {
        throw std::invalid_argument("ServerNet.SendMessg: connection index " + std::to_string(idx) +
                                    " is below 0");
    }
    std::shared_ptr<ServerSocket> connection;
    std::string host;
    std::string portText;
    {
        std::lock_guard lock(m_tableLock);
        // Grows the table to reach idx: index 2 in an empty table gives three slots, all null.
        if (m_serverSocket.size() <= static_cast<std::size_t>(idx)) {
            m_serverSocket.resize(static_cast<std::size_t>(idx) + 1);
        }
        connection = m_serverSocket[static_cast<std::size_t>(idx)];
        if (auto it = m_serverIPs.find(idx); it != m_serverIPs.end()) {
            host = it->second.first;
            portText = it->second.second;
        }
    }
    // A ServerSocket that has had a socket refuses a second connect, so an unconnected entry is
    // replaced, not reconnected.
    if (!connection || !connection->Connected()) {
        // No address known: host "" and port 0, so the connect fails with "_95001".
        const int port = portText.empty() ? 0 : ParsePort(portText);
        // Built before the table changes: if the port or the cipher profile throws, the old entry
        // stays. The connection holds only a weak reference back to this manager.
        auto fresh = std::make_shared<ServerSocket>(shared_from_this());
        // Outlives the lock below, because releasing the last reference to the old connection can
        // join its receive thread.
        std::shared_ptr<ServerSocket> replaced;
        {
            std::lock_guard lock(m_tableLock);
            replaced = std::exchange(m_serverSocket[static_cast<std::size_t>(idx)], fresh);
        }
        // A loop left on the close list would keep the old connection alive, as the loop owns it,
        // and a close for idx would reach it too.
        if (replaced) {
            replaced->Retire();
        }
        // Connecting blocks this thread; no lock is held meanwhile.
        fresh->SocketConnection(host, port, idx);
        connection = std::move(fresh);
    }
    return connection->Send(wMainCmdID, wSubCmdID, sendDataBytes, iStartIndex, iLen);
}

void ServerNetShared::SetServerIp(const std::string& ip, int prot, int idx) {
    std::lock_guard lock(m_tableLock);
    m_serverIPs[idx] = {ip, std::to_string(prot)};
}

std::optional<std::pair<std::string, std::string>> ServerNetShared::ServerIP(int idx) const {
    std::lock_guard lock(m_tableLock);
    if (auto it = m_serverIPs.find(idx); it != m_serverIPs.end()) {
        return it->second;
    }
    return std::nullopt;
}

std::size_t ServerNetShared::TableSize() const {
    std::lock_guard lock(m_tableLock);
    return m_serverSocket.size();
}

std::shared_ptr<ServerSocket> ServerNetShared::Slot(int idx) const {
    std::lock_guard lock(m_tableLock);
    // The sign is tested first, as a negative idx cast to size_t would become a huge number. The
    // returned copy keeps the connection alive if the slot is emptied meanwhile.
    if (idx < 0 || static_cast<std::size_t>(idx) >= m_serverSocket.size()) {
        return nullptr;
    }
    return m_serverSocket[static_cast<std::size_t>(idx)];
}

bool ServerNetShared::SocketState(int idx) const {
    const std::shared_ptr<ServerSocket> connection = Slot(idx);
    return connection && connection->Connected();
}

void ServerNetShared::ClearSlotIf(int idx, const ServerSocket* connection) {
    std::shared_ptr<ServerSocket> removed; // released after the lock
    std::lock_guard lock(m_tableLock);
    // The pointer test keeps a late call for an old connection from emptying a slot that SendMessg
    // has since refilled. The table keeps its length.
    if (idx >= 0 && static_cast<std::size_t>(idx) < m_serverSocket.size() &&
        m_serverSocket[static_cast<std::size_t>(idx)].get() == connection) {
        removed = std::move(m_serverSocket[static_cast<std::size_t>(idx)]);
    }
}

void ServerNetShared::DisconnectAll() {
    const int length = static_cast<int>(TableSize());
    // Runs without the table lock, so that a subscriber can call the table methods, which lock the
    // same non-recursive mutex. Empty slots get their event too.
    for (int index = 0; index < length; ++index) {
        RaiseClose(index);
    }
    std::vector<std::shared_ptr<ServerSocket>> removed;
    std::lock_guard lock(m_tableLock);
    removed.swap(m_serverSocket);
}

void ServerNetShared::SubscribeClose(std::shared_ptr<SocketThread> loop) {
    std::lock_guard lock(m_closeLock);
    m_closeSubscribers.push_back(std::move(loop));
}

void ServerNetShared::UnsubscribeClose(const SocketThread* loop) {
    std::vector<std::shared_ptr<SocketThread>> removed;
    std::lock_guard lock(m_closeLock);
    auto it = std::remove_if(m_closeSubscribers.begin(), m_closeSubscribers.end(),
                             [loop](const std::shared_ptr<SocketThread>& s) { return s.get() == loop; });
    removed.assign(std::make_move_iterator(it), std::make_move_iterator(m_closeSubscribers.end()));
    m_closeSubscribers.erase(it, m_closeSubscribers.end());
}

bool ServerNetShared::HasCloseSubscribers() const {
    std::lock_guard lock(m_closeLock);
    return !m_closeSubscribers.empty();
}

void ServerNetShared::RaiseClose(int index) {
    std::vector<std::shared_ptr<SocketThread>> subscribers;
    {
        std::lock_guard lock(m_closeLock);
        // With the lock held, a subscriber that unsubscribed during close would deadlock. The copy
        // also keeps each loop alive until the pass ends.
        subscribers = m_closeSubscribers;
    }
    for (const std::shared_ptr<SocketThread>& loop : subscribers) {
        loop->close(index);
    }
}

void ServerNetShared::RequestMessageThread(std::uint16_t wMainCmdID, std::uint16_t wSubCmdID,
                                           std::shared_ptr<const std::vector<std::uint8_t>> byData,
                                           std::uint16_t wSize, int idx) {
    RequestMessage(wMainCmdID, wSubCmdID, std::move(byData), wSize, idx);
}

void ServerNetShared::RequestMessage(std::uint16_t wMainCmdID, std::uint16_t wSubCmdID,
                                     std::shared_ptr<const std::vector<std::uint8_t>> byData,
                                     std::uint16_t wSize, int idx) {
    try {
        m_requests.Push(RequestData{wMainCmdID, wSubCmdID, ReceivedBody::Whole(std::move(byData)), wSize, idx});
    } catch (const std::exception& error) {
        engine::log::Error(std::string("入队消息出错=") + error.what());
        SetExceptionInfoCode(std::string(StrInfo::_95006));
    }
}

void ServerNetShared::RequestMessages(std::vector<RequestData>& batch) {
    try {
        m_requests.PushAll(batch);
    } catch (const std::exception& error) {
        // Clearing here keeps the promise of an empty batch on failure too, so a caller that
        // reuses it does not queue old messages again.
        batch.clear();
        engine::log::Error(std::string("入队消息出错=") + error.what());
        SetExceptionInfoCode(std::string(StrInfo::_95006));
    }
}

std::string ServerNetShared::ExceptionInfoCode() const {
    std::lock_guard lock(m_codeLock);
    return m_exceptionInfoCode;
}

void ServerNetShared::SetExceptionInfoCode(std::string code) {
    std::lock_guard lock(m_codeLock);
    m_exceptionInfoCode = std::move(code);
}

void ServerNetShared::OnException() {
    SetExceptionInfoCode(std::string());
}

void ServerNetShared::SetNetStateResultCallback(NetStateResult callback, const void* owner) {
    auto shared = callback ? std::make_shared<const NetStateResult>(std::move(callback)) : nullptr;
    std::lock_guard lock(m_callbackLock);
    m_netStateResult = std::move(shared);
    m_netStateOwner = owner;
}

void ServerNetShared::ClearNetStateResultCallback(const void* owner) {
    std::shared_ptr<const NetStateResult> removed;
    std::lock_guard lock(m_callbackLock);
    // The owner is only compared, not dereferenced. If A installs, then B installs, a clear by A
    // changes nothing and B's callback stays.
    if (m_netStateOwner == owner) {
        removed = std::move(m_netStateResult);
        m_netStateOwner = nullptr;
    }
}

std::shared_ptr<const NetStateResult> ServerNetShared::NetStateResultCallback() const {
    std::lock_guard lock(m_callbackLock);
    return m_netStateResult;
}

void ServerNetShared::ReportNetState(bool isOK, int idx) {
    // Holding a copy without the lock lets the callback replace or clear itself; one removed just
    // now can still run once.
    const std::shared_ptr<const NetStateResult> callback = NetStateResultCallback();
    if (callback) {
        (*callback)(isOK, idx);
    }
}

void ServerNetShared::PushMsgFilter(const std::string& name, MsgFilter callback) {
    m_filters[name] = std::move(callback);
}

void ServerNetShared::UninstallMsgFilter(const std::string& name) {
    m_filters.erase(name);
}

void ServerNetShared::SendMsg2Filters(int m, int s, const std::vector<std::uint8_t>& data) {
    // Over a copy: a filter may install or remove filters.
    const std::map<std::string, MsgFilter> filters = m_filters;
    // A filter removed during this pass still runs in it, and one added waits for the next
    // message.
    for (const auto& [name, filter] : filters) {
        if (!filter) {
            continue;
        }
        try {
            filter(m, s, data);
        } catch (const std::exception& error) {
            engine::log::Exception("ServerNet message filter \"" + name + "\" failed: " + error.what());
        }
    }
}

void ServerNetShared::LoopStarted() {
    std::lock_guard lock(m_loopLock);
    ++m_runningLoops;
}

// The count changes under the lock so that a waiter cannot test it and then miss the wake-up;
// notifying after unlocking lets the woken thread take the mutex at once.
void ServerNetShared::LoopEnded() {
    {
        std::lock_guard lock(m_loopLock);
        --m_runningLoops;
    }
    m_loopsChanged.notify_all();
}

int ServerNetShared::RunningLoops() const {
    std::lock_guard lock(m_loopLock);
    return m_runningLoops;
}

bool ServerNetShared::WaitForLoops(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_loopLock);
    // The predicate is tested before waiting and after each wake-up, so zero loops returns true at
    // once and a spurious wake-up changes nothing.
    return m_loopsChanged.wait_for(lock, timeout, [this] { return m_runningLoops == 0; });
}

} // namespace hall
