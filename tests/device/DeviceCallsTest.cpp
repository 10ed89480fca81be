// The headless device back end: what it answers and what it logs.

#include "device/DeviceCalls.h"

#include "engine/Application.h"
#include "engine/PlayerPrefs.h"
#include "support/Files.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// The word "secret" is placed in the address, the page and the receipt, so a single search covers
// all three. The log may show how many arguments a call had, but not their content.
TEST(DeviceCallsTest, HeadlessBackEndLogsEachCallWithoutItsArguments) {
    testsupport::LogCapture log;
    hall::HeadlessDeviceCalls device;
    device.LoadUrl("https://example.invalid/pay?token=secret-token");
    device.LoadHtmlData("<p>secret-html</p>");
    device.Call("ServerBuyOk", {"secret-receipt", "2"});
    device.InitPurchases();
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"LoadUrl", "LoadHtmlData", "ServerBuyOk", "InitPurchases"}));
    EXPECT_EQ(log.Count(engine::LogType::Log), 4u);
    EXPECT_EQ(log.Count("secret"), 0u);
    EXPECT_TRUE(log.Contains("2 argument(s)", engine::LogType::Log));
}

TEST(DeviceCallsTest, EmulatorAnswerAndIdentifierCanBeScriptedOrKept) {
    testsupport::ScratchFolder root;
    engine::Application::SetPersistentDataPath(root.Path().string());
    hall::HeadlessDeviceCalls device;
    std::vector<std::string> answers;
    device.CheckEmulator([&](const std::string& answer) { answers.push_back(answer); });
    device.emulatorAnswer = "true";
    device.CheckEmulator([&](const std::string& answer) { answers.push_back(answer); });
    // Without an answer the callback is not called at all, so three checks leave two entries: the
    // default "false" and the scripted "true".
    device.emulatorAnswer.reset();
    device.CheckEmulator([&](const std::string& answer) { answers.push_back(answer); });
    EXPECT_EQ(answers, (std::vector<std::string>{"false", "true"}));

    const std::string id = device.DeviceUniqueIdentifier();
    EXPECT_EQ(id.size(), 32u);
    // A new object has to give the same identifier after the preferences were closed, so it cannot
    // depend on the first object.
    engine::PlayerPrefs::Close();
    EXPECT_EQ(hall::HeadlessDeviceCalls().DeviceUniqueIdentifier(), id);
    // The preferences are closed before the path is reset and the scratch folder goes.
    engine::PlayerPrefs::Close();
    engine::Application::SetPersistentDataPath("");
}

TEST(DeviceCallsTest, TheProcessBackEndCanBeReplacedAndRestored) {
    auto scripted = std::make_shared<hall::HeadlessDeviceCalls>();
    scripted->reachability = hall::NetworkReachability::ViaCarrierDataNetwork;
    hall::SetDeviceCalls(scripted);
    EXPECT_EQ(hall::DeviceCalls().Reachability(), hall::NetworkReachability::ViaCarrierDataNetwork);
    hall::SetDeviceCalls(nullptr);
    // The test still holds the scripted object, so its address cannot have been reused and a
    // different address proves a different back end.
    EXPECT_NE(&hall::DeviceCalls(), scripted.get());
    EXPECT_EQ(hall::DeviceCalls().Reachability(), hall::InterfaceReachability());
}

} // namespace
