#pragma once
// The records of the asset bundle manager: a loaded bundle with its reference count, one load request,
// and the description of a downloadable package.

#include "engine/Object.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetKind.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace hall {

/// Assets handed to a receiver, in the order of the requested names; an asset that could not be
/// loaded is a null entry. Shared: an asset stays valid after its bundle is unloaded.
using AssetList = std::vector<std::shared_ptr<engine::Object>>;

/// A receiver of loaded assets (host code, or a script function through the script registration).
using AssetAction = std::function<void(const AssetList& assets)>;

/// A receiver of the batch's progress, 0 to 1.
using ProgressAction = std::function<void(float progress)>;

/// A bundle name that does not resolve, raised to the caller of a load or unload.
class ResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A loaded bundle and how many requests hold it.
struct AssetBundleInfo {
    std::shared_ptr<engine::AssetBundle> m_AssetBundle;
    int m_ReferencedCount = 0;
};

/// One request for assets of one bundle; the receiver is called once and then cleared.
struct LoadAssetRequest {
    engine::AssetKind assetType = engine::AssetKind::Any;
    std::vector<std::string> assetNames;
    AssetAction receiver; ///< may be empty: the request only loads (and counts a reference)
    AssetList assetList;
    std::string assetBundleName;
};

/// One downloadable package as a server describes it (no host operation creates or reads one).
struct PackInfo {
    std::string resVersion;
    std::string md5;
    int size = 0; ///< expected byte size of the file
    std::string url;

    /// "resVersion: ..., md5: ..., size: ..., url: ..."
    std::string ToString() const;
};

} // namespace hall
