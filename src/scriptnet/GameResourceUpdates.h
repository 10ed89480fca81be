#pragma once
// What NetworkManager.OnCheckDownLoad and OnDownLoad need of the update driver registered as
// "GameManager": found through the facade, since the update library sits above this one.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace hall {

class IGameResourceUpdates {
public:
    /// (source URL, local path) of each file to fetch.
    using DownloadPairs = std::vector<std::pair<std::string, std::string>>;

    virtual ~IGameResourceUpdates() = default;
    /// Compares version-list entries with the data directory; `done` gets what would be fetched.
    virtual void CheckGameResources(const std::vector<std::string>& files,
                                    std::function<void(const DownloadPairs&)> done) = 0;
    /// Fetches what the entries need: `report(false)` when it starts, `report(true)` when it is done.
    virtual void UpdateGameResources(const std::vector<std::string>& files,
                                     std::function<void(bool)> report) = 0;
};

} // namespace hall
