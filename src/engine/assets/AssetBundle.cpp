/*
 * Opens asset archives and hands out decoded objects, keeping one object per asset name and
 * produced kind. Bytes become a BundleContent, which checks the archive and its index up front; an
 * AssetBundle then looks assets up in that index, decodes them and remembers the results. The
 * asynchronous requests do the slow part in a job that writes its object or error text to shared
 * job data, and TakeResult later moves the outcome into the request. Content is shared, so a
 * running job can finish after the bundle is unloaded.
 */
#include "engine/assets/AssetBundle.h"

#include "engine/assets/AssetDecoder.h"
#include "engine/assets/BundleScramble.h"

#include <fstream>
#include <iterator>

namespace engine {

namespace {

// Throws before the archive is opened, so a refused name never gets as far as parsing.
std::string CheckedName(std::string name) {
    if (!IsValidBundleName(name))
        throw AssetError(BundleContext(name) +
                         ": the bundle name is refused (absolute, '..', '\\' or empty part)");
    return name;
}

std::string NoAssetText(std::string_view bundleName, std::string_view assetName, AssetKind kind) {
    return BundleContext(bundleName) + ": no asset '" + std::string(assetName) + "' of kind " +
           std::string(AssetKindName(kind));
}

} // namespace

// The archive's initialisers read bundleName, so bundleName must stay declared before archive in
// the class. Construction either yields a fully checked bundle or throws AssetError.
BundleContent::BundleContent(std::string name, std::vector<std::uint8_t> bytes)
    : bundleName(CheckedName(std::move(name))),
      archive(bytes.empty() ? throw AssetError(BundleContext(bundleName) + ": the file is empty")
                            : std::move(bytes),
              BundleContext(bundleName)) {
    if (!archive.Has(kBundleIndexEntry))
        throw AssetError(BundleContext(bundleName, kBundleIndexEntry) + ": missing from the archive");
    // The index may unpack to at most 16 MiB.
    std::vector<std::uint8_t> json = archive.Read(kBundleIndexEntry, 16u * 1024 * 1024);
    index = ParseBundleIndex(json, bundleName);
    // Checking each listed entry here makes an incomplete bundle fail when it is opened, not later
    // when one asset is first requested.
    for (const BundleAssetInfo& asset : index.assets)
        if (!archive.Has(asset.entry))
            throw AssetError(BundleContext(bundleName, asset.entry) + ": missing from the archive (asset '" +
                             asset.name + "')");
}

// --- AssetBundleCreateRequest ---

AssetBundleCreateRequest::AssetBundleCreateRequest(std::vector<std::uint8_t> bytes, std::string bundleName)
    : m_bundleName(std::move(bundleName)) {
    // The job captures the shared job data and its own name and bytes, not the request itself.
    // Failures are stored as text for TakeResult to return.
    Start([job = m_job, bytes = std::move(bytes), name = m_bundleName](Shared& shared) mutable {
        try {
            job->content = std::make_shared<const BundleContent>(name, std::move(bytes));
            shared.progress.store(0.9f);
        } catch (const AssetError& e) {
            job->error = e.what();
        } catch (const std::bad_alloc&) {
            job->error = BundleContext(name) + ": out of memory";
        }
    });
}

// Returns an empty string on success, otherwise the error text. It moves m_job out, so it can run
// only once per request.
std::string AssetBundleCreateRequest::TakeResult() {
    auto job = std::move(m_job);
    if (!job->content)
        return job->error.empty() ? BundleContext(m_bundleName) + ": not loaded" : job->error;
    m_bundle = std::make_shared<AssetBundle>(AssetBundle::PassKey{}, std::move(job->content));
    return {};
}

// --- AssetBundleRequest ---

std::string AssetBundleRequest::TakeResult() {
    auto job = std::move(m_job);
    if (!job->asset)
        return job->error.empty() ? NoAssetText(m_bundleName, m_assetName, m_produce) : job->error;
    m_asset = std::move(job->asset);
    // Keep one object per asset while the bundle is loaded, even when a synchronous load came first.
    if (auto bundle = m_bundle.lock(); bundle && !bundle->IsUnloaded())
        if (const BundleAssetInfo* info = bundle->m_content->index.Find(m_assetName))
            m_asset = bundle->Remember(*info, m_produce, m_asset);
    return {};
}

// --- AssetBundle ---

AssetBundle::AssetBundle(PassKey, std::shared_ptr<const BundleContent> content)
    : m_content(std::move(content)) {
    SetName(m_content->bundleName);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<std::uint8_t> bytes,
                                                         std::string bundleName) {
    auto content = std::make_shared<const BundleContent>(std::move(bundleName), std::move(bytes));
    return std::make_shared<AssetBundle>(PassKey{}, std::move(content));
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::vector<std::uint8_t> bytes,
                                                                           std::string bundleName) {
    return std::shared_ptr<AssetBundleCreateRequest>(
        new AssetBundleCreateRequest(std::move(bytes), std::move(bundleName)));
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::filesystem::path& file, std::uint8_t key,
                                                       std::string bundleName) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw AssetError(BundleContext(bundleName) + ": cannot open " + file.string());
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw AssetError(BundleContext(bundleName) + ": cannot read " + file.string());
    // The bytes must be unscrambled before LoadFromMemory parses them as an archive. The name is
    // moved only in the last call because the error texts above need it.
    UnscrambleBundleBytes(bytes, key, bundleName);
    return LoadFromMemory(std::move(bytes), std::move(bundleName));
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    if (m_content)
        for (const BundleAssetInfo& asset : m_content->index.assets)
            names.push_back(asset.name);
    return names;
}

