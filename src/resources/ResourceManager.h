#pragma once
// ResourceManager: the manager ("ResourceManager" on the manager host object) through which the host
// and the scripts get assets from asset bundles. It resolves bundle names, fetches bundle files from
// the data directory or else the packaged content, unscrambles and loads them with their dependencies,
// loads the assets over frames and hands them to a receiver, and counts references per bundle. Main
// thread only; waiting is done by routines this component owns. Receivers are plain callables: the
// script registration (wrap_ResourceManager.cpp) turns script functions into them.
//
// Two request paths:
//   typed  (LoadAsset with a kind; LoadTemplate, LoadAsset_texture/_Text/_Audio, Initialize): served at
//          once by one routine per bundle, which later requests for that bundle join;
//   batch  (LoadAsset without a kind, then Loading): bundles worked one after another, assets
//          cached per bundle, progress reported every frame, all receivers called at the end.

#include "core/Base.h"
#include "engine/Routine.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/Hash128.h"
#include "resources/ResourceTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace hall {

/// The asset bundle manager.
class ResourceManager : public Manager {
public:
    using RequestList = std::vector<std::shared_ptr<LoadAssetRequest>>;

    ResourceManager() = default;
    ~ResourceManager() override;

    // --- initialisation ---
    /// Loads the manifest asset "AssetBundleManifest" of bundle `manifestName` ("StreamingAssets");
    /// once it arrives it becomes the manifest and its bundle list replaces m_AllManifest. `initOK` is
    /// called then (not when the manifest bundle fails to load).
    void Initialize(const std::string& manifestName, std::function<void()> initOK);

    // --- typed path ---
    void LoadTemplate(const std::string& abName, const std::string& assetName, AssetAction func);
    void LoadTemplate(const std::string& abName, std::vector<std::string> assetNames, AssetAction func);
    void LoadAsset_texture(const std::string& abName, std::vector<std::string> assetNames, AssetAction func);
    void LoadAsset_Text(const std::string& abName, std::vector<std::string> assetNames, AssetAction func);
    void LoadAsset_Audio(const std::string& abName, std::vector<std::string> assetNames, AssetAction func);
    /// The typed request: assets of `type` from the bundle, to `action` (may be empty). Throws
    /// ResourceError when the bundle name does not resolve (nothing is queued). A receiver that throws
    /// is logged; the loading goes on.
    void LoadAsset(engine::AssetKind type, const std::string& abName, std::vector<std::string> assetNames,
                   AssetAction action);

    // --- batch path ---
    /// Queues a batch request; nothing is fetched until Loading(). Throws ResourceError when the bundle
    /// name does not resolve. The final pass hands the assets of every request with a receiver to the
    /// finish receiver too.
    void LoadAsset(const std::string& abName, std::vector<std::string> assetNames, AssetAction func);
    /// Starts the batch, continues it with the next queued bundle, or runs its final pass.
    void Loading();

    // --- unloading ---
    /// Releases one reference of the bundle and one of each dependency recorded for it; a bundle whose
    /// count falls to zero (and that no typed request waits for) is unloaded. `isThorough` also lets the
    /// bundle drop the objects it loaded (those handed out stay alive while held). Throws ResourceError
    /// when the bundle name does not resolve.
    void UnloadAssetBundle(const std::string& abName, bool isThorough);

    // --- names and lookups ---
    /// The bundle path of a short or full name; nothing (with the error line "GetRealAssetPath
    /// Error:>>" + name) when a present bundle list has no match.
    std::optional<std::string> GetRealAssetPath(const std::string& abName) const;
    /// The file name and hash of a bundle list entry (see SplitBundleEntry); follows AppConst::UpdateMode.
    static std::pair<std::string, engine::Hash128> GetFileNameHash128(const std::string& url);
    /// The record of a loaded bundle by path, only when every dependency recorded for it is loaded too.
    AssetBundleInfo* GetLoadedAssetBundle(const std::string& abName);

