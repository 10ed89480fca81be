// Script registration of scene management (module "Engine"): SceneManager (loading by name, at once
// or over frames, the active scene), Scene snapshots, and the asynchronous operations that loads
// hand out (scene loads, bundle and asset loads). A load replaces the active scene at the end of
// the frame.

#include "binding/Binding.h"
#include "engine/AsyncOperation.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetOperation.h"
#include "script/enginetypes/EngineTypeOpeners.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hall::enginetypes {

namespace {

// Every SceneManager function goes through this on each call, so none of them holds a manager that
// may since have gone. A null manager becomes a script error.
engine::SceneManager& Scenes() {
    engine::SceneManager* scenes = engine::CurrentScenes();
    if (!scenes)
        throw std::runtime_error("no engine is running");
    return *scenes;
}

/// A scene as a script sees it at the moment it asked: scenes are replaced by loads, so scripts get
/// a copy (name, path, root objects by handle) rather than the scene itself.
struct SceneSnapshot {
    // An empty name marks a snapshot that stands for no scene; IsValid tests nothing else.
    std::string name;
    std::string path;
    bool isLoaded = false;
    // Handles instead of raw pointers, because a snapshot can outlive its scene: RootObjects asks
    // each handle again and leaves out those that give null.
    std::vector<engine::Handle<engine::GameObject>> roots;

    static SceneSnapshot Of(const engine::Scene& scene) {
        // The initialiser list follows the order in which the fields are declared, so moving a
        // field means changing this line as well. The roots start empty and are filled below.
        SceneSnapshot s{scene.Name(), scene.Path(), scene.IsLoaded(), {}};
        for (engine::GameObject* root : scene.RootObjects())
            s.roots.emplace_back(root);
        return s;
    }
};
std::string SceneName(const SceneSnapshot& s) {
    return s.name;
}
std::string ScenePath(const SceneSnapshot& s) {
    return s.path;
}
// Counts the roots recorded when the snapshot was taken, not those still alive. With three
// recorded and one destroyed since, rootCount stays 3 while GetRootGameObjects returns two.
int RootCount(const SceneSnapshot& s) {
    return static_cast<int>(s.roots.size());
}
std::vector<engine::GameObject*> RootObjects(const SceneSnapshot& s) {
    std::vector<engine::GameObject*> out;
    for (const auto& h : s.roots)
        if (engine::GameObject* go = h.Get())
            out.push_back(go);
    return out;
}
// Judged from the recorded name, so the answer for a given snapshot does not change when a later
// load replaces the scene. Use isLoaded, or a fresh snapshot, for questions about loading.
bool IsValid(const SceneSnapshot& s) {
    return !s.name.empty();
}
using SceneB = binding::ClassBuilder<SceneSnapshot>;
const binding::Member kSceneMembers[] = {
    SceneB::ReadOnly<&SceneName>("name"),
    SceneB::ReadOnly<&ScenePath>("path"),
    SceneB::ReadOnly<&SceneSnapshot::isLoaded>("isLoaded"),
    SceneB::ReadOnly<&RootCount>("rootCount"),
    SceneB::Method<&RootObjects>("GetRootGameObjects"),
    SceneB::Method<&IsValid>("IsValid"),
};

// --- SceneManager (static) ---
struct SceneManagement {};

bool LoadScene(std::string_view name) {
    return Scenes().LoadScene(name);
}
// The operation is shared with the script, which can keep it across frames and read isDone,
// progress or allowSceneActivation while the load goes on.
std::shared_ptr<engine::SceneLoadOperation> LoadSceneAsync(std::string_view name) {
    return Scenes().LoadSceneAsync(name);
}
// Takes a fresh snapshot on each call. A script that keeps the result across a load still holds
// the old scene's name and roots, and must ask again to see the new one.
SceneSnapshot ActiveScene() {
    return SceneSnapshot::Of(Scenes().GetActiveScene());
}
int SceneCount() {
    return static_cast<int>(Scenes().LoadedScenes().size());
}
SceneSnapshot SceneAt(int index) {
    // The list is fetched once, so the range check, the message and the access all use the same
    // size.
    std::vector<engine::Scene*> scenes = Scenes().LoadedScenes();
    // The sign is tested before the cast to an unsigned type. With two scenes, 0 and 1 are valid,
    // while 2 throws "index 2 out of range (sceneCount 2)".
    if (index < 0 || static_cast<std::size_t>(index) >= scenes.size())
        throw std::out_of_range("GetSceneAt: index " + std::to_string(index) + " out of range (sceneCount " +
                                std::to_string(scenes.size()) + ")");
    return SceneSnapshot::Of(*scenes[static_cast<std::size_t>(index)]);
}

using B = binding::ClassBuilder<SceneManagement>;
const binding::Member kMembers[] = {
    B::Static<&LoadScene>("LoadScene"),        B::Static<&LoadSceneAsync>("LoadSceneAsync"),
    B::Static<&ActiveScene>("GetActiveScene"), B::Static<&SceneAt>("GetSceneAt"),
    B::ReadOnly<&SceneCount>("sceneCount"),
};

// --- asynchronous operations ---
/// Asset operations advance when polled on the main thread; a script reading one polls it, so a
/// script waiting on isDone sees the load finish without anyone else driving it.
void PollIfAsset(const engine::AsyncOperation& op) {
    // The cast gives null for an operation of another kind, such as a scene load, which is then
    // left alone. The const_cast is there because the getters take the operation as const, while
    // polling moves it on.
    if (auto* asset = dynamic_cast<engine::AssetOperation*>(const_cast<engine::AsyncOperation*>(&op)))
        asset->Poll();
}
bool IsDone(const engine::AsyncOperation& op) {
    // Polling comes before the read, so a load that finishes in this very poll is reported as done
    // at once and not one read later.
    PollIfAsset(op);
    return op.IsDone();
}
float Progress(const engine::AsyncOperation& op) {
    PollIfAsset(op);
    return op.Progress();
}
// Does not poll, and neither does `failed`: both report the state left by the last poll. A script
// should read isDone first and then ask for the error.
std::string Error(const engine::AsyncOperation& op) {
    return op.Error();
}
using OpB = binding::ClassBuilder<engine::AsyncOperation>;
const binding::Member kOpMembers[] = {
    OpB::ReadOnly<&IsDone>("isDone"),
    OpB::ReadOnly<&Progress>("progress"),
    OpB::ReadOnly<&engine::AsyncOperation::Failed>("failed"),
    OpB::ReadOnly<&Error>("error"),
    OpB::Property<&engine::AsyncOperation::AllowSceneActivation,
                  &engine::AsyncOperation::SetAllowSceneActivation>("allowSceneActivation"),
};

std::string LoadName(const engine::SceneLoadOperation& op) {
    return op.SceneName();
}
using SceneOpB = binding::ClassBuilder<engine::SceneLoadOperation>;
const binding::Member kSceneOpMembers[] = {
    SceneOpB::ReadOnly<&LoadName>("sceneName"),
};

// Takes the operation as non-const, so it can poll without the cast used above. Reading `asset`
// therefore advances the request by itself, even if the script never looks at isDone. The result
// is shared, so it can outlive the request.
std::shared_ptr<engine::Object> RequestAsset(engine::AssetBundleRequest& op) {
    op.Poll();
    return op.Asset();
}
using AssetOpB = binding::ClassBuilder<engine::AssetBundleRequest>;
const binding::Member kAssetOpMembers[] = {
    AssetOpB::ReadOnly<&RequestAsset>("asset"),
};

// The bundle counterpart of RequestAsset: poll first, then hand out whatever bundle the request
// holds after that poll.
std::shared_ptr<engine::AssetBundle> RequestBundle(engine::AssetBundleCreateRequest& op) {
    op.Poll();
    return op.Bundle();
}
using BundleOpB = binding::ClassBuilder<engine::AssetBundleCreateRequest>;
const binding::Member kBundleOpMembers[] = {
    BundleOpB::ReadOnly<&RequestBundle>("assetBundle"),
};

} // namespace

