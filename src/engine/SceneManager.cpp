/*
 * Keeps an active scene and a second one for objects that outlive scene changes, and replaces the
 * active one from JSON documents. A load checks the name, reads the file and tests for an
 * "objects" array before Activate empties the old scene, builds the new one and calls the loaded
 * hooks. Direct loads are parked while the engine's structure may not change, and async loads wait
 * in a list; ProcessLoads has to be called repeatedly to carry both on. Searches go through the
 * active scene first, then the persistent one.
 */
#include "engine/SceneManager.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneBuilder.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace engine {

namespace {

// Bounds the rounds in UnloadActive; an OnDestroy that keeps creating objects would otherwise
// never let it finish.
constexpr int kMaxUnloadRounds = 64;

// Depth first, with a parent tested before its children and siblings in order; the first match
// wins.
GameObject* FindByName(GameObject* go, std::string_view name) {
    if (!go->ActiveInHierarchy()) {
        return nullptr; // nothing below an inactive object is active either
    }
    if (go->Name() == name) {
        return go;
    }
    for (Transform* child : go->transform()->Children()) {
        if (GameObject* found = FindByName(child->gameObject(), name)) {
            return found;
        }
    }
    return nullptr;
}

void Walk(GameObject* go, const std::function<void(GameObject*)>& fn) {
    // Runs before the children are read, so children that the callback adds to this object are
    // visited as well.
    fn(go);
    // Copy: the callback may reparent.
    std::vector<Transform*> children = go->transform()->Children();
    for (Transform* child : children) {
        Walk(child->gameObject(), fn);
    }
}

void CollectWithTag(GameObject* go, std::string_view tag, std::vector<GameObject*>& out) {
    if (!go->ActiveInHierarchy()) {
        return;
    }
    if (go->CompareTag(tag)) {
        out.push_back(go);
    }
    for (Transform* child : go->transform()->Children()) {
        CollectWithTag(child->gameObject(), tag, out);
    }
}

} // namespace

// A load parked until ProcessLoads. It owns its document, since the caller's may be gone by then.
struct SceneManager::PendingLoad {
    std::string name;
    std::string path;
    nlohmann::json document;
    std::string source;
};

// Both scenes exist from the start, and Activate swaps in a new one without leaving a gap, so the
// other methods use m_active without a null check.
SceneManager::SceneManager(Engine& engine) : m_engine(engine) {
    m_active = std::make_unique<Scene>();
    m_active->m_name = "Untitled";
    m_dontDestroy = std::make_unique<Scene>();
    m_dontDestroy->m_name = kDontDestroyOnLoadName;
}

// Defined here because destroying the unique_ptr to PendingLoad needs the complete type.
SceneManager::~SceneManager() = default;

SceneLoadOperation::SceneLoadOperation() = default;
SceneLoadOperation::~SceneLoadOperation() = default;

std::vector<Scene*> SceneManager::LoadedScenes() const {
    return {m_active.get(), m_dontDestroy.get()};
}

std::filesystem::path SceneManager::ScenesDirectory() const {
    if (!m_scenesDirectory.empty()) {
        return m_scenesDirectory;
    }
    return std::filesystem::path(Application::DataPath()) / "scenes";
}

// Maps "levels/one" to levels/one.json in the scenes folder. The name is judged by path
// components, so "../x" is refused while "a..b" is accepted. Whether the file exists is left to
// the reader.
std::optional<std::filesystem::path> SceneManager::ScenePath(std::string_view name) const {
    // Scene names come from scripts: keep them inside the scenes folder.
    bool refused = name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
                   name.find('\0') != std::string_view::npos;
    std::filesystem::path relative(std::string(name) + ".json");
    for (const auto& part : relative) {
        if (part == "..") {
            refused = true;
        }
    }
    if (refused || relative.is_absolute()) {
        log::Error("LoadScene: refused scene name \"" + std::string(name) +
                   "\" (empty, absolute, with \"..\" or a backslash)");
        return std::nullopt;
    }
    return ScenesDirectory() / relative;
}

bool SceneManager::ReadDocument(const std::filesystem::path& path, nlohmann::json& document,
                                std::string& error) const {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read scene file " + path.string();
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // With exceptions turned off, a syntax error gives a discarded value, which is tested next.
    document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_discarded()) {
        error = "scene file " + path.string() + " is not valid JSON";
        return false;
    }
    if (!document.is_object() || !document.contains("objects") || !document["objects"].is_array()) {
        error = "scene file " + path.string() + " has no \"objects\" array";
        return false;
    }
    return true;
}

