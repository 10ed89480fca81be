/*
 * Queues asset requests per bundle, hands their results to receivers and gives bundles back by
 * reference count. Requests and unloads first turn the caller's name into a bundle path, because
 * the maps are keyed by that path. A typed request starts a loading routine at once or joins the
 * running one; batch requests wait until Loading() starts a chain in which each bundle's routine
 * calls Loading() again, ending in FinalPass. Both routes reach receivers through Deliver. The
 * loading routines raise a bundle's count once per served request, and UnloadAssetBundle lowers it
 * by one.
 */
#include "resources/ResourceManager.h"

#include "binding/ScriptGuard.h"
#include "core/AppConst.h"
#include "core/Util.h"
#include "engine/Log.h"
#include "engine/assets/BundleFormat.h"
#include "resources/BundleNames.h"

#include <utility>

namespace hall {

namespace {

// Receivers are cleared as well as the map, because a suspended routine may still share ownership
// of a request; Deliver then finds nothing to call.
void DropAll(std::map<std::string, ResourceManager::RequestList>& requests) {
    for (auto& [path, list] : requests)
        for (const auto& request : list)
            request->receiver = nullptr;
    requests.clear();
}

} // namespace

ResourceManager::~ResourceManager() = default;

// --- initialisation ---

void ResourceManager::Initialize(const std::string& manifestName, std::function<void()> initOK) {
    assetCount = 0;
    curLoadFinishAssetCount = 0;
    m_BaseDownloadingURL = Util::GetRelativePath();
    // An asset list that is empty or holds no manifest leaves the earlier manifest and bundle list
    // in place, yet initOK still runs.
    auto onManifest = [this, initOK = std::move(initOK)](const AssetList& assets) {
        if (!assets.empty()) {
            if (auto manifest = std::dynamic_pointer_cast<engine::AssetBundleManifest>(assets.front())) {
                m_AssetBundleManifest = std::move(manifest);
                m_AllManifest = m_AssetBundleManifest->GetAllAssetBundles();
            }
        }
        if (initOK)
            initOK();
    };
    // The manifest kind also makes the fetch routine skip the dependency lookup, which needs a
    // manifest.
    LoadAsset(engine::AssetKind::AssetBundleManifest, manifestName, {std::string(engine::kManifestAssetName)},
              std::move(onManifest));
}

// --- typed path ---

void ResourceManager::LoadTemplate(const std::string& abName, const std::string& assetName,
                                   AssetAction func) {
    // The single name travels as a one-element list, so the receiver gets a list here too.
    LoadAsset(engine::AssetKind::Prefab, abName, {assetName}, std::move(func));
}

void ResourceManager::LoadTemplate(const std::string& abName, std::vector<std::string> assetNames,
                                   AssetAction func) {
    LoadAsset(engine::AssetKind::Prefab, abName, std::move(assetNames), std::move(func));
}

void ResourceManager::LoadAsset_texture(const std::string& abName, std::vector<std::string> assetNames,
                                        AssetAction func) {
    LoadAsset(engine::AssetKind::Texture2D, abName, std::move(assetNames), std::move(func));
}

void ResourceManager::LoadAsset_Text(const std::string& abName, std::vector<std::string> assetNames,
                                     AssetAction func) {
    LoadAsset(engine::AssetKind::TextAsset, abName, std::move(assetNames), std::move(func));
}

void ResourceManager::LoadAsset_Audio(const std::string& abName, std::vector<std::string> assetNames,
                                      AssetAction func) {
    LoadAsset(engine::AssetKind::AudioClip, abName, std::move(assetNames), std::move(func));
}

void ResourceManager::LoadAsset(engine::AssetKind type, const std::string& abName,
                                std::vector<std::string> assetNames, AssetAction action) {
    // Resolving comes first, so a throw leaves the queues untouched.
    const std::string path = ResolveOrThrow(abName, "LoadAsset");
    auto request = std::make_shared<LoadAssetRequest>();
    request->assetType = type;
    request->assetNames = std::move(assetNames);
    request->receiver = std::move(action);
    request->assetBundleName = path;
    // A joining request keeps its own asset kind, since the routine loads each request's assets
    // with that request's kind.
    if (auto it = m_LoadRequests.find(path); it != m_LoadRequests.end()) {
        it->second.push_back(std::move(request)); // the running routine serves it
        return;
    }
    // The list must exist before the routine starts: OnLoadAsset ends at once when it finds none
    // for the path.
    m_LoadRequests[path].push_back(std::move(request));
    // A refused start (inactive object) never enters the routine: drop the list it would have served,
    // so later requests for the bundle do not join a list that nothing serves. A routine that already
    // finished removed its list itself.
    if (StartRoutine(OnLoadAsset(path)) == 0)
        DropRequests(m_LoadRequests, path);
}

// --- batch path ---

void ResourceManager::LoadAsset(const std::string& abName, std::vector<std::string> assetNames,
                                AssetAction func) {
    const std::string path = ResolveOrThrow(abName, "LoadAsset");
    auto request = std::make_shared<LoadAssetRequest>();
    request->assetType = engine::AssetKind::Any;
    request->assetNames = std::move(assetNames);
    request->receiver = std::move(func);
    request->assetBundleName = path;
    // This total is the divisor of the progress that Update reports.
    assetCount += static_cast<int>(request->assetNames.size());
    m_LoadRequests_[path].push_back(std::move(request));
    // Two requests for one bundle list its path twice, while their requests share one list in the
    // map.
    abNameList.push_back(path);
    abNameIndex = 0;
}

void ResourceManager::Loading() {
    // "<" rather than "!=": an index left past the end never reads outside the list.
    if (abNameIndex >= 0 && abNameIndex < static_cast<int>(abNameList.size())) {
        const std::string path = abNameList[abNameIndex];
        // The index moves on before the routine starts, because that routine calls Loading() again
        // when it finishes. With two queued paths the calls see index 0, 1 and then 2, which leads
        // to the final pass.
        ++abNameIndex;
        StartRoutine(OnLoadAsset_(path));
        return;
    }
    // An empty queue also lands here, so the finish receiver, if set, is called with an empty
    // list.
    FinalPass();
}

void ResourceManager::FinalPass() {
    // The batch is taken out before any receiver runs: a receiver that queues new requests starts a
    // new batch instead of having its requests dropped with this one.
    std::vector<std::string> paths = std::move(abNameList);
    abNameList.clear();
    abNameIndex = 0;
    AssetList allAssets;
    for (const std::string& path : paths) {
        auto it = m_LoadRequests_.find(path);
        // A path queued twice is delivered on its first visit, which erases the list; the second
        // visit skips it here. Paths whose bundle failed to load have no list either.
        if (it == m_LoadRequests_.end())
            continue;
        RequestList list = std::move(it->second);
        m_LoadRequests_.erase(it);
        for (const auto& request : list) {
            // The test must come before Deliver, which empties the receiver. Assets that failed to
            // load stay in the lists as null entries.
            if (request->receiver)
                allAssets.insert(allAssets.end(), request->assetList.begin(), request->assetList.end());
            Deliver(*request, request->assetList);
        }
    }
    // Called through a copy: the receiver may replace itself.
    if (const AssetAction finish = m_loadingFinishFunc)
        binding::GuardScriptCall("ResourceManager.luaLoadingFinishFunc", [&] { finish(allAssets); });
}

void ResourceManager::Deliver(LoadAssetRequest& request, const AssetList& assets) {
    if (!request.receiver)
        return;
    // Cleared before the call: a receiver is called once, also when it makes new requests.
    const AssetAction receiver = std::exchange(request.receiver, nullptr);
    binding::GuardScriptCall("ResourceManager: a receiver of " + request.assetBundleName,
                             [&] { receiver(assets); });
}

// --- unloading ---

void ResourceManager::UnloadAssetBundle(const std::string& abName, bool isThorough) {
    const std::string path = ResolveOrThrow(abName, "UnloadAssetBundle");
    UnloadAssetBundleInternal(path, isThorough);
    UnloadDependencies(path, isThorough);
    // The cache goes even while other references keep the bundle loaded, so a later batch request
    // asks the bundle for the asset again.
    if (auto it = m_Templates.find(path); it != m_Templates.end())
        it->second.clear();
}

void ResourceManager::UnloadAssetBundleInternal(const std::string& abName, bool isThorough) {
    AssetBundleInfo* info = GetLoadedAssetBundle(abName);
    if (!info)
        return;
    // A count of 2 drops to 1 and the bundle stays; 1 drops to 0 and it goes on to unload. A new
    // record starts at 0, so releasing it uncounted gives -1, which also passes.
    if (--info->m_ReferencedCount > 0)
        return;
    // A typed routine looks the bundle up again for each asset, so the record stays while its
    // request list exists.
    if (m_LoadRequests.count(abName))
        return;
    if (info->m_AssetBundle)
        info->m_AssetBundle->Unload(isThorough);
    // The erase ends the life of info, and abName must not refer to the erased key because it is
    // logged next.
    m_LoadedAssetBundles.erase(abName);
    engine::log::Info(abName + " has been unloaded successfully");
}

void ResourceManager::UnloadDependencies(const std::string& abName, bool isThorough) {
    auto it = m_Dependencies.find(abName);
    if (it == m_Dependencies.end())
        return;
    // Taking the record out means a repeated unload does not release the dependencies again until
    // a fetch records them anew.
    const std::vector<std::string> dependencies = std::move(it->second);
    m_Dependencies.erase(it);
    for (const std::string& dependency : dependencies)
        UnloadAssetBundleInternal(dependency, isThorough);
}

// --- names and lookups ---

std::optional<std::string> ResourceManager::GetRealAssetPath(const std::string& abName) const {
    std::string lowered;
    std::optional<std::string> path = ResolveBundlePath(abName, m_AllManifest, &lowered);
    if (!path)
        engine::log::Error("GetRealAssetPath Error:>>" + lowered);
    return path;
}

std::string ResourceManager::ResolveOrThrow(const std::string& abName, const char* operation) const {
    std::optional<std::string> path = GetRealAssetPath(abName);
    if (!path)
        throw ResourceError(std::string(operation) + ": no bundle of the bundle list matches '" + abName +
                            "'");
    return *path;
}

std::pair<std::string, engine::Hash128> ResourceManager::GetFileNameHash128(const std::string& url) {
    return SplitBundleEntry(url, AppConst::UpdateMode);
}

// Null can also mean that the bundle is loaded but a recorded dependency is not. The loading
// routines then run the fetch again, which brings in the missing dependency and keeps the existing
// record. The pointer is valid until the record is erased.
AssetBundleInfo* ResourceManager::GetLoadedAssetBundle(const std::string& abName) {
    auto it = m_LoadedAssetBundles.find(abName);
    if (it == m_LoadedAssetBundles.end())
        return nullptr;
    if (auto deps = m_Dependencies.find(abName); deps != m_Dependencies.end())
        for (const std::string& dependency : deps->second)
            if (!m_LoadedAssetBundles.count(dependency))
                return nullptr;
    return &it->second;
}

// Unlike GetLoadedAssetBundle, this ignores dependencies, so it can give a count where that lookup
// returns null.
std::optional<int> ResourceManager::ReferenceCount(const std::string& path) const {
    auto it = m_LoadedAssetBundles.find(path);
    if (it == m_LoadedAssetBundles.end())
        return std::nullopt;
    return it->second.m_ReferencedCount;
}

bool ResourceManager::HasPendingRequests(const std::string& path) const {
    return m_LoadRequests.count(path) > 0 || m_LoadRequests_.count(path) > 0;
}

// --- frame step ---

void ResourceManager::Update() {
    // Only batch requests raise assetCount, and the test for less than 1 also prevents a division
    // by zero below.
    if (!CurRequest || !m_loadingProgressFunc || assetCount < 1)
        return;
    const float count = static_cast<float>(assetCount);
    // The finished count already includes the asset being loaded, since the routines raise it
    // beforehand. With 4 assets and the first at 0.5, this gives 1/4 + 1/4 * 0.5 = 0.375.
    float progress =
        static_cast<float>(curLoadFinishAssetCount) / count + (1.0f / count) * CurRequest->Progress();
    // The sum can pass 1: the fourth of 4 assets at 0.5 gives 1.125, reported as 1. Zeroing
    // assetCount then stops further reports until new batch requests are queued.
    if (progress >= 1.0f) {
        CurRequest.reset();
        assetCount = 0;
        curLoadFinishAssetCount = 0;
        progress = 1.0f;
    }
    const ProgressAction report = m_loadingProgressFunc; // the receiver may replace itself
    binding::GuardScriptCall("ResourceManager.luaLoadingProgressFunc", [&] { report(progress); });
}

void ResourceManager::OnDestroy() {
    // Receivers (and the script functions they hold) die with their owner: nothing is called after this.
    DropAll(m_LoadRequests);
    DropAll(m_LoadRequests_);
    m_loadingProgressFunc = nullptr;
    m_loadingFinishFunc = nullptr;
    CurRequest.reset();
}

} // namespace hall