    /// Unscrambles already fetched bundle bytes and loads them over frames; records the bundle under
    /// `abName` with count 0. Returns the routine's id (0 when it could not start).
    engine::RoutineId DeclassifiedDocument(std::vector<std::uint8_t> _encryptedData, std::string abName);

    // --- script-visible state ---
    /// Every known bundle path; absent until Initialize or the update driver sets it.
    std::optional<std::vector<std::string>> m_AllManifest;
    /// The batch's receivers: progress every frame while an asset loads, the finish receiver at the
    /// final pass. Empty when unset.
    const ProgressAction& LoadingProgressFunc() const { return m_loadingProgressFunc; }
    const AssetAction& LoadingFinishFunc() const { return m_loadingFinishFunc; }
    void SetLoadingProgressFunc(ProgressAction func) { m_loadingProgressFunc = std::move(func); }
    void SetLoadingFinishFunc(AssetAction func) { m_loadingFinishFunc = std::move(func); }

    // --- observation (the update driver, diagnostics, tests) ---
    const std::string& BaseDownloadingURL() const { return m_BaseDownloadingURL; }
    const std::shared_ptr<engine::AssetBundleManifest>& Manifest() const { return m_AssetBundleManifest; }
    const std::map<std::string, AssetBundleInfo>& LoadedAssetBundles() const { return m_LoadedAssetBundles; }
    const std::map<std::string, std::vector<std::string>>& Dependencies() const { return m_Dependencies; }
    /// The reference count of a loaded bundle by path; nullopt when it is not loaded.
    std::optional<int> ReferenceCount(const std::string& path) const;
    /// True while a typed routine or a batch holds requests for the path.
    bool HasPendingRequests(const std::string& path) const;

protected:
    void Update() override;
    void OnDestroy() override;

private:
    // Routines (ResourceLoading.cpp).
    engine::Routine OnLoadAsset(std::string abName);
    engine::Routine OnLoadAsset_(std::string abName);
    /// Fetches and loads one bundle after its dependencies, for both paths: a dependency that another
    /// routine is fetching is waited for, one that is missing is fetched here.
    engine::Routine OnLoadAssetBundle(std::string abName, engine::AssetKind type);
    /// Waits for a fetch of the bundle that is already running, or runs one.
    engine::Routine FetchOrWait(std::string abName, engine::AssetKind type);
    engine::Routine DeclassifiedDocumentRoutine(std::vector<std::uint8_t> data, std::string abName);

    /// Calls a request's receivers once each with its results, then clears them.
    void Deliver(LoadAssetRequest& request, const AssetList& assets);
    void UnloadAssetBundleInternal(const std::string& abName, bool isThorough);
    void UnloadDependencies(const std::string& abName, bool isThorough);
    void FinalPass();
    /// Forgets the requests of a path, dropping their receivers uncalled.
    void DropRequests(std::map<std::string, RequestList>& requests, const std::string& path);
    std::string ResolveOrThrow(const std::string& abName, const char* operation) const;
    bool IsFetching(const std::string& path) const { return m_Fetching.count(path) > 0; }

    std::string m_BaseDownloadingURL;
    std::shared_ptr<engine::AssetBundleManifest> m_AssetBundleManifest;
    std::map<std::string, std::vector<std::string>> m_Dependencies;
    std::map<std::string, AssetBundleInfo> m_LoadedAssetBundles;
    std::map<std::string, RequestList> m_LoadRequests;
    std::map<std::string, RequestList> m_LoadRequests_;
    std::map<std::string, std::map<std::string, std::shared_ptr<engine::Object>>> m_Templates;
    std::vector<std::string> abNameList;
    int abNameIndex = 0;
    int assetCount = 0;
    int curLoadFinishAssetCount = 0;
    ProgressAction m_loadingProgressFunc;
    AssetAction m_loadingFinishFunc;
    std::shared_ptr<engine::AssetBundleRequest> CurRequest;
    /// Bundles whose fetch routine runs: a second fetch of one waits for it instead of loading it twice.
    std::set<std::string> m_Fetching;
};

} // namespace hall
