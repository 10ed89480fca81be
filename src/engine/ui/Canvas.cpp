/*
 * Answers questions about UI objects by walking up the transform parents: which canvas an object
 * belongs to, which canvas sets its order, and whether the groups above it let pointers or
 * interaction through. No result is stored, so a changed parent or flag counts from the next call.
 */
#include "engine/ui/Canvas.h"

#include "engine/GameObject.h"
#include "engine/Transform.h"

namespace engine {

Canvas* FindCanvas(const GameObject& object) {
    for (Transform* t = object.transform(); t; t = t->Parent()) {
        if (auto* canvas = t->gameObject()->GetComponent<Canvas>()) {
            return canvas;
        }
    }
    return nullptr;
}

bool Canvas::IsRootCanvas() const {
    Transform* parent = transform()->Parent();
    return !parent || !FindCanvas(*parent->gameObject());
}

const Canvas* Canvas::SortingRoot() const {
    const Canvas* c = this;
    // The lookup finds a canvas here: when IsRootCanvas() is false, a parent exists and has a
    // canvas at or above it.
    while (!c->IsRootCanvas() && !c->overrideSorting) {
        c = FindCanvas(*c->transform()->Parent()->gameObject());
    }
    return c;
}

namespace {

// Nearest object first. A group is tested before its ignoreParentGroups is read, so it can shut
// out its ancestors' settings but not its own. With no enabled group the answer is true.
template <class Pred>
bool AllGroups(const GameObject& object, Pred pred) {
    for (Transform* t = object.transform(); t; t = t->Parent()) {
        for (CanvasGroup* group : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!group->Enabled()) {
                continue;
            }
            if (!pred(*group)) {
                return false;
            }
            if (group->ignoreParentGroups) {
                return true;
            }
        }
    }
    return true;
}

} // namespace

bool GroupsBlockRaycasts(const GameObject& object) {
    return AllGroups(object, [](const CanvasGroup& g) { return g.blocksRaycasts; });
}

bool GroupsAllowInteraction(const GameObject& object) {
    return AllGroups(object, [](const CanvasGroup& g) { return g.interactable; });
}

} // namespace engine
