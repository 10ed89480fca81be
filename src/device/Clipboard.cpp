#include "device/Clipboard.h"

#include "engine/input/GUIUtility.h"

#include <mutex>

namespace hall {

namespace {

struct PluginSlot {
    std::mutex mutex;
    std::shared_ptr<ClipboardPlugin> plugin;
};

PluginSlot& Slot() {
    static PluginSlot slot;
    return slot;
}

} // namespace

std::shared_ptr<ClipboardPlugin> ClipboardPlugin::Instance() {
    PluginSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.plugin) {
        slot.plugin = std::make_shared<NullClipboardPlugin>();
    }
    return slot.plugin;
}

void ClipboardPlugin::SetInstance(std::shared_ptr<ClipboardPlugin> plugin) {
    PluginSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    slot.plugin = plugin ? std::move(plugin) : std::make_shared<NullClipboardPlugin>();
}

std::string NullClipboardPlugin::GetText() {
    return engine::GUIUtility::SystemCopyBuffer();
}

void NullClipboardPlugin::SetText(const std::string& text) {
    engine::GUIUtility::SetSystemCopyBuffer(text);
}

void NativeClipboard::CopyToClipboard(const std::string& input) {
    engine::TextEditor editor;
    editor.text = input;
    editor.SelectAll();
    editor.Copy();
}

} // namespace hall
