/*
 * Finds objects in the scene tree by path, empties a parent, and stacks UI rows. The lookups that
 * take an object pass its transform to the Transform overloads, and Peer is Child run on the
 * parent, so a null or missing object ends as null.
 */
#include "script/util/UtilScene.h"

#include "engine/Engine.h"
#include "engine/ui/RectTransform.h"

#include <vector>

namespace hall {

engine::GameObject* UtilScene::Child(engine::GameObject* go, std::string_view subnode) {
    return go ? Child(go->transform(), subnode) : nullptr;
}

engine::GameObject* UtilScene::Child(engine::Transform* go, std::string_view subnode) {
    if (!go)
        return nullptr;
    engine::Transform* found = go->Find(subnode);
    return found ? found->gameObject() : nullptr;
}

engine::GameObject* UtilScene::Peer(engine::GameObject* go, std::string_view subnode) {
    return go ? Peer(go->transform(), subnode) : nullptr;
}

engine::GameObject* UtilScene::Peer(engine::Transform* go, std::string_view subnode) {
    // A root has no parent to search below.
    return go && go->Parent() ? Child(go->Parent(), subnode) : nullptr;
}

void UtilScene::ClearChild(engine::Transform* transform) {
    if (!transform)
        return;
    // A copy: destruction is deferred, but a destroyed child's own teardown may still reorder the list.
    const std::vector<engine::Transform*> children = transform->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        engine::Destroy((*it)->gameObject());
}

// With height 40 and three active rows, the rows sit at y -20, -60 and -100 and the object becomes
// 120 high. Without rows the height becomes 0.
void UtilScene::RefreshRectHeight(engine::GameObject* go, float height) {
    auto* rect = go ? go->GetComponent<engine::RectTransform>() : nullptr;
    if (!rect)
        return;
    int rows = 0;
    for (engine::Transform* child : go->transform()->Children()) {
        engine::GameObject* object = child->gameObject();
        auto* row = object->GetComponent<engine::RectTransform>();
        // A skipped child does not advance rows, so it leaves no gap and keeps its old position.
        // ActiveSelf looks at the child's own flag.
        if (!row || !object->ActiveSelf())
            continue;
        const glm::vec2 position = row->AnchoredPosition();
        row->SetAnchoredPosition({position.x, -height * 0.5f - static_cast<float>(rows) * height});
        ++rows;
    }
    rect->SetSizeDelta({rect->sizeDelta.x, static_cast<float>(rows) * height});
}

} // namespace hall
