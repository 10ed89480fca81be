// Script registration of the managers' and views' bases (global module): Base, Manager, View.
// Derived managers register with these as their base, so identity and equality hold across them.

#include "binding/Class.h"
#include "core/Base.h"
#include "script/ScriptModules.h"

#include <span>

namespace hall {

void OpenBase(binding::State& state) {
    const std::span<const binding::Member> none;
    // With the engine types registered first, Base names Engine.Component as its base, so components
    // handed out as Component (GameObject:GetComponent) reach their manager or view class.
    if (state.FindClass(binding::TypeId<engine::Component>()))
        state.Register(binding::ClassBuilder<Base>::Describe<engine::Component>("", "Base", none));
    else
        state.Register(binding::ClassBuilder<Base>::Describe("", "Base", none));
    state.Register(binding::ClassBuilder<Manager>::Describe<Base>("", "Manager", none));
    state.Register(binding::ClassBuilder<View>::Describe<Base>("", "View", none));
}

} // namespace hall
