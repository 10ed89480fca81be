#pragma once
// SocketClientTable: NetworkManager's map from socket ID to client, under one lock, shared with the
// clients so that a loss reported on the network thread can remove its own entry.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace hall {

class SocketClient;

/// The SocketClientMap. Never calls into a client while holding its lock.
class SocketClientTable {
public:
    using Factory = std::function<std::shared_ptr<SocketClient>()>;

    std::shared_ptr<SocketClient> Find(std::uint16_t socketID) const;
    /// The client of that ID, or a new one made by `make` and stored under it.
    std::shared_ptr<SocketClient> FindOrAdd(std::uint16_t socketID, const Factory& make);
    /// Removes and returns the client of that ID (null when there is none).
    std::shared_ptr<SocketClient> Take(std::uint16_t socketID);
    /// Removes the entry only while it still holds `client`; true when it did.
    bool RemoveIf(std::uint16_t socketID, const SocketClient* client);
    /// Empties the table and returns every client it held.
    std::vector<std::shared_ptr<SocketClient>> TakeAll();
    std::size_t Size() const;

private:
    mutable std::mutex m_lock;
    std::map<std::uint16_t, std::shared_ptr<SocketClient>> m_clients;
};

} // namespace hall
