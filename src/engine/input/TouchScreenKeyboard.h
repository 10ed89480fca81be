#pragma once
// The on-screen keyboard as state: opened by a text field or a script, filled by typed text, closed by
// done, cancel or losing focus. Headless there is no keyboard to draw; the state is what scripts read.

#include <memory>
#include <string>

namespace engine {

enum class TouchScreenKeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    Social,
    Search,
};

/// One opened keyboard. The input system holds the open one; typed text goes into it while visible.
class TouchScreenKeyboard {
public:
    enum class Status { Visible, Done, Canceled, LostFocus };

    TouchScreenKeyboard(std::string text, TouchScreenKeyboardType type, bool multiline, bool secure,
                        std::string placeholder);

    /// Opens a keyboard on the current input system (the previous one loses focus). Without an input
    /// system the keyboard is returned visible but receives no typed text.
    static std::shared_ptr<TouchScreenKeyboard>
    Open(std::string text = {}, TouchScreenKeyboardType type = TouchScreenKeyboardType::Default,
         bool autocorrection = true, bool multiline = false, bool secure = false, bool alert = false,
         std::string placeholder = {});
    /// True on the mobile platforms (also when emulated); text fields open a keyboard only there.
    static bool IsSupported();
    /// True while the input system has a visible keyboard.
    static bool IsVisible();

    const std::string& Text() const { return m_text; }
    void SetText(std::string text) { m_text = std::move(text); }
    Status GetStatus() const { return m_status; }
    bool Active() const { return m_status == Status::Visible; }
    /// Hiding a visible keyboard from code counts as losing focus.
    void SetActive(bool active);
    bool Done() const { return m_status == Status::Done; }
    bool WasCanceled() const { return m_status == Status::Canceled; }
    TouchScreenKeyboardType Type() const { return m_type; }
    bool Multiline() const { return m_multiline; }
    bool Secure() const { return m_secure; }
    const std::string& Placeholder() const { return m_placeholder; }

    /// Typed text: characters are appended, '\b' removes the last character (UTF-8 aware), and a line
    /// break finishes a single-line keyboard (status Done).
    void ApplyTyped(std::string_view typed);
    void Finish(Status status);

private:
    std::string m_text;
    TouchScreenKeyboardType m_type;
    bool m_multiline;
    bool m_secure;
    std::string m_placeholder;
    Status m_status = Status::Visible;
};

/// Removes the last UTF-8 character of text (nothing when empty).
void EraseLastCharacter(std::string& text);

} // namespace engine