bool AssetBundle::Contains(std::string_view assetName) const {
    return m_content && m_content->index.Find(assetName) != nullptr;
}

std::optional<AssetKind> AssetBundle::KindOf(std::string_view assetName) const {
    if (!m_content)
        return std::nullopt;
    const BundleAssetInfo* info = m_content->index.Find(assetName);
    return info ? std::optional<AssetKind>(info->kind) : std::nullopt;
}

// The kind is part of the key because one asset can be produced in more than one form, such as a
// texture and a sprite, each cached as its own object.
std::string AssetBundle::CacheKey(std::string_view assetName, AssetKind produced) {
    return std::string(assetName) + '\n' + std::string(AssetKindName(produced));
}

// Keyed by archive entry and not by asset name, so different assets made from the same entry share
// one texture.
std::shared_ptr<Texture2D> AssetBundle::KnownTexture(const std::string& entry) const {
    auto it = m_textures.find(entry);
    return it == m_textures.end() ? nullptr : it->second;
}

// The first object stored under a key wins; callers must use the returned object, which may not be
// the one they passed in.
std::shared_ptr<Object> AssetBundle::Remember(const BundleAssetInfo& info, AssetKind produced,
                                              std::shared_ptr<Object> object) {
    auto [it, added] = m_loaded.emplace(CacheKey(info.name, produced), object);
    if (!added)
        return it->second;
    // A sprite also records its texture, so a later request for the plain texture of that entry
    // reuses it without reading the archive again.
    if (auto texture = std::dynamic_pointer_cast<Texture2D>(object))
        m_textures.emplace(info.entry, texture);
    else if (auto sprite = std::dynamic_pointer_cast<Sprite>(object))
        m_textures.emplace(info.entry, sprite->Texture());
    return object;
}

