// Script registration of GameDataManage (GameFramework.GameDataManage): its class-level values are
// read and written as fields of the class.

#include "binding/Class.h"
#include "gameframework/GameFrameworkScript.h"
#include "protocol/GameDataManage.h"

namespace hall {

namespace {

using B = binding::ClassBuilder<GameDataManage>;

// Each Property is bound directly to the C++ variable with no getter or setter function between,
// so an assignment in a script changes the very value that C++ code reads.
const binding::Member kMembers[] = {
    B::Constructor<>(),
    B::Property<&GameDataManage::MessgeTime>("MessgeTime"),
    B::Property<&GameDataManage::UserID>("UserID"),
    B::Property<&GameDataManage::UserPWD>("UserPWD"),
    B::Property<&GameDataManage::HeradUrl>("HeradUrl"),
    B::Property<&GameDataManage::Address>("Address"),
    B::Property<&GameDataManage::IsNewHand>("IsNewHand"),
    B::Property<&GameDataManage::IsPlayAnima>("IsPlayAnima"),
    B::Property<&GameDataManage::gameIsOnline>("gameIsOnline"),
};

} // namespace

void OpenGameDataManage(binding::State& state) {
    state.Register(B::Describe("GameFramework", "GameDataManage", kMembers));
}

// Single entry point for the three registrations. BaseFramework has no Open function of its own;
// it is registered inside OpenLuaGameObserver, together with the observer derived from it.
void OpenGameFramework(binding::State& state) {
    OpenGameDataManage(state);
    OpenBaseServer(state);
    OpenLuaGameObserver(state);
}

} // namespace hall
