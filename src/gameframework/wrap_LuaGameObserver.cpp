// Script registration of BaseFramework and the script-bound observer (GameFramework.BaseFramework,
// .LuaGameObserver). A game in Lua makes one with LuaGameObserver.Add(gameObject, table) and registers
// it with GameFramework.BaseServer.New(observer).

#include "binding/Class.h"
#include "engine/ComponentRegistry.h"
#include "engine/GameObject.h"
#include "gameframework/GameFrameworkScript.h"
#include "gameframework/LuaGameObserver.h"

#include <stdexcept>

namespace hall {

namespace {

using FrameworkB = binding::ClassBuilder<BaseFramework>;
using ObserverB = binding::ClassBuilder<LuaGameObserver>;

// The operations without event data, so scripts (and tests) can drive an observer by hand.
const binding::Member kFrameworkMembers[] = {
    FrameworkB::Method<&BaseFramework::OnGameLogonSuccess>("OnGameLogonSuccess"),
    FrameworkB::Method<&BaseFramework::OnGameLogonError>("OnGameLogonError"),
    FrameworkB::Method<&BaseFramework::OnGameLogonOver>("OnGameLogonOver"),
    FrameworkB::Method<&BaseFramework::OnGameServerError>("OnGameServerError"),
    FrameworkB::Method<&BaseFramework::OnGameStart>("OnGameStart"),
    FrameworkB::Method<&BaseFramework::OnGameQuit>("OnGameQuit"),
    FrameworkB::Method<&BaseFramework::OnSitFailed>("OnSitFailed"),
    FrameworkB::Method<&BaseFramework::OnSitSuccess>("OnSitSuccess"),
    FrameworkB::Method<&BaseFramework::PlyerOver>("PlyerOver"),
    FrameworkB::Method<&BaseFramework::OnSetAudio>("OnSetAudio"),
    FrameworkB::Method<&BaseFramework::OnChangTable>("OnChangTable"),
    FrameworkB::Method<&BaseFramework::OnSendActiv>("OnSendActiv"),
    FrameworkB::Method<&BaseFramework::JiHeBtnOnClick>("JiHeBtnOnClick"),
};

// Both arguments are checked before the component is added, so a refused call leaves the scene
// object as it was.
LuaGameObserver* Add(engine::GameObject* go, binding::Value table) {
    if (!go)
        throw std::invalid_argument("a scene object expected");
    if (table.GetType() != binding::Value::Type::Table)
        throw std::invalid_argument("a script table expected");
    auto* observer = go->AddComponent<LuaGameObserver>();
    // The observer has no table until this assignment, and an operation reaching it earlier would
    // find no function to call.
    observer->luaTable = std::move(table);
    return observer;
}
binding::Value GetTable(const LuaGameObserver& self) {
    return self.luaTable;
}
// Unlike Add, this setter takes nil too. An observer without a table stays registered but calls
// nothing, and its OnChangTable and OnSendActiv answer true.
void SetTable(LuaGameObserver& self, binding::Value table) {
    self.luaTable = std::move(table);
}

// The operations are not repeated here because they come from the BaseFramework description. They
// are virtual, so observer:OnGameStart() from a script lands in the LuaGameObserver override and
// from there in the table's own OnGameStart.
const binding::Member kObserverMembers[] = {
    ObserverB::Static<&Add>("Add"),
    ObserverB::Property<&GetTable, &SetTable>("luaTable"),
};

} // namespace

// The base class goes first, since the second description names BaseFramework as its parent.
void OpenLuaGameObserver(binding::State& state) {
    state.Register(
        FrameworkB::Describe<engine::Component>("GameFramework", "BaseFramework", kFrameworkMembers));
    state.Register(ObserverB::Describe<BaseFramework>("GameFramework", "LuaGameObserver", kObserverMembers));
}

// This makes the component known to the engine by name, which is separate from the script
// registration above.
void RegisterGameFrameworkComponents(engine::ComponentRegistry& registry) {
    registry.Register<LuaGameObserver>("LuaGameObserver");
}

} // namespace hall
