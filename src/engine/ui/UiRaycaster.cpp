#include "engine/ui/UiRaycaster.h"

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

#include <algorithm>

namespace engine {

namespace {

struct DrawGroup {
    int sortingOrder = 0;
    bool hitTested = true;
    std::vector<Graphic*> graphics; // drawing order
};

class Collector {
public:
    std::vector<DrawGroup> groups;

    void Walk(GameObject* go, int group) {
        if (!go->ActiveInHierarchy()) {
            return;
        }
        if (auto* canvas = go->GetComponent<Canvas>()) {
            if (!canvas->Enabled()) {
                return; // a disabled canvas draws nothing below it
            }
            if (canvas->IsRootCanvas() || canvas->overrideSorting) {
                DrawGroup g;
                g.sortingOrder = canvas->sortingOrder;
                auto* raycaster = go->GetComponent<GraphicRaycaster>();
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

std::vector<RaycastResult> RaycastUi(const SceneManager& scenes, glm::vec2 point) {
    Collector collector;
    for (Scene* scene : scenes.LoadedScenes()) {
        for (GameObject* root : scene->RootObjects()) {
            collector.Walk(root, -1);
        }
    }
    std::vector<DrawGroup*> ordered;
    for (DrawGroup& g : collector.groups) {
        ordered.push_back(&g);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const DrawGroup* a, const DrawGroup* b) {
        return a->sortingOrder < b->sortingOrder;
    });

    std::vector<RaycastResult> hits;
    int depth = 0;
    std::vector<std::pair<DrawGroup*, Graphic*>> drawOrder;
    for (DrawGroup* g : ordered) {
        for (Graphic* graphic : g->graphics) {
            graphic->depth = depth++;
            drawOrder.emplace_back(g, graphic);
        }
    }
    for (auto it = drawOrder.rbegin(); it != drawOrder.rend(); ++it) {
        auto [group, graphic] = *it;
        if (!group->hitTested || !graphic->IsRaycastLocationValid(point)) {
            continue;
        }
        RaycastResult hit;
        hit.gameObject = Handle<GameObject>(graphic->gameObject());
        hit.graphic = graphic;
        hit.sortingOrder = group->sortingOrder;
        hit.depth = graphic->depth;
        hit.screenPosition = point;
        hits.push_back(hit);
    }
    return hits;
}

} // namespace engine
