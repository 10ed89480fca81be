// The clipboard's two paths (NativeClipboard through the engine's text editor, the plug-in for the
// device clipboard) meet in one buffer, and a replaced plug-in receives both.

#include "device/Clipboard.h"

#include <gtest/gtest.h>
#include <memory>

namespace hall {
namespace {

class RecordingClipboard final : public ClipboardPlugin {
public:
    std::string GetText() override { return text; }
    void SetText(const std::string& value) override { text = value; }
    std::string text;
};

class ClipboardTest : public ::testing::Test {
protected:
    void TearDown() override { ClipboardPlugin::SetInstance(nullptr); }
};

TEST_F(ClipboardTest, CopiedTextIsReadBackThroughThePlugin) {
    NativeClipboard::CopyToClipboard("邀请码 A1b2");
    EXPECT_EQ(ClipboardPlugin::Instance()->GetText(), "邀请码 A1b2");
    ClipboardPlugin::Instance()->SetText("second");
    EXPECT_EQ(ClipboardPlugin::Instance()->GetText(), "second");
}

TEST_F(ClipboardTest, AReplacedPluginIsUsedAndNullRestoresTheProcessBuffer) {
    auto device = std::make_shared<RecordingClipboard>();
    ClipboardPlugin::SetInstance(device);
    ClipboardPlugin::Instance()->SetText("to the device");
    EXPECT_EQ(device->text, "to the device");

    ClipboardPlugin::SetInstance(nullptr);
    ClipboardPlugin::Instance()->SetText("kept in the process");
    EXPECT_EQ(device->text, "to the device");
    EXPECT_EQ(ClipboardPlugin::Instance()->GetText(), "kept in the process");
}

} // namespace
} // namespace hall
