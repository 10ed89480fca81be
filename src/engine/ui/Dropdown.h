#pragma once
// A choice among text options. Clicking it opens the list (state only, headless: no item objects
// are built); SelectOption picks an entry and closes the list.

#include "engine/ui/Selectable.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Image;
class Sprite;
class Text;

struct DropdownOption {
    std::string text;
    std::shared_ptr<Sprite> image;
};

class Dropdown : public Selectable, public IPointerClickHandler {
public:
    UiEvent<int> onValueChanged{"Dropdown.onValueChanged"};
    /// Shows the chosen option's text and image.
    Handle<Text> captionText;
    Handle<Image> captionImage;

    const std::vector<DropdownOption>& Options() const { return m_options; }
    void SetOptions(std::vector<DropdownOption> options);
    void AddOptions(const std::vector<std::string>& texts);
    void ClearOptions();
    /// The option texts (for scene files).
    std::vector<std::string> OptionTexts() const;
    void SetOptionTexts(const std::vector<std::string>& texts);

    int Value() const { return m_value; }
    /// Clamped to the options (0 when there are none); onValueChanged runs on a change.
    void SetValue(int value) { Set(value, true); }
    void SetValueWithoutNotify(int value) { Set(value, false); }
    void RefreshShownValue();

    bool IsExpanded() const { return m_expanded; }
    void Show();
    void Hide();
    /// Picks an option of the open list (any list, headless) and closes it.
    void SelectOption(int index);

    void OnPointerClick(PointerEventData& eventData) override;

protected:
    void OnEnable() override { RefreshShownValue(); }
    void OnDisable() override;

private:
    void Set(int value, bool notify);

    std::vector<DropdownOption> m_options;
    int m_value = 0;
    bool m_expanded = false;
};

} // namespace engine
