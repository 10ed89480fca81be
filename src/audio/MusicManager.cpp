/*
 * Plays the hall's background music and sound effects and keeps their volumes and on/off switches.
 * Music runs through a single looping source on the manager's own object, and a new request is
 * compared with the clip that source holds. Effects get a temporary object each, except the
 * pitched ones, which share a source made in Awake. Clips loaded by path are cached until
 * UnLoadAudioClip. Volume and switch changes reach the music source at once and are then reported
 * to the observers, while effects read them when they start.
 */
#include "audio/MusicManager.h"

#include "core/AppConst.h"
#include "core/ManagerName.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "protocol/GameObservers.h"
#include "script/LuaManager.h"

namespace hall {

namespace {

// The substring test of the music: the new name contains the name of the clip now playing. An
// unnamed clip would match everything, so it matches nothing.
bool SameMusic(const std::string& name, const engine::AudioClip* current) {
    // The test runs one way: while "hall" plays, a request for "hall_2" counts as the same music,
    // but while "hall_2" plays, "hall" does not.
    return current && !current->Name().empty() && name.find(current->Name()) != std::string::npos;
}

} // namespace

void MusicManager::ResetSettings() {
    soundVolume = 1.0f;
    musicVolume = 0.8f;
    gameQuality = 2.0f;
    isPlaySV = true;
    isPlayMV = true;
}

void MusicManager::Awake() {
    // This may find nothing; MusicSource then adds the component on first use.
    audio = gameObject()->GetComponent<engine::AudioSource>();
    engine::GameObject* effects = engine::GameObject::Create("soundAudio");
    soundAudio = effects->AddComponent<engine::AudioSource>();
    // Keeps the shared effect source alive across scene changes, since Awake is the only place
    // that creates it.
    engine::DontDestroyOnLoad(effects);
}

// Looks the source up again whenever the handle is empty, so callers recover if the component has
// gone.
engine::AudioSource* MusicManager::MusicSource() {
    if (!audio) {
        audio = gameObject()->GetComponent<engine::AudioSource>();
        if (!audio)
            audio = gameObject()->AddComponent<engine::AudioSource>();
    }
    return audio.Get();
}

void MusicManager::Notice() {
    SubjectBase::instance().Notice(InfoType::OnSetAudio, isPlaySV ? soundVolume : 0.0f,
                                   isPlayMV ? musicVolume : 0.0f, 0.0f);
}

void MusicManager::SetValue(float sv, float mv) {
    soundVolume = sv;
    musicVolume = mv;
    if (engine::AudioSource* music = MusicSource())
        music->SetVolume(musicVolume);
    Notice();
}

void MusicManager::SetPlaySM(bool sv, bool mv) {
    isPlaySV = sv;
    isPlayMV = mv;
    if (engine::AudioSource* music = MusicSource())
        music->SetMute(!isPlayMV);
    Notice();
}

// Reads the handle directly instead of calling MusicSource, so asking never adds a component.
bool MusicManager::isPlaying() {
    MusicManager* registered = CachedManager<MusicManager>(ManagerName::Sound);
    if (!registered)
        return false;
    engine::AudioSource* music = registered->audio.Get();
    return music && music->isPlaying();
}

// A missing key counts as on; a stored value other than 1 counts as off.
bool MusicManager::CanPlayBackSound() {
    // The key is built on each call: AppName may change while the process runs.
    return engine::PlayerPrefs::GetInt(AppConst::AppPrefix() + "BackSound", 1) == 1;
}

bool MusicManager::CanPlaySoundEffect() {
    return engine::PlayerPrefs::GetInt(AppConst::AppPrefix() + "SoundEffect", 1) == 1;
}

// A failed load is not cached, because Add drops null, so the next call tries again.
MusicManager::ClipPtr MusicManager::LoadAudioClip(const std::string& path) {
    if (ClipPtr cached = Get(path))
        return cached;
    ClipPtr clip = engine::LoadBuiltinAudioClip(path);
    Add(path, clip);
    return clip;
}

// The first clip stored under a key stays, as emplace does not replace it.
void MusicManager::Add(const std::string& key, ClipPtr value) {
    if (value)
        sounds.emplace(key, std::move(value));
}

MusicManager::ClipPtr MusicManager::Get(const std::string& key) const {
    auto it = sounds.find(key);
    return it == sounds.end() ? nullptr : it->second;
}

void MusicManager::UnLoadAudioClip() {
    for (const auto& [path, clip] : sounds)
        engine::UnloadAudioClip(clip);
    sounds.clear();
}

void MusicManager::StopMusic() {
    engine::AudioSource* music = MusicSource();
    if (!music)
        return;
    music->Stop();
    // With the clip left in place, SameMusic would still match and a later request for the same
    // music would return without starting it.
    music->SetClip(nullptr);
    // The scripts' memory clean-up: a full collection drops the last script references to clips.
    if (LuaManager* lua = CachedManager<LuaManager>(ManagerName::Lua))
        lua->LuaGC();
}

// The volume is set even when music is off; the mute alone silences it, so SetPlaySM can bring it
// back without a restart.
void MusicManager::StartMusic(ClipPtr clip) {
    engine::AudioSource* music = MusicSource();
    if (!music)
        return;
    music->SetLoop(true);
    music->SetClip(std::move(clip));
    music->SetVolume(musicVolume);
    music->Play();
    music->SetMute(!isPlayMV);
}

void MusicManager::PlayBacksound(const std::string& name, bool canPlay) {
    engine::AudioSource* music = MusicSource();
    if (!music)
        return;
    // Music already playing is left to run on instead of starting over.
    if (SameMusic(name, music->clip().get())) {
        if (!canPlay)
            StopMusic();
        return;
    }
    if (canPlay)
        StartMusic(LoadAudioClip(name));
    else
        StopMusic();
}

void MusicManager::PlayAssetBackground(ClipPtr clip, bool canPlay) {
    engine::AudioSource* music = MusicSource();
    if (!music)
        return;
    if (clip && SameMusic(clip->Name(), music->clip().get())) {
        if (!canPlay)
            StopMusic();
        return;
    }
    if (canPlay)
        StartMusic(std::move(clip));
    else
        StopMusic();
}

engine::GameObject* MusicManager::MakeEffect(const std::string& name, ClipPtr clip, bool loop) {
    engine::GameObject* object = engine::GameObject::Create("Audio: " + name);
    auto* source = object->AddComponent<engine::AudioSource>();
    if (!clip || !source) {
        // Nothing to hear, and no length to wait for: the object goes at the end of this frame.
        engine::Destroy(object);
        return nullptr;
    }
    // Taken before the clip is moved into the source, which leaves this pointer empty. Destruction
    // is delayed by this length.
    const float length = clip->Length();
    source->SetLoop(loop);
    source->SetClip(std::move(clip));
    source->SetVolume(isPlaySV ? soundVolume : 0.0f);
    source->Play();
    // A looping effect has no end to wait for, so its object is not scheduled for destruction
    // here.
    if (!loop)
        engine::Destroy(object, length);
    return object;
}

void MusicManager::Play(const std::string& path) {
    if (!CanPlaySoundEffect())
        return;
    MakeEffect(path, LoadAudioClip(path), false);
}

void MusicManager::PlayAssetAudio(ClipPtr clip) {
    if (!clip || !CanPlaySoundEffect())
        return;
    // Copied first, because the clip is moved away in the call below.
    const std::string name = clip->Name();
    if (engine::GameObject* object = MakeEffect(name, std::move(clip), false))
        object->transform()->SetParent(gameObject()->transform());
}

void MusicManager::PlayAssetAudioLoop(ClipPtr clip) {
    if (!clip || !CanPlaySoundEffect())
        return;
    const std::string name = clip->Name();
    MakeEffect(name, std::move(clip), true);
}

void MusicManager::Play(const std::string& path, float pitch) {
    if (!CanPlaySoundEffect())
        return;
    engine::AudioSource* effects = soundAudio.Get();
    if (!effects)
        return;
    // Priority and pitch stay on the shared source after the call.
    effects->SetPriority(50);
    effects->SetPitch(pitch);
    // The level is a fixed 0.5 whatever soundVolume is; only the effect switch changes it, to 0.
    effects->PlayOneShot(LoadAudioClip(path), isPlaySV ? 0.5f : 0.0f);
}

void MusicManager::SetPitch(float pitch) {
    if (engine::AudioSource* effects = soundAudio.Get())
        effects->SetPitch(pitch);
}

void MusicManager::MusicPause(bool pas) {
    engine::AudioSource* music = MusicSource();
    if (!music || !music->clip())
        return;
    if (pas)
        music->Pause();
    else
        music->UnPause();
}

} // namespace hall
