// Script registration of MusicManager (LuaFramework.MusicManager). The five settings are static
// properties: writing one changes the value only (no notice, no source touched).

#include "audio/AudioScript.h"
#include "audio/MusicManager.h"
#include "binding/Class.h"
#include "resources/ResourceScript.h"

#include <memory>
#include <string>

namespace hall {

namespace {

using B = binding::ClassBuilder<MusicManager>;
using ClipPtr = MusicManager::ClipPtr;

// Play is overloaded, so &MusicManager::Play alone does not name one function for a template
// argument. Two free functions with one signature each stand in for the two forms.
void PlayByPath(MusicManager& self, const std::string& path) {
    self.Play(path);
}
// Takes the pitch and so reaches the form that uses the shared effect source.
void PlayShared(MusicManager& self, const std::string& path, float pitch) {
    self.Play(path, pitch);
}

// The getters and switches are called on the manager (mm:GetSoundVolume()), so they bind as methods.
template <auto F>
auto OnManager(MusicManager&) {
    // The manager is accepted only so that the colon call has a self; F is a static function and
    // reads process-wide values, so the result is the same for each manager object.
    return F();
}

// The two entries named "Play" form one overload set, told apart by argument count: mm:Play(path)
// gives one argument after self, mm:Play(path, pitch) gives two. The last five entries point at
// static data members, so scripts read and write the variables directly and SetValue and SetPlaySM
// are not involved.
const binding::Member kMembers[] = {
    B::Method<&MusicManager::SetValue>("SetValue"),
    B::Method<&MusicManager::SetPlaySM>("SetPlaySM"),
    B::Method<&OnManager<&MusicManager::GetgameQuality>>("GetgameQuality"),
    B::Method<&OnManager<&MusicManager::GetSoundVolume>>("GetSoundVolume"),
    B::Method<&OnManager<&MusicManager::GetMusicVolume>>("GetMusicVolume"),
    B::Method<&OnManager<&MusicManager::GetIsPlaySV>>("GetIsPlaySV"),
    B::Method<&OnManager<&MusicManager::GetIsPlayMV>>("GetIsPlayMV"),
    B::Method<&MusicManager::isPlaying>("isPlaying"),
    B::Method<&MusicManager::LoadAudioClip>("LoadAudioClip"),
    B::Method<&MusicManager::UnLoadAudioClip>("UnLoadAudioClip"),
    B::Method<&OnManager<&MusicManager::CanPlayBackSound>>("CanPlayBackSound"),
    B::Method<&MusicManager::PlayBacksound>("PlayBacksound"),
    B::Method<&MusicManager::PlayAssetBackground>("PlayAssetBackground"),
    B::Method<&OnManager<&MusicManager::CanPlaySoundEffect>>("CanPlaySoundEffect"),
    B::Method<&PlayByPath>("Play"),
    B::Method<&PlayShared>("Play"),
    B::Method<&MusicManager::PlayAssetAudio>("PlayAssetAudio"),
    B::Method<&MusicManager::PlayAssetAudioLoop>("PlayAssetAudioLoop"),
    B::Method<&MusicManager::SetPitch>("SetPitch"),
    B::Method<&MusicManager::MusicPause>("MusicPause"),
    B::Property<&MusicManager::soundVolume>("soundVolume"),
    B::Property<&MusicManager::musicVolume>("musicVolume"),
    B::Property<&MusicManager::gameQuality>("gameQuality"),
    B::Property<&MusicManager::isPlaySV>("isPlaySV"),
    B::Property<&MusicManager::isPlayMV>("isPlayMV"),
};

using SourceB = binding::ClassBuilder<engine::AudioSource>;

// Gives scripts an optional second argument: without a scale, or with nil, the clip plays at scale
// 1.0.
void PlayOneShot(engine::AudioSource& self, ClipPtr clip, std::optional<float> scale) {
    self.PlayOneShot(std::move(clip), scale.value_or(1.0f));
}

// A Property entry pairs a getter with its setter, so an assignment from a script runs the setter.
// The ReadOnly entries have no setter, and assigning to one ends in a "read-only" script error.
const binding::Member kSourceMembers[] = {
    SourceB::Property<&engine::AudioSource::clip, &engine::AudioSource::SetClip>("clip"),
    SourceB::Property<&engine::AudioSource::volume, &engine::AudioSource::SetVolume>("volume"),
    SourceB::Property<&engine::AudioSource::pitch, &engine::AudioSource::SetPitch>("pitch"),
    SourceB::Property<&engine::AudioSource::loop, &engine::AudioSource::SetLoop>("loop"),
    SourceB::Property<&engine::AudioSource::mute, &engine::AudioSource::SetMute>("mute"),
    SourceB::Property<&engine::AudioSource::priority, &engine::AudioSource::SetPriority>("priority"),
    SourceB::Property<&engine::AudioSource::time, &engine::AudioSource::SetTime>("time"),
    SourceB::ReadOnly<&engine::AudioSource::timeSamples>("timeSamples"),
    SourceB::ReadOnly<&engine::AudioSource::isPlaying>("isPlaying"),
    SourceB::Method<&engine::AudioSource::Play>("Play"),
    SourceB::Method<&engine::AudioSource::Pause>("Pause"),
    SourceB::Method<&engine::AudioSource::UnPause>("UnPause"),
    SourceB::Method<&engine::AudioSource::Stop>("Stop"),
    SourceB::Method<&PlayOneShot>("PlayOneShot"),
};

using ListenerB = binding::ClassBuilder<engine::AudioListener>;
// The pause entry uses the same listener switch as SoundManager::ShutSound and OpenSound, so a
// script and that component override each other's last setting.
const binding::Member kListenerMembers[] = {
    ListenerB::Property<&engine::AudioListener::Pause, &engine::AudioListener::SetPause>("pause"),
    ListenerB::Property<&engine::AudioListener::Volume, &engine::AudioListener::SetVolume>("volume"),
};

} // namespace

// Registers the audio classes in one state. State::Register refuses a class whose base is not
// registered yet, so engine::Component and Manager must be known before this runs. Running it
// twice on one state is allowed, since a repeated registration replaces the members by name.
void OpenMusicManager(binding::State& state) {
    OpenAssetTypes(state); // the clip class, when the resources opener has not run
    state.Register(SourceB::Describe<engine::Component>("Engine", "AudioSource", kSourceMembers));
    state.Register(ListenerB::Describe<engine::Component>("Engine", "AudioListener", kListenerMembers));
    state.Register(B::Describe<Manager>("LuaFramework", "MusicManager", kMembers));
}

} // namespace hall
