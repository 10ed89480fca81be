/*
 * Switches on/off controls and keeps the toggles of a group in step. A state change runs through
 * Toggle::Set, which first asks the group whether switching off is allowed, then changes m_isOn
 * and the check mark, lets the group turn the others off, and runs onValueChanged last. Toggles
 * join their group when enabled and leave it when disabled, regrouped or destroyed.
 */
#include "engine/ui/Toggle.h"

#include "engine/GameObject.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Graphic.h"

#include <algorithm>

namespace engine {

// OnEnable and SetGroup may both register the same toggle, so a duplicate is ignored. Handles that
// no longer point to a toggle are dropped on the way.
void ToggleGroup::RegisterToggle(Toggle* toggle) {
    std::erase_if(m_toggles, [](const Handle<Toggle>& h) { return !h; });
    if (std::none_of(m_toggles.begin(), m_toggles.end(),
                     [toggle](const Handle<Toggle>& h) { return h.Get() == toggle; })) {
        m_toggles.emplace_back(toggle);
    }
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) {
    std::erase_if(m_toggles, [toggle](const Handle<Toggle>& h) { return !h || h.Get() == toggle; });
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle) {
    auto toggles = m_toggles; // turning one off runs listeners that may change the group
    for (const auto& h : toggles) {
        if (Toggle* other = h.Get(); other && other != toggle && other->IsOn()) {
            other->SetIsOn(false);
        }
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(m_toggles.begin(), m_toggles.end(),
                       [](const Handle<Toggle>& h) { return h && h->IsOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> on;
    for (const auto& h : m_toggles) {
        if (h && h->IsOn()) {
            on.push_back(h.Get());
        }
    }
    return on;
}

void ToggleGroup::SetAllTogglesOff() {
    bool keep = allowSwitchOff;
    // Without this the last toggle on would refuse to go off in Toggle::Set. The group's own
    // setting is put back afterwards.
    allowSwitchOff = true;
    for (Toggle* t : ActiveToggles()) {
        t->SetIsOn(false);
    }
    allowSwitchOff = keep;
}

Toggle::~Toggle() {
    if (ToggleGroup* g = m_group.Get()) {
        g->UnregisterToggle(this);
    }
}

void Toggle::SetGroup(Handle<ToggleGroup> group) {
    if (ToggleGroup* old = m_group.Get()) {
        old->UnregisterToggle(this);
    }
    m_group = group;
    if (ToggleGroup* g = m_group.Get(); g && IsActiveAndEnabled()) {
        // Registering comes first: without allowSwitchOff the others go off only while
        // ActiveToggles holds another toggle that is on.
        g->RegisterToggle(this);
        if (m_isOn) {
            g->NotifyToggleOn(this);
        }
    }
}

void Toggle::OnEnable() {
    if (ToggleGroup* g = m_group.Get()) {
        g->RegisterToggle(this);
    }
    ShowGraphic();
}

void Toggle::OnDisable() {
    if (ToggleGroup* g = m_group.Get()) {
        g->UnregisterToggle(this);
    }
    Selectable::OnDisable();
}

void Toggle::Set(bool value, bool notify) {
    if (value == m_isOn) {
        return;
    }
    ToggleGroup* g = m_group.Get();
    // Without a group, or while inactive, a toggle switches freely.
    if (g && IsActiveAndEnabled()) {
        if (!value && !g->allowSwitchOff) {
            bool otherOn = false;
            for (Toggle* t : g->ActiveToggles()) {
                otherOn = otherOn || t != this;
            }
            if (!otherOn) {
                return; // the last toggle on stays on
            }
        }
    }
    // Changed before NotifyToggleOn: with A on and B clicked, A finds B on and so agrees to go
    // off.
    m_isOn = value;
    ShowGraphic();
    if (value && g && IsActiveAndEnabled()) {
        g->NotifyToggleOn(this);
    }
    if (notify) {
        onValueChanged.Invoke(m_isOn);
    }
}

void Toggle::ShowGraphic() {
    if (Graphic* check = graphic.Get()) {
        check->SetEnabled(m_isOn);
    }
}

void Toggle::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left || !IsActiveAndEnabled() || !IsInteractable()) {
        return;
    }
    SetIsOn(!m_isOn);
}

} // namespace engine
