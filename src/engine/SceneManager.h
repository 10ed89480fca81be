#pragma once
// Scenes: the active scene, the scene of objects kept across loads, lookups over the loaded scenes,
// and loading a scene file by name, synchronously or over several frames.
//
// Scene files live at <engine data path>/scenes/<name>.json (see SceneBuilder.h for the format).
// A load replaces the active scene: its objects are destroyed (OnDisable, OnDestroy) and the file's
// objects are built (Awake, OnEnable; Start on the next frame's Start calls). Objects passed to
// DontDestroyOnLoad stay. A load requested while a frame runs (or from inside a callback) happens at
// the end of that frame, so no caller is destroyed under its own feet.

#include "engine/AsyncOperation.h"
#include "engine/GameObject.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;
class SceneLoadOperation;

/// A loaded scene: a name and its root objects in order.
class Scene {
public:
    const std::string& Name() const { return m_name; }
    /// The file it was loaded from (empty for the start scene and DontDestroyOnLoad).
    const std::string& Path() const { return m_path; }
    bool IsLoaded() const { return m_loaded; }
    const std::vector<GameObject*>& RootObjects() const { return m_roots; }
    std::size_t RootCount() const { return m_roots.size(); }

private:
    friend class SceneManager;
    friend class Engine;
    friend class Transform;
    friend class SceneBuilder;
    std::string m_name;
    std::string m_path;
    bool m_loaded = true;
    std::vector<GameObject*> m_roots;
};

/// Progress of a LoadSceneAsync; done once the new scene is active (or the load failed).
class SceneLoadOperation final : public AsyncOperation {
public:
    SceneLoadOperation();
    ~SceneLoadOperation() override;
    const std::string& SceneName() const { return m_name; }

private:
    friend class SceneManager;
    std::string m_name;
    std::string m_path;
    int m_stage = 0;
    std::string m_text;
    std::unique_ptr<nlohmann::json> m_document; // parsed, until activated
};

class SceneManager {
public:
    explicit SceneManager(Engine& engine);
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    static constexpr const char* kDontDestroyOnLoadName = "DontDestroyOnLoad";

    Scene& GetActiveScene() { return *m_active; }
    Scene& DontDestroyOnLoadScene() { return *m_dontDestroy; }
    /// The active scene, then DontDestroyOnLoad.
    std::vector<Scene*> LoadedScenes() const;

    /// Reads and checks the file now; false (error logged, nothing changed) when it is missing or
    /// malformed or the name is refused. The switch happens now, or at the end of the running frame.
    bool LoadScene(std::string_view name);
    /// Loads over several frames (read, parse, check, activate); progress goes 0 -> 0.9 -> 1.
    std::shared_ptr<SceneLoadOperation> LoadSceneAsync(std::string_view name);
    /// Replaces the active scene with a document already in memory (content from bundles, tests).
    bool LoadSceneFromDocument(std::string_view name, nlohmann::json document, std::string source);

    /// <scenes directory>/<name>.json; nullopt (error logged) for an absolute name, a ".." segment or a
    /// backslash.
    std::optional<std::filesystem::path> ScenePath(std::string_view name) const;
    /// Defaults to <Application::DataPath()>/scenes.
    void SetScenesDirectory(std::filesystem::path directory) { m_scenesDirectory = std::move(directory); }
    std::filesystem::path ScenesDirectory() const;

    GameObject* Find(std::string_view nameOrPath) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> found;
        for (Scene* scene : LoadedScenes()) {
            for (GameObject* root : scene->RootObjects()) {
                for (T* c : root->GetComponentsInChildren<T>(includeInactive)) {
                    if (!c->IsDestroyPending()) {
                        found.push_back(c);
                    }
                }
            }
        }
        return found;
    }
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        auto all = FindObjectsOfType<T>(includeInactive);
        return all.empty() ? nullptr : all.front();
    }
    /// Calls fn for every object of the loaded scenes, depth-first (inactive ones too).
    void ForEachObject(const std::function<void(GameObject*)>& fn) const;

    /// Moves the object's tree to the DontDestroyOnLoad scene. Only root objects can move (a child
    /// gets a warning and stays).
    void DontDestroyOnLoad(GameObject* object);

    /// Called after each scene load with the new active scene.
    int AddSceneLoadedHook(std::function<void(Scene&)> hook);
    void RemoveSceneLoadedHook(int id);

private:
    friend class Engine;
    /// End-of-frame step: a pending synchronous load, then one stage of each asynchronous one.
    void ProcessLoads();
    bool ReadDocument(const std::filesystem::path& path, nlohmann::json& document, std::string& error) const;
    void Activate(const std::string& name, const std::string& path, const nlohmann::json& document,
                  const std::string& source);
    void UnloadActive();

    struct PendingLoad;

    Engine& m_engine;
    std::unique_ptr<Scene> m_active;
    std::unique_ptr<Scene> m_dontDestroy;
    std::filesystem::path m_scenesDirectory;
    std::unique_ptr<PendingLoad> m_pending; // a load asked for while the structure could not change
    std::vector<std::shared_ptr<SceneLoadOperation>> m_async;
    std::vector<std::pair<int, std::function<void(Scene&)>>> m_loadedHooks;
    int m_nextHookId = 1;
};

/// Through the current engine.
void DontDestroyOnLoad(GameObject* object);
/// The current engine's scene manager, or null when no engine exists.
SceneManager* CurrentScenes();

template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    SceneManager* scenes = CurrentScenes();
    return scenes ? scenes->FindObjectsOfType<T>(includeInactive) : std::vector<T*>{};
}

template <class T>
T* FindObjectOfType(bool includeInactive = false) {
    SceneManager* scenes = CurrentScenes();
    return scenes ? scenes->FindObjectOfType<T>(includeInactive) : nullptr;
}

} // namespace engine