// Bases are registered before the classes that name them in Describe<Base>: AsyncOperation, then
// AssetOperation, then the two asset requests. Keep this order when adding an operation.
void OpenSceneManagement(binding::State& state) {
    state.Register(SceneB::Describe(kModule, "Scene", kSceneMembers));
    state.Register(B::Describe(kModule, "SceneManager", kMembers));
    // Operations are registered with shared ownership to match the shared_ptr that LoadSceneAsync
    // returns: a script's reference keeps the operation alive.
    state.Register(OpB::Describe(kModule, "AsyncOperation", kOpMembers, binding::Ownership::Shared));
    state.Register(SceneOpB::Describe<engine::AsyncOperation>(kModule, "SceneLoadOperation", kSceneOpMembers,
                                                              binding::Ownership::Shared));
    // Has no members of its own, hence the empty span. It is registered as the link through which
    // both asset requests inherit isDone, progress and the rest from AsyncOperation.
    state.Register(binding::ClassBuilder<engine::AssetOperation>::Describe<engine::AsyncOperation>(
        kModule, "AssetOperation", std::span<const binding::Member>(), binding::Ownership::Shared));
    state.Register(AssetOpB::Describe<engine::AssetOperation>(kModule, "AssetBundleRequest", kAssetOpMembers,
                                                              binding::Ownership::Shared));
    state.Register(BundleOpB::Describe<engine::AssetOperation>(kModule, "AssetBundleCreateRequest",
                                                               kBundleOpMembers, binding::Ownership::Shared));
}

} // namespace hall::enginetypes
