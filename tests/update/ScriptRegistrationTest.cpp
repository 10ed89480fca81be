/*
 * Checks that Lua code can reach a live GameManager component through both its static functions
 * and its instance members. A test adds the component to the host object, opens a runtime on that
 * same object with Open(), runs a snippet, and compares the returned values with what the C++ side
 * holds. Events added from Lua are read back by draining the event queue.
 */
#include "UpdateFixture.h"
#include "binding/Binding.h"
#include "script/LuaManager.h"
#include "script/ScriptModules.h"
#include "script/behaviour/LuaBehaviour.h"
#include "script/behaviour/RegisterBehaviour.h"
#include "update/GameManager.h"
#include "update/wrap_GameManager.h"

#include <gtest/gtest.h>

namespace {

class GameManagerScripts : public updatetest::EngineFixture {
protected:
    // The flag is static and outlives the test, so it is cleared here before another test can see
    // it.
    void TearDown() override {
        hall::LuaBehaviour::initialize = false;
        EngineFixture::TearDown();
    }
    // The update itself is not under test here: creation must not touch a data directory.
    static hall::UpdateOptions NoUpdate() {
        hall::UpdateOptions options;
        options.runOnCreate = false;
        return options;
    }
    /// A runtime with GameManager's bases in the host's order, then GameManager.
    binding::State& Open() {
        hall::ScriptModules modules = hall::DefaultScriptModules();
        modules.classes.push_back(&hall::OpenLuaBehaviour);
        modules.classes.push_back(&hall::OpenGameManager);
        return *m_host->AddComponent<hall::LuaManager>(modules)->lua();
    }
};

TEST_F(GameManagerScripts, TheRunTimeServicesAreCallableFromScripts) {
    m_host->AddComponent<hall::GameManager>(NoUpdate());
    binding::State& lua = Open();
    // getIPType is called once without its trailing arguments and once with explicit nils; both
    // forms must give the same two results.
    auto results = lua.DoString(R"(
        local gm = LuaFramework.GameManager
        gm.AddEvent("FromScript", "payload")
        gm.AddEvent("Empty")
        local ip, family = gm.instance:getIPType("10.1.2.3", "9000")
        local ip2, family2 = gm.instance:getIPType("10.1.2.3", "9000", nil, nil)
        return gm.GetIPv6("h", "1"), ip, family, ip2, family2
    )");
    // GetIPv6 is not last in the return list, so Lua cuts it to one value: 1 + 2 + 2 = 5.
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].AsString(), "h&&ipv4");
    EXPECT_EQ(results[1].AsString(), "10.1.2.3");
    EXPECT_EQ(results[2].AsNumber(), 2);
    EXPECT_EQ(results[3].AsString(), "10.1.2.3");
    EXPECT_EQ(results[4].AsNumber(), 2);

    std::vector<std::string> seen;
    hall::GameEvents::Drain([&](const std::string& name, const std::any& data) {
        // The pointer form of any_cast gives null instead of throwing, so a payload of another
        // type shows as "=?" and an absent one adds nothing.
        const auto* text = std::any_cast<std::string>(&data);
        seen.push_back(name + (text ? "=" + *text : std::string(data.has_value() ? "=?" : "")));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"FromScript=payload", "Empty"}));
}

TEST_F(GameManagerScripts, TheResourceServerCounterIsReadableAndWritable) {
    auto* gm = m_host->AddComponent<hall::GameManager>(NoUpdate());
    gm->LinkResourceServerCount = 3;
    binding::State& lua = Open();
    auto results = lua.DoString(R"(
        local gm = LuaFramework.GameManager.instance
        local before = gm.LinkResourceServerCount
        gm.LinkResourceServerCount = 0
        return before, gm:IsDownOK("/nowhere"), gm.luaObjName, gm.initialize
    )");
    ASSERT_EQ(results.size(), 4u);
    // The behaviour's members through GameManager.
    EXPECT_EQ(results[2].AsString(), "");
    EXPECT_FALSE(results[3].Truthy());
    EXPECT_EQ(results[0].AsNumber(), 3);
    EXPECT_FALSE(results[1].Truthy());
    // The script read the 3 set from C++, and its write of 0 reached the same field.
    EXPECT_EQ(gm->LinkResourceServerCount, 0);
}

} // namespace
