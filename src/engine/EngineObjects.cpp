// The engine's object lifecycle: creating objects, bringing components to their due state, and
// destroying objects and components (deferred to the end of the frame, or at once on scene unload).

#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/RoutineScheduler.h"
#include "engine/SceneManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {
// Each OnDestroy may destroy more; this bounds a chain that keeps destroying within one frame.
constexpr int kMaxDestructionRounds = 64;
} // namespace

// Every object is owned by m_objects, keyed by its own address, and the returned pointer does not
// own it. Without rootInScene, or with a null scene, the object joins no scene here and the caller
// has to place it.
GameObject* Engine::NewObject(std::string name, Scene* scene, bool rootInScene) {
    std::unique_ptr<GameObject> owned(new GameObject(*this, std::move(name)));
    GameObject* raw = owned.get();
    m_objects.emplace(raw, std::move(owned));
    if (rootInScene && scene) {
        raw->m_scene = scene;
        scene->m_roots.push_back(raw);
    }
    return raw;
}

GameObject* Engine::CreateGameObject(std::string name) {
    return NewObject(std::move(name), &m_scenes->GetActiveScene(), true);
}

void Engine::AddToFrameList(Component* component) {
    // The stored index lets RemoveFromFrameList clear the entry without a search; it must match
    // the list whenever m_inFrameList is true.
    component->m_slot = m_frameList.size();
    component->m_inFrameList = true;
    m_frameList.push_back(component);
}

void Engine::RemoveFromFrameList(Component* component) {
    if (component->m_inFrameList) {
        // Leaves a hole instead of erasing, so a walk in progress neither skips nor repeats a
        // component. CompactFrameList closes the holes later.
        m_frameList[component->m_slot] = nullptr;
        component->m_inFrameList = false;
        ++m_frameListHoles;
    }
}

void Engine::CompactFrameList() {
    if (m_frameListHoles == 0) {
        return;
    }
    // Erasing keeps the call order, but the stored slots must follow: in [A, null, C], C moves
    // from slot 2 to slot 1.
    std::erase(m_frameList, nullptr);
    for (std::size_t i = 0; i < m_frameList.size(); ++i) {
        m_frameList[i]->m_slot = i;
    }
    m_frameListHoles = 0;
}

// Appends depth first, each parent before its children; DestroyObjectNow relies on this order when
// it frees in reverse.
void Engine::CollectTree(GameObject* root, std::vector<GameObject*>& out) const {
    out.push_back(root);
    for (Transform* child : root->transform()->Children()) {
        CollectTree(child->gameObject(), out);
    }
}

void Engine::RefreshTree(GameObject* root) {
    // While a tree is being built no callbacks go out, so whoever suspended the lifecycle has to
    // refresh the tree afterwards.
    if (m_lifecycleSuspended > 0) {
        return;
    }
    std::vector<GameObject*> tree;
    CollectTree(root, tree);
    // Snapshots: callbacks may add components or reparent objects; objects are never freed meanwhile
    // (freeing happens only outside callbacks).
    for (GameObject* object : tree) {
        for (Component* c : object->Components()) {
            RefreshComponent(c);
        }
    }
}

// Compares the state a component should have with what it has been told (m_awoken,
// m_enableDelivered) and sends only the difference, so calling it again without a change sends
// nothing.
void Engine::RefreshComponent(Component* c) {
    if (m_lifecycleSuspended > 0 || !c->ReceivesFrameCalls() || c->m_destroyed ||
        c->m_gameObject->m_destroying) {
        return;
    }
    GameObject* object = c->m_gameObject;
    if (!c->m_awoken && object->ActiveInHierarchy()) {
        // Set before the call, so a refresh triggered from inside Awake does not send Awake again.
        c->m_awoken = true;
        Guarded(c, "Awake", [c] { c->Awake(); });
        // Awake may have destroyed its own component or object, which must then get no OnEnable.
        if (c->m_destroyed || object->m_destroying) {
            return;
        }
    }
    // Read again after Awake, which may have deactivated the object.
    bool active = object->ActiveInHierarchy();
    bool wantEnabled = active && c->m_enabled && c->m_awoken;
    if (wantEnabled && !c->m_enableDelivered) {
        // Recorded before OnEnable runs: if the callback disables its own component, the nested
        // refresh sees it as enabled and sends the matching OnDisable.
        c->m_enableDelivered = true;
        if (!c->m_started) {
            // A component switched off and on before its first Start is queued twice; the
            // m_started check in StartPending drops the duplicate.
            QueueStart(c);
        }
        Guarded(c, "OnEnable", [c] { c->OnEnable(); });
    } else if (!wantEnabled && c->m_enableDelivered) {
        c->m_enableDelivered = false;
        Guarded(c, "OnDisable", [c] { c->OnDisable(); });
    }
    // Tests the object, not the component: disabling a component on an active object leaves its
    // routines running.
    if (!active) {
        m_routines->StopAll(c); // routines belong to an active object
    }
}

