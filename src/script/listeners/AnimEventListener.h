#pragma once
// AnimEventListener: keyed callbacks on the clips of its object's animator. Each key ("<clip>_<time>")
// owns one clip event calling "OnAnimEvent" with the key, and every callback added under that key.
// Scripts reach it through LuaBehaviour.AddAnimatorEvent / RemoveAnimatorEvent.

#include "engine/Component.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hall {

class AnimEventListener : public engine::Component, public engine::IAnimationEventReceiver {
public:
    /// A delegate taking one object: the clip event an entry was made for.
    using ObjectDelegate = std::function<void(const engine::AnimationEvent*)>;

    /// One key's multicast delegate and its stored argument.
    class AnimEvent {
    public:
        explicit AnimEvent(std::shared_ptr<const engine::AnimationEvent> argument)
            : m_argument(std::move(argument)) {}
        /// Returns an id for RemoveListener (delegates cannot be compared).
        int AddListener(ObjectDelegate listener);
        bool RemoveListener(int id);
        void RemoveAllListeners() { m_animEvent.clear(); }
        bool HasListeners() const { return !m_animEvent.empty(); }
        std::size_t ListenerCount() const { return m_animEvent.size(); }
        /// Calls every delegate, in the order added, with the stored argument.
        void Invoke() const { Invoke(m_argument.get()); }
        void Invoke(const engine::AnimationEvent* argument) const;
        const std::shared_ptr<const engine::AnimationEvent>& argument() const { return m_argument; }

    private:
        std::shared_ptr<const engine::AnimationEvent> m_argument;
        std::vector<std::pair<int, ObjectDelegate>> m_animEvent;
        int m_nextId = 1;
    };

    /// The animator of this object, taken once when the listener is created.
    engine::Handle<engine::Animator> animator;
    std::map<std::string, AnimEvent> eventsMap;

    /// Null for a null object; otherwise its listener, added when it has none.
    static AnimEventListener* Get(engine::GameObject* go);
    /// "<animName>_<time>" with the time in the default text form of a single-precision number
    /// (up to 7 significant digits: 0.5 and 0.50 give the same key).
    static std::string EventKey(const std::string& animName, float time);

    /// Adds callback under the clip's key at time; false without an animator or controller, or when
    /// the controller has no clip of that name.
    bool AddEvent(const std::string& animName, float time, ObjectDelegate callback);
    /// Removes the key's entry and every event of the clip (also those of other keys and authored
    /// ones); false when the clip is not found, true otherwise (also for an absent key).
    bool RemoveEvent(const std::string& animName, float time);
    /// Runs the delegates of the event's key with the entry's stored argument.
    void OnAnimEvent(const engine::AnimationEvent* animEvent);

    bool ReceiveAnimationEvent(const engine::AnimationEvent& event) override;

protected:
    bool ReceivesFrameCalls() const override { return false; }

private:
    void TakeAnimator();
    engine::AnimationClip* FindClip(const std::string& animName) const;

    bool m_animatorTaken = false;
};

} // namespace hall
