/*
 * Keeps the clients in a map by socket ID, with every access under m_lock. Callers receive shared
 * pointers, so a client removed here lives on while a caller or a pending completion holds it.
 */
#include "scriptnet/SocketClientTable.h"

namespace hall {

std::shared_ptr<SocketClient> SocketClientTable::Find(std::uint16_t socketID) const {
    std::lock_guard lock(m_lock);
    const auto it = m_clients.find(socketID);
    return it == m_clients.end() ? nullptr : it->second;
}

std::shared_ptr<SocketClient> SocketClientTable::FindOrAdd(std::uint16_t socketID, const Factory& make) {
    std::lock_guard lock(m_lock);
    // Indexing creates an empty slot for a new ID, which is erased again if make throws. make runs
    // under the lock, which is not recursive, so it must not call back into this table.
    std::shared_ptr<SocketClient>& slot = m_clients[socketID];
    if (!slot) {
        try {
            slot = make();
        } catch (...) {
            m_clients.erase(socketID);
            throw;
        }
    }
    return slot;
}

std::shared_ptr<SocketClient> SocketClientTable::Take(std::uint16_t socketID) {
    std::lock_guard lock(m_lock);
    const auto it = m_clients.find(socketID);
    if (it == m_clients.end())
        return nullptr;
    std::shared_ptr<SocketClient> client = std::move(it->second);
    m_clients.erase(it);
    return client;
}

bool SocketClientTable::RemoveIf(std::uint16_t socketID, const SocketClient* client) {
    std::lock_guard lock(m_lock);
    const auto it = m_clients.find(socketID);
    // The ID may already belong to a newer client, which a late loss of the old one must not
    // remove.
    if (it == m_clients.end() || it->second.get() != client)
        return false;
    m_clients.erase(it);
    return true;
}

std::vector<std::shared_ptr<SocketClient>> SocketClientTable::TakeAll() {
    std::lock_guard lock(m_lock);
    std::vector<std::shared_ptr<SocketClient>> all;
    all.reserve(m_clients.size());
    for (auto& [id, client] : m_clients)
        all.push_back(std::move(client));
    m_clients.clear();
    return all;
}

std::size_t SocketClientTable::Size() const {
    std::lock_guard lock(m_lock);
    return m_clients.size();
}

} // namespace hall