void Engine::QueueStart(Component* component) {
    // Queued as a handle because the component may be freed before its Start is due.
    m_startQueue.emplace_back(component);
}

void Engine::StartPending() {
    // Components enabled by a Start get their Start in the same frame, before any Update.
    for (int round = 0; round < kMaxDestructionRounds && !m_startQueue.empty(); ++round) {
        std::vector<Handle<Component>> batch;
        // Swapping empties the queue first, so a Start that enables other components fills a new
        // batch instead of changing the one being walked. What is left after the last round stays
        // queued for the next frame.
        batch.swap(m_startQueue);
        for (const auto& handle : batch) {
            Component* c = handle.Get();
            if (!c || c->m_started || c->m_destroyed || c->m_destroyPending || !c->m_enableDelivered) {
                continue; // a component enabled later is queued again then
            }
            // Set before the call, so a Start that throws still counts as done and is not
            // repeated.
            c->m_started = true;
            Guarded(c, "Start", [c] { c->Start(); });
        }
    }
}

void Engine::CallEach(void (Component::*method)(), const char* name) {
    // Components added during the walk wait for their Start; removed ones leave a null slot.
    const std::size_t count = m_frameList.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = m_frameList[i];
        // Checked at each component's turn, so one that was disabled or destroyed by an earlier
        // callback in this walk is skipped at once.
        if (!c || !c->m_started || !c->m_enableDelivered || c->m_destroyPending) {
            continue;
        }
        Guarded(c, name, [c, method] { (c->*method)(); });
    }
}

void Engine::Destroy(Object* object, double delaySeconds) {
    if (!object) {
        return;
    }
    std::vector<GameObject*> tree;
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        if (&go->engine() != this) {
            log::Error("Destroy: \"" + go->Name() + "\" belongs to another engine");
            return;
        }
        if (go->m_destroying) {
            return;
        }
        // Written as a negation so that a NaN delay is treated as immediate.
        if (!(delaySeconds > 0)) {
            CollectTree(go, tree);
            for (GameObject* o : tree) {
                // The flags take effect at once: the tree gets no more Start or per-frame calls,
                // although its OnDisable and OnDestroy wait for RunDeferredDestruction.
                o->m_destroyPending = true;
                for (auto& c : o->m_components) {
                    c->m_destroyPending = true;
                }
            }
        }
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        // Must come before the general component path, which would accept a Transform as well.
        if (dynamic_cast<Transform*>(c)) {
            log::Error("Destroy: a Transform cannot be destroyed; destroy its GameObject \"" +
                       c->gameObject()->Name() + "\"");
            return;
        }
        if (c->m_destroyed) {
            return;
        }
        if (!(delaySeconds > 0)) {
            c->m_destroyPending = true;
        }
    } else {
        log::Warning("Destroy: \"" + object->Name() + "\" is not a scene object or component; ignored");
        return;
    }
    // Minus infinity is due at any time. A delay of 2.5 at time 10 is due at 12.5 in scaled time,
    // so it does not run down while the time scale is 0.
    double due = delaySeconds > 0 ? m_time.time + delaySeconds : -std::numeric_limits<double>::infinity();
    // Holds the life record instead of the object, so an object freed in the meantime reads as
    // null when its turn comes.
    m_pendingDestroy.push_back({object->Life(), due});
}

void Engine::RunDeferredDestruction() {
    for (int round = 0; round < kMaxDestructionRounds; ++round) {
        std::vector<PendingDestroy> due;
        std::vector<PendingDestroy> later;
        // The list is split and put back before any callback runs, because OnDisable and OnDestroy
        // may add new requests to m_pendingDestroy. Those are picked up by the next round.
        for (auto& p : m_pendingDestroy) {
            (p.due <= m_time.time ? due : later).push_back(std::move(p));
        }
        m_pendingDestroy = std::move(later);
        if (due.empty()) {
            return;
        }
        for (const auto& p : due) {
            Object* o = p.life->object;
            if (!o) {
                continue; // already freed with its parent
            }
            if (auto* go = dynamic_cast<GameObject*>(o)) {
                DestroyObjectNow(go);
            } else if (auto* c = dynamic_cast<Component*>(o)) {
                DestroyComponentNow(c);
            }
        }
    }
    log::Warning("Destroy: destruction kept requesting more destruction; the rest waits for the next frame");
}

