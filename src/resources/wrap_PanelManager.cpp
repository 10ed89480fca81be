// Script registration of PanelManager (LuaFramework.PanelManager).

#include "binding/Class.h"
#include "core/Base.h"
#include "resources/PanelManager.h"
#include "resources/ResourceScript.h"

namespace hall {

namespace {

using B = binding::ClassBuilder<PanelManager>;

// Both entries bind the C++ methods directly, with no wrapper between, so changing either
// signature also changes what scripts must pass and what they receive.
const binding::Member kMembers[] = {
    B::Method<&PanelManager::CreatePanel>("CreatePanel"),
    B::Method<&PanelManager::ClosePanel>("ClosePanel"),
};

} // namespace

void OpenPanelManager(binding::State& state) {
    state.Register(B::Describe<Manager>("LuaFramework", "PanelManager", kMembers));
}

} // namespace hall