bool SceneManager::LoadScene(std::string_view name) {
    auto path = ScenePath(name);
    if (!path) {
        return false;
    }
    nlohmann::json document;
    std::string error;
    if (!ReadDocument(*path, document, error)) {
        log::Error("LoadScene \"" + std::string(name) + "\": " + error);
        return false;
    }
    return LoadSceneFromDocument(name, std::move(document), path->string());
}

// True means that the document was accepted, not that the scene is already active: it may only
// have been parked. There is one slot, so a later parked load replaces an earlier one.
bool SceneManager::LoadSceneFromDocument(std::string_view name, nlohmann::json document, std::string source) {
    if (!document.is_object() || !document.contains("objects") || !document["objects"].is_array()) {
        log::Error("LoadScene \"" + std::string(name) + "\": " + source + " has no \"objects\" array");
        return false;
    }
    if (m_engine.CanChangeStructureNow()) {
        Activate(std::string(name), source, document, source);
    } else {
        m_pending = std::make_unique<PendingLoad>(PendingLoad{std::string(name), source, std::move(document), source});
    }
    return true;
}

// Never returns null; a refused name gives an operation that has already failed and is not queued.
// The file is first opened in ProcessLoads, so a missing one shows up there.
std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(std::string_view name) {
    auto op = std::make_shared<SceneLoadOperation>();
    op->m_name = std::string(name);
    auto path = ScenePath(name);
    if (!path) {
        op->Fail("refused scene name \"" + std::string(name) + "\"");
        return op;
    }
    op->m_path = path->string();
    m_async.push_back(op);
    return op;
}

void SceneManager::ProcessLoads() {
    if (m_pending) {
        // The slot is emptied before activation, so a load parked by code that runs during
        // Activate is kept for the next call instead of being wiped.
        PendingLoad load = std::move(*m_pending);
        m_pending.reset();
        Activate(load.name, load.path, load.document, load.source);
    }
    bool activated = false;
    // Indexing and the shared_ptr copy matter here: code run by Activate may append another load,
    // and the vector may then reallocate during the loop.
    for (std::size_t i = 0; i < m_async.size(); ++i) {
        std::shared_ptr<SceneLoadOperation> op = m_async[i];
        if (op->IsDone()) {
            continue;
        }
        // Each operation advances by at most one stage per call: read the text, parse it, then
        // activate. This spreads the work of a load over several calls.
        switch (op->m_stage) {
        case 0: {
            std::ifstream in(op->m_path, std::ios::binary);
            if (!in) {
                log::Error("LoadSceneAsync \"" + op->m_name + "\": cannot read scene file " + op->m_path);
                op->Fail("cannot read scene file " + op->m_path);
                break;
            }
            std::ostringstream text;
            text << in.rdbuf();
            op->m_text = text.str();
            op->m_stage = 1;
            op->SetProgress(0.3f);
            break;
        }
        case 1: {
            op->m_document = std::make_unique<nlohmann::json>(nlohmann::json::parse(op->m_text, nullptr, false));
            op->m_text.clear();
            const nlohmann::json& document = *op->m_document;
            if (document.is_discarded() || !document.is_object() || !document.contains("objects") ||
                !document["objects"].is_array()) {
                log::Error("LoadSceneAsync \"" + op->m_name + "\": " + op->m_path +
                           " is not a scene file (invalid JSON or no \"objects\" array)");
                op->Fail("invalid scene file " + op->m_path);
                break;
            }
            op->m_stage = 2;
            op->SetProgress(0.9f);
            break;
        }
        default:
            // One activation per frame: a second load waits for the next frame.
            if (op->AllowSceneActivation() && !activated) {
                activated = true;
                Activate(op->m_name, op->m_path, *op->m_document, op->m_path);
                op->m_document.reset();
                // Completed only after Activate returns, so whoever sees the operation as done
                // finds the new scene in place.
                op->Complete();
            }
            break;
        }
    }
    std::erase_if(m_async, [](const auto& op) { return op->IsDone(); });
}

void SceneManager::UnloadActive() {
    // OnDestroy may create objects in the scene being unloaded; those go too.
    for (int round = 0; round < kMaxUnloadRounds && !m_active->m_roots.empty(); ++round) {
        // Iterates over a copy, since destroying a root changes the scene's own list. Roots go in
        // reverse order.
        std::vector<GameObject*> roots = m_active->m_roots;
        for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
            // An earlier OnDestroy may have destroyed this root or moved it to the persistent
            // scene. The pointer is looked up among the live objects before it is dereferenced.
            if (m_engine.m_objects.count(*it) && (*it)->GetScene() == m_active.get()) {
                m_engine.DestroyObjectNow(*it);
            }
        }
    }
    m_active->m_loaded = false;
}

