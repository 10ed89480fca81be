#pragma once
// The engine's text-editing clipboard: the one home of copied text in the process. Headless there is
// no system clipboard, so the text lives here; the device layer's clipboard plug-in reads and writes
// the same buffer. Safe to use from any thread.

#include <string>

namespace engine {

class GUIUtility {
public:
    static std::string SystemCopyBuffer();
    static void SetSystemCopyBuffer(std::string text);
};

/// The text-editing facility behind copy commands: holds a text and a selection, copies the selection
/// to the copy buffer.
class TextEditor {
public:
    std::string text;
    void SelectAll() { m_selectAll = true; }
    /// Copies the selection (the whole text after SelectAll, else nothing) to the copy buffer.
    void Copy() const;

private:
    bool m_selectAll = false;
};

} // namespace engine
