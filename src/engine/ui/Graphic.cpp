/*
 * Implements the setters of the drawable elements and the test that decides whether a pointer hits
 * a graphic. The setters keep non-finite values out of colours, number labels and fill amounts.
 * The hit test runs from general conditions to specific ones and stops at the first that fails.
 */
#include "engine/ui/Graphic.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/assets/Sprite.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RaycastFilter.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace engine {

void Graphic::SetColor(const Color& value) {
    if (!std::isfinite(value.r) || !std::isfinite(value.g) || !std::isfinite(value.b) ||
        !std::isfinite(value.a)) {
        log::Error(TypeName() + ".color must be finite; kept");
        return;
    }
    color = value;
}

RectTransform* Graphic::rectTransform() const {
    return gameObject()->GetComponent<RectTransform>();
}

Canvas* Graphic::canvas() const {
    return FindCanvas(*gameObject());
}

bool Graphic::IsRaycastLocationValid(glm::vec2 point) const {
    if (!raycastTarget || !IsActiveAndEnabled()) {
        return false;
    }
    // The canvas found here also marks where the mask walk below ends.
    Canvas* c = canvas();
    if (!c || !c->IsActiveAndEnabled()) {
        return false;
    }
    if (!GroupsBlockRaycasts(*gameObject())) {
        return false;
    }
    auto rect = ComputeScreenRect(*gameObject());
    if (!rect || !rect->Contains(point)) {
        return false;
    }
    // Masks above the graphic (and on it) clip the hit to their rectangles.
    for (Transform* t = transform(); t; t = t->Parent()) {
        GameObject* go = t->gameObject();
        auto* rectMask = go->GetComponent<RectMask2D>();
        auto* mask = go->GetComponent<Mask>();
        // Masks clip by their whole screen rectangle, whatever their shape, and a disabled mask is
        // ignored.
        if ((rectMask && rectMask->Enabled()) || (mask && mask->Enabled())) {
            auto clip = ComputeScreenRect(*go);
            if (!clip || !clip->Contains(point)) {
                return false;
            }
        }
        // Checked after the mask test, so a mask on the canvas object itself still clips, while
        // objects above that canvas do not.
        if (go->GetComponent<Canvas>() == c) {
            break;
        }
    }
    for (Component* component : gameObject()->Components()) {
        // RaycastFilter is not a Component, so this casts across to a sibling base and gives null
        // for components that are no filter. One refusal is enough to reject the hit.
        auto* filter = dynamic_cast<const RaycastFilter*>(component);
        if (filter && component->Enabled() && !filter->IsRaycastLocationValid(point)) {
            return false;
        }
    }
    return true;
}

void Text::SetNumber(double value) {
    if (!std::isfinite(value)) {
        log::Warning("Text \"" + gameObject()->Name() + "\": a non-finite number was written as 0");
        text = "0";
        return;
    }
    std::ostringstream out;
    // The stream's default precision is six significant digits: 0.5 gives "0.5", 1234567 gives
    // "1.23457e+06".
    out << value;
    text = out.str();
}

void Image::SetFillAmount(float amount) {
    // NaN has to be caught before the clamp, which would pass it through because comparisons with
    // NaN are false. Infinities are clamped to 0 or 1.
    if (std::isnan(amount)) {
        log::Error("Image.fillAmount must be a number; kept");
        return;
    }
    m_fillAmount = std::clamp(amount, 0.0f, 1.0f);
}

void Image::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!sprite || !rt) {
        return;
    }
    rt->SetSizeDelta({sprite->Rect().width, sprite->Rect().height});
}

} // namespace engine
