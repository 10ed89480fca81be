/*
 * Keeps the copied text in one process-wide string behind a mutex, which TextEditor::Copy
 * overwrites with its whole text once SelectAll has been called.
 */
#include "engine/input/GUIUtility.h"

#include <mutex>

namespace engine {

namespace {

struct CopyBuffer {
    std::mutex mutex;
    std::string text;
};

CopyBuffer& Buffer() {
    static CopyBuffer buffer;
    return buffer;
}

} // namespace

std::string GUIUtility::SystemCopyBuffer() {
    CopyBuffer& b = Buffer();
    std::lock_guard lock(b.mutex);
    // Returned by value, so the copy is made while the lock is held.
    return b.text;
}

void GUIUtility::SetSystemCopyBuffer(std::string text) {
    CopyBuffer& b = Buffer();
    std::lock_guard lock(b.mutex);
    b.text = std::move(text);
}

void TextEditor::Copy() const {
    if (m_selectAll) {
        GUIUtility::SetSystemCopyBuffer(text);
    }
}

} // namespace engine
