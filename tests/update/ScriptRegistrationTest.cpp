#include "UpdateFixture.h"
#include "binding/Binding.h"
#include "update/GameManager.h"
#include "update/wrap_GameManager.h"

#include <gtest/gtest.h>

namespace {

class GameManagerScripts : public updatetest::EngineFixture {};

TEST_F(GameManagerScripts, TheRunTimeServicesAreCallableFromScripts) {
    m_host->AddComponent<hall::GameManager>();
    binding::State lua;
    hall::OpenGameManager(lua);
    auto results = lua.DoString(R"(
        local gm = LuaFramework.GameManager
        gm.AddEvent("FromScript", "payload")
        gm.AddEvent("Empty")
        local ip, family = gm.instance:getIPType("10.1.2.3", "9000")
        local ip2, family2 = gm.instance:getIPType("10.1.2.3", "9000", nil, nil)
        return gm.GetIPv6("h", "1"), ip, family, ip2, family2
    )");
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].AsString(), "h&&ipv4");
    EXPECT_EQ(results[1].AsString(), "10.1.2.3");
    EXPECT_EQ(results[2].AsNumber(), 2);
    EXPECT_EQ(results[3].AsString(), "10.1.2.3");
    EXPECT_EQ(results[4].AsNumber(), 2);

    std::vector<std::string> seen;
    hall::GameEvents::Drain([&](const std::string& name, const std::any& data) {
        const auto* text = std::any_cast<std::string>(&data);
        seen.push_back(name + (text ? "=" + *text : std::string(data.has_value() ? "=?" : "")));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"FromScript=payload", "Empty"}));
}

} // namespace
