/*
 * Binds scene-data names to the members of the two animation components, using getter and setter
 * pairs where a plain field is not enough.
 */
#include "engine/animation/RegisterAnimation.h"

#include "engine/ComponentRegistry.h"
#include "engine/animation/Animation.h"
#include "engine/animation/Animator.h"

namespace engine {

void RegisterAnimationComponents(ComponentRegistry& registry) {
    registry.Register<Animator>("Animator")
        .Property<AnimatorControllerPtr>("controller", &Animator::runtimeAnimatorController,
                                         &Animator::SetRuntimeAnimatorController)
        .Property<float>("speed", &Animator::speed, &Animator::SetSpeed)
        .Field("updateMode", &Animator::updateMode)
        .Field("cullingMode", &Animator::cullingMode)
        .Field("applyRootMotion", &Animator::applyRootMotion);
    // The wrap mode is written as the enum's integer but read through ReadWrapMode, so that
    // function has to keep accepting those integers for a written value to be read back.
    registry.Register<Animation>("Animation")
        .Field("clip", &Animation::clip)
        .Field("clips", &Animation::clips)
        .Field("playAutomatically", &Animation::playAutomatically)
        .Property<nlohmann::json>(
            "wrapMode", [](const Animation& a) { return nlohmann::json(static_cast<int>(a.wrapMode)); },
            [](Animation& a, const nlohmann::json& j) { a.wrapMode = ReadWrapMode(j); })
        .Field("animatePhysics", &Animation::animatePhysics);
}

} // namespace engine
