// The routines of ResourceManager: serving typed and batch requests, fetching bundles after their
// dependencies, and loading fetched bytes.

#include "core/AppConst.h"
#include "core/Util.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SafePath.h"
#include "engine/assets/AssetKind.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/BundleScramble.h"
#include "engine/web/WebService.h"
#include "engine/web/WebUrl.h"
#include "resources/BundleNames.h"
#include "resources/ResourceManager.h"

#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

namespace hall {

namespace {

// Waits are named locals, not temporaries in the co_await expression: g++ 12 may copy such a temporary
// bit for bit and destroy both copies, which frees a capturing condition twice.

/// Runs its function when the routine frame holding it ends, also when the routine is stopped.
class ScopeExit {
public:
    explicit ScopeExit(std::function<void()> onExit) : m_onExit(std::move(onExit)) {}
    ~ScopeExit() {
        if (m_onExit)
            m_onExit();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    std::function<void()> m_onExit;
};

} // namespace

void ResourceManager::DropRequests(std::map<std::string, RequestList>& requests, const std::string& path) {
    auto it = requests.find(path);
    if (it == requests.end())
        return;
    for (const auto& request : it->second)
        request->receiver = nullptr;
    requests.erase(it);
}

engine::Routine ResourceManager::OnLoadAsset(std::string abName) {
    auto found = m_LoadRequests.find(abName);
    if (found == m_LoadRequests.end() || found->second.empty())
        co_return;
    // The list lives exactly as long as this routine: a routine stopped early (its object deactivated)
    // must not leave a list that later requests would join and wait on forever.
    ScopeExit removeList([self = engine::Handle<ResourceManager>(this), abName] {
        if (ResourceManager* manager = self.Get())
            manager->DropRequests(manager->m_LoadRequests, abName);
    });
    const engine::AssetKind type = found->second.front()->assetType;

    if (!GetLoadedAssetBundle(abName)) {
        co_await FetchOrWait(abName, type);
        if (!GetLoadedAssetBundle(abName)) {
            DropRequests(m_LoadRequests, abName);
            engine::log::Error("OnLoadAsset--->>>" + abName);
            co_return;
        }
    }

    // The list is looked up at every step: receivers may add requests, which this run serves too.
    for (std::size_t i = 0;; ++i) {
        auto it = m_LoadRequests.find(abName);
        if (it == m_LoadRequests.end() || i >= it->second.size())
            break;
        const std::shared_ptr<LoadAssetRequest> request = it->second[i];
        AssetList results;
        results.reserve(request->assetNames.size());
        for (std::size_t n = 0; n < request->assetNames.size(); ++n) {
            const std::string name = request->assetNames[n];
            ++curLoadFinishAssetCount;
            std::shared_ptr<engine::Object> asset;
            auto bundle = m_LoadedAssetBundles.find(abName);
            if (bundle != m_LoadedAssetBundles.end() && bundle->second.m_AssetBundle) {
                std::shared_ptr<engine::AssetBundleRequest> op =
                    bundle->second.m_AssetBundle->LoadAssetAsync(name, request->assetType);
                if (name != engine::kManifestAssetName)
                    CurRequest = op;
                co_await op;
                if (op->Failed())
                    engine::log::Warning("ResourceManager: " + op->Error());
                asset = op->Asset();
            }
            results.push_back(std::move(asset));
        }
        if (auto record = m_LoadedAssetBundles.find(abName); record != m_LoadedAssetBundles.end())
            ++record->second.m_ReferencedCount;
        request->assetList = results;
        Deliver(*request, results);
        CurRequest.reset();
    }
}

engine::Routine ResourceManager::OnLoadAsset_(std::string abName) {
    if (!m_LoadRequests_.count(abName)) {
        // Nothing left for this path (an earlier batch failed on it): move on, so later batches run.
        Loading();
        co_return;
    }
    if (!GetLoadedAssetBundle(abName)) {
        co_await FetchOrWait(abName, engine::AssetKind::Any);
        if (!GetLoadedAssetBundle(abName)) {
            DropRequests(m_LoadRequests_, abName);
            engine::log::Error("OnLoadAsset--->>>" + abName);
            co_return; // the batch stops here
        }
    }
    m_Templates[abName];

    for (std::size_t i = 0;; ++i) {
        auto it = m_LoadRequests_.find(abName);
        if (it == m_LoadRequests_.end() || i >= it->second.size())
            break;
        const std::shared_ptr<LoadAssetRequest> request = it->second[i];
        AssetList results;
        results.reserve(request->assetNames.size());
        for (std::size_t n = 0; n < request->assetNames.size(); ++n) {
            const std::string name = request->assetNames[n];
            ++curLoadFinishAssetCount;
            auto& cache = m_Templates[abName];
            if (auto cached = cache.find(name); cached != cache.end()) {
                CurRequest.reset();
                results.push_back(cached->second);
                continue;
            }
            std::shared_ptr<engine::Object> asset;
            auto bundle = m_LoadedAssetBundles.find(abName);
            if (bundle != m_LoadedAssetBundles.end() && bundle->second.m_AssetBundle) {
                std::shared_ptr<engine::AssetBundleRequest> op =
                    bundle->second.m_AssetBundle->LoadAssetAsync(name, request->assetType);
                if (name != engine::kManifestAssetName)
                    CurRequest = op;
                co_await op;
                if (op->Failed())
                    engine::log::Warning("ResourceManager: " + op->Error());
                asset = op->Asset();
            }
            // Only loaded assets are cached, so a failed one is tried again by a later request.
            if (asset)
                m_Templates[abName][name] = asset;
            results.push_back(std::move(asset));
        }
        if (auto record = m_LoadedAssetBundles.find(abName); record != m_LoadedAssetBundles.end())
            ++record->second.m_ReferencedCount;
        request->assetList = std::move(results);
    }
    Loading();
}

engine::Routine ResourceManager::FetchOrWait(std::string abName, engine::AssetKind type) {
    if (IsFetching(abName)) {
        engine::WaitWhile running{[this, abName] { return IsFetching(abName); }};
        co_await running;
        co_return;
    }
    co_await OnLoadAssetBundle(std::move(abName), type);
}

engine::Routine ResourceManager::OnLoadAssetBundle(std::string abName, engine::AssetKind type) {
    const std::string fileName = GetFileNameHash128(abName).first;
    if (!engine::IsValidBundleName(fileName)) {
        engine::log::Error("ResourceManager: the bundle name '" + fileName +
                           "' is refused (absolute, '..', '\\' or an empty part)");
        co_return;
    }
    m_Fetching.insert(abName);
    ScopeExit fetched([self = engine::Handle<ResourceManager>(this), abName] {
        if (ResourceManager* manager = self.Get())
            manager->m_Fetching.erase(abName);
    });

    m_BaseDownloadingURL = Util::GetRelativePath();
    const std::optional<std::filesystem::path> local =
        engine::ResolveInside(Util::GetRelativePath_(), fileName);
    std::error_code ec;
    if (!local || !std::filesystem::is_regular_file(*local, ec))
        m_BaseDownloadingURL = Util::AppContentPath_();
    const std::string url = m_BaseDownloadingURL + EscapeUrlPath(fileName);

    if (type != engine::AssetKind::AssetBundleManifest && m_AssetBundleManifest) {
        // The manifest knows bundles by file name; an entry may carry "|hash".
        const std::vector<std::string> dependencies = m_AssetBundleManifest->GetAllDependencies(fileName);
        if (!dependencies.empty()) {
            m_Dependencies[abName] = dependencies;
            for (const std::string& dependency : dependencies) {
                if (auto it = m_LoadedAssetBundles.find(dependency); it != m_LoadedAssetBundles.end()) {
                    ++it->second.m_ReferencedCount;
                    continue;
                }
                if (IsFetching(dependency)) {
                    // Fetched by another routine (its own request, or another dependent): wait for it and
                    // count it as found loaded, so this bundle's requests are served.
                    engine::WaitWhile running{[this, dependency] { return IsFetching(dependency); }};
                    co_await running;
                    if (auto it = m_LoadedAssetBundles.find(dependency); it != m_LoadedAssetBundles.end())
                        ++it->second.m_ReferencedCount;
                    continue;
                }
                co_await OnLoadAssetBundle(dependency, type);
            }
        }
    }

    // Reached again only for missing dependencies of a bundle that is still loaded: keep its record.
    if (m_LoadedAssetBundles.count(abName))
        co_return;

    const std::shared_ptr<engine::WebRequest> fetch = engine().Web().Get(url);
    engine::WaitUntil done{[fetch] { return fetch->IsDone(); }};
    co_await done;
    if (!fetch->Succeeded()) {
        engine::log::Error(
            "ResourceManager: cannot fetch " + fileName + " from " + engine::UrlForLog(url) + ": " +
            (fetch->Result().error.empty() ? std::string("cancelled") : fetch->Result().error));
        co_return;
    }
    const std::string& body = fetch->Result().body;
    std::vector<std::uint8_t> bytes(body.begin(), body.end());
    try {
        engine::UnscrambleBundleBytes(bytes, AppConst::m_key, fileName);
        std::shared_ptr<engine::AssetBundle> bundle =
            engine::AssetBundle::LoadFromMemory(std::move(bytes), fileName);
        m_LoadedAssetBundles[abName] = AssetBundleInfo{std::move(bundle), 0};
    } catch (const engine::AssetError& e) {
        engine::log::Error(std::string("ResourceManager: ") + e.what());
    }
}

engine::RoutineId ResourceManager::DeclassifiedDocument(std::vector<std::uint8_t> _encryptedData,
                                                        std::string abName) {
    return StartRoutine(DeclassifiedDocumentRoutine(std::move(_encryptedData), std::move(abName)));
}

engine::Routine ResourceManager::DeclassifiedDocumentRoutine(std::vector<std::uint8_t> data,
                                                             std::string abName) {
    const std::string fileName = GetFileNameHash128(abName).first;
    std::string error;
    try {
        engine::UnscrambleBundleBytes(data, AppConst::m_key, fileName);
    } catch (const engine::AssetError& e) {
        error = e.what();
    }
    if (!error.empty()) {
        engine::log::Error("ResourceManager: " + error);
        co_return;
    }
    const std::shared_ptr<engine::AssetBundleCreateRequest> op =
        engine::AssetBundle::LoadFromMemoryAsync(std::move(data), fileName);
    co_await op;
    if (!op->IsDone() || !op->Bundle()) {
        engine::log::Error("ResourceManager: " + op->Error());
        co_return;
    }
    if (m_LoadedAssetBundles.count(abName)) {
        // Replacing the record would lose the counts of the requests that hold it.
        engine::log::Warning("ResourceManager: " + abName + " is loaded already; the new copy is dropped");
        op->Bundle()->Unload(true);
        co_return;
    }
    m_LoadedAssetBundles[abName] = AssetBundleInfo{op->Bundle(), 0};
}

} // namespace hall
