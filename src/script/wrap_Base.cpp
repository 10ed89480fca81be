// Script registration of the managers' and views' bases (global module): Base, Manager, View.
// Derived managers register with these as their base, so identity and equality hold across them.

#include "binding/Class.h"
#include "core/Base.h"
#include "core/Message.h"
#include "script/ScriptModules.h"

#include <optional>
#include <span>
#include <string>

namespace hall {

namespace {

/// View.OnMessage(name[, body]): delivers a message to the view as the facade would.
void OnMessage(View& view, const std::string& name, std::optional<std::string> body) {
    Message message(name, body ? std::any(std::move(*body)) : std::any());
    view.OnMessage(message);
}

using ViewB = binding::ClassBuilder<View>;
const binding::Member kViewMembers[] = {ViewB::Method<&OnMessage>("OnMessage")};

} // namespace

void OpenBase(binding::State& state) {
    const std::span<const binding::Member> none;
    // With the engine types registered first, Base names Engine.Component as its base, so components
    // handed out as Component (GameObject:GetComponent) reach their manager or view class.
    if (state.FindClass(binding::TypeId<engine::Component>()))
        state.Register(binding::ClassBuilder<Base>::Describe<engine::Component>("", "Base", none));
    else
        state.Register(binding::ClassBuilder<Base>::Describe("", "Base", none));
    state.Register(binding::ClassBuilder<Manager>::Describe<Base>("", "Manager", none));
    state.Register(ViewB::Describe<Base>("", "View", kViewMembers));
}

} // namespace hall
