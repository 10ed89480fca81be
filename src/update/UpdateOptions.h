#pragma once
// How a GameManager runs its update, fixed when it is constructed: the start-up plan builds it from
// the host's settings, tests give their own.

#include "core/AppConst.h"
#include "core/ReleaseSignature.h"
#include "update/GameScripts.h"

#include <functional>
#include <memory>
#include <vector>

namespace hall {

struct UpdateOptions {
    /// Whether creation runs the update (tests of the run-time services turn it off).
    bool runOnCreate = true;
    /// The frame rate creation sets (the host gives its configured rate).
    int frameRate = AppConst::GameFrameRate;
    /// Files the download handler creation installs fetches at once (1: one after the other).
    int downloadLanes = 1;
    /// The keys every version list must be signed by ([update] public_key); empty: updates are not
    /// signed and nothing is checked.
    std::vector<ReleasePublicKey> releaseKeys;
    /// The script world of a new instance; null: LuaGameScripts.
    std::function<std::shared_ptr<IGameScripts>()> scripts;
};

} // namespace hall
