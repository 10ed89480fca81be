/*
 * Keeps a list of options, the index of the chosen one and an open flag, and copies the chosen
 * option into the caption text and image. Index changes from outside go through Set, which clamps,
 * refreshes the caption and then notifies. Clicks only toggle the open flag; the choice itself is
 * made by SelectOption.
 */
#include "engine/ui/Dropdown.h"

#include "engine/Log.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Graphic.h"

#include <algorithm>

namespace engine {

void Dropdown::SetOptions(std::vector<DropdownOption> options) {
    m_options = std::move(options);
    // Clamps the old index to the new list: index 4 with three new options becomes 2 and listeners
    // are told. Set returns early when the index still fits, so the refresh below is needed to
    // show the new text at that index.
    Set(m_value, true);
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const std::string& t : texts) {
        m_options.push_back({t, nullptr});
    }
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    m_options.clear();
    // Unlike SetOptions with an empty list, this resets the index without notifying listeners.
    m_value = 0;
    RefreshShownValue();
}

std::vector<std::string> Dropdown::OptionTexts() const {
    std::vector<std::string> texts;
    for (const auto& o : m_options) {
        texts.push_back(o.text);
    }
    return texts;
}

void Dropdown::SetOptionTexts(const std::vector<std::string>& texts) {
    std::vector<DropdownOption> options;
    for (const std::string& t : texts) {
        options.push_back({t, nullptr});
    }
    SetOptions(std::move(options));
}

void Dropdown::Set(int value, bool notify) {
    int clamped = m_options.empty() ? 0 : std::clamp(value, 0, static_cast<int>(m_options.size()) - 1);
    if (clamped == m_value) {
        return;
    }
    // Stored before the event runs, so a listener that reads Value() gets the new index, and one
    // that sets the same value again stops at the check above.
    m_value = clamped;
    RefreshShownValue();
    if (notify) {
        onValueChanged.Invoke(m_value);
    }
}

void Dropdown::RefreshShownValue() {
    const DropdownOption* shown =
        m_options.empty()
            ? nullptr
            : &m_options[static_cast<std::size_t>(std::clamp(m_value, 0, int(m_options.size()) - 1))];
    if (Text* caption = captionText.Get()) {
        caption->text = shown ? shown->text : std::string();
    }
    if (Image* image = captionImage.Get()) {
        image->sprite = shown ? shown->image : nullptr;
        // An image without a sprite is disabled, and it is enabled again once an option with one
        // is shown.
        image->SetEnabled(image->sprite != nullptr);
    }
}

void Dropdown::Show() {
    if (IsActiveAndEnabled() && IsInteractable()) {
        m_expanded = true;
    }
}

void Dropdown::Hide() {
    m_expanded = false;
}

void Dropdown::SelectOption(int index) {
    if (index < 0 || index >= static_cast<int>(m_options.size())) {
        log::Error("Dropdown.SelectOption: index " + std::to_string(index) + " out of range (" +
                   std::to_string(m_options.size()) + " options)");
        return;
    }
    // Closed first, so listeners of the change already see the list shut. Picking the current
    // option closes the list without an event.
    Hide();
    SetValue(index);
}

void Dropdown::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left || !IsActiveAndEnabled() || !IsInteractable()) {
        return;
    }
    if (m_expanded) {
        Hide();
    } else {
        Show();
    }
}

void Dropdown::OnDisable() {
    m_expanded = false;
    Selectable::OnDisable();
}

} // namespace engine
