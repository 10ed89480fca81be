#pragma once
// An on/off control, optionally one of a group where at most one is on.

#include "engine/ui/Selectable.h"

#include <vector>

namespace engine {

class Graphic;
class Toggle;

/// Keeps at most one of its toggles on; without allowSwitchOff the one that is on cannot be clicked off.
class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false;

    void RegisterToggle(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);
    /// Turns every other toggle of the group off (with their callbacks).
    void NotifyToggleOn(Toggle* toggle);
    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    void SetAllTogglesOff();

protected:
    bool ReceivesFrameCalls() const override { return false; }

private:
    std::vector<Handle<Toggle>> m_toggles;
};

class Toggle : public Selectable, public IPointerClickHandler {
public:
    ~Toggle() override;

    UiEvent<bool> onValueChanged{"Toggle.onValueChanged"};
    /// The check mark: enabled while the toggle is on.
    Handle<Graphic> graphic;

    bool IsOn() const { return m_isOn; }
    /// Changes the state and runs onValueChanged when it changed (a group may keep its last toggle on).
    void SetIsOn(bool value) { Set(value, true); }
    void SetIsOnWithoutNotify(bool value) { Set(value, false); }
    Handle<ToggleGroup> Group() const { return m_group; }
    void SetGroup(Handle<ToggleGroup> group);

    void OnPointerClick(PointerEventData& eventData) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Set(bool value, bool notify);
    void ShowGraphic();

    bool m_isOn = true;
    Handle<ToggleGroup> m_group;
};

} // namespace engine
