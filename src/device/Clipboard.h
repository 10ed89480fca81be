#pragma once
// The device clipboard: NativeClipboard copies through the engine's text-editing facility, and the
// clipboard plug-in reads and writes the device clipboard. On Linux the null plug-in keeps the text in
// the process, in the engine's copy buffer, so both paths meet in one place; while a window is open
// (hallhost --window) both also reach the system clipboard through SDL. Main thread only with a window.

#include <memory>
#include <string>

namespace hall {

/// Get and set the device clipboard's text.
class ClipboardPlugin {
public:
    virtual ~ClipboardPlugin() = default;
    virtual std::string GetText() = 0;
    virtual void SetText(const std::string& text) = 0;

    /// The platform's plug-in, made on first use and kept (the null plug-in on Linux). Thread-safe.
    static std::shared_ptr<ClipboardPlugin> Instance();
    /// Replaces the plug-in (a device port, tests); null restores the null plug-in.
    static void SetInstance(std::shared_ptr<ClipboardPlugin> plugin);
};

/// Keeps the text in the process (the engine's copy buffer) and, with a window open, on the system
/// clipboard, which GetText then reads.
class NullClipboardPlugin final : public ClipboardPlugin {
public:
    std::string GetText() override;
    void SetText(const std::string& text) override;
};

class NativeClipboard {
public:
    /// Puts input on the clipboard: an editor holding the text selects all and copies.
    static void CopyToClipboard(const std::string& input);
};

} // namespace hall
