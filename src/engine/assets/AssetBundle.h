#pragma once
// A loaded asset bundle: a zip archive of assets described by its bundle.json (see BundleFormat.h).
// Assets are decoded on request and shared: an asset handed out stays valid after the bundle is
// unloaded, for as long as someone holds it.

#include "engine/Object.h"
#include "engine/assets/AssetKind.h"
#include "engine/assets/AssetOperation.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Texture2D.h"
#include "engine/assets/ZipArchive.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AssetBundle;

/// The readable content of a bundle, shared with background jobs so that unloading never pulls the
/// archive from under a decode in flight.
struct BundleContent {
    std::string bundleName;
    ZipReader archive;
    BundleIndex index;

    /// Checks the name, opens the archive and reads and checks its index. Throws AssetError.
    BundleContent(std::string name, std::vector<std::uint8_t> bytes);
};

/// Loading a bundle from bytes over frames (archive and index checks run in the background).
class AssetBundleCreateRequest : public AssetOperation {
public:
    /// The loaded bundle once done; null when loading failed (see Error()).
    const std::shared_ptr<AssetBundle>& Bundle() const { return m_bundle; }

private:
    friend class AssetBundle;
    AssetBundleCreateRequest(std::vector<std::uint8_t> bytes, std::string bundleName);
    std::string TakeResult() override;

    // Written by the job before it finishes, read by TakeResult after; shared so that a request
    // dropped early never has its memory written by a job still running.
    struct JobResult {
        std::shared_ptr<const BundleContent> content;
        std::string error;
    };

    std::string m_bundleName;
    std::shared_ptr<AssetBundle> m_bundle;
    std::shared_ptr<JobResult> m_job = std::make_shared<JobResult>();
};

/// Loading one asset of a bundle over frames.
class AssetBundleRequest : public AssetOperation {
public:
    /// The asset once done; null when it could not be loaded (see Error()).
    const std::shared_ptr<Object>& Asset() const { return m_asset; }
    template <class T>
    std::shared_ptr<T> AssetAs() const {
        return std::dynamic_pointer_cast<T>(m_asset);
    }

private:
    friend class AssetBundle;
    AssetBundleRequest() = default;
    std::string TakeResult() override;

    struct JobResult {
        std::shared_ptr<Object> asset;
        std::string error;
    };

    std::weak_ptr<AssetBundle> m_bundle;
    std::string m_bundleName;
    std::string m_assetName;
    AssetKind m_produce = AssetKind::Any;
    std::shared_ptr<Object> m_asset;
    std::shared_ptr<JobResult> m_job = std::make_shared<JobResult>();
};

/// A bundle loaded from memory. Main thread only (background jobs get their own share of the content).
class AssetBundle : public Object, public std::enable_shared_from_this<AssetBundle> {
public:
    /// Loads a bundle from its (already unscrambled) bytes. `bundleName` is its relative path
    /// ("hall.assetbundle", "StreamingAssets"). Throws AssetError naming the bundle and the entry for a
    /// refused name, an empty file, bytes that are not a zip archive, a missing or bad bundle.json, an
    /// unknown asset kind, or an asset whose entry is missing.
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<std::uint8_t> bytes,
                                                       std::string bundleName);
    /// The same checks, in the background; never throws (failures land in Error()).
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::vector<std::uint8_t> bytes,
                                                                         std::string bundleName);
    /// Reads a scrambled bundle file, unscrambles it with `key` and loads it (tools and tests).
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::filesystem::path& file, std::uint8_t key,
                                                     std::string bundleName);

    const std::string& BundleName() const { return Name(); }
    /// Every asset name, sorted; empty once unloaded.
    std::vector<std::string> GetAllAssetNames() const;
    bool Contains(std::string_view assetName) const;
    /// The packed kind of an asset; nullopt when there is none of that name (or after unloading).
    std::optional<AssetKind> KindOf(std::string_view assetName) const;

    /// The asset `assetName` as `kind` (Any: as packed; a Sprite from a texture asset and the Texture2D
    /// of a sprite asset also work). Loading it again while the bundle is loaded returns the same
    /// object. Null when the bundle has no such asset, the kind does not fit, or the bundle is unloaded.
    /// Throws AssetError naming the bundle and the entry when the entry's data is bad.
    std::shared_ptr<Object> LoadAsset(std::string_view assetName, AssetKind kind = AssetKind::Any);
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view assetName, AssetKind kind) {
        return std::dynamic_pointer_cast<T>(LoadAsset(assetName, kind));
    }
    /// The same over frames, decoding in the background, with a progress value. Never throws.
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view assetName,
                                                       AssetKind kind = AssetKind::Any);

    /// Releases the archive; no asset can be loaded afterwards. With `unloadAllLoadedObjects` the
    /// bundle also lets go of every object it loaded at once (each lives on only while something else
    /// holds it); without, it keeps them alive for as long as this bundle object lives.
    void Unload(bool unloadAllLoadedObjects);
    bool IsUnloaded() const { return m_content == nullptr; }

    /// Objects this bundle currently keeps alive (tests and diagnostics).
    std::size_t LoadedObjectCount() const { return m_loaded.size(); }

    struct PassKey {
    private:
        PassKey() = default;
        friend class AssetBundle;
        friend class AssetBundleCreateRequest;
    };
    AssetBundle(PassKey, std::shared_ptr<const BundleContent> content);

private:
    friend class AssetBundleRequest;
    static std::string CacheKey(std::string_view assetName, AssetKind produced);
    /// Records a freshly decoded object; answers the one already recorded if another load came first.
    std::shared_ptr<Object> Remember(const BundleAssetInfo& info, AssetKind produced,
                                     std::shared_ptr<Object> object);
    std::shared_ptr<Texture2D> KnownTexture(const std::string& entry) const;

    std::shared_ptr<const BundleContent> m_content;
    std::map<std::string, std::shared_ptr<Object>> m_loaded;
    std::map<std::string, std::shared_ptr<Texture2D>> m_textures; // by entry, shared by sprites
};

/// Waiting in a routine polls the request once per frame (chosen over the plain operation wait, which
/// does not poll).
WaitUntil operator co_await(std::shared_ptr<AssetBundleCreateRequest> op);
WaitUntil operator co_await(std::shared_ptr<AssetBundleRequest> op);

} // namespace engine