// Returns null when the bundle is unloaded, the name is unknown or the asset cannot be produced as
// the requested kind. Errors from reading or decoding are thrown instead.
std::shared_ptr<Object> AssetBundle::LoadAsset(std::string_view assetName, AssetKind kind) {
    if (!m_content)
        return nullptr;
    const BundleAssetInfo* info = m_content->index.Find(assetName);
    if (!info)
        return nullptr;
    const AssetKind produced = ProducedKind(info->kind, kind);
    if (produced == AssetKind::Any)
        return nullptr;
    if (auto it = m_loaded.find(CacheKey(info->name, produced)); it != m_loaded.end())
        return it->second;
    // When the texture is already known, the archive read is skipped and DecodeAsset gets empty
    // bytes together with that texture.
    std::shared_ptr<Texture2D> texture = produced == AssetKind::Texture2D || produced == AssetKind::Sprite
                                             ? KnownTexture(info->entry)
                                             : nullptr;
    std::vector<std::uint8_t> bytes;
    if (!texture)
        bytes = m_content->archive.Read(info->entry);
    return Remember(*info, produced, DecodeAsset(*info, produced, bytes, m_content->bundleName, texture));
}

// Unlike LoadAsset, this never returns null: an unloaded bundle, an unknown name or an unsuitable
// kind gives a request completed at once with an error text.
std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view assetName, AssetKind kind) {
    std::shared_ptr<AssetBundleRequest> request(new AssetBundleRequest());
    // A weak reference keeps a pending request from holding the bundle alive. It relies on the
    // bundle being owned by a shared pointer, as the load functions arrange.
    request->m_bundle = weak_from_this();
    request->m_assetName = std::string(assetName);
    request->m_bundleName = Name();
    const std::string& bundleName = request->m_bundleName;
    if (!m_content) {
        request->CompleteNow(BundleContext(bundleName) + ": the bundle is unloaded");
        return request;
    }
    const BundleAssetInfo* info = m_content->index.Find(assetName);
    const AssetKind produced = info ? ProducedKind(info->kind, kind) : AssetKind::Any;
    if (produced == AssetKind::Any) {
        request->CompleteNow(NoAssetText(bundleName, assetName, kind));
        return request;
    }
    request->m_produce = produced;
    // An asset loaded before completes at once with the cached object, and no job is started.
    if (auto it = m_loaded.find(CacheKey(info->name, produced)); it != m_loaded.end()) {
        request->m_asset = it->second;
        request->CompleteNow();
        return request;
    }
    std::shared_ptr<Texture2D> texture = produced == AssetKind::Texture2D || produced == AssetKind::Sprite
                                             ? KnownTexture(info->entry)
                                             : nullptr;
    // The job holds the content and a copy of the index record but not the bundle, so Unload
    // cannot take the archive away in the middle of a read. The caches are left to TakeResult.
    request->Start([job = request->m_job, content = m_content, info = *info, produced,
                    texture](AssetBundleRequest::Shared& shared) {
        try {
            std::vector<std::uint8_t> bytes;
            if (!texture)
                bytes = content->archive.Read(info.entry);
            shared.progress.store(0.5f);
            job->asset = DecodeAsset(info, produced, bytes, content->bundleName, texture);
            shared.progress.store(0.9f);
        } catch (const AssetError& e) {
            job->error = e.what();
        } catch (const std::bad_alloc&) {
            job->error = BundleContext(content->bundleName, info.entry) + ": out of memory";
        }
    });
    return request;
}

WaitUntil operator co_await(std::shared_ptr<AssetBundleCreateRequest> op) {
    // The explicit conversion picks the AssetOperation overload; passing op unchanged would select
    // this same function again and recurse without end.
    return operator co_await(std::shared_ptr<AssetOperation>(std::move(op)));
}

WaitUntil operator co_await(std::shared_ptr<AssetBundleRequest> op) {
    return operator co_await(std::shared_ptr<AssetOperation>(std::move(op)));
}

// Dropping the content ends further loading, while jobs under way keep their own reference.
// Clearing the caches releases only the bundle's references, so objects still held elsewhere stay
// alive.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    m_content.reset();
    if (unloadAllLoadedObjects) {
        m_loaded.clear();
        m_textures.clear();
    }
}

} // namespace engine
