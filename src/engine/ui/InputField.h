#pragma once
// A one- or multi-line text field. Pressing it (selecting it) starts editing; while editing, typed
// text of the input system edits it ('\b' erases the last character), and a line break (single
// line), the Return or Enter key, losing the selection, or the on-screen keyboard finishing ends the
// edit (onEndEdit). Escape cancels: the text goes back to what it was when editing began, then the
// edit ends. On mobile platforms editing opens the on-screen keyboard and follows its text.

#include "engine/input/TouchScreenKeyboard.h"
#include "engine/ui/Selectable.h"

#include <memory>
#include <string>

namespace engine {

class Graphic;
class Text;

enum class InputFieldContentType {
    Standard,
    Autocorrected,
    IntegerNumber,
    DecimalNumber,
    Alphanumeric,
    Name,
    EmailAddress,
    Password,
    Pin,
    Custom
};
enum class InputFieldLineType { SingleLine, MultiLineSubmit, MultiLineNewline };

class InputField : public Selectable, public IPointerClickHandler, public IUpdateSelectedHandler {
public:
    UiEvent<const std::string&> onValueChanged{"InputField.onValueChanged"};
    UiEvent<const std::string&> onEndEdit{"InputField.onEndEdit"};
    /// The label that shows the text, and the graphic shown while the text is empty.
    Handle<Text> textComponent;
    Handle<Graphic> placeholder;
    InputFieldContentType contentType = InputFieldContentType::Standard;
    InputFieldLineType lineType = InputFieldLineType::SingleLine;
    TouchScreenKeyboardType keyboardType = TouchScreenKeyboardType::Default;
    /// Characters (not bytes) allowed; 0 for no limit.
    int characterLimit = 0;
    bool readOnly = false;

    const std::string& GetText() const { return m_text; }
    /// Validated for the content type and cut at the limit; onValueChanged runs when it changed.
    void SetText(std::string value) { Set(std::move(value), true); }
    void SetTextWithoutNotify(std::string value) { Set(std::move(value), false); }
    bool IsFocused() const { return m_focused; }
    bool MultiLine() const { return lineType != InputFieldLineType::SingleLine; }
    /// Starts editing (and selects the field).
    void ActivateInputField();
    /// Ends editing; onEndEdit runs with the text.
    void DeactivateInputField();
    /// The keyboard opened for this edit, if any.
    const std::shared_ptr<TouchScreenKeyboard>& Keyboard() const { return m_keyboard; }

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSelect(BaseEventData& eventData) override;
    void OnDeselect(BaseEventData& eventData) override;
    void OnUpdateSelected(BaseEventData& eventData) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Set(std::string value, bool notify);
    /// The text cut to the limit and stripped of characters the content type refuses.
    std::string Validate(const std::string& value) const;
    bool Accepts(const std::string& current, char c) const;
    void UpdateLabel();

    std::string m_text;
    std::string m_originalText;
    bool m_focused = false;
    bool m_ending = false;
    std::shared_ptr<TouchScreenKeyboard> m_keyboard;
};

} // namespace engine
