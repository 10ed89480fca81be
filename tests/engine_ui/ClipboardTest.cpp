// The clipboard: one home for copied text, reached by the native copy and by the plug-in.

#include "device/Clipboard.h"

#include "engine/input/GUIUtility.h"

#include <gtest/gtest.h>

namespace {

// Checks that text written through the native copy, the plug-in or GUIUtility can be read back
// through the others. The plug-in instance is shared by the whole process, so a test that replaces
// it must reset it.
TEST(Clipboard, CopyAndPluginMeetInOneBuffer) {
    hall::NativeClipboard::CopyToClipboard("room 8812 \xE6\x88\xBF");
    EXPECT_EQ(hall::ClipboardPlugin::Instance()->GetText(), "room 8812 \xE6\x88\xBF");
    EXPECT_EQ(engine::GUIUtility::SystemCopyBuffer(), "room 8812 \xE6\x88\xBF");

    hall::ClipboardPlugin::Instance()->SetText("from the plug-in");
    EXPECT_EQ(engine::GUIUtility::SystemCopyBuffer(), "from the plug-in");
    hall::NativeClipboard::CopyToClipboard("");
    EXPECT_EQ(hall::ClipboardPlugin::Instance()->GetText(), "");
}

TEST(Clipboard, ReplacedPluginIsUsedUntilReset) {
    class Recording : public hall::ClipboardPlugin {
    public:
        std::string text;
        std::string GetText() override { return text; }
        // The brackets prove that the call reached this override and not the default plug-in.
        void SetText(const std::string& t) override { text = "[" + t + "]"; }
    };
    auto plugin = std::make_shared<Recording>();
    hall::ClipboardPlugin::SetInstance(plugin);
    hall::ClipboardPlugin::Instance()->SetText("x");
    EXPECT_EQ(plugin->text, "[x]");
    // Null brings the default plug-in back, which reads the system copy buffer again, as the
    // "back" round trip shows.
    hall::ClipboardPlugin::SetInstance(nullptr);
    engine::GUIUtility::SetSystemCopyBuffer("back");
    EXPECT_EQ(hall::ClipboardPlugin::Instance()->GetText(), "back");
}

} // namespace
