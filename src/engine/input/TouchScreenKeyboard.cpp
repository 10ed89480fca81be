/*
 * Keeps the text and status of an on-screen keyboard while it is typed into. Open hands creation
 * to the current input system if there is one, and IsVisible asks that system about its keyboard.
 * Typing and finishing take effect only in the Visible status, so the first way a keyboard ends is
 * kept until SetActive(true) shows it again.
 */
#include "engine/input/TouchScreenKeyboard.h"

#include "engine/Application.h"
#include "engine/input/InputSystem.h"

namespace engine {

void EraseLastCharacter(std::string& text) {
    if (text.empty()) {
        return;
    }
    // For "aé" (bytes 61 C3 A9) the index starts at A9, steps back to C3, and the erase leaves
    // "a". Erasing one byte only would leave a broken sequence.
    std::size_t i = text.size() - 1;
    // Step back over UTF-8 continuation bytes (10xxxxxx) to the lead byte.
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
        --i;
    }
    text.erase(i);
}

TouchScreenKeyboard::TouchScreenKeyboard(std::string text, TouchScreenKeyboardType type, bool multiline,
                                         bool secure, std::string placeholder)
    : m_text(std::move(text)), m_type(type), m_multiline(multiline), m_secure(secure),
      m_placeholder(std::move(placeholder)) {}

std::shared_ptr<TouchScreenKeyboard> TouchScreenKeyboard::Open(std::string text, TouchScreenKeyboardType type,
                                                               bool /*autocorrection*/, bool multiline,
                                                               bool secure, bool /*alert*/,
                                                               std::string placeholder) {
    if (InputSystem* input = InputSystem::Current()) {
        return input->OpenKeyboard(std::move(text), type, multiline, secure, std::move(placeholder));
    }
    return std::make_shared<TouchScreenKeyboard>(std::move(text), type, multiline, secure,
                                                 std::move(placeholder));
}

bool TouchScreenKeyboard::IsSupported() {
    return Application::IsMobilePlatform();
}

bool TouchScreenKeyboard::IsVisible() {
    InputSystem* input = InputSystem::Current();
    return input && input->Keyboard() && input->Keyboard()->Active();
}

void TouchScreenKeyboard::SetActive(bool active) {
    // Hiding a finished keyboard keeps its Done or Canceled status; showing one again works from
    // any status and keeps its text.
    if (!active && m_status == Status::Visible) {
        m_status = Status::LostFocus;
    } else if (active) {
        m_status = Status::Visible;
    }
}

void TouchScreenKeyboard::ApplyTyped(std::string_view typed) {
    for (char c : typed) {
        // Checked for each character because a line break can finish the keyboard midway: "ab\ncd"
        // typed into a single-line keyboard leaves "ab", and "cd" is dropped.
        if (m_status != Status::Visible) {
            return;
        }
        if (c == '\b') {
            EraseLastCharacter(m_text);
        } else if ((c == '\n' || c == '\r') && !m_multiline) {
            m_status = Status::Done;
        } else {
            m_text.push_back(c);
        }
    }
}

void TouchScreenKeyboard::Finish(Status status) {
    if (m_status == Status::Visible) {
        m_status = status;
    }
}

} // namespace engine
