// Script registration of the animator and the state information it hands to LuaBehaviour's
// animation-state entry points (module "Engine").

#include "binding/Binding.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorStateInfo.h"
#include "script/enginetypes/EngineTypeOpeners.h"

#include <string_view>

namespace hall::enginetypes {

namespace {

using InfoB = binding::ClassBuilder<engine::AnimatorStateInfo>;
const binding::Member kInfoMembers[] = {
    InfoB::ReadOnly<&engine::AnimatorStateInfo::fullPathHash>("fullPathHash"),
    InfoB::ReadOnly<&engine::AnimatorStateInfo::shortNameHash>("shortNameHash"),
    InfoB::ReadOnly<&engine::AnimatorStateInfo::tagHash>("tagHash"),
    InfoB::ReadOnly<&engine::AnimatorStateInfo::normalizedTime>("normalizedTime"),
    InfoB::ReadOnly<&engine::AnimatorStateInfo::length>("length"),
    InfoB::ReadOnly<&engine::AnimatorStateInfo::speed>("speed"),
    InfoB::ReadOnly<&engine::AnimatorStateInfo::speedMultiplier>("speedMultiplier"),
    InfoB::ReadOnly<&engine::AnimatorStateInfo::loop>("loop"),
    InfoB::Method<&engine::AnimatorStateInfo::IsName>("IsName"),
    InfoB::Method<&engine::AnimatorStateInfo::IsTag>("IsTag"),
};

void Play(engine::Animator& self, std::string_view stateName) {
    self.Play(stateName);
}
engine::AnimatorStateInfo CurrentState(const engine::Animator& self, int layer) {
    return self.GetCurrentAnimatorStateInfo(layer);
}

using AnimatorB = binding::ClassBuilder<engine::Animator>;
const binding::Member kAnimatorMembers[] = {
    AnimatorB::Property<&engine::Animator::speed, &engine::Animator::SetSpeed>("speed"),
    AnimatorB::Method<&Play>("Play"),
    AnimatorB::Method<&engine::Animator::SetFloat>("SetFloat"),
    AnimatorB::Method<&engine::Animator::SetInteger>("SetInteger"),
    AnimatorB::Method<&engine::Animator::SetBool>("SetBool"),
    AnimatorB::Method<&engine::Animator::SetTrigger>("SetTrigger"),
    AnimatorB::Method<&CurrentState>("GetCurrentAnimatorStateInfo"),
    AnimatorB::Static<&engine::Animator::StringToHash>("StringToHash"),
};

} // namespace

void OpenAnimatorTypes(binding::State& state) {
    state.Register(InfoB::Describe(kModule, "AnimatorStateInfo", kInfoMembers));
    if (!IsRegistered<engine::Animator>(state))
        state.Register(AnimatorB::Describe<engine::Component>(kModule, "Animator", kAnimatorMembers));
}

} // namespace hall::enginetypes
