// Script registration of the skeletal-animation package (module "Skeletal"): the UI graphic that
// shows a skeleton, its animation state (named animations on numbered tracks) and the track entries.
// State and entries are reached through the graphic by handle, so a script that keeps one past the
// graphic's destruction (or past the track's replacement) gets an error instead of freed memory.

#include "binding/Binding.h"
#include "engine/Object.h"
#include "engine/ui/SkeletalAnimation.h"
#include "script/enginetypes/EngineTypeOpeners.h"
#include "script/enginetypes/UiEventRef.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace hall::enginetypes {

namespace {

// Exposes a graphic's animation state and its numbered tracks to scripts through small reference
// objects rather than engine pointers. A state reference holds only a graphic handle, and a track
// reference adds a track number. Every access through them resolves the handle again and, for
// tracks, looks up the current entry, so nothing is cached between calls. Failed lookups throw,
// while asking for an entry that does not exist returns an empty optional. The member tables pair
// script names with these functions, and the opener at the end registers the tables.
constexpr const char* kSkeletal = "Skeletal";

using Graphic = engine::SkeletalAnimationGraphic;

engine::SkeletalAnimationState& StateOf(const engine::Handle<Graphic>& graphic) {
    Graphic* g = graphic.Get();
    if (!g)
        throw std::runtime_error("the SkeletalAnimationGraphic was destroyed");
    return g->AnimationState();
}

/// One track's current entry.
struct TrackEntryRef {
    engine::Handle<Graphic> graphic;
    int track = 0;