void SceneManager::Activate(const std::string& name, const std::string& path, const nlohmann::json& document,
                            const std::string& source) {
    UnloadActive();
    auto scene = std::make_unique<Scene>();
    scene->m_name = name;
    scene->m_path = path;
    // Objects left in the old scene (created by a bounded-out OnDestroy chain) move along.
    for (GameObject* leftover : m_active->m_roots) {
        leftover->m_scene = scene.get();
        scene->m_roots.push_back(leftover);
    }
    // Frees the old Scene, so the leftovers had to be pointed at the new one first; pointers to
    // the old scene are invalid from here on.
    m_active = std::move(scene);
    SceneBuilder::BuildScene(m_engine, *m_active, document, source);
    log::Info("Loaded scene \"" + name + "\"");
    // Runs over a copy, so a hook may add or remove hooks. One added now is first called for the
    // next scene, and one removed now may still be called this time.
    auto hooks = m_loadedHooks;
    for (auto& entry : hooks) {
        auto& hook = entry.second;
        m_engine.Guarded(nullptr, "scene-loaded hook", [&] { hook(*m_active); });
    }
}

// Text with a '/' is a path from a root, and a leading '/' is dropped: "/Canvas/Panel" and
// "Canvas/Panel" mean the same. "/Canvas" considers roots only, whereas "Canvas" matches at any
// depth. Only active objects are returned.
GameObject* SceneManager::Find(std::string_view nameOrPath) const {
    if (nameOrPath.empty()) {
        return nullptr;
    }
    if (nameOrPath.find('/') != std::string_view::npos) {
        std::string_view path = nameOrPath.front() == '/' ? nameOrPath.substr(1) : nameOrPath;
        std::string_view first = path.substr(0, path.find('/'));
        std::string_view rest =
            first.size() < path.size() ? path.substr(first.size() + 1) : std::string_view();
        for (Scene* scene : LoadedScenes()) {
            for (GameObject* root : scene->RootObjects()) {
                if (root->Name() != first) {
                    continue;
                }
                // An inactive match does not end the search; another root of the same name may
                // still hold an active one.
                if (Transform* t = root->transform()->Find(rest); t && t->gameObject()->ActiveInHierarchy()) {
                    return t->gameObject();
                }
            }
        }
        return nullptr;
    }
    for (Scene* scene : LoadedScenes()) {
        for (GameObject* root : scene->RootObjects()) {
            if (GameObject* found = FindByName(root, nameOrPath)) {
                return found;
            }
        }
    }
    return nullptr;
}

GameObject* SceneManager::FindWithTag(std::string_view tag) const {
    auto all = FindGameObjectsWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> SceneManager::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> found;
    for (Scene* scene : LoadedScenes()) {
        for (GameObject* root : scene->RootObjects()) {
            CollectWithTag(root, tag, found);
        }
    }
    return found;
}

// Visits inactive objects too, unlike the searches above. The root list is copied because the
// callback may change it.
void SceneManager::ForEachObject(const std::function<void(GameObject*)>& fn) const {
    for (Scene* scene : LoadedScenes()) {
        std::vector<GameObject*> roots = scene->RootObjects();
        for (GameObject* root : roots) {
            Walk(root, fn);
        }
    }
}

void SceneManager::DontDestroyOnLoad(GameObject* object) {
    if (!object) {
        return;
    }
    if (object->transform()->Parent()) {
        log::Warning("DontDestroyOnLoad: \"" + object->Name() +
                     "\" is not a root object; it stays in its scene");
        return;
    }
    Scene* from = object->m_scene;
    if (from == m_dontDestroy.get()) {
        return;
    }
    if (from) {
        // Once off this list, the object is no longer among the roots that UnloadActive destroys.
        std::erase(from->m_roots, object);
    }
    object->m_scene = m_dontDestroy.get();
    m_dontDestroy->m_roots.push_back(object);
}

int SceneManager::AddSceneLoadedHook(std::function<void(Scene&)> hook) {
    // Ids count up and are not reused on removal, so an old id cannot remove a newer hook.
    int id = m_nextHookId++;
    m_loadedHooks.emplace_back(id, std::move(hook));
    return id;
}

void SceneManager::RemoveSceneLoadedHook(int id) {
    std::erase_if(m_loadedHooks, [id](const auto& h) { return h.first == id; });
}

SceneManager* CurrentScenes() {
    Engine* e = Engine::Current();
    return e ? &e->Scenes() : nullptr;
}

void DontDestroyOnLoad(GameObject* object) {
    if (Engine* e = Engine::Current()) {
        e->Scenes().DontDestroyOnLoad(object);
    }
}

} // namespace engine