// Works in passes over the whole tree: mark, OnDisable, OnDestroy, then free. No object is freed
// until every callback has run, so callbacks can still reach the others in the tree.
void Engine::DestroyObjectNow(GameObject* object) {
    if (object->m_destroying) {
        return;
    }
    std::vector<GameObject*> tree;
    CollectTree(object, tree);
    for (GameObject* o : tree) {
        // Marking the whole tree first makes RefreshComponent ignore it and turns a nested destroy
        // of any part of it into a no-op.
        o->m_destroying = true;
        o->m_destroyPending = true;
    }
    for (GameObject* o : tree) {
        for (Component* c : o->Components()) {
            if (c->m_enableDelivered) {
                // Cleared before the call, so OnDisable cannot be sent twice.
                c->m_enableDelivered = false;
                Guarded(c, "OnDisable", [c] { c->OnDisable(); });
            }
        }
    }
    for (GameObject* o : tree) {
        for (Component* c : o->Components()) {
            m_routines->StopAll(c);
            // OnDestroy goes only to components that received Awake; one whose object was never
            // active is freed silently.
            bool awoken = c->m_awoken && c->ReceivesFrameCalls();
            c->m_destroyPending = true;
            c->m_destroyed = true;
            if (awoken) {
                Guarded(c, "OnDestroy", [c] { c->OnDestroy(); });
            }
            m_routines->StopAll(c); // OnDestroy may have started one
            RemoveFromFrameList(c);
        }
    }
    // Comes after the callbacks, so they still see the object under its parent, and before the
    // freeing, while the tree is whole.
    object->transform()->DetachFromParent();
    // Frees the deepest first: for A with child B and grandchild C, the order is C, B, A.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        m_objects.erase(*it);
    }
}

void Engine::DestroyComponentNow(Component* c) {
    if (c->m_destroyed) {
        return;
    }
    if (c->m_enableDelivered) {
        c->m_enableDelivered = false;
        Guarded(c, "OnDisable", [c] { c->OnDisable(); });
    }
    m_routines->StopAll(c);
    c->m_destroyed = true;
    if (c->m_awoken) {
        Guarded(c, "OnDestroy", [c] { c->OnDestroy(); });
    }
    m_routines->StopAll(c);
    // The frame list holds raw pointers, so the component has to leave it before it is freed.
    RemoveFromFrameList(c);
    GameObject* object = c->m_gameObject;
    if (object->m_destroying) {
        return; // freed with its object
    }
    auto& list = object->m_components;
    auto it = std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
    if (it != list.end()) {
        // Ownership moves to a local first, so the component's destructor runs at the end of the
        // block, when the list no longer contains it.
        std::unique_ptr<Component> owned = std::move(*it);
        list.erase(it);
    }
}

void Engine::Shutdown() {
    if (m_callbackDepth > 0 || InFrame()) {
        log::Error("Engine::Shutdown called from inside a frame or callback; ignored");
        return;
    }
    // Destroying may create objects (in OnDestroy); bound the loop.
    for (int round = 0; round < kMaxDestructionRounds; ++round) {
        // A copy, because destroying objects can change the scenes' own root lists during the
        // loop.
        std::vector<GameObject*> roots;
        for (Scene* scene : m_scenes->LoadedScenes()) {
            roots.insert(roots.end(), scene->RootObjects().begin(), scene->RootObjects().end());
        }
        if (roots.empty()) {
            break;
        }
        for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
            // An earlier callback in this round may already have led to this root being freed, so
            // its address is looked up before use.
            if (m_objects.count(*it)) {
                DestroyObjectNow(*it);
            }
        }
    }
    // Frees directly whatever the rounds above did not reach, such as objects that no loaded scene
    // lists as a root.
    m_objects.clear();
    m_routines->Clear();
    m_startQueue.clear();
    m_pendingDestroy.clear();
    CompactFrameList();
}

void Engine::SendApplicationFocus(bool hasFocus) {
    const std::size_t count = m_frameList.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = m_frameList[i];
        // Needs an active object but not an enabled component, so disabled components are told
        // too.
        if (c && c->m_awoken && !c->m_destroyed && c->m_gameObject->ActiveInHierarchy()) {
            Guarded(c, "OnApplicationFocus", [c, hasFocus] { c->OnApplicationFocus(hasFocus); });
        }
    }
}

void Engine::SendApplicationPause(bool paused) {
    const std::size_t count = m_frameList.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = m_frameList[i];
        if (c && c->m_awoken && !c->m_destroyed && c->m_gameObject->ActiveInHierarchy()) {
            Guarded(c, "OnApplicationPause", [c, paused] { c->OnApplicationPause(paused); });
        }
    }
}

void Engine::SendApplicationQuit() {
    const std::size_t count = m_frameList.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = m_frameList[i];
        // Unlike focus and pause, quit also reaches awoken components on inactive objects.
        if (c && c->m_awoken && !c->m_destroyed) {
            Guarded(c, "OnApplicationQuit", [c] { c->OnApplicationQuit(); });
        }
    }
}

} // namespace engine
