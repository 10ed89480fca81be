/*
 * Keeps the field's text valid, mirrors it in the label and runs the editing session. Each text
 * change goes through Set, which validates, stores, refreshes the label and then notifies. A
 * session starts on a click or selection, takes its input in OnUpdateSelected once per frame while
 * the field is selected, and ends in DeactivateInputField. m_focused marks a running session and
 * guards both ends against re-entry.
 */
#include "engine/ui/InputField.h"

#include "engine/GameObject.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

#include <cctype>

namespace engine {

namespace {

// UTF-8 bytes after the first of a character have the form 10xxxxxx.
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t CountCharacters(const std::string& s) {
    std::size_t n = 0;
    for (char c : s) {
        n += !IsContinuation(c);
    }
    return n;
}

} // namespace

// current is the output accepted so far, not the whole input, so position rules apply to the
// cleaned text: as an integer "1-2" becomes "12", as a decimal "1.2.3" becomes "1.23".
bool InputField::Accepts(const std::string& current, char c) const {
    auto digit = [c] { return c >= '0' && c <= '9'; };
    switch (contentType) {
    case InputFieldContentType::IntegerNumber:
        return digit() || (c == '-' && current.empty());
    case InputFieldContentType::DecimalNumber:
        return digit() || (c == '-' && current.empty()) ||
               (c == '.' && current.find('.') == std::string::npos);
    case InputFieldContentType::Pin:
        return digit();
    case InputFieldContentType::Alphanumeric:
        // Bytes from 0x80 up are refused first, so the locale cannot let part of a multi-byte
        // character through.
        return static_cast<unsigned char>(c) < 0x80 && std::isalnum(static_cast<unsigned char>(c));
    default:
        if (c == '\n') {
            return MultiLine();
        }
        // Control characters except tab are dropped; bytes of 0x80 and above pass, which admits
        // non-ASCII text.
        return static_cast<unsigned char>(c) >= 0x20 || c == '\t';
    }
}

std::string InputField::Validate(const std::string& value) const {
    std::string out;
    std::size_t characters = 0;
    bool keepContinuation = false;
    for (char c : value) {
        if (IsContinuation(c)) {
            // Continuation bytes share the fate of their lead byte, so a character is kept or
            // dropped whole and counts once towards the limit.
            if (keepContinuation) {
                out.push_back(c);
            }
            continue;
        }
        keepContinuation = false;
        // Tested only at the start of a character: with a limit of 2, "aéb" gives "aé", including
        // the second byte of é.
        if (characterLimit > 0 && characters >= static_cast<std::size_t>(characterLimit)) {
            break;
        }
        if (!Accepts(out, c)) {
            continue;
        }
        out.push_back(c);
        ++characters;
        keepContinuation = static_cast<unsigned char>(c) >= 0xC0;
    }
    return out;
}

void InputField::Set(std::string value, bool notify) {
    std::string valid = Validate(value);
    // Compares the validated text, so input that is entirely refused neither touches the label nor
    // notifies.
    if (valid == m_text) {
        return;
    }
    // Stored before the event runs, so a listener that reads the field sees the new text.
    m_text = std::move(valid);
    UpdateLabel();
    if (notify) {
        onValueChanged.Invoke(m_text);
    }
}

void InputField::UpdateLabel() {
    if (Text* label = textComponent.Get()) {
        // One star per character, not per byte, so a two-byte é shows as a single star.
        label->text =
            contentType == InputFieldContentType::Password || contentType == InputFieldContentType::Pin
                ? std::string(CountCharacters(m_text), '*')
                : m_text;
    }
    if (Graphic* hint = placeholder.Get()) {
        hint->SetEnabled(m_text.empty());
    }
}

void InputField::ActivateInputField() {
    if (m_focused || !IsActiveAndEnabled() || !IsInteractable()) {
        return;
    }
    // Set before selecting the object below, because that can call OnSelect, which comes back here
    // and must return at once.
    m_focused = true;
    // The text that Escape or a cancelled keyboard restores.
    m_originalText = m_text;
    if (TouchScreenKeyboard::IsSupported() && !readOnly) {
        m_keyboard = TouchScreenKeyboard::Open(m_text, keyboardType, true, MultiLine(),
                                               contentType == InputFieldContentType::Password);
    }
    if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() != gameObject()) {
        es->SetSelectedGameObject(gameObject()); // so typed text reaches the field every frame
    }
}

void InputField::DeactivateInputField() {
    if (!m_focused) {
        return;
    }
    // Cleared before onEndEdit runs, so a listener that deselects or disables the field does not
    // end the same edit twice.
    m_focused = false;
    if (m_keyboard && m_keyboard->Active()) {
        m_keyboard->SetActive(false);
    }
    m_keyboard.reset();
    onEndEdit.Invoke(m_text);
}

void InputField::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button == InputButton::Left) {
        ActivateInputField();
    }
}

void InputField::OnSelect(BaseEventData& eventData) {
    Selectable::OnSelect(eventData);
    ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& eventData) {
    Selectable::OnDeselect(eventData);
    DeactivateInputField();
}

void InputField::OnUpdateSelected(BaseEventData&) {
    if (!m_focused) {
        return;
    }
    if (m_keyboard) {
        // The text is copied before the status is looked at, so the last changes count even in the
        // frame the keyboard finishes.
        if (m_keyboard->Text() != m_text) {
            SetText(m_keyboard->Text());
        }
        switch (m_keyboard->GetStatus()) {
        case TouchScreenKeyboard::Status::Visible:
            return;
        case TouchScreenKeyboard::Status::Canceled:
            // Restored before the edit ends, so onEndEdit receives the original text.
            SetText(m_originalText);
            break;
        default:
            break;
        }
        DeactivateInputField();
        return;
    }
    InputSystem* input = InputSystem::Current();
    if (!input) {
        return;
    }
    if (input->GetKeyDown(KeyCode::Escape)) {
        SetText(m_originalText);
        DeactivateInputField();
        return;
    }
    // With MultiLineSubmit, Return ends the edit although line breaks set from code are accepted.
    bool finish = lineType != InputFieldLineType::MultiLineNewline &&
                  (input->GetKeyDown(KeyCode::Return) || input->GetKeyDown(KeyCode::KeypadEnter));
    // Edits gather in a copy, so a frame causes at most one change: "ab" with typed "c\b\bd"
    // becomes "ad" in one SetText.
    std::string next = m_text;
    for (char c : input->InputString()) {
        if (c == '\n' || c == '\r') {
            if (lineType != InputFieldLineType::MultiLineNewline) {
                finish = true;
                // Anything typed after the line break in this frame is discarded; what came before
                // it is still applied below.
                break;
            }
            next.push_back('\n');
        } else if (c == '\b') {
            EraseLastCharacter(next);
        } else {
            next.push_back(c);
        }
    }
    // A read-only field drops the typed text but can still be finished with Return.
    if (!readOnly) {
        SetText(std::move(next));
    }
    if (finish) {
        DeactivateInputField();
    }
}

void InputField::OnEnable() {
    UpdateLabel();
}

void InputField::OnDisable() {
    // Disabling the field in mid-edit also ends the edit and runs onEndEdit.
    DeactivateInputField();
    Selectable::OnDisable();
}

} // namespace engine
