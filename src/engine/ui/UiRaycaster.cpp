/*
 * Gathers the graphics of the loaded scenes into drawing groups and tests a screen point against
 * them. CollectUiDrawGroups walks each hierarchy from its roots, sorts the groups and numbers the
 * graphics; RaycastUi rebuilds that list on each call and goes through it backwards. The result
 * holds raw pointers to canvases and graphics, so it is good only while those objects live.
 */
#include "engine/ui/UiRaycaster.h"

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

#include <algorithm>

namespace engine {

namespace {

class Collector {
public:
    std::vector<UiDrawGroup> groups;

    // The group is an index, not a pointer, because adding a group may move the vector's contents.
    // It is passed by value, so after a nested canvas the siblings go on in the parent's group; -1
    // means no canvas yet, and graphics there are skipped.
    void Walk(GameObject* go, int group) {
        if (!go->ActiveInHierarchy()) {
            return;
        }
        if (auto* canvas = go->GetComponent<Canvas>()) {
            if (!canvas->Enabled()) {
                return; // a disabled canvas draws nothing below it
            }
            if (canvas->IsRootCanvas() || canvas->overrideSorting) {
                UiDrawGroup g;
                g.canvas = canvas;
                g.sortingOrder = canvas->sortingOrder;
                auto* raycaster = go->GetComponent<GraphicRaycaster>();
                // A canvas without a raycaster is still hit-tested; only a disabled one turns that
                // off.
                g.hitTested = !raycaster || raycaster->Enabled();
                groups.push_back(std::move(g));
                group = static_cast<int>(groups.size()) - 1;
            }
        }
        if (group >= 0) {
            for (Graphic* graphic : go->GetComponents<Graphic>()) {
                groups[static_cast<std::size_t>(group)].graphics.push_back(graphic);
            }
        }
        // Children may be added while handlers run elsewhere; copy the list before walking it.
        std::vector<Transform*> children = go->transform()->Children();
        for (Transform* child : children) {
            Walk(child->gameObject(), group);
        }
    }
};

} // namespace

std::vector<UiDrawGroup> CollectUiDrawGroups(const SceneManager& scenes) {
    Collector collector;
    for (Scene* scene : scenes.LoadedScenes()) {
        for (GameObject* root : scene->RootObjects()) {
            collector.Walk(root, -1);
        }
    }
    // The sort must be stable to keep hierarchy order on ties: orders 1, 0, 1 for A, B, C give B,
    // A, C.
    std::stable_sort(
        collector.groups.begin(), collector.groups.end(),
        [](const UiDrawGroup& a, const UiDrawGroup& b) { return a.sortingOrder < b.sortingOrder; });
    // Depth runs on across groups, so it is unique within one collection.
    int depth = 0;
    for (UiDrawGroup& g : collector.groups) {
        for (Graphic* graphic : g.graphics) {
            graphic->depth = depth++;
        }
    }
    // A member is not moved implicitly on return; without std::move the vectors would be copied.
    return std::move(collector.groups);
}

std::vector<RaycastResult> RaycastUi(const SceneManager& scenes, glm::vec2 point) {
    std::vector<UiDrawGroup> groups = CollectUiDrawGroups(scenes);
    std::vector<RaycastResult> hits;
    for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
        if (!g->hitTested) {
            continue;
        }
        for (auto it = g->graphics.rbegin(); it != g->graphics.rend(); ++it) {
            Graphic* graphic = *it;
            if (!graphic->IsRaycastLocationValid(point)) {
                continue;
            }
            RaycastResult hit;
            hit.gameObject = Handle<GameObject>(graphic->gameObject());
            hit.graphic = graphic;
            hit.sortingOrder = g->sortingOrder;
            hit.depth = graphic->depth;
            hit.screenPosition = point;
            hits.push_back(hit);
        }
    }
    return hits;
}

} // namespace engine