    // Looks the entry up by track number on each call, so the reference stands for the track and
    // not for one particular entry: once the track holds another entry, the same reference reads
    // and writes that one. Being const protects only the handle and number; the returned entry
    // stays writable.
    engine::SkeletalTrackEntry& Get() const {
        engine::SkeletalTrackEntry* e = StateOf(graphic).GetCurrent(track);
        if (!e)
            throw std::runtime_error("track " + std::to_string(track) + " plays nothing any more");
        return *e;
    }
};
int EntryTrack(const TrackEntryRef& e) {
    return e.Get().trackIndex;
}
std::string EntryAnimation(const TrackEntryRef& e) {
    return e.Get().animation;
}
bool EntryLoop(const TrackEntryRef& e) {
    return e.Get().loop;
}
void SetEntryLoop(TrackEntryRef& e, bool loop) {
    e.Get().loop = loop;
}
float EntryTimeScale(const TrackEntryRef& e) {
    return e.Get().timeScale;
}
void SetEntryTimeScale(TrackEntryRef& e, float scale) {
    // Rejects NaN and infinities before the entry is touched, so a bad value leaves the old scale
    // in place. Zero and negative scales pass this check.
    if (!std::isfinite(scale))
        throw std::invalid_argument("TrackEntry.timeScale must be a finite number");
    e.Get().timeScale = scale;
}
float EntryTrackTime(const TrackEntryRef& e) {
    return e.Get().trackTime;
}
float EntryAnimationTime(const TrackEntryRef& e) {
    return e.Get().AnimationTime();
}
float EntryDuration(const TrackEntryRef& e) {
    return e.Get().duration;
}
bool EntryComplete(const TrackEntryRef& e) {
    return e.Get().complete;
}
int EntryLoops(const TrackEntryRef& e) {
    return e.Get().completedLoops;
}
using EntryB = binding::ClassBuilder<TrackEntryRef>;
// Script names do not always follow the engine's: AnimationEnd reads the entry's duration. Only
// Loop and TimeScale have setters; the rest report playback progress and cannot be written from
// script.
const binding::Member kEntryMembers[] = {
    EntryB::ReadOnly<&EntryTrack>("TrackIndex"),
    EntryB::ReadOnly<&EntryAnimation>("Animation"),
    EntryB::Property<&EntryLoop, &SetEntryLoop>("Loop"),
    EntryB::Property<&EntryTimeScale, &SetEntryTimeScale>("TimeScale"),
    EntryB::ReadOnly<&EntryTrackTime>("TrackTime"),
    EntryB::ReadOnly<&EntryAnimationTime>("AnimationTime"),
    EntryB::ReadOnly<&EntryDuration>("AnimationEnd"),
    EntryB::ReadOnly<&EntryComplete>("IsComplete"),
    EntryB::ReadOnly<&EntryLoops>("CompletedLoops"),
};

/// The animation state of one graphic.
struct StateRef {
    engine::Handle<Graphic> graphic;
};
// Yields an empty optional when the engine state returns no entry. On success the engine's pointer
// is used only for that test, and the result carries the track number, so a call for track 2 gives
// a reference that looks up track 2 again on each use.
std::optional<TrackEntryRef> SetAnimation(StateRef& s, int track, std::string name, bool loop) {
    if (!StateOf(s.graphic).SetAnimation(track, name, loop))
        return std::nullopt;
    return TrackEntryRef{s.graphic, track};
}
// Checks the track first so that an idle one gives an empty optional here, instead of a reference
// whose first property read would throw.
std::optional<TrackEntryRef> GetCurrent(StateRef& s, int track) {
    if (!StateOf(s.graphic).GetCurrent(track))
        return std::nullopt;
    return TrackEntryRef{s.graphic, track};
}
void ClearTrack(StateRef& s, int track) {
    StateOf(s.graphic).ClearTrack(track);
}
void ClearTracks(StateRef& s) {
    StateOf(s.graphic).ClearTracks();
}
float StateTimeScale(const StateRef& s) {
    return StateOf(s.graphic).timeScale;
}
void SetStateTimeScale(StateRef& s, float scale) {
    if (!std::isfinite(scale))
        throw std::invalid_argument("AnimationState.TimeScale must be a finite number");
    StateOf(s.graphic).timeScale = scale;
}
bool HasAnimation(const StateRef& s, const std::string& name) {
    return StateOf(s.graphic).HasAnimation(name);
}
UiEventRef<int, const std::string&> OnComplete(StateRef& s) {
    Graphic* g = s.graphic.Get();
    // Called only for its check: it throws when the graphic is gone, which is what makes
    // dereferencing g on the next line valid. Keep it ahead of the return.
    StateOf(s.graphic);
    return {engine::Handle<engine::Component>(g), &g->AnimationState().onComplete};
}
using StateB = binding::ClassBuilder<StateRef>;
const binding::Member kStateMembers[] = {
    StateB::Method<&SetAnimation>("SetAnimation"),
    StateB::Method<&GetCurrent>("GetCurrent"),
    StateB::Method<&ClearTrack>("ClearTrack"),
    StateB::Method<&ClearTracks>("ClearTracks"),
    StateB::Method<&HasAnimation>("HasAnimation"),
    StateB::Property<&StateTimeScale, &SetStateTimeScale>("TimeScale"),
    StateB::ReadOnly<&OnComplete>("Complete"),
};

StateRef GraphicState(Graphic& g) {
    return {engine::Handle<Graphic>(&g)};
}
using GraphicB = binding::ClassBuilder<Graphic>;
const binding::Member kGraphicMembers[] = {
    GraphicB::ReadOnly<&GraphicState>("AnimationState"),
    GraphicB::Property<&Graphic::startingAnimation>("startingAnimation"),
    GraphicB::Property<&Graphic::startingLoop>("startingLoop"),
    GraphicB::Property<&Graphic::timeScale>("timeScale"),
    GraphicB::Property<&Graphic::animationNames>("animationNames"),
};

// Scripts can add, remove and count listeners but get no Invoke, so they cannot fire the
// completion event themselves. The argument list in E must match the return type of OnComplete
// exactly, or a different C++ type would be registered.
void RegisterCompleteEvent(binding::State& state) {
    using E = UiEventRef<int, const std::string&>;
    using B = binding::ClassBuilder<E>;
    static const binding::Member members[] = {
        B::Method<&E::AddListener>("AddListener"),
        B::Method<&E::RemoveListener>("RemoveListener"),
        B::Method<&E::RemoveAllListeners>("RemoveAllListeners"),
        B::ReadOnly<&E::ListenerCount>("listenerCount"),
    };
    state.Register(B::Describe(kSkeletal, "CompleteEvent", members));
}

} // namespace

void OpenSkeletalTypes(binding::State& state) {
    state.Register(EntryB::Describe(kSkeletal, "TrackEntry", kEntryMembers));
    state.Register(StateB::Describe(kSkeletal, "AnimationState", kStateMembers));
    RegisterCompleteEvent(state);
    state.Register(
        GraphicB::Describe<engine::Graphic>(kSkeletal, "SkeletalAnimationGraphic", kGraphicMembers));
}

} // namespace hall::enginetypes
